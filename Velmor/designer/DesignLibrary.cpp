/*
 * Keeps the entries in a list that owns them, while the name map and the description and folder
 * indexes hold pointers into it. AddOrUpdate, Remove and Clear must therefore change the list and
 * the indexes together. Walks start with Begin or BeginInFolder and go on with Next until the
 * cursor is no longer valid. Uses by name pass through Find, and those that need the design itself
 * go on to Open, which caches the opened template on the entry.
 */
#include "Velmor/designer/DesignLibrary.h"

#include "MyException.h"
#include "Velmor/designer/DesignTemplate.h"
#include "TextNoCase.h"

#include <utility>

namespace {

constexpr char kSource[] = "Designs";

} // namespace

bool DesignLibraryLess::operator()(std::string_view a, std::string_view b) const
{
    return CompareNoCase(a, b) < 0;
}

// --- DesignReference

DesignReference::DesignReference(CDesign* design) : m_Design(design)
{
    // Adds a reference of its own, which the destructor gives back.
    if (m_Design)
        m_Design->AddRef();
}

DesignReference& DesignReference::operator=(DesignReference other) noexcept
{
    // The parameter is already a counted copy. After the swap it holds the old design and releases
    // it when it goes, so assigning a reference to itself works too.
    std::swap(m_Design, other.m_Design);
    return *this;
}

DesignReference::~DesignReference()
{
    if (m_Design)
        m_Design->Release();
}

// --- DesignCursor

void DesignCursor::Assign(const DesignCursor& other)
{
    valid = other.valid;
    // The iterators of an invalid cursor may never have been set, so they are not copied; below,
    // only the position its order uses is.
    if (!valid)
        return;
    order = other.order;
    if (order == 0)
        entry = other.entry;
    else
        indexed = other.indexed;
    if (order == 2)
        folder = other.folder;
}

DesignLibraryEntry& DesignCursor::GetEntry() const
{
    if (!valid)
        THROW_MY_EXCEPTION_AT(E_HANDLE, kSource, 102);
    switch (order) {
    case 0:
        return *entry;
    // Both orders keep their position in indexed, each in an index of its own.
    case 1:
    case 2:
        return *indexed->second;
    default:
        THROW_MY_EXCEPTION_AT(E_UNEXPECTED, kSource, 112);
    }
}

// --- DesignLibrary

DesignCursor DesignLibrary::Begin(std::int32_t order)
{
    DesignCursor cursor;
    cursor.order = order;
    if (order == 0) {
        cursor.entry = m_Entries.begin();
        cursor.valid = cursor.entry != m_Entries.end();
    } else if (order == 1) {
        cursor.indexed = m_Descriptions.begin();
        cursor.valid = cursor.indexed != m_Descriptions.end();
    } else {
        THROW_MY_EXCEPTION_AT(E_INVALIDARG, kSource, 243);
    }
    return cursor;
}

DesignCursor DesignLibrary::BeginInFolder(const std::string& folder)
{
    DesignCursor cursor;
    cursor.order = 2;
    cursor.folder = folder;
    cursor.indexed = m_Folders.lower_bound(folder);
    // lower_bound gives the first folder not before the wanted one, which may be another: asked
    // for "b" among "a" and "c", it stops at "c", and the cursor is not valid.
    cursor.valid = cursor.indexed != m_Folders.end() && EqualNoCase(cursor.indexed->first, folder);
    return cursor;
}

DesignCursor DesignLibrary::Next(const DesignCursor& cursor)
{
    DesignCursor next;
    next.Assign(cursor);
    // Assign leaves the order out for an invalid source, so it is set here; the result then keeps
    // its order after the end of a walk.
    next.order = cursor.order;
    switch (cursor.order) {
    case 0:
        // The valid flag is tested first, so that a cursor at or past the end is not moved
        // further.
        next.valid = cursor.valid && ++next.entry != m_Entries.end();
        break;
    case 1:
        next.valid = cursor.valid && ++next.indexed != m_Descriptions.end();
        break;
    case 2:
        next.valid = cursor.valid && ++next.indexed != m_Folders.end() &&
                     EqualNoCase(next.indexed->first, cursor.folder);
        break;
    default:
        THROW_MY_EXCEPTION_AT(E_INVALIDARG, kSource, 271);
    }
    return next;
}

std::string DesignLibrary::GetNextFolder(const std::string& folder) const
{
    // Strictly after the given folder: with "", "a" and "a/b" in the set, "" gives "a", "a" gives
    // "a/b" and that gives "". As "" sorts first it is never a next folder, so it can mark the
    // end.
    const auto it = m_FolderSet.upper_bound(folder);
    return it == m_FolderSet.end() ? std::string() : *it;
}

bool DesignLibrary::HasDesign(const std::string& name) const
{
    return m_Names.find(name) != m_Names.end();
}

// The line goes into the exception, so an unknown name shows which method was asked.
DesignLibraryEntry* DesignLibrary::Find(const std::string& name, int line) const
{
    const auto it = m_Names.find(name);
    if (it == m_Names.end())
        throw CMyException(E_INVALIDARG, "E_INVALIDARG", kSource, line);
    return it->second;
}

const std::string& DesignLibrary::GetDescription(const std::string& name) const
{
    return Find(name, 383)->m_Description;
}

