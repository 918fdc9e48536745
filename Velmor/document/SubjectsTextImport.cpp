// The subjects text import: one subject per line of a fixed-width or
// delimited text file, matched to existing subjects by a unique key, with the
// folders it names and, for new folders, the rows of group names.
#include "Velmor/document/SubjectsTextImport.h"

#include "MyException.h"
#include "PathFunctions.h"
#include "LocaleFormat.h"
#include "TextFile.h"
#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/DocumentStrings.h"
#include "Velmor/document/AppHooks.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobSubjects.h"
#include "Velmor/groups/Group.h"
#include "Velmor/shell/FailureWords.h"
#include "Velmor/shell/BusyScope.h"
#include "Velmor/subjects/DetailConversion.h"
#include "Velmor/subjects/DetailTokens.h"
#include "Velmor/subjects/DetailsImport.h"
#include "Velmor/subjects/DetailsImportSettings.h"
#include "Velmor/subjects/SubjectsByField.h"
#include "TextNoCase.h"
#include "TypedText.h"
#include "platform/com/VariantChangeType.h"
#include "platform/ui/FormatMessage.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalQuestion.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr int kMaxLineLength = 4096;

struct ImportRow
{
    std::string image;
    std::string item;
    std::string folder;
    std::string label;
    std::int32_t groupRow = 0;
    std::int32_t groupPosition = 0;
    // The row or the position was given but could not be read: the subject
    // comes in without a place.
    bool placeUnread = false;
    DetailValues values;
};

struct Placement
{
    std::int32_t row = 0;
    std::int32_t position = 0;
    std::string subject;
};

// Whether a run reads the column: a fixed-width one from its first to its last
// position (one-character fields, From equal to To, as well), a delimited one
// by its number.
bool ReadsColumn(const ColumnRef& ref, bool fixed)
{
    return fixed ? (ref.from > 0 && ref.from <= ref.to) : ref.no > 0;
}

// A value of a line that its field's type cannot take.
struct UnreadableValue
{
    std::string field;
    std::string text;
};

// The value of a field from its column's text: the text as typing enters it
// (control characters left out, line breaks kept in text fields), converted
// to the field's type in the user's locale, as the user's own spreadsheet
// wrote it. Throws UnreadableValue when the type refuses it.
Variant ImportedValue(const std::string& column, const DetailField& field)
{
    const std::string text = TextAsTyped(column, field.type == dftText);
    if (text.empty())
        return Variant();
    // The conversion rounds a fraction away and takes group separators
    // anywhere: a whole-number field takes only what is whole as written.
    if (field.type == dftInteger && !IsWholeNumberInLocale(text))
        throw UnreadableValue{field.name, text};
    try {
        return ConvertToFieldType(Variant::FromString(text), field.type);
    } catch (const std::exception&) {
        throw UnreadableValue{field.name, text};
    }
}

ImportRow ParseLine(const std::string& line, const DetailsImportSettings& settings,
                    const DetailFieldTable& fields)
{
    const bool fixed = settings.fileType == 0;
    std::vector<std::string> columns;
    if (!fixed)
        columns = SplitDelimitedLine(line, settings.Delimiter());
    const auto text = [&](const ColumnRef& ref) {
        return fixed ? FixedColumnText(line, ref) : DelimitedColumnText(columns, ref);
    };
    ImportRow row;
    row.image = text(settings.fieldImage);
    // The key and the label as their cells take them; a folder's name is
    // one line.
    row.item = TextAsTyped(text(settings.fieldItem), true);
    row.folder = TextAsTyped(text(settings.fieldFolder), false);
    row.label = TextAsTyped(text(settings.fieldLabel), true);
    if (settings.formGroup == 1) {
        const RowAndPosition rp = ParseRowAndPosition(text(settings.fieldGroupRowAndPosition));
        row.groupRow = rp.row;
        row.groupPosition = rp.position;
    } else if (settings.formGroup == 2) {
        const auto groupRow = ReadPlaceNumber(text(settings.fieldGroupRow), kMaxGroupNameRows);
        const auto position =
            ReadPlaceNumber(text(settings.fieldGroupRowPosition), kMaxGroupNamePositions);
        if (groupRow && position) {
            row.groupRow = *groupRow;
            row.groupPosition = *position;
        } else {
            row.placeUnread = true;
        }
    }
    for (std::size_t i = 0; i < fields.GetCount(); ++i) {
        const DetailField& field = fields.GetAt(i);
        const ColumnRef ref = settings.fieldMapItem.FindByName(field.name);
        if (!ReadsColumn(ref, fixed))
            continue;
        row.values.SetValue(field.id, ImportedValue(text(ref), field));
    }
    return row;
}

