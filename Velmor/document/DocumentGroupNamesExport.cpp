// The group-names export: the rows of names of chosen groups as a text file,
// one section per group.
#include "TextFunctions.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/DocumentStrings.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/groups/GroupNamesExportSettings.h"
#include "Velmor/subjects/DetailTokens.h"
#include "TextCollate.h"
#include "platform/com/VariantChangeType.h"
#include "platform/storage/SafeSave.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include "PathFunctions.h"

#include <algorithm>
#include <cstring>

namespace {

// Writes the names of the folders' groups to a text file the user picks. The menu handler collects
// the folders and asks for a path, the export sorts the folders by name, and each folder with a
// group gets a section of name rows followed by the extra fields from the settings. An error
// inside a section cuts only that section short, while an error outside one abandons the whole
// export. Everything goes through one SafeSave, which must be committed at the end for the new
// file to take the old one's place.
constexpr const char* kCrLf = "\r\n";

// Strings pass through unchanged and other types are converted. A failed conversion throws, which
// ends the section being written.
std::string TextOfValue(const Variant& value)
{
    if (value.vt() == VT_BSTR)
        return value.bstrVal().ToUtf8();
    Variant text;
    if (FAILED(VariantChangeType(text, value, 0, VT_BSTR)))
        throw std::runtime_error("a value of the folder cannot be shown as text");
    return text.bstrVal().ToUtf8();
}

// A failing write is kept by the file and reported by its commit.
void Put(storage::SafeSave& file, const std::string& text)
{
    file.Write(text.data(), text.size());
}

} // namespace

std::string CTheDocument::GetGroupNameEntryText(const GroupNameEntry& entry) const
{
    if (entry.kind == GroupNameEntry::Text)
        return entry.text;
    // An entry that is neither text nor a subject, or whose subject no longer exists, becomes
    // empty text instead of an error.
    if (entry.kind != GroupNameEntry::Subject || !SubjectExists(entry.subject))
        return {};
    const DetailFieldTable fields = GetSubjectFields();
    const DetailValues values = GetSubjectValues(entry.subject);
    std::string text = ExpandDetailsPattern("@name", fields, values);
    // Without a name of its own the subject is shown by its parts: first name Ann and last name
    // Lee give "Ann Lee".
    if (text.empty())
        text = ExpandDetailsPattern("@firstname @lastname", fields, values);
    return text;
}

// Returns false only when an exception cut the section short; a folder without a group counts as
// whole.
bool CTheDocument::WriteGroupNamesSection(storage::SafeSave& file, const std::string& folder)
{
    const std::string group = GetFolderGroup(folder);
    if (group.empty())
        return true;
    const GroupNames names = m_Groups.GetGroup(group).names;
    // Stays outside the try: a failure up to here reaches ExportGroupNames and stops the export.
    Put(file, "[Group " + GetFolderName(folder) + "]" + kCrLf + kCrLf);
    bool whole = true;
    try {
        for (std::int32_t row = 0; row < names.GetRowCount(); ++row) {
            // A row is built in full before it is written, so an error leaves no half row. Caption
            // "Row 1" with Ann and Ben gives "Row 1", a tab, then "Ann, Ben".
            std::string line = names.GetRowCaption(row) + "\t";
            for (std::int32_t j = 0; j < names.GetEntryCount(row); ++j) {
                if (j > 0)
                    line += ", ";
                line += GetGroupNameEntryText(names.GetEntry(row, j));
            }
            Put(file, line + kCrLf);
        }
        CFolderInfoSource source(this, folder);
        // A copy, because the loop uses it up item by item while the settings must keep theirs.
        std::string extra = GetGroupNamesExportSettings().extra;
        while (!extra.empty()) {
            const std::string item = SplitField(extra, '\t');
            if (item.empty())
                continue;
            const std::string name = item.front() == '@' ? item.substr(1) : item;
            std::string line = name + "\t";
            Variant value;
            // A field that isn't found still gets its line, with nothing after the tab.
            if (source.LookupValue(nullptr, name, false, value, 0, 0))
                line += TextOfValue(value);
            Put(file, line + kCrLf);
        }
    } catch (const std::exception&) {
        // The section ends here; the export goes on with the next folder.
        whole = false;
    }
    // Written after a cut section as well, so the next header stays apart from it.
    Put(file, std::string(kCrLf) + kCrLf);
    return whole;
}

