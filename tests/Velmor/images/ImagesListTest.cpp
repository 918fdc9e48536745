/*
 * Tests a list of image records that stays sorted by number and can also be searched by id, number
 * and file name. The tests add, change and remove records, then read the order back through GetAt
 * and compare it with what the lookups return. They also cover the error texts, the stored byte
 * form and the lock that keeps other threads out. Record, Order and Found build the input and
 * collect the results. Failure, Written, ReadBack and the byte helpers come from the shared
 * subjects test support.
 */
#include "Velmor/images/ImagesList.h"

#include "tests/Velmor/subjects/SubjectsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace subjectstest;

namespace {

ImageRecord Record(const std::string& id, std::int32_t number, const std::string& file = "",
                   bool linked = false)
{
    ImageRecord r;
    r.id = id;
    r.number = number;
    r.file = file;
    if (linked)
        r.flags |= ImageRecord::FlagFileLinked;
    return r;
}

std::vector<std::string> Order(const ImagesList& list)
{
    std::vector<std::string> ids;
    for (std::int32_t i = 0; i < list.GetCount(); ++i)
        ids.push_back(list.GetAt(std::uint32_t(i)).id);
    return ids;
}

std::vector<std::string> Found(const ImagesList& list, const std::string& text)
{
    // The result is dereferenced without a check, so the lookup has to return an empty list, not
    // null, when nothing matches.
    return *list.FindByFileName(text);
}

} // namespace

TEST(ImagesListTest, RecordsKeepNumberOrder)
{
    ImagesList list;
    list.Add(Record("c", 3));
    list.Add(Record("a", 1));
    list.Add(Record("b", 2));
    EXPECT_EQ(Order(list), (std::vector<std::string>{"a", "b", "c"}));

    // A second number 2 goes before the first; lookups keep the first added.
    list.Add(Record("b2", 2));
    EXPECT_EQ(Order(list), (std::vector<std::string>{"a", "b2", "b", "c"}));
    EXPECT_EQ(list.FindByNumber(2).id, "b");
    // Removing the first one hands its number to the other.
    list.Remove("b");
    EXPECT_EQ(list.FindByNumber(2).id, "b2");
    EXPECT_EQ(Order(list), (std::vector<std::string>{"a", "b2", "c"}));

    // A new number moves the record: "a" goes from the front to the end as 9 comes after 3, and
    // the number 1 is free again.
    list.SetAt(0, Record("a", 9));
    EXPECT_EQ(Order(list), (std::vector<std::string>{"b2", "c", "a"}));
    EXPECT_FALSE(list.HasNumber(1));
    EXPECT_TRUE(list.HasNumber(9));

    // Only the number of the record passed in counts. Its id is empty, and still "c" is removed.
    list.RemoveByNumber(Record("", 3));
    EXPECT_EQ(Order(list), (std::vector<std::string>{"b2", "a"}));
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_FALSE(list.HasId("a"));
}

TEST(ImagesListTest, Failures)
{
    ImagesList list;
    list.Add(Record("a", 1));
    // With one record, index 1 is the first one out of range.
    EXPECT_EQ(Failure([&] { list.GetAt(1); }), "invalid vector<T> subscript");
    EXPECT_EQ(Failure([&] { list.RemoveAt(1); }), "invalid vector<T> subscript");
    EXPECT_EQ(Failure([&] { list.FindByNumber(2); }), "my 80070057 ImagesList(52)");
    EXPECT_EQ(Failure([&] { list.FindById("b"); }), "my 80070057 ImagesList(64)");
    EXPECT_EQ(Failure([&] { list.Remove("b"); }), "my 80070057 ImagesList(261)");
    // A call that fails must leave the list as it was.
    EXPECT_EQ(list.GetCount(), 1);
}

