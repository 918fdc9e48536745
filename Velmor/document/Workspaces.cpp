/*
 * Keeps the workspaces in one shared list and exchanges them with numbered profile keys. Load
 * reads the keys in order, indexes the workspaces by code and copies the result into m_Stored;
 * Save hands that copy and the current list to SaveProfileList, which can so tell what changed
 * here, and rebuilds the list from what was written. Load has to come before any change to the
 * list, since it clears it.
 */
#include "Velmor/document/Workspaces.h"

#include "Archive.h"
#include "TextNoCase.h"
#include "Velmor/shell/SearchPaths.h"
#include "Velmor/shell/ShellResources.h"
#include "platform/registry/Profile.h"
#include "platform/registry/ProfileList.h"
#include "platform/registry/SettingsStore.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/MessageBox.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace {

constexpr const char* kWorkspacesSection = "Workspaces";
constexpr std::uint16_t kDetailSetupWithoutImageTags = 0x0100;
constexpr std::uint16_t kDetailSetupWithImageTags = 0x0200;

// A binary value read whole into what reader fills, or not at all: false
// when it is present but cannot be read. A missing or empty value reads
// nothing and gives true.
bool LoadRecordValue(const std::string& section, const char* entry,
                     const std::function<void(mzr::Archive&)>& reader)
{
    std::vector<BYTE> bytes;
    if (!GetProfileBinary(section.c_str(), entry, bytes) || bytes.empty())
        return true;
    return mzr::ReadArchiveRecord(bytes, reader);
}

// What a workspace's record holds, value by value, as its profile key does.
std::vector<std::string> StoredForm(const Workspace& workspace)
{
    const auto record = [](const std::function<void(mzr::Archive&)>& writer) {
        const auto bytes = mzr::WriteArchiveRecord(writer);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    };
    // Two workspaces count as the same when these six values match. A field added to Workspace has
    // to be added here too, or a change to it alone would compare as no change.
    return {workspace.code,
            workspace.description,
            std::to_string(workspace.flags),
            record([&](mzr::Archive& ar) { WriteAspectRatios(ar, workspace.aspectRatios); }),
            record([&](mzr::Archive& ar) { WriteDetailSetup(ar, workspace.detailFields); }),
            workspace.templates};
}

} // namespace

Workspace::Workspace()
{
    aspectRatios.Reset();
}

bool Workspace::Load(const std::string& section)
{
    const char* key = section.c_str();
    // The values go into a copy that replaces this workspace only after both binary records were
    // read. The copy also supplies the defaults: an entry missing from the profile keeps its
    // present value.
    Workspace read = *this;
    read.code = GetProfileString(key, "Code", read.code.c_str());
    read.description = GetProfileString(key, "Description", read.description.c_str());
    read.flags = GetProfileInt(key, "Flags", std::int32_t(read.flags));
    if (!LoadRecordValue(section, "AspectRatios",
                         [&read](mzr::Archive& ar) { ReadAspectRatios(ar, read.aspectRatios); }) ||
        !LoadRecordValue(section, "DetailFields",
                         [&read](mzr::Archive& ar) { ReadDetailSetup(ar, read.detailFields); }))
        return false;
    read.templates = GetProfileString(key, "Templates", read.templates.c_str());
    *this = std::move(read);
    return true;
}

void Workspace::Save(const std::string& section) const
{
    const char* key = section.c_str();
    WriteProfileString(key, "Code", code.c_str());
    WriteProfileString(key, "Description", description.c_str());
    WriteProfileInt(key, "Flags", std::int32_t(flags));
    // A record that cannot be made keeps the bytes stored before.
    mzr::SaveProfileRecord(key, "AspectRatios",
                           [this](mzr::Archive& ar) { WriteAspectRatios(ar, aspectRatios); });
    mzr::SaveProfileRecord(key, "DetailFields",
                           [this](mzr::Archive& ar) { WriteDetailSetup(ar, detailFields); });
    WriteProfileString(key, "Templates", templates.c_str());
}

void WriteDetailSetup(mzr::Archive& ar, const DefaultDetailSetup& setup)
{
    // Tags equal to a fresh set are left out and the version drops to 0x0100; the reader then
    // leaves its own imageTags alone, which gives the same result when it starts from a fresh
    // setup.
    const bool imageTags = !setup.imageTags.IsEqual(DetailTagSet());
    ar.WriteValue<std::uint16_t>(imageTags ? kDetailSetupWithImageTags
                                           : kDetailSetupWithoutImageTags);
    WriteDetailFieldTable(ar, setup.fileFields);
    WriteDetailFieldTable(ar, setup.folderFields);
    WriteDetailFieldTable(ar, setup.subjectFields);
    WriteDetailFieldTable(ar, setup.imageFields);
    WriteDetailTagSet(ar, setup.folderTags);
    WriteDetailTagSet(ar, setup.subjectTags);
    if (imageTags)
        WriteDetailTagSet(ar, setup.imageTags);
}