bool CTheDocument::ExportGroupNames(const std::vector<std::string>& checkedFolders,
                                    const std::string& path)
{
    // The export replaces an old file only once it is whole.
    storage::SafeSave file(path);
    if (const int err = file.Open()) {
        AfxMessageBox(LoadString(IDS_CANNOT_CREATE_FILE) + " " + LoadString(IDS_ERROR) + ": " +
                          std::strerror(err),
                      MB_OK | MB_ICONERROR);
        return false;
    }
    std::vector<std::string> folders = checkedFolders;
    // Stable, so folders whose names compare equal ignoring case keep the order they came in.
    std::stable_sort(folders.begin(), folders.end(), [this](const auto& a, const auto& b) {
        return CollateNoCase(GetFolderName(a), GetFolderName(b)) < 0;
    });
    std::vector<std::string> cut;
    std::string failure;
    try {
        for (const std::string& folder : folders)
            if (FolderHasGroup(folder) && !WriteGroupNamesSection(file, folder))
                cut.push_back(GetFolderName(folder));
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // Once something has failed the commit is skipped, so a partial export never replaces the old
    // file.
    const int err = failure.empty() ? file.Commit() : 0;
    // A commit error counts as a failure only if the new file did not take the old one's place.
    if (err && !file.Replaced())
        failure = std::strerror(err);
    if (!failure.empty()) {
        AfxMessageBox(LoadString(IDS_CANNOT_SAVE_FILE) + " " + LoadString(IDS_ERROR) + ": " +
                          failure,
                      MB_OK | MB_ICONERROR);
        return false;
    }
    if (!cut.empty()) {
        std::string text = "The export of these groups was cut short by an error:";
        for (const auto& name : cut)
            text += "\n" + name;
        AfxMessageBox(text, MB_OK | MB_ICONWARNING);
    }
    // Also true when sections were cut: the file is in place and the user has been warned.
    return true;
}

void CTheDocument::OnExportGroupNames()
{
    Fire(PrePrintEvent());
    // Until the export dialog lets the user tick them, every folder is checked.
    std::vector<std::string> folders;
    const SharedStringVector all = GetAllFolders();
    for (std::size_t i = 0; i < all.GetCount(); ++i)
        folders.push_back(all.GetAt(i));
    if (folders.empty())
        return;
    // A reference, so the folder stored below is where the next dialog starts.
    GroupNamesExportSettings& settings = GetGroupNamesExportSettings();
    ui::FileDialogQuestion question;
    question.title = LoadString(IDS_EXPORT_GROUP_NAMES_TITLE);
    question.filter =
        LoadString(IDS_TEXT_FILES) + " (*.txt)|*.txt|" + LoadString(IDS_ALL_FILES) + " (*.*)|*.*||";
    question.defaultExtension = "txt";
    question.initialFolder = settings.path;
    question.save = true;
    question.flags = ui::OFN_HIDEREADONLY | ui::OFN_OVERWRITEPROMPT | ui::OFN_CREATEPROMPT |
                     ui::OFN_PATHMUSTEXIST | ui::OFN_NOCHANGEDIR;
    const ui::ModalAnswer answer = ui::AskModal(question);
    if (answer.button != IDOK || answer.texts.empty() || answer.texts.front().empty())
        return;
    const std::string& path = answer.texts.front();
    // Remembered before the export runs, so it is kept even if the export fails.
    settings.path = AppendBackslash(GetFolderPart(path));
    // The result can be ignored because ExportGroupNames shows its own messages.
    ExportGroupNames(folders, path);
}
