/*
 * Imports and exports the names of group photos as text files. An import reads and checks the
 * lines first, then finds each line's subject by a chosen field and puts it at its row and
 * position in the group of its home folder, and reports problems together at the end. An export
 * sorts the chosen folders by name and writes a section for each group into a file that takes the
 * old one's place on commit. The two menu commands ask for the file and settings and then call the
 * functions that do the work.
 */
#include "Velmor/groups/ui/GroupNamesCommands.h"

#include "PathFunctions.h"
#include "TextCollate.h"
#include "TextFile.h"
#include "TextFunctions.h"
#include "Velmor/document/DocumentCommands.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/DocumentStrings.h"
#include "Velmor/document/SubjectsTextImport.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/groups/GroupNamesExportSettings.h"
#include "Velmor/groups/GroupNamesImport.h"
#include "Velmor/groups/GroupsResources.h"
#include "Velmor/groups/ui/ExportGroupNamesDlg.h"
#include "Velmor/groups/ui/GroupNamesImportSetupDlg.h"
#include "Velmor/shell/BusyScope.h"
#include "Velmor/shell/FileDialogStrings.h"
#include "Velmor/shell/UiServices.h"
#include "Velmor/subjects/DetailsImport.h"
#include "Velmor/subjects/InfoSource.h"
#include "Velmor/subjects/SubjectsByField.h"
#include "platform/com/VariantChangeType.h"
#include "platform/storage/SafeSave.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/FoundationStrings.h"
#include "platform/ui/MessageBox.h"
#include "Velmor/shell/FailureWords.h"
#include "platform/ui/ModalQuestion.h"
#include "Velmor/render/TextMerge.h"

#include <QApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace {

constexpr const char* kCrLf = "\r\n";

// A failing write is kept by the file and reported by its commit.
void Put(storage::SafeSave& file, const std::string& text)
{
    file.Write(text.data(), text.size());
}

void ReportFileError(UINT what, const std::string& why)
{
    AfxMessageBox(LoadString(what) + " " + LoadString(IDS_ERROR) + ": " + why,
                  MB_OK | MB_ICONERROR);
}

// A file that cannot be read or written: what, the cause in words and the
// file.
void ReportFileFailure(UINT what, int error, const std::string& path, FileUse use)
{
    AfxMessageBox(
        FileFailureMessage(LoadString(what) + " " + LoadString(IDS_ERROR), error, path, false, use),
        MB_OK | MB_ICONERROR);
}

// Everything a run of the import holds while it works, given back whatever
// ends the run: the busy box, the greyed interface, the wait cursor and the
// end event.
class ImportRunScope
{
public:
    // The begin event goes out before the busy box appears. The cast finds out whether a GUI
    // application is running; without one there is no cursor to change, and the import can still
    // run.
    explicit ImportRunScope(CTheDocument& doc) : m_Doc(doc)
    {
        m_Doc.FireDocumentEvent(GroupNameMultipleBeginEvent());
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_Busy = std::make_unique<CBusyScope>(IDS_BUSY_IMPORTING, 1, true, false);
        UiServices().SetBusy(true);
    }
    // The box closes before the end event, and the interface is released after it, so what
    // listeners do on that event still happens while the interface is greyed. Override cursors
    // form a stack, so the one set by the constructor must be taken off exactly once.
    ~ImportRunScope()
    {
        m_Busy.reset();
        m_Doc.FireDocumentEvent(GroupNameMultipleEndEvent());
        UiServices().SetBusy(false);
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::restoreOverrideCursor();
    }
    // A copy would send the end event and restore the cursor a second time.
    ImportRunScope(const ImportRunScope&) = delete;
    ImportRunScope& operator=(const ImportRunScope&) = delete;

private:
    CTheDocument& m_Doc;
    std::unique_ptr<CBusyScope> m_Busy;
};

