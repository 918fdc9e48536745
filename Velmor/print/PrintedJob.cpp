/*
 * Counts the prints a group yields, building a per-subject table and a total side by side, and
 * after a run empties two image caches before notifying the document.
 */
#include "Velmor/print/PrintedJob.h"

#include "Velmor/document/DocumentEvents.h"
#include "Velmor/document/TheDocument.h"
#include "Velmor/document/JobImages.h"
#include "Velmor/document/JobSubjects.h"

std::int32_t CountGroupCopies(const CTheDocument& doc, const std::string& group,
                              GroupCopyCounts* counts)
{
    GroupCopyCounts local;
    GroupCopyCounts& table = counts ? *counts : local;
    // Cleared before the group is looked up, so a caller's table loses its old counts even when
    // the lookup throws.
    table = GroupCopyCounts();
    const Group& stored = doc.GetGroup(group);
    std::int32_t total = 0;
    switch (stored.copies.from) {
    case 0:
        for (std::int32_t row = 0; row < stored.names.GetRowCount(); ++row) {
            for (std::int32_t k = 0; k < stored.names.GetEntryCount(row); ++k) {
                const GroupNameEntry& entry = stored.names.GetEntry(row, k);
                if (entry.kind == GroupNameEntry::Subject)
                    ++table.subjects[entry.subject.Text()];
                else
                    ++table.other;
                ++total;
            }
        }
        break;
    case 1:
    case 2: {
        const std::string folder = doc.Subjects().GetGroupFolder(group);
        // A group without a folder has no subjects, so only its extra copies count.
        const SharedStringVector subjects =
            folder.empty() ? SharedStringVector() : doc.Subjects().GetFolderSubjects(folder);
        for (std::size_t i = 0; i < subjects.GetCount(); ++i) {
            const std::int32_t copies =
                stored.copies.from == 1 ? 1 : doc.GetOrderedCopies(subjects.GetAt(i));
            table.subjects[subjects.GetAt(i)] = copies;
            total += copies;
        }
        break;
    }
    default:
        table.other = stored.copies.count;
        total = stored.copies.count;
        break;
    }
    // Extra copies belong to no subject in every mode: two entries for one subject, one other
    // entry and extra 2 give subject 2, other 3, total 5.
    table.other += stored.copies.extra;
    return total + stored.copies.extra;
}

void AfterPrint(CTheDocument& doc)
{
    doc.Images().GetMaskCache(true).Clear();
    doc.Images().GetGraphicCache(true).Clear();
    doc.FireDocumentEvent(PostPrintEvent());
}