TEST(ImagesListTest, FileNamesAndTagsWithoutCase)
{
    ImagesList list;
    // A linked record is found by its bare file name, with or without the extension, but not by
    // its path. An unlinked one is found by the full text of its file field and not by the bare
    // name.
    list.Add(Record("1", 1, "c:\\photos\\img_0001.jpg", true));
    list.Add(Record("2", 2, "c:\\photos\\img_0002.jpg", false));
    EXPECT_EQ(Found(list, "IMG_0001.JPG"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(Found(list, "img_0001"), (std::vector<std::string>{"1"}));
    EXPECT_TRUE(Found(list, "c:\\photos\\img_0001.jpg").empty());
    EXPECT_EQ(Found(list, "C:\\PHOTOS\\IMG_0002.JPG"), (std::vector<std::string>{"2"}));
    EXPECT_TRUE(list.HasFileName("Img_0001"));
    EXPECT_FALSE(list.HasFileName("img_0002"));

    // Writing a record back re-indexes it, also after it was changed in place.
    ImageRecord& r = list.GetAt(0);
    r.flags &= ~ImageRecord::FlagFileLinked;
    // The record was changed through the reference, so the list no longer holds its old flags.
    // SetAt must still drop the old key, or img_0001 would go on being found.
    list.SetAt(0, r);
    EXPECT_TRUE(Found(list, "img_0001").empty());
    EXPECT_EQ(Found(list, "c:\\photos\\IMG_0001.jpg"), (std::vector<std::string>{"1"}));

    // Equal keys keep insertion order.
    list.Add(Record("0", 0, "x/same.jpg", true));
    list.Add(Record("3", 3, "y/SAME.jpg", true));
    EXPECT_EQ(Found(list, "same.JPG"), (std::vector<std::string>{"0", "3"}));
}

TEST(ImagesListTest, StoredForm)
{
    ImagesList list;
    list.Add(Record("b", 2, "two.jpg"));
    list.Add(Record("a", 1, "one.jpg"));
    // The records go out in number order, "a" before "b", although "b" was added first. Ahead of
    // them stand two bytes, two zero words and the count.
    const Bytes stored = Written([&](mzr::Archive& ar) { WriteImagesList(ar, list, true); });
    const auto record = [](const ImageRecord& r) {
        return Written([&](mzr::Archive& ar) { WriteImageRecord(ar, r, true); });
    };
    EXPECT_EQ(
        stored,
        Cat({{0x00, 0x01}, U32(0), U32(0), U32(2), record(list.GetAt(0)), record(list.GetAt(1))}));

    ImagesList back;
    // Reading replaces what the list held, so "old" must be gone afterwards.
    back.Add(Record("old", 5));
    EXPECT_EQ(ReadBack(stored, [&](mzr::Archive& ar) { ReadImagesList(ar, back, true); }), 0u);
    EXPECT_EQ(Order(back), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Written([&](mzr::Archive& ar) { WriteImagesList(ar, back, true); }), stored);

    ImagesList empty;
    Bytes v2 = stored;
    // The second byte is the version. A value of 2 is refused before any record is added.
    v2[1] = 0x02;
    EXPECT_EQ(
        Failure([&] { ReadBack(v2, [&](mzr::Archive& ar) { ReadImagesList(ar, empty, true); }); }),
        "archive 7 ImagesList(449)");
    EXPECT_EQ(empty.GetCount(), 0);
    // A cut stream keeps the records read before the cut.
    EXPECT_EQ(Failure([&] {
                  ReadBack(Bytes(stored.begin(), stored.end() - 1),
                           [&](mzr::Archive& ar) { ReadImagesList(ar, back, true); });
              }),
              "archive 3");
    // The list held "a" and "b" before this read. Only "a" is left, so the old records were
    // cleared first and the cut second record was not added.
    EXPECT_EQ(Order(back), (std::vector<std::string>{"a"}));
}

TEST(ImagesListTest, OtherThreadsWaitForTheLockHolder)
{
    ImagesList list;
    std::atomic<bool> added{false};
    std::thread worker;
    {
        auto guard = list.GetLock().LockInfinite();
        list.Add(Record("a", 1)); // the holder re-enters freely
        // The worker starts while the lock is held, so its Add has to wait. The guard's block ends
        // before join, since joining with the lock still held would wait forever.
        worker = std::thread([&] {
            list.Add(Record("b", 2));
            added = true;
        });
        // The pause gives the worker time to reach the lock. If it starts late, the checks below
        // still hold, so a slow machine cannot make them fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(added);
        EXPECT_EQ(list.GetCount(), 1);
    }
    worker.join();
    EXPECT_EQ(list.GetCount(), 2);
}