// Puts the subject into its home folder's group, making the group when there is none, and replaces
// whatever entry stood at that place. A subject without a home folder is passed over. Row and
// position count from 1, which the caller checks with IsPlaceableGroupNameLine.
void PlaceImportedLine(CTheDocument& doc, const std::string& subject,
                       const GroupNameImportLine& line)
{
    if (!doc.Subjects().HasHomeFolder(subject))
        return;
    const std::string folder = doc.Subjects().GetSubjectHomeFolder(subject);
    if (!doc.Subjects().FolderHasGroup(folder))
        doc.AddGroup(folder, GetGroupCopiesDefaults(), GroupImages());
    const std::string group = doc.Subjects().GetFolderGroup(folder);
    // The names are changed as a copy and stored with one SetGroupNames, so the document does not
    // see the half-built rows.
    GroupNames names = doc.GetGroup(group).names;
    // Rows count from the last one: row 1 is the bottom row.
    while (names.GetRowCount() < line.row)
        names.InsertRow(
            0, GroupNameRow{FormatString(IDS_GROUP_ROW, {names.GetRowCount() + 1}), 0, {}});
    // New rows go in at index 0, the top, so the rows below keep their numbers. With 2 rows and
    // line.row 3, one row numbered 3 is added and the index is 3 - 3 = 0; line.row 1 then gives
    // index 2, the bottom row.
    const std::int32_t row = names.GetRowCount() - line.row;
    // The row only grows: position 4 in a row of 2 entries makes it 4 long and fills index 3,
    // while a longer row keeps its length.
    if (names.GetEntryCount(row) < line.position)
        names.SetEntryCount(row, line.position);
    GroupNameEntry entry;
    entry.kind = GroupNameEntry::Subject;
    entry.subject = CObjectID(subject);
    names.SetEntry(row, line.position - 1, entry);
    doc.SetGroupNames(group, names);
}

std::string GroupNameEntryText(const CTheDocument& doc, const GroupNameEntry& entry)
{
    return GetGroupNameEntryText(doc, entry);
}

// False when an error cut the section short.
bool WriteGroupNamesSection(CTheDocument& doc, storage::SafeSave& file, const std::string& folder)
{
    // A folder without a group writes nothing and counts as whole, so it is not listed among the
    // sections cut short.
    const std::string group = doc.Subjects().GetFolderGroup(folder);
    if (group.empty())
        return true;
    const GroupNames names = doc.GetGroup(group).names;
    Put(file, "[Group " + doc.Subjects().GetFolderName(folder) + "]" + kCrLf + kCrLf);
    bool whole = true;
    // The heading is written before the try and the closing blank lines after it, so a section
    // that breaks off still ends properly and the next one starts on its own line.
    try {
        for (std::int32_t row = 0; row < names.GetRowCount(); ++row) {
            // A row becomes its caption, a TAB and the entries parted by commas: caption R with
            // entries A, B and C gives R, TAB, "A, B, C". The line is written once it is complete,
            // so an error leaves no half line.
            std::string line = names.GetRowCaption(row) + "\t";
            for (std::int32_t j = 0; j < names.GetEntryCount(row); ++j) {
                if (j > 0)
                    line += ", ";
                line += GroupNameEntryText(doc, names.GetEntry(row, j));
            }
            Put(file, line + kCrLf);
        }
        CFolderInfoSource source(&doc.Subjects(), folder);
        std::string extra = GetGroupNamesExportSettings().extra;
        // The extra fields are a list parted by TABs that SplitField uses up from the front, which
        // is why a copy of the setting is taken. Empty items are skipped and a leading @ is
        // dropped: "@A", an empty item and "B" write lines for A and B.
        while (!extra.empty()) {
            const std::string item = SplitField(extra, '\t');
            if (item.empty())
                continue;
            const std::string name = item.front() == '@' ? item.substr(1) : item;
            std::string line = name + "\t";
            Variant value;
            // A name the folder has no value for still gets its line, with nothing after the TAB.
            // A value that cannot become text throws and ends the section before its line is
            // written.
            if (source.LookupValue(nullptr, name, false, value, kLookupText, kLookupDraft)) {
                std::string text;
                if (!VariantToText(value, text))
                    throw std::runtime_error("a value of the folder cannot be shown as text");
                line += text;
            }
            Put(file, line + kCrLf);
        }
    } catch (const std::exception&) {
        // The section ends here; the export goes on with the next folder.
        whole = false;
    }
    Put(file, std::string(kCrLf) + kCrLf);
    return whole;
}

} // namespace

void RegisterGroupNamesCommands()
{
    // Both handlers work on an open job, so the commands are registered with the rule that asks
    // for one.
    constexpr auto kNeedsJob = DocumentUpdateRule::NeedsJob;
    RegisterDocumentCommand({ID_IMPORT_GROUP_NAMES, "&Import row/positions ...", kNeedsJob},
                            [](CTheDocument& doc) { OnImportGroupNamePositions(doc); });
    RegisterDocumentCommand({ID_EXPORT_GROUP_NAMES, "&Export ...", kNeedsJob},
                            [](CTheDocument& doc) { OnExportGroupNames(doc); });
}

void OnImportGroupNamePositions(CTheDocument& doc)
{
    // The callback opens the setup dialog from within the file question. ImportGroupNamesFile
    // reads the settings after that, so what the user changes there applies to this import. An
    // empty path means that no file was chosen.
    const std::string path = AskImportTextFilePath(
        IDS_IMPORT_GROUP_NAMES_TITLE, GetGroupNamesImportSettings().path, [&doc] {
            CGroupNamesImportSetupDlg dialog(&doc, QApplication::activeWindow());
            dialog.DoModal();
        });
    if (!path.empty())
        ImportGroupNamesFile(doc, path);
}