// Whether the settings read any column into a subject: its key, folder,
// label or a field of the job. A run that reads none would make subjects with
// nothing in them.
bool ReadsAnyColumn(const DetailsImportSettings& settings, const DetailFieldTable& fields)
{
    const bool fixed = settings.fileType == 0;
    const auto taken = [fixed](const ColumnRef& ref) { return ReadsColumn(ref, fixed); };
    if (taken(settings.fieldItem) || taken(settings.fieldFolder) || taken(settings.fieldLabel))
        return true;
    for (std::size_t i = 0; i < fields.GetCount(); ++i)
        if (taken(settings.fieldMapItem.FindByName(fields.GetAt(i).name)))
            return true;
    return false;
}

// The most columns a delimited line is read for; 0 for fixed-width lines.
std::size_t ColumnsRead(const DetailsImportSettings& settings, const DetailFieldTable& fields)
{
    if (settings.fileType == 0)
        return 0;
    std::int32_t most = 0;
    const auto take = [&most](const ColumnRef& ref) { most = std::max(most, ref.no); };
    take(settings.fieldItem);
    take(settings.fieldFolder);
    take(settings.fieldLabel);
    if (settings.formGroup == 1)
        take(settings.fieldGroupRowAndPosition);
    if (settings.formGroup == 2) {
        take(settings.fieldGroupRow);
        take(settings.fieldGroupRowPosition);
    }
    for (std::size_t i = 0; i < fields.GetCount(); ++i)
        take(settings.fieldMapItem.FindByName(fields.GetAt(i).name));
    return static_cast<std::size_t>(most);
}

bool IsTrailingBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The line without the blanks and controls after its text; a delimited
// line keeps a separator at its end (a TAB, a blank) with the empty column
// it leaves. Empty for a line of nothing but those.
void TrimRight(std::string& line, std::string_view separator)
{
    const std::size_t text = line.find_last_not_of(" \t\n\v\f\r");
    if (text == std::string::npos) {
        line.clear();
        return;
    }
    while (line.size() > text + 1 && IsTrailingBlank(line.back()) &&
           (separator.empty() || !line.ends_with(separator)))
        line.pop_back();
}

void ReplaceAll(std::string& line, const std::string& from, const std::string& to)
{
    for (std::size_t pos = line.find(from); pos != std::string::npos;
         pos = line.find(from, pos + to.size()))
        line.replace(pos, from.size(), to);
}

bool IsOneOf(const std::string& name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (CompareNoCase(name, n) == 0)
            return true;
    return false;
}

