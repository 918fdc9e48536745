#pragma once
// The job's image records in ascending number order, indexed by number, by
// identifier, by file name and by tag. Every method holds the list's
// re-entrant lock for its whole run, so the list stays consistent whichever
// thread calls it; records handed out by reference stay owned by the list and
// are changed only on the user-interface thread.
#include "ObjectID.h"
#include "ReentrantLock.h"
#include "SharedContainer.h"
#include "Velmor/images/ImageRecord.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mzr {
class Archive;
}

class ImagesList
{
public:
    ImagesList();
    ~ImagesList();
    ImagesList(const ImagesList&) = delete;
    ImagesList& operator=(const ImagesList&) = delete;

    std::int32_t GetCount() const;
    // Out of range: std::out_of_range "invalid vector<T> subscript".
    ImageRecord& GetAt(std::uint32_t index) const;
    // The first record added with that number or identifier; none:
    // CMyException E_INVALIDARG.
    ImageRecord& FindByNumber(std::int32_t number) const;
    ImageRecord& FindById(const std::string& id) const;
    // Identifiers of the records whose file-name key equals the text without
    // regard to case, else of those whose tag does.
    SharedStringVector FindByFileName(const std::string& text) const;
    bool HasNumber(std::int32_t number) const;
    bool HasId(const std::string& id) const;
    bool HasFileName(const std::string& text) const;

    // Adds a copy before the first record whose number is not smaller.
    void Add(const ImageRecord& record);
    // Replaces the record at index; the new one goes where its number puts it.
    void SetAt(std::uint32_t index, const ImageRecord& record);
    void RemoveAt(std::uint32_t index);
    // Removes the record at the first position whose number is not smaller
    // than the given record's.
    void RemoveByNumber(const ImageRecord& record);
    // Removes the record with that identifier; none: CMyException E_INVALIDARG.
    void Remove(const std::string& id);
    void Clear();
    // Exchanges the records of the two lists.
    void Swap(ImagesList& other);

    CReentrantLock& GetLock() const { return m_Lock; }

    // The body's record holder (public for the index helpers only).
    struct Slot;

private:
    friend void WriteImagesList(mzr::Archive& ar, const ImagesList& list, bool withText);
    friend void ReadImagesList(mzr::Archive& ar, ImagesList& list, bool withText);

    struct Body;
    Body& GetBody() const;
    void RemoveSlot(std::size_t position);

    mutable std::unique_ptr<Body> m_Body;
    mutable CReentrantLock m_Lock;
};

// u16 0x0100, two reserved u32 (0), u32 count, the records in list order.
void WriteImagesList(mzr::Archive& ar, const ImagesList& list, bool withText);
// BadSchema for another major version (the list unchanged); otherwise clears
// the list and adds each stored record. Records read before a failure stay.
void ReadImagesList(mzr::Archive& ar, ImagesList& list, bool withText);
