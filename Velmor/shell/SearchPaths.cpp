/*
 * Keeps the program's folder lists and single folders in one shared SearchPaths object, filled by
 * LoadSearchPaths and written by SaveSearchPaths. Each list goes through a ProfileListForm, which
 * tells the general list code how to read, write, remove and compare one position. A list also
 * remembers what it last loaded or saved, so that Save can tell this program's changes from those
 * of others. The designs list has a default that is computed and not stored, so both loading and
 * saving first ask whether a list is stored.
 */
#include "Velmor/shell/SearchPaths.h"

#include "Velmor/shell/SettingsHelpers.h"
#include "PathFunctions.h"
#include "TextFunctions.h"
#include "TextNoCase.h"
#include "platform/registry/Profile.h"
#include "platform/registry/ProfileList.h"
#include "platform/registry/SettingsStore.h"

#include <cstdio>

namespace {

constexpr const char* kSection = "Paths";

std::string PathValueName(std::int32_t position)
{
    char name[24];
    // The longest result, "Path-2147483648", takes 16 bytes with its end, so 24 are enough.
    std::snprintf(name, sizeof name, "Path%d", position);
    return name;
}

std::string ListKey(const char* name)
{
    return MakeProfileSubsection(kSection, name);
}

// Whether a list is stored, as far as this program knows: at the end, a list
// another program stored since is not this program's.
bool HasStoredList(const std::string& key)
{
    // The fallback of -1 tells a missing count from a stored 0: a list the user emptied still
    // counts as stored.
    return GetProfileKnownInt(key.c_str(), "Count", -1) != UINT(-1);
}

// The list of a fresh start: the designs that ship with the program.
SearchPathList StarterDesignsList()
{
    // Only m_Folders is filled. m_Stored stays empty, so a later Save sees the starter folder as
    // one added here and writes it with the rest.
    SearchPathList list;
    list.m_Folders = SharedStringVector(std::vector<std::string>{StarterDesignsFolder()});
    return list;
}

} // namespace

namespace {

registry::ProfileListForm<std::string> PathListForm(const std::string& key)
{
    registry::ProfileListForm<std::string> form;
    form.section = key;
    // A missing value gives nullopt and is left out, while a stored empty text is returned as a
    // folder, since empty texts are allowed in a list.
    form.read = [key](std::int32_t position) -> std::optional<std::string> {
        std::string folder;
        if (registry::SettingsStore::Instance().GetString(key, PathValueName(position), folder) !=
            ERROR_SUCCESS)
            return std::nullopt;
        return folder;
    };
    form.write = [key](std::int32_t position, const std::string& folder) {
        WriteProfileString(key.c_str(), PathValueName(position).c_str(), folder.c_str());
    };
    form.remove = [key](std::int32_t position) {
        WriteProfileString(key.c_str(), PathValueName(position).c_str(), nullptr);
    };
    form.identity = [](const std::string& folder) { return folder; };
    form.identityValue = "Path#";
    // The identity is the folder's whole text, so two entries with equal identities have nothing
    // left in which they could differ.
    form.same = [](const std::string&, const std::string&) { return true; };
    return form;
}

} // namespace

void SearchPathList::Load(const std::string& key)
{
    // Both members start out equal; the difference that grows between them is what Save puts into
    // the settings.
    m_Stored = registry::LoadProfileList(PathListForm(key));
    m_Folders.MakeUnique() = m_Stored;
}

void SearchPathList::Save(const std::string& key)
{
    // Without a result both members stay as they are, so the next Save compares with the same
    // earlier list and still finds the changes made here.
    if (auto written = registry::SaveProfileList(PathListForm(key), m_Stored, *m_Folders)) {
        m_Stored = std::move(*written);
        m_Folders.MakeUnique() = m_Stored;
    }
}

bool SearchPathList::Equals(const SearchPathList& other) const
{
    const std::vector<std::string>& a = m_Folders.GetBody();
    const std::vector<std::string>& b = other.m_Folders.GetBody();
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Order counts: {"A", "B"} equals {"a", "b"} but not {"B", "A"}.
        if (!EqualNoCase(a[i], b[i]))
            return false;
    }
    return true;
}

SearchPaths& GetSearchPaths()
{
    static SearchPaths paths;
    return paths;
}

std::string StarterDesignsFolder(const std::string& programFolder)
{
    // An unknown program folder gives an empty text, not a relative "designs", which would depend
    // on the current folder; LoadSearchPaths then sets no default.
    return programFolder.empty() ? std::string() : JoinPaths(programFolder, "designs");
}

std::string StarterDesignsFolder()
{
    return StarterDesignsFolder(GetProgramFolder());
}

void LoadSearchPaths()
{
    SearchPaths& paths = GetSearchPaths();
    paths.images.Load(ListKey("Images"));
    paths.graphics.Load(ListKey("Graphics"));
    const std::string designs = ListKey("Designs");
    paths.designs.Load(designs);
    // No list stored at all (a list emptied by the user keeps its count of
    // 0): the designs that ship with the program.
    if (!HasStoredList(designs) && !StarterDesignsFolder().empty())
        paths.designs = StarterDesignsList();
    paths.designFiles = GetProfileString(kSection, "Design Files");
    paths.designGraphics = GetProfileString(kSection, "Design Graphics");
    paths.imageMasks = GetProfileString(kSection, "Image Masks");
}

void SaveSearchPaths()
{
    SearchPaths& paths = GetSearchPaths();
    paths.images.Save(ListKey("Images"));
    paths.graphics.Save(ListKey("Graphics"));
    // The starter folder as the default is not stored: the program finds it
    // beside itself wherever it is installed.
    const std::string designs = ListKey("Designs");
    // An untouched default stays out of the settings. If the user empties it, the sizes differ (0
    // against 1) and Save is called; once a list is stored, Save is called even when it equals the
    // default.
    if (HasStoredList(designs) || !paths.designs.Equals(StarterDesignsList()))
        paths.designs.Save(designs);
    WriteProfileString(kSection, "Design Files", paths.designFiles.c_str());
    WriteProfileString(kSection, "Design Graphics", paths.designGraphics.c_str());
    WriteProfileString(kSection, "Image Masks", paths.imageMasks.c_str());
}

std::vector<std::string> SplitFolderText(const std::string& text)
{
    std::vector<std::string> folders;
    if (text.empty())
        return folders;
    std::string rest = text;
    while (!rest.empty()) {
        // Must be looked at before SplitField cuts the item off rest: for "a" and a TAB, rest is
        // empty afterwards and the loop would end with one item instead of "a" and an empty one.
        const bool endsWithSeparator = rest.back() == '\t';
        folders.push_back(TrimBlanks(SplitField(rest, '\t')));
        // A TAB at the very end leaves an empty last item.
        if (rest.empty() && endsWithSeparator)
            folders.emplace_back();
    }
    return folders;
}

std::string JoinFolderText(const std::vector<std::string>& folders)
{
    std::string text;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // No folders and one empty folder both give an empty text, which SplitFolderText reads as
        // no folders.
        if (i)
            text += '\t';
        text += folders[i];
    }
    return text;
}