// Returns false when the import was refused or broken off by an error. Lines that could not be
// placed are listed in a warning and do not make it false.
bool ImportGroupNamesFile(CTheDocument& doc, const std::string& path)
{
    // A copy, so that the whole run works with the same choices even though it lets the interface
    // handle events between lines.
    const GroupNamesImportSettings settings = GetGroupNamesImportSettings();
    // Without a field to match on no line finds its subject.
    if (settings.uniqueField.empty() ||
        !doc.Subjects().GetSubjectFields().FindByName(settings.uniqueField)) {
        AfxMessageBox(IDS_IMPORT_GROUP_NAMES_NO_FIELD, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    TextFile file;
    if (!file.Open(path)) {
        ReportFileFailure(IDS_CANNOT_OPEN_FILE, errno, path, FileUse::Read);
        return false;
    }
    // The lines are read before the job changes, so that a file whose fields
    // are parted by another separator than the one set up is refused whole.
    std::vector<NumberedLine> lines;
    const std::string setUp = settings.Separator();
    {
        // std::isspace is undefined for negative values, which bytes above 127 have where char is
        // signed, hence the cast.
        const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
        std::string line;
        for (std::int64_t number = 1; ReadTextLine(file, line, kGroupNamesImportLineLimit);
             ++number) {
            // The number goes up for skipped and blank lines as well, so messages name a line by
            // its place in the file.
            if (number == 1 && settings.skipFirstLine)
                continue;
            // An empty line counts as blank here too. What passes has at least one other
            // character, so line.back() below is valid and the trimming stops before the line is
            // used up.
            if (std::all_of(line.begin(), line.end(), blank))
                continue;
            // A delimited line keeps a separator at its end (a TAB) with
            // the empty field it leaves.
            while (blank(line.back()) && (settings.fileType != 1 || !line.ends_with(setUp)))
                line.pop_back();
            // With a TAB as separator, a line that ends in a TAB and two spaces loses the spaces
            // and keeps the TAB.
            lines.push_back({number, line});
        }
    }
    // Reading stops at the end of the file and at an error alike; this tells them apart. The lines
    // read until then are still placed, and the error is reported last.
    const bool unreadable = file.Failed();
    std::vector<NumberedLine> misread;
    if (settings.fileType == 1) {
        // Finds the highest column number the setup uses, which is the least number of fields a
        // line must have. With the item in column 1, the row in 4 and the position in 3 this is 4.
        std::int32_t columns = settings.item.number;
        if (settings.formGroup == 1)
            columns = std::max(columns, settings.rowAndPosition.number);
        if (settings.formGroup == 2)
            columns = std::max({columns, settings.row.number, settings.position.number});
        std::vector<std::string> texts;
        for (const NumberedLine& line : lines)
            texts.push_back(line.text);
        // With no column set up there is nothing to compare the lines against, and the check is
        // left out.
        const std::string other =
            columns > 0 ? SeparatorOfLines(texts, setUp, std::size_t(columns)) : std::string();
        if (!other.empty()) {
            AfxMessageBox(FormatString(IDS_IMPORT_GROUP_NAMES_OTHER_SEPARATOR,
                                       {path, SeparatorName(setUp), columns, SeparatorName(other),
                                        texts.size()}),
                          MB_OK | MB_ICONERROR);
            return false;
        }
        // The few lines another separator parts place nothing: they are
        // named at the end.
        if (columns > 0)
            std::erase_if(lines, [&](const NumberedLine& line) {
                // The predicate also collects the lines it removes. It runs once for each line and
                // in order, so misread keeps the order of the file.
                if (OtherSeparatorOfLine(line.text, setUp, std::size_t(columns)).empty())
                    return false;
                misread.push_back(line);
                return true;
            });
    }
    std::string failure;
    std::vector<NumberedLine> unplaced;
    {
        // The scope closes before the messages below, so they appear without the wait cursor, the
        // busy box and the greyed interface.
        ImportRunScope run(doc);
        try {
            // The map is built once for the run, so each line needs a single lookup instead of a
            // search through all subjects.
            const SubjectsByFieldText keys =
                MapSubjectsByFieldText(doc.Subjects().GetSubjectsList(),
                                       doc.Subjects().GetSubjectFields(), settings.uniqueField);
            for (const NumberedLine& line : lines) {
                const GroupNameImportLine parsed = ParseGroupNameLine(line.text, settings);
                if (parsed.unread)
                    unplaced.push_back(line);
                // A line whose key is empty or belongs to no subject is passed over as well, but
                // it is not listed in the warning.
                if (!IsPlaceableGroupNameLine(parsed))
                    continue;
                if (!parsed.key.empty())
                    if (const auto found = keys.find(parsed.key); found != keys.end())
                        PlaceImportedLine(doc, found->second, parsed);
                // Keeps the busy box moving and the windows painted during a long file.
                CBusyScope::Progress();
                UiServices().PumpUserInterface();
            }
        } catch (const std::exception&) {
            // The error ends the loop, but subjects placed by earlier lines stay in their groups.
            failure = FailureText(std::current_exception(), {}, FileUse::Read);
        }
    }
    // The lines that placed nothing for a row or a position that does not
    // read, in one message at the end.
    std::string notes;
    if (!unplaced.empty())
        notes = FormatString(IDS_IMPORT_GROUP_NAMES_UNPLACED,
                             {unplaced.size(), path, ListedLines(unplaced)});
    if (!misread.empty())
        notes += (notes.empty() ? "" : "\n\n") + OtherSeparatorLinesText(misread, path, setUp);
    if (!notes.empty())
        AfxMessageBox(notes, MB_OK | MB_ICONWARNING);
    if (unreadable) {
        // EIO is given outright because errno may have been overwritten since the file was read.
        ReportFileFailure(IDS_CANNOT_OPEN_FILE, EIO, path, FileUse::Read);
        return false;
    }
    if (!failure.empty()) {
        AfxMessageBox(LoadString(IDS_UNEXPECTED_ERROR) + ": " + failure, MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

// Returns true also when some sections were cut short: the file is saved and a warning names their
// folders.
bool ExportGroupNames(CTheDocument& doc, const std::vector<std::string>& checkedFolders,
                      const std::string& path)
{
    // The export replaces an old file only once it is whole.
    storage::SafeSave file(path);
    if (const int err = file.Open()) {
        ReportFileFailure(IDS_CANNOT_CREATE_FILE, err, path, FileUse::Replace);
        return false;
    }
    std::vector<std::string> folders = checkedFolders;
    // Sorts a copy by name without regard to case; folders whose names compare equal stay in the
    // order they were given.
    std::stable_sort(folders.begin(), folders.end(), [&doc](const auto& a, const auto& b) {
        return CollateNoCase(doc.Subjects().GetFolderName(a), doc.Subjects().GetFolderName(b)) < 0;
    });
    std::vector<std::string> cut;
    std::string failure;
    int writeError = 0;
    try {
        for (const std::string& folder : folders)
            if (doc.Subjects().FolderHasGroup(folder) && !WriteGroupNamesSection(doc, file, folder))
                cut.push_back(doc.Subjects().GetFolderName(folder));
    } catch (const std::exception&) {
        failure = FailureText(std::current_exception(), {}, FileUse::Write);
    }
    // After an exception nothing is committed, so the old file stays in place. Otherwise this is
    // also where a write that failed in Put comes to light.
    const int err = failure.empty() ? file.Commit() : 0;
    // An error counts as a failed save only if the new file did not take the old one's place.
    if (err && !file.Replaced())
        writeError = err;
    if (writeError) {
        ReportFileFailure(IDS_CANNOT_SAVE_FILE, writeError, path, FileUse::Replace);
        return false;
    }
    if (!failure.empty()) {
        ReportFileError(IDS_CANNOT_SAVE_FILE, failure);
        return false;
    }
    if (!cut.empty()) {
        std::string text = "The export of these groups was cut short by an error:";
        for (const auto& name : cut)
            text += "\n" + name;
        AfxMessageBox(text, MB_OK | MB_ICONWARNING);
    }
    return true;
}

void OnExportGroupNames(CTheDocument& doc)
{
    // The rows being edited are written back first.
    doc.FireDocumentEvent(PrePrintEvent());
    CExportGroupNamesDlg dialog(&doc, QApplication::activeWindow());
    if (dialog.DoModal() != QDialog::Accepted)
        return;
    // With no group checked the command ends here without asking for a file.
    const std::vector<std::string> folders = dialog.GetCheckedGroups();
    if (folders.empty())
        return;
    // A reference, so that the folder stored below is kept and offered at the next export.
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
    // The order matters: front() may be called only once texts is known not to be empty.
    if (answer.button != IDOK || answer.texts.empty() || answer.texts.front().empty())
        return;
    const std::string& path = answer.texts.front();
    // The folder is remembered before the export runs, so it is kept even if the export fails.
    settings.path = AppendBackslash(GetFolderPart(path));
    ExportGroupNames(doc, folders, path);
}
