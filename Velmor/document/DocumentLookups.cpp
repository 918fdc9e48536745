// Finding subjects by typed texts and unique values, the multi-key subject
// sort and the subject tag.
#include "Velmor/document/JobSubjects.h"

#include "Velmor/subjects/DetailConversion.h"
#include "Velmor/subjects/DetailTokens.h"
#include "TextCollate.h"
#include "TextNoCase.h"

#include <cstdlib>

namespace {

// ResolveSortKeys compares these with a key's field name only after no subject field of that name
// was found, so a real field takes precedence.
constexpr const char* kLabelToken = "{label}";
constexpr const char* kImageTagToken = "{image:tag}";
constexpr const char* kImageNoToken = "{image:no}";

// The value of the leading decimal digits; 0 when there are none.
unsigned long long LeadingNumber(const std::string& text)
{
    // Stops at the first character that is no digit: "12a7" gives 12, "a7" gives 0.
    unsigned long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

} // namespace

// Builds the name subjects are sorted by and keeps it, since a sort asks for the same subject many
// times. The kept name does not follow later changes to the values: InvalidateSubjectCaches has to
// be called for the subject.
std::string JobSubjects::GetSubjectSortName(const std::string& subject) const
{
    if (auto it = m_SortNames.find(subject); it != m_SortNames.end())
        return it->second;
    const DetailValues& values = m_Subjects.GetSubject(subject).values;
    const std::string joined = GetLastNameText(m_SubjectFields, values) + '\t' +
                               GetFirstNameText(m_SubjectFields, values) + '\t' +
                               GetMiddleNameText(m_SubjectFields, values);
    std::string name;
    // Spaces, dots and hyphens are dropped so that spellings sort together: "Van Dyke" and "J."
    // without a middle name become "VanDyke", tab, "J", tab. The tabs stay and keep the three
    // parts from running into each other.
    for (char c : joined) {
        if (c != ' ' && c != '.' && c != '-')
            name += c;
    }
    m_SortNames[subject] = name;
    return name;
}

std::string JobSubjects::GetSubjectUniqueValue(const std::string& subject) const
{
    return GetUniqueFieldText(m_SubjectFields, m_Subjects.GetSubject(subject).values);
}

// The index is rebuilt on the first search after a change, not at each change. Subjects without a
// value are left out, so an empty text does not find them. Keys and the searched text are both
// case-folded, and every identifier in the matching range is returned.
SharedStringVector JobSubjects::FindSubjectsByUniqueValue(const std::string& text) const
{
    if (m_UniqueIndexStale) {
        m_UniqueIndex.clear();
        for (ListPosition pos = m_Subjects.Begin(0); pos.valid; pos = m_Subjects.Next(pos)) {
            const std::string& id = m_Subjects.GetAt(pos).id;
            std::string value = GetSubjectUniqueValue(id);
            if (!value.empty())
                m_UniqueIndex.emplace(FoldCase(value), id);
        }
        m_UniqueIndexStale = false;
    }
    std::vector<std::string> ids;
    const auto [first, last] = m_UniqueIndex.equal_range(FoldCase(text));
    for (auto it = first; it != last; ++it)
        ids.push_back(it->second);
    return SharedStringVector(std::move(ids));
}

// Tries three readings of the text and stops at the first that finds someone: the relationship to
// this folder, then the label among subjects whose home is this folder, then the label anywhere in
// the job. The last result may be empty.
SharedStringVector JobSubjects::FindSubjectsForText(const std::string& folder,
                                                    const std::string& text) const
{
    std::vector<std::string> ids;
    const SharedStringVector related = GetRelatedSubjects(folder);
    for (std::size_t i = 0; i < related.GetCount(); ++i) {
        if (EqualNoCase(GetRelationship(related.GetAt(i), folder), text))
            ids.push_back(related.GetAt(i));
    }
    if (!ids.empty())
        return SharedStringVector(std::move(ids));
    const SharedStringVector labelled = FindSubjectsByLabel(text);
    for (std::size_t i = 0; i < labelled.GetCount(); ++i) {
        if (GetSubjectHomeFolder(labelled.GetAt(i)) == folder)
            ids.push_back(labelled.GetAt(i));
    }
    if (!ids.empty())
        return SharedStringVector(std::move(ids));
    return labelled;
}

// An unknown subject gives an empty tag, and an empty tag pattern falls back to a built-in one.
// The tag is expanded anew at each call, which is why CompareSubjects asks for it last.
std::string JobSubjects::GetSubjectTag(const std::string& subject) const
{
    if (!m_Subjects.HasSubject(subject))
        return {};
    const std::string& pattern = m_SubjectTags.tags[1].text;
    if (pattern.empty())
        return ExpandDetailsPattern("@<>[, ]", m_SubjectFields,
                                    m_Subjects.GetSubject(subject).values);
    // The source only reads the job.
    CItemInfoSource source(const_cast<JobSubjects*>(this), subject);
    return source.Expand(pattern);
}

// Only this subject's sort name is dropped, but the whole unique index goes: it is keyed by value,
// and the subject's former value is not known here.
void JobSubjects::InvalidateSubjectCaches(const std::string& subject)
{
    m_SortNames.erase(subject);
    m_UniqueIndex.clear();
    m_UniqueIndexStale = true;
}

void JobSubjects::ResetSubjectCaches()
{
    m_SortNames.clear();
    m_UniqueIndex.clear();
    m_UniqueIndexStale = true;
}

// --- sorting

std::array<JobSubjects::ResolvedSortKey, 4>
JobSubjects::ResolveSortKeys(const CItemsSort& sort) const
{
    // Names are looked up once for a sort instead of at each comparison. Entry k belongs to sort
    // key k, so a key that resolves to nothing keeps an empty entry; CompareSubjects then falls
    // back to the subject's sort name or the folder's name.
    std::array<ResolvedSortKey, 4> resolved;
    for (std::size_t k = 0; k < sort.keys.size(); ++k) {
        const ItemsSortKey& key = sort.keys[k];
        const DetailFieldTable* fields = key.kind == kSortBySubject  ? &m_SubjectFields
                                         : key.kind == kSortByFolder ? &m_FolderFields
                                                                     : nullptr;
        if (!fields)
            continue;
        if (const DetailField* field = fields->FindByName(key.fieldName)) {
            resolved[k].fieldId = field->id;
            resolved[k].type = field->type;
        } else if (key.kind == kSortBySubject &&
                   (key.fieldName == kLabelToken || key.fieldName == kImageTagToken ||
                    key.fieldName == kImageNoToken)) {
            resolved[k].token = key.fieldName;
        }
    }
    return resolved;
}

// Shell sort with halving gaps: the order of equal subjects follows from it,
// and views rely on that order.
SharedStringVector JobSubjects::SortSubjects(const SharedStringVector& ids, const CItemsSort& sort,
                                             const SubjectKeyComparer& comparer) const
{
    const std::array<ResolvedSortKey, 4> keys = ResolveSortKeys(sort);
    std::vector<std::string> items(ids.GetCount() ? *ids : std::vector<std::string>());
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(items.size());
    // Five subjects are passed with gaps 2 and 1. With none or one the first gap is 0 and the list
    // is returned unchanged.
    for (std::ptrdiff_t gap = n / 2; gap > 0; gap /= 2) {
        for (std::ptrdiff_t i = gap; i < n; ++i) {
            for (std::ptrdiff_t j = i - gap; j >= 0; j -= gap) {
                // Stopping at 0 as well leaves equal subjects unswapped within a pass; swapping
                // them would alter the order that views rely on.
                if (CompareSubjects(items[j], items[j + gap], sort, keys, comparer) <= 0)
                    break;
                std::swap(items[j], items[j + gap]);
            }
        }
    }
    return SharedStringVector(std::move(items));
}

int JobSubjects::CompareSubjects(const std::string& a, const std::string& b, const CItemsSort& sort,
                                 const std::array<ResolvedSortKey, 4>& keys,
                                 const SubjectKeyComparer& comparer) const
{
    if (a == b)
        return 0;
    const bool aIs = m_Subjects.HasSubject(a);
    const bool bIs = m_Subjects.HasSubject(b);
    // Identifiers that are not subjects come before those that are, whatever the sort keys and
    // their direction say.
    if (!aIs && bIs)
        return -1;
    if (aIs && !bIs)
        return 1;
    if (!aIs && !bIs) {
        const unsigned long long na = LeadingNumber(a);
        const unsigned long long nb = LeadingNumber(b);
        // By number, then by text; a larger number sorts after a smaller
        // one even when its text comes first ("10" after "9").
        if (na != nb)
            return na < nb ? -1 : 1;
        // Reached when the numbers are equal but the texts differ: "007" and "7" are both 7, and
        // "007" comes first.
        return a < b ? -1 : 1;
    }

    // Remembers that a key has already compared the sort names, so that the tie-break below need
    // not repeat it.
    bool usedSortName = false;
    for (std::size_t k = 0; k < sort.keys.size(); ++k) {
        const ItemsSortKey& key = sort.keys[k];
        const ResolvedSortKey& resolved = keys[k];
        int result = 0;
        if (key.kind == kSortBySubject) {
            if (resolved.token == kLabelToken) {
                result = CollateNoCase(GetSubjectLabel(a), GetSubjectLabel(b));
            } else if (!resolved.token.empty()) {
                result = 0; // subjects carry no image
            } else if (!resolved.fieldId.empty()) {
                result =
                    CompareDetailValuesForSort(GetSubjectValue(a, resolved.fieldId),
                                               GetSubjectValue(b, resolved.fieldId), resolved.type);
            } else {
                result = CollateNoCase(GetSubjectSortName(a), GetSubjectSortName(b));
                usedSortName = true;
            }
        } else if (key.kind == kSortByFolder) {
            // A subject whose home folder exists comes before one without such a folder, and two
            // without are equal for this key. The direction below applies to this too, so a
            // descending key puts the subjects without a folder first.
            std::string fa = GetSubjectHomeFolder(a);
            std::string fb = GetSubjectHomeFolder(b);
            const bool ca = !fa.empty() && FolderExists(fa);
            const bool cb = !fb.empty() && FolderExists(fb);
            if (ca && cb) {
                result = resolved.fieldId.empty()
                             ? CollateNoCase(GetFolderName(fa), GetFolderName(fb))
                             : CompareDetailValuesForSort(GetFolderValue(fa, resolved.fieldId),
                                                          GetFolderValue(fb, resolved.fieldId),
                                                          resolved.type);
            } else if (ca) {
                result = -1;
            } else if (cb) {
                result = 1;
            }
        } else if (key.kind >= kSortByComparer && comparer) {
            // The comparer gets its kind counted from 0: a key of kind kSortByComparer + 2 arrives
            // as 2. Without a comparer such a key leaves the subjects equal.
            result = comparer(a, b, key.kind - kSortByComparer, key.fieldName);
        }
        // The first key that tells the subjects apart decides; later keys are not looked at.
        if (result != 0)
            return key.ascending ? result : -result;
    }
    // The tie-breaks by sort name and then by tag are always ascending, even when every key is
    // descending. Two different subjects that agree in both still compare as 0.
    if (!usedSortName) {
        if (int result = CollateNoCase(GetSubjectSortName(a), GetSubjectSortName(b)))
            return result;
    }
    return CollateNoCase(GetSubjectTag(a), GetSubjectTag(b));
}