// The rows of names of one new folder: row 1 at the bottom, placements at
// row or position 0 in a last "No Row" row when there are rows at all.
GroupNames FormNames(const std::vector<Placement>& placements)
{
    GroupNames names;
    for (const Placement& p : placements) {
        if (p.row < 1 || p.row > kMaxGroupNameRows || p.position < 1 ||
            p.position > kMaxGroupNamePositions)
            continue;
        while (names.GetRowCount() < p.row)
            names.InsertRow(
                0, GroupNameRow{FormatString(IDS_GROUP_ROW, {names.GetRowCount() + 1}), 0, {}});
        const std::int32_t index = names.GetRowCount() - p.row;
        if (names.GetEntryCount(index) < p.position)
            names.SetEntryCount(index, p.position);
        names.SetEntry(index, p.position - 1,
                       GroupNameEntry{GroupNameEntry::Subject, {}, CObjectID(p.subject)});
    }
    if (names.GetRowCount() == 0)
        return names;
    std::int32_t noRow = -1;
    for (const Placement& p : placements) {
        if (p.row != 0 && p.position != 0)
            continue;
        if (noRow < 0)
            noRow = names.AppendRow(GroupNameRow{LoadString(IDS_GROUP_NO_ROW), 0, {}});
        names.AppendEntry(noRow, GroupNameEntry{GroupNameEntry::Subject, {}, CObjectID(p.subject)});
    }
    return names;
}

// Fires the end events of a run however it ends.
class MultipleChangeScope
{
public:
    explicit MultipleChangeScope(CTheDocument& document) : m_Document(document)
    {
        m_Document.FireDocumentEvent(FolderMultipleBeginEvent());
        m_Document.FireDocumentEvent(ItemMultipleBeginEvent());
    }
    ~MultipleChangeScope()
    {
        try {
            m_Document.FireDocumentEvent(FolderMultipleEndEvent());
            m_Document.FireDocumentEvent(ItemMultipleEndEvent());
        } catch (...) {
            // A sink's failure must not hide the run's own.
        }
    }
    MultipleChangeScope(const MultipleChangeScope&) = delete;
    MultipleChangeScope& operator=(const MultipleChangeScope&) = delete;

private:
    CTheDocument& m_Document;
};

// What the last run made: the subjects it added, and how often a line found
// existing ones. The import command reports it when the run is over.
struct TextImportCounts
{
    std::int32_t added = 0;
    std::int32_t matched = 0;
    // The lines whose row or position could not be read, and those that
    // another separator parts, said in words.
    std::string unplaced;
};

TextImportCounts& LastTextImport()
{
    static TextImportCounts counts;
    return counts;
}

} // namespace