void ReadDetailSetup(mzr::Archive& ar, DefaultDetailSetup& setup)
{
    const std::uint16_t version = ar.ReadArchiveWord();
    // Only the high byte decides whether the record is readable: 0x0105 gives 1 and passes, 0x0300
    // gives 3 and throws.
    const int major = version >> 8;
    if (major != 1 && major != 2)
        ThrowBadSchemaAt("Workspaces", 89);
    ReadDetailFieldTable(ar, setup.fileFields);
    ReadDetailFieldTable(ar, setup.folderFields);
    ReadDetailFieldTable(ar, setup.subjectFields);
    ReadDetailFieldTable(ar, setup.imageFields);
    ReadDetailTagSet(ar, setup.folderTags);
    ReadDetailTagSet(ar, setup.subjectTags);
    if (version >= kDetailSetupWithImageTags)
        ReadDetailTagSet(ar, setup.imageTags);
}

bool CWorkspaceList::NoCaseLess::operator()(const std::string& a, const std::string& b) const
{
    return CompareNoCase(a, b) < 0;
}

CWorkspaceList& CWorkspaceList::Instance()
{
    static CWorkspaceList list;
    return list;
}

bool CWorkspaceList::Contains(const std::string& code) const
{
    return m_Index.count(code) != 0;
}

const Workspace& CWorkspaceList::Find(const std::string& code) const
{
    const auto found = m_Index.find(code);
    if (found == m_Index.end())
        throw std::out_of_range("no workspace with code " + code);
    // The reference points into m_Workspaces, so it must not be held across Add, Clear, Load or
    // Save.
    return m_Workspaces[found->second];
}

void CWorkspaceList::Add(const Workspace& workspace)
{
    m_Workspaces.push_back(workspace);
    // Index values are zero-based places in the vector. Adding "A" and then "a" to an empty list
    // leaves both workspaces in it, but the index holds 1 for the code, so Find gives the second.
    m_Index[workspace.code] = m_Workspaces.size() - 1;
}

void CWorkspaceList::Clear()
{
    m_Workspaces.clear();
    m_Index.clear();
}

std::string WorkspaceSection(int position)
{
    // Position 3 gives Workspaces\Workspace3; the profile counts from 1, the vector from 0.
    return std::string(kWorkspacesSection) + "\\Workspace" + std::to_string(position);
}

namespace {

// The list of "Count" with the keys "Workspace<n>"; a damaged record is left
// out (Load names it).
registry::ProfileListForm<Workspace> WorkspaceListForm()
{
    registry::ProfileListForm<Workspace> form;
    form.section = kWorkspacesSection;
    form.entriesAreKeys = true;
    form.read = [](std::int32_t position) -> std::optional<Workspace> {
        Workspace workspace;
        // The key is checked first because Load succeeds on a missing one, with defaults for its
        // values, and would yield a blank workspace.
        if (!registry::SettingsStore::Instance().KeyExists(WorkspaceSection(position)) ||
            !workspace.Load(WorkspaceSection(position)))
            return std::nullopt;
        return workspace;
    };
    form.write = [](std::int32_t position, const Workspace& workspace) {
        workspace.Save(WorkspaceSection(position));
    };
    form.remove = [](std::int32_t position) {
        // A null entry name stands for the whole key, as in MFC.
        WriteProfileString(WorkspaceSection(position).c_str(), nullptr, nullptr);
    };
    // Folding the code makes abc and ABC one workspace; form.same still compares the code exactly,
    // so such a renaming counts as a change to it.
    form.identity = [](const Workspace& workspace) { return FoldCase(workspace.code); };
    form.identityValue = "Code";
    form.identityFolded = true;
    form.same = [](const Workspace& a, const Workspace& b) {
        return StoredForm(a) == StoredForm(b);
    };
    return form;
}

} // namespace

std::vector<std::string> CWorkspaceList::Load()
{
    m_Enabled = GetProfileInt(kWorkspacesSection, "Enabled", m_Enabled ? 1 : 0) != 0;
    Clear();
    std::vector<std::string> refused;
    const std::int32_t count = GetProfileKeyListCount(kWorkspacesSection, "Count");
    for (std::int32_t i = 1; i <= count; ++i) {
        // A position without its key (a hole another program's write left)
        // holds no workspace.
        if (!registry::SettingsStore::Instance().KeyExists(WorkspaceSection(i)))
            continue;
        Workspace workspace;
        if (workspace.Load(WorkspaceSection(i)))
            Add(workspace);
        else
            refused.push_back(GetProfileString(WorkspaceSection(i).c_str(), "Code"));
    }
    // Refused workspaces are in neither list, so comparing the two does not make them look removed
    // here.
    m_Stored = m_Workspaces;
    return refused;
}

void CWorkspaceList::Save()
{
    // Written at once, outside the comparison, so the switch does not depend on how saving the
    // list turns out.
    WriteProfileInt(kWorkspacesSection, "Enabled", m_Enabled ? 1 : 0);
    auto written = registry::SaveProfileList(WorkspaceListForm(), m_Stored, m_Workspaces);
    // Without a result the list and m_Stored stay as they are, so the changes still stand out at
    // the next Save.
    if (!written)
        return;
    // The list written can hold workspaces other programs added or changed, so vector and index
    // are rebuilt together through Add.
    Clear();
    for (const Workspace& workspace : *written)
        Add(workspace);
    m_Stored = m_Workspaces;
}

void LoadWorkspaces()
{
    for (const std::string& code : CWorkspaceList::Instance().Load())
        AfxMessageBox(FormatString(LoadString(IDS_WORKSPACE_DAMAGED), {code}),
                      MB_OK | MB_ICONWARNING);
}

void SaveWorkspaces()
{
    CWorkspaceList::Instance().Save();
}