DesignReference DesignLibrary::Open(DesignLibraryEntry& entry)
{
    // A design whose file was written since it was read (by the designer or
    // by another program) is read again whole: its pages, header and cut
    // marks come from one file, and none is read from another's.
    if (auto* read = dynamic_cast<CDesignTemplate*>(entry.m_Template.get());
        read && !read->OwnsFile())
        entry.m_Template = DesignReference();
    if (!entry.m_Template)
        entry.m_Template = DesignReference(OpenDesignReadOnly(entry.m_Path));
    // The caller gets a second reference, which keeps the design alive even if the entry drops its
    // own meanwhile.
    return entry.m_Template;
}

CompositePtr DesignLibrary::GetDesignObject(const std::string& name, bool horizontal, bool editable)
{
    DesignLibraryEntry* entry = Find(name, 307);
    const DesignReference design = Open(*entry);
    if (!design)
        THROW_MY_EXCEPTION_AT(E_POINTER, "SmartPtr", 132);
    CompositePtr composite;
    // Without two versions, horizontal has no effect.
    if (design->HasTwins())
        composite = horizontal ? design->GetCompositeVersion1(editable)
                               : design->GetCompositeVersion2(editable);
    else
        composite = design->GetComposite(editable);
    if (!composite)
        THROW_MY_EXCEPTION_AT(E_FAIL, kSource, 328);
    // The copy is the caller's: filling it never reaches the cached template.
    const ComPtr<mzrImage::IImage> object = composite.query<mzrImage::IImage>();
    if (!object)
        THROW_MY_EXCEPTION_AT(E_POINTER, "SmartPtr", 132);
    const ComPtr<mzrImage::IImage> copy = object->Clone();
    if (!copy)
        throw ComError(E_FAIL, mzrImage::IImage::iid);
    return copy.query<mzrImage::ICompositeDocument>();
}

const CutMarks& DesignLibrary::GetCutMarks(const std::string& name)
{
    DesignLibraryEntry* entry = Find(name, 419);
    // A design that cannot be opened raises, as GetDesignObject does: default
    // marks in its place would print the job with wrong cuts and tell nobody.
    const DesignReference design = Open(*entry);
    if (!design)
        THROW_MY_EXCEPTION_AT(E_POINTER, "SmartPtr", 132);
    // The entry keeps the template, so its marks outlive this reference.
    return design->GetCutMarks();
}

void DesignLibrary::AddOrUpdate(const std::string& name, const std::string& path,
                                const std::string& folder, const std::string& description,
                                const std::string& key, const std::string& priceCode,
                                const std::string& sizeCode)
{
    const auto found = m_Names.find(name);
    if (found == m_Names.end()) {
        // A list does not move its elements when others come or go, so the addresses put into the
        // indexes below stay right until this entry is erased.
        DesignLibraryEntry& entry = m_Entries.emplace_back();
        entry.m_Name = name;
        entry.m_Path = path;
        entry.m_Folder = folder;
        entry.m_Description = description;
        entry.m_Key = key;
        entry.m_PriceCode = priceCode;
        entry.m_SizeCode = sizeCode;
        m_Names.emplace(name, &entry);
        m_Folders.emplace(folder, &entry);
        m_Descriptions.emplace(description, &entry);
        m_FolderSet.insert(folder);
        return;
    }
    DesignLibraryEntry& entry = *found->second;
    if (entry.m_Path != path)
        return;
    if (entry.m_Description != description) {
        // Must come before m_Description is overwritten, as the old text is the key the entry is
        // filed under. A change of case alone also files it anew.
        Unindex(m_Descriptions, entry.m_Description, &entry);
        m_Descriptions.emplace(description, &entry);
    }
    entry.m_Description = description;
    entry.m_Key = key;
    entry.m_PriceCode = priceCode;
    entry.m_SizeCode = sizeCode;
    // The opened template belongs to the old file content; the next Open reads the file again.
    entry.m_Template = DesignReference();
}

// Several entries may share a key, so the one to erase is found by its address. Erasing by key
// would take the others out as well.
void DesignLibrary::Unindex(DesignCursor::Index& index, const std::string& key,
                            const DesignLibraryEntry* entry)
{
    auto [it, end] = index.equal_range(key);
    for (; it != end; ++it) {
        if (it->second == entry) {
            index.erase(it);
            return;
        }
    }
}

void DesignLibrary::Remove(const DesignLibraryEntry& entry)
{
    const auto name = m_Names.find(entry.m_Name);
    // An entry that the name map does not point to is left alone, even if its name is known.
    if (name == m_Names.end() || name->second != &entry)
        return;
    // The list element goes last, because its strings are the keys for the indexes and the
    // reference passed in ends with it. Its folder stays in m_FolderSet, so GetNextFolder may give
    // a folder for which BeginInFolder finds nothing.
    m_Names.erase(name);
    Unindex(m_Folders, entry.m_Folder, &entry);
    Unindex(m_Descriptions, entry.m_Description, &entry);
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
        if (&*it == &entry) {
            m_Entries.erase(it);
            return;
        }
    }
}

void DesignLibrary::Clear()
{
    // The indexes are emptied before the list, so none points to a destroyed entry.
    m_FolderSet.clear();
    m_Names.clear();
    m_Folders.clear();
    m_Descriptions.clear();
    m_Entries.clear();
}

DesignLibrary& GetDesignLibrary()
{
    // Made at the first call and kept until the program ends.
    static DesignLibrary library;
    return library;
}