bool ImportTextFile(CTheDocument& doc, const std::string& path)
{
    TextImportCounts& counts = LastTextImport();
    counts = {};
    const DetailsImportSettings& settings = GetDetailsImportSettings();
    if (!ReadsAnyColumn(settings, doc.Subjects().GetSubjectFields())) {
        AfxMessageBox(IDS_IMPORT_TEXT_NO_COLUMNS, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    TextFile file;
    if (!file.Open(path)) {
        const int err = errno;
        AfxMessageBox(
            FileFailureMessage(LoadString(IDS_CANNOT_OPEN_FILE) + " " + LoadString(IDS_ERROR), err,
                               path, false, FileUse::Read),
            MB_OK | MB_ICONERROR);
        return false;
    }
    try {
        CBusyScope busy(IDS_BUSY_IMPORTING, 1, true, false);
        const DetailFieldTable fields = doc.Subjects().GetSubjectFields();
        std::vector<NumberedLine> misread;
        // The lines are read before the job changes, so that a file whose
        // columns are parted by another separator than the one set up is
        // refused whole rather than imported as nonsense.
        std::vector<NumberedLine> lines;
        const std::string delimiter = settings.Delimiter();
        {
            std::string line;
            for (std::int64_t number = 1; ReadTextLine(file, line, kMaxLineLength); ++number) {
                if (number == 1 && settings.skipFirstLine)
                    continue;
                TrimRight(line, settings.fileType == 0 ? std::string_view() : delimiter);
                if (line.empty())
                    continue;
                if (!settings.newLineSequence.empty())
                    ReplaceAll(line, settings.newLineSequence, "\r");
                lines.push_back({number, line});
            }
        }
        if (const std::size_t columns = ColumnsRead(settings, fields); columns > 0) {
            std::vector<std::string> texts;
            texts.reserve(lines.size());
            for (const NumberedLine& line : lines)
                texts.push_back(line.text);
            const std::string other = SeparatorOfLines(texts, delimiter, columns);
            if (!other.empty())
                throw std::runtime_error(FormatString(
                    IDS_IMPORT_TEXT_OTHER_SEPARATOR,
                    {path, SeparatorName(delimiter), columns, SeparatorName(other), texts.size()}));
            // The few lines another separator parts make nothing of their
            // whole text: they are named at the end.
            std::erase_if(lines, [&](const NumberedLine& line) {
                if (OtherSeparatorOfLine(line.text, delimiter, columns).empty())
                    return false;
                misread.push_back(line);
                return true;
            });
        }
        const ImportDifferent rule = static_cast<ImportDifferent>(settings.different);

        SubjectsByFieldText keys = MapSubjectsByFieldText(doc.Subjects().GetSubjectsList(), fields,
                                                          settings.itemUniqueField);
        std::multimap<std::string, std::string> folders;
        const SharedStringVector allFolders = doc.Subjects().GetAllFolders();
        for (std::size_t i = 0; i < allFolders.GetCount(); ++i) {
            std::string name = doc.Subjects().GetFolderName(allFolders.GetAt(i));
            if (!name.empty())
                folders.emplace(std::move(name), allFolders.GetAt(i));
        }
        std::map<std::string, std::vector<Placement>> placements;

        MultipleChangeScope changes(doc);
        // A value that does not convert ends the run at its line; what the
        // lines before it did stays, their groups included.
        std::string failure;
        std::int32_t imported = 0;
        std::vector<NumberedLine> unplaced;
        for (const auto& [number, line] : lines) {
            ImportRow row;
            try {
                row = ParseLine(line, settings, fields);
            } catch (const UnreadableValue& value) {
                failure = FormatString(IDS_IMPORT_TEXT_BAD_VALUE,
                                       {path, number, value.field, value.text, imported});
                break;
            }
            const std::string name =
                GetLastNameText(fields, row.values) + GetFirstNameText(fields, row.values);
            if (IsOneOf(name, {"[miscellaneous]", "blink"}))
                continue;
            if (!row.folder.empty() && folders.count(row.folder) == 0) {
                const std::string folder = doc.Subjects().NewFolder("", row.folder, DetailValues());
                folders.emplace(row.folder, folder);
                placements[row.folder];
            }
            CBusyScope::Progress();
            if (IsOneOf(name, {"[board]", "folder", "group", "slate", "99"}))
                continue;
            ++imported;
            if (row.placeUnread)
                unplaced.push_back({number, line});
            if (!row.item.empty() && keys.count(row.item) != 0) {
                const auto [first, last] = keys.equal_range(row.item);
                for (auto it = first; it != last; ++it) {
                    ++counts.matched;
                    DetailValues values = doc.Subjects().GetSubjectValues(it->second);
                    if (MergeImportedValues(fields, values, row.values, rule))
                        doc.Subjects().SetSubjectValues(it->second, values);
                    if (settings.fieldLabel.IsSet()) {
                        std::string label = doc.Subjects().GetSubjectLabel(it->second);
                        if (MergeImportedLabel(label, row.label, rule))
                            doc.Subjects().SetSubjectLabel(it->second, label);
                    }
                }
                continue;
            }
            const auto [first, last] = folders.equal_range(row.folder);
            const std::string home =
                !row.folder.empty() && std::distance(first, last) == 1 ? first->second : "";
            const std::string subject = doc.Subjects().NewSubject(home, row.label, row.values);
            ++counts.added;
            // The home folder too: its link exists already, but joining it is
            // announced like joining any other.
            if (!row.folder.empty())
                for (auto it = first; it != last; ++it)
                    doc.Subjects().AddSubjectToFolder(subject, it->second);
            if (!row.item.empty())
                keys.emplace(row.item, subject);
            if (settings.formGroup != 0 && !row.folder.empty()) {
                const auto placed = placements.find(row.folder);
                if (placed != placements.end())
                    placed->second.push_back({row.groupRow, row.groupPosition, subject});
            }
        }
        if (failure.empty() && file.Failed())
            failure =
                FileFailureMessage(LoadString(IDS_CANNOT_OPEN_FILE) + " " + LoadString(IDS_ERROR),
                                   EIO, path, false, FileUse::Read);
        if (settings.formGroup != 0) {
            for (const auto& [folderName, list] : placements) {
                const std::string group = doc.AddGroup(folders.find(folderName)->second,
                                                       GetGroupCopiesDefaults(), GroupImages());
                doc.SetGroupNames(group, FormNames(list));
                CBusyScope::Progress();
            }
        }
        if (!unplaced.empty())
            counts.unplaced = FormatString(IDS_IMPORT_TEXT_UNPLACED,
                                           {unplaced.size(), path, ListedLines(unplaced)});
        if (!misread.empty())
            counts.unplaced += (counts.unplaced.empty() ? "" : "\n\n") +
                               OtherSeparatorLinesText(misread, path, delimiter);
        if (!failure.empty())
            throw std::runtime_error(counts.unplaced.empty() ? failure
                                                             : failure + "\n\n" + counts.unplaced);
    } catch (const std::exception&) {
        AfxMessageBox(FailureText(std::current_exception(), {}, FileUse::Read),
                      MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

std::string AskImportTextFilePath(UINT title, std::string& folder, std::function<void()> onSetup)
{
    ui::FileDialogQuestion question;
    question.title = LoadString(title);
    question.filter = LoadString(IDS_TEXT_FILES) + " (*.txt;*.csv)|*.txt;*.csv|" +
                      LoadString(IDS_ALL_FILES) + " (*.*)|*.*||";
    question.initialFolder = folder;
    question.flags =
        ui::OFN_HIDEREADONLY | ui::OFN_NOCHANGEDIR | ui::OFN_PATHMUSTEXIST | ui::OFN_FILEMUSTEXIST;
    if (onSetup) {
        question.extraButton = LoadString(IDS_IMPORT_SETUP_BUTTON);
        question.extraText = LoadString(IDS_IMPORT_SETUP_NOTE);
        question.onExtraButton = std::move(onSetup);
    }
    const ui::ModalAnswer answer = ui::AskModal(question);
    if (answer.button != IDOK || answer.texts.empty() || answer.texts.front().empty())
        return {};
    folder = AppendBackslash(GetFolderPart(answer.texts.front()));
    return answer.texts.front();
}

void AskAndImportTextFile(CTheDocument& doc)
{
    std::function<void()> setup;
    if (AppHooks().OffersImportSetup())
        setup = [&doc] { AppHooks().RunImportSetup(doc); };
    const std::string path =
        AskImportTextFilePath(IDS_IMPORT_DETAILS_TITLE, GetDetailsImportSettings().path, setup);
    if (path.empty())
        return;
    // The grid shows no subjects until a folder is chosen: the count tells
    // the user what arrived, and a file that gave nothing says so.
    if (!ImportTextFile(doc, path))
        return;
    const TextImportCounts counts = LastTextImport();
    if (counts.added == 0 && counts.matched == 0 && counts.unplaced.empty())
        AfxMessageBox(IDS_IMPORT_TEXT_NOTHING, MB_OK | MB_ICONINFORMATION);
    else if (counts.unplaced.empty())
        AfxMessageBox(FormatString(IDS_IMPORT_TEXT_DONE, {counts.added, counts.matched}),
                      MB_OK | MB_ICONINFORMATION);
    else
        AfxMessageBox(FormatString(IDS_IMPORT_TEXT_DONE, {counts.added, counts.matched}) + "\n\n" +
                          counts.unplaced,
                      MB_OK | MB_ICONWARNING);
}
