#pragma once
// Workspaces: named sets of defaults for new jobs kept in the profile (key
// "Workspaces"): aspect-ratio guides, detail fields and tag sets, template
// folders. A job keeps the code of the workspace it was made in; opening it
// points the template library at that workspace's folders.
#include "AspectRatios.h"
#include "Velmor/subjects/DefaultDetailSetup.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mzr {
class Archive;
}

struct Workspace
{
    // Flag bits: take the program's default aspect ratios, detail fields,
    // template folders instead of the workspace's own.
    static constexpr std::uint32_t kDefaultAspectRatios = 1;
    static constexpr std::uint32_t kDefaultDetailFields = 2;
    static constexpr std::uint32_t kDefaultTemplates = 4;

    Workspace();

    std::string code;
    std::string description;
    std::uint32_t flags = kDefaultAspectRatios | kDefaultDetailFields | kDefaultTemplates;
    AspectRatios aspectRatios;
    DefaultDetailSetup detailFields;
    // The template folders, TAB between them.
    std::string templates;

    // One record from or to its profile key. A record whose stored aspect
    // ratios or detail fields cannot be read whole is refused: Load answers
    // false and leaves the record as it was.
    bool Load(const std::string& section);
    void Save(const std::string& section) const;
};

// The detail-setup record: version 0x0100 (without the images tag set, when
// it is a fresh one) or 0x0200, the four field tables, the folders and
// subjects tag sets, and with 0x0200 the images tag set.
void WriteDetailSetup(mzr::Archive& ar, const DefaultDetailSetup& setup);
void ReadDetailSetup(mzr::Archive& ar, DefaultDetailSetup& setup);

class CWorkspaceList
{
public:
    static CWorkspaceList& Instance();

    bool IsEnabled() const { return m_Enabled; }
    void SetEnabled(bool on) { m_Enabled = on; }
    const std::vector<Workspace>& GetWorkspaces() const { return m_Workspaces; }

    // Case is ignored in codes.
    bool Contains(const std::string& code) const;
    // The code must exist (Contains).
    const Workspace& Find(const std::string& code) const;
    // Appends a copy; a code indexed already then names the new record.
    void Add(const Workspace& workspace);
    void Clear();

    // Reads the profile. A workspace whose record is damaged is left out
    // whole; the codes of those left out come back.
    std::vector<std::string> Load();
    // Writes the changes made to the list since it was loaded or saved into
    // the profile as it is now, so that what other programs with the same
    // settings did to it stays: a workspace added, changed or removed here is
    // so there; one this program did not touch stays as the profile holds it
    // (changed, removed or added by another program). The list is written
    // whole, at positions 1..n with "Count" (platform/registry/ProfileList.h),
    // and then holds what was written; nothing is written when it is
    // unchanged.
    void Save();

private:
    struct NoCaseLess
    {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    bool m_Enabled = false;
    std::vector<Workspace> m_Workspaces;
    // The list as it was last loaded or saved.
    std::vector<Workspace> m_Stored;
    std::map<std::string, std::size_t, NoCaseLess> m_Index;
};

// The profile key of the workspace at the 1-based position.
std::string WorkspaceSection(int position);
void LoadWorkspaces();
void SaveWorkspaces();
