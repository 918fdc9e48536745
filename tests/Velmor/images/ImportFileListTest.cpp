/*
 * Exercises the way from a folder on disk to the list of images to import. Most tests write tiny
 * files into a temporary folder, collect them with ScanImportFolder (whole tree) or
 * MaskedImportFiles (one name pattern), sort them with SortImportFiles and compare the paths below
 * the root. ImportFileRows is then tested as a list with one row per path, whose lookup must stay
 * in step with the row numbers when rows go. The last test saves ImagesFromDiskSettings to the
 * profile, loads them into a new object and builds the image processing from them.
 */
#include "Velmor/images/ImportFileList.h"

#include "InLocale.h"
#include "TestSupport.h"
#include "Velmor/images/ImagesFromDiskSettings.h"
#include "engine/Lut.h"
#include "platform/registry/Profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The parent folders are made first, since an ofstream creates the file but not the folders above
// it.
void Touch(const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
}

// The paths below the root, in order.
std::vector<std::string> Relative(const std::vector<ImportFileName>& files, const std::string& root)
{
    std::vector<std::string> out;
    // The extra 1 drops the slash after the root: with root "/t", "/t/a/9.jpg" becomes "a/9.jpg".
    // The root must therefore come without a trailing slash and be the start of each path.
    for (const auto& f : files)
        out.push_back(f.Path().substr(root.size() + 1));
    return out;
}

TEST(ImportFileList, FolderTreesAreSortedByFolderNumberAndName)
{
    testsupport::TempDir dir;
    for (const char* name : {"b/2.jpg", "a/10.jpg", "a/9.jpg", "a/.hidden3.jpg", "a/x/1.txt"})
        Touch(dir.file(name));
    // A link back up the tree is not followed round and round.
    fs::create_directory_symlink(dir.path() + "/a", dir.file("a/x/loop"));
    // The scan promises no order, so its result is sorted before it is compared.
    auto files = ScanImportFolder(dir.path());
    // With true, files of one folder go by number: 3, 9, 10. The folder comes first in the
    // comparison, so a/x/1.txt follows a/10.jpg in spite of its smaller number.
    SortImportFiles(files, true);
    EXPECT_EQ(Relative(files, dir.path()),
              (std::vector<std::string>{"a/.hidden3.jpg", "a/9.jpg", "a/10.jpg", "a/x/1.txt",
                                        "b/2.jpg"}));
    // With false the names are compared as text, so "10.jpg" comes before "9.jpg". The folders
    // keep their order.
    SortImportFiles(files, false);
    EXPECT_EQ(Relative(files, dir.path()),
              (std::vector<std::string>{"a/.hidden3.jpg", "a/10.jpg", "a/9.jpg", "a/x/1.txt",
                                        "b/2.jpg"}));
    // After the sort by name, index 1 is a/10.jpg; its number is there even when the sort does not
    // use it.
    EXPECT_EQ(files[1].number, 10);
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(ScanImportFolder(dir.file("none")).empty());
}

// A folder's hidden files and the files of its hidden folders are offered as
// the others are; what is no regular file is not (a pipe would hold the read),
// and the mask leaves hidden files out.
TEST(ImportFileList, HiddenFilesAreListedAndNoRegularFilesAreNot)
{
    testsupport::TempDir dir;
    for (const char* name : {"a/1.jpg", "a/.whole", "a/.thumbnails/3.jpg", "b/6.jpg"})
        Touch(dir.file(name));
    // The pipe has a name and extension that would match, so only its file type can keep it out.
    // If it could not be made, its absence from the lists would prove nothing, hence the ASSERT.
    ASSERT_EQ(::mkfifo(dir.file("a/7.jpg").c_str(), 0600), 0);
    auto files = ScanImportFolder(dir.path());
    SortImportFiles(files, true);
    // In number order the name without digits, .whole, comes ahead of 1.jpg, and the files of a's
    // subfolder follow a's own.
    EXPECT_EQ(Relative(files, dir.path()),
              (std::vector<std::string>{"a/.whole", "a/1.jpg", "a/.thumbnails/3.jpg", "b/6.jpg"}));

    ImagesFromDiskSettings settings;
    settings.path = dir.file("a");
    settings.extension = "jpg";
    files = MaskedImportFiles(settings);
    // Of the files under a, the pipe 7.jpg, the hidden .whole and the file in .thumbnails are all
    // left out.
    EXPECT_EQ(Relative(files, dir.file("a")), (std::vector<std::string>{"1.jpg"}));
}

TEST(ImportFileList, MasksTakeTheNumbersWithinTheLimits)
{
    testsupport::TempDir dir;
    // Each name outside the expected result fails for one reason: 0004 is below the first number,
    // IMGX has no digits, 0007 is a png, .IMG0006 is hidden and OTHER0009 has another prefix.
    for (const char* name : {"IMG0004.JPG", "IMG0005.JPG", "img0100.jpg", "IMGX.jpg", "IMG0007.png",
                             ".IMG0006.jpg", "OTHER0009.jpg"})
        Touch(dir.file(name));
    // A folder whose name fits the mask and the limits must still not be taken for a file.
    fs::create_directory(dir.file("IMG0008.jpg"));
    ImagesFromDiskSettings settings;
    settings.path = dir.path();
    settings.prefix = "IMG";
    settings.numberWidth = 4;
    settings.extension = "jpg";
    settings.firstNumber = 5;
    // The last number is not set here, and 100 still gets through, so by default there is no upper
    // limit.
    auto files = MaskedImportFiles(settings);
    SortImportFiles(files, true, false);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "IMG0005.JPG");
    EXPECT_EQ(files[0].number, 5);
    EXPECT_EQ(files[1].name, "img0100.jpg");
    EXPECT_EQ(files[1].Path(), dir.path() + "/img0100.jpg");

    // The limits 5 to 6 keep IMG0005.JPG and drop img0100.jpg.
    settings.lastNumber = 6;
    EXPECT_EQ(MaskedImportFiles(settings).size(), 1u);
    // Without a width every match has the number 0 (and limits leave none).
    settings.numberWidth = 0;
    settings.firstNumber = settings.lastNumber = 0;
    files = MaskedImportFiles(settings);
    // Without a number to match, IMGX.jpg and IMG0004.JPG join the two from before. The png, the
    // hidden file, the folder and the other prefix stay out.
    EXPECT_EQ(files.size(), 4u);
    for (const auto& f : files)
        EXPECT_EQ(f.number, 0);

    // The example shows the number 3 padded with zeros to the width, 0003 for width 4. With width
    // 0 a placeholder stands where the free text would be.
    EXPECT_EQ(MaskExample("IMG", 4, "", "jpg"), "IMG0003.jpg");
    EXPECT_EQ(MaskExample("IMG", 0, "_a", "jpg"), "IMG<xxx>_a.jpg");
}

// Alphabetic order is the user's, without case; a mask matches names in any
// case, accented letters too.
TEST(ImportFileList, NamesSortInTheUsersOrderAndMasksIgnoreCase)
{
    testsupport::TempDir dir;
    for (const char* name : {"Zander.jpg", "Åström.jpg", "Álvarez.jpg", "adams.jpg", "ÅSA0002.JPG",
                             "åsa0001.jpg", "Asa0003.jpg"})
        Touch(dir.file(name));
    struct Case
    {
        const char* locale;
        std::vector<std::string> order;
    };
    // The same seven files are expected in two orders. English sorts Å among the A names, while
    // Swedish has it as a letter of its own after Z; Á counts as a kind of A in both.
    const Case cases[] = {
        {"en_US",
         {"adams.jpg", "Álvarez.jpg", "åsa0001.jpg", "ÅSA0002.JPG", "Asa0003.jpg", "Åström.jpg",
          "Zander.jpg"}},
        {"sv_SE",
         {"adams.jpg", "Álvarez.jpg", "Asa0003.jpg", "Zander.jpg", "åsa0001.jpg", "ÅSA0002.JPG",
          "Åström.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // The locale object has to live until the sort is done, as the order depends on the locale
        // in force at that time.
        InLocale in(c.locale);
        auto files = ScanImportFolder(dir.path());
        SortImportFiles(files, false);
        EXPECT_EQ(Relative(files, dir.path()), c.order);
    }

    ImagesFromDiskSettings settings;
    settings.path = dir.path();
    // Case is ignored but the accent is not: "åsa" takes ÅSA0002.JPG and leaves Asa0003.jpg. The
    // extension is given in capitals to test that side too.
    settings.prefix = "åsa";
    settings.numberWidth = 4;
    settings.extension = "JPG";
    auto files = MaskedImportFiles(settings);
    SortImportFiles(files, true, false);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "åsa0001.jpg");
    EXPECT_EQ(files[1].name, "ÅSA0002.JPG");
    EXPECT_EQ(files[1].number, 2);
}

// File names on this system tell letter case apart: a.jpg and A.jpg are two
// files, each with its row; the same path again keeps its row.
TEST(ImportFileList, RowsKeepOnePerPathAndTellCaseApart)
{
    ImportFileRows rows;
    // Add returns the row the path has afterwards, whether new or already there.
    EXPECT_EQ(rows.Add("/x/A.jpg", 1), 0);
    EXPECT_EQ(rows.Add("/x/B.jpg", 2), 1);
    EXPECT_EQ(rows.Add("/x/C.jpg", 3), 2);
    rows.At(0).checked = false;
    // Adding a known path again takes over the new number and checks the row again, although it
    // was unchecked just before.
    EXPECT_EQ(rows.Add("/x/A.jpg", 7), 0);
    EXPECT_EQ(rows.Count(), 3);
    EXPECT_EQ(rows.At(0).number, 7);
    EXPECT_TRUE(rows.At(0).checked);
    EXPECT_EQ(rows.Add("/x/a.jpg", 8), 3);
    EXPECT_EQ(rows.Add("/X/A.jpg", 9), 4);
    EXPECT_EQ(rows.Count(), 5);
    EXPECT_EQ(rows.At(0).path, "/x/A.jpg");
    EXPECT_EQ(rows.At(0).number, 7);
    EXPECT_EQ(rows.Find("/x/c.jpg"), -1);
    EXPECT_EQ(rows.Find("/x/C.jpg"), 2);
    EXPECT_FALSE(rows.Remove("/x/c.jpg"));
    rows.At(1).checked = false;
    // Row 3 goes, so /X/A.jpg moves from row 4 to row 3, and the lookup must follow.
    EXPECT_TRUE(rows.Remove("/x/a.jpg"));
    EXPECT_FALSE(rows.Remove("/x/a.jpg"));
    EXPECT_EQ(rows.Find("/x/A.jpg"), 0);
    EXPECT_EQ(rows.Find("/X/A.jpg"), 3);
    const auto files = rows.CheckedFiles();
    // Four rows are left and B is unchecked, so three files come back, in row order.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].path, "/x/A.jpg");
    EXPECT_EQ(files[1].path, "/x/C.jpg");
    EXPECT_EQ(files[2].path, "/X/A.jpg");

    // Two files of one folder whose names differ only in case are both
    // listed.
    testsupport::TempDir dir;
    Touch(dir.file("a.jpg"));
    Touch(dir.file("A.jpg"));
    ImportFileRows scanned;
    for (const ImportFileName& file : ScanImportFolder(dir.path()))
        scanned.Add(file.Path(), file.number);
    ASSERT_EQ(scanned.Count(), 2);
    // The scan is not sorted, so the test only asks that the two paths differ, not which comes
    // first.
    EXPECT_NE(scanned.At(0).path, scanned.At(1).path);
    EXPECT_EQ(scanned.CheckedFiles().size(), 2u);
}

// Rows removed together (the images a run took): the rows they had, and the
// rows left close up in order, each found at its new place and added to as
// before.
TEST(ImportFileList, RowsRemovedTogetherLeaveTheRestInOrder)
{
    ImportFileRows rows;
    for (const char* path : {"a", "b", "c", "d", "e", "f", "g"})
        rows.Add(path, 0);
    // The result holds the old row numbers in ascending order, whatever the order asked for: e, b,
    // c and g were 4, 1, 2 and 6. The unknown "zz" and the second "b" add nothing.
    EXPECT_EQ(rows.Remove(std::vector<std::string>{"e", "b", "zz", "c", "b", "g"}),
              (std::vector<std::int32_t>{1, 2, 4, 6}));
    ASSERT_EQ(rows.Count(), 3);
    const char* left[] = {"a", "d", "f"};
    for (std::int32_t row = 0; row < 3; ++row) {
        EXPECT_EQ(rows.At(row).path, left[row]);
        // Both directions are checked, row to path and path to row, since a removal has to
        // renumber the lookup as well.
        EXPECT_EQ(rows.Find(left[row]), row);
    }
    EXPECT_EQ(rows.Find("e"), -1);
    EXPECT_TRUE(rows.Remove(std::vector<std::string>{"x"}).empty());
    // A removed path is new again and goes to the end, while "d" below is still known and keeps
    // row 1.
    EXPECT_EQ(rows.Add("e", 5), 3);
    EXPECT_EQ(rows.Add("d", 4), 1);
    EXPECT_TRUE(rows.Remove("a"));
    // The rows were a, d, f, e; without a, d is row 0 and e row 2.
    EXPECT_EQ(rows.Find("d"), 0);
    EXPECT_EQ(rows.Find("e"), 2);
}

TEST(ImagesFromDiskSettings, ComeBackAsSavedAndMakeTheProcessing)
{
    // A null key removes the whole section and a null value removes the one entry. This runs
    // before the test, so that defaults are seen, and after it, so that nothing stays for other
    // tests.
    const auto clear = [] {
        WriteProfileString("Image From Disk", nullptr, nullptr);
        WriteProfileString("Sharpen\\ImportFromDisk", nullptr, nullptr);
        WriteProfileString("LUTs", "ImportFromDisk", nullptr);
    };
    clear();
    ImagesFromDiskSettings fresh;
    EXPECT_EQ(fresh.sharpen, (SharpenValues{false, 3, 100}));
    fresh.Load();
    EXPECT_TRUE(fresh.reference);
    EXPECT_TRUE(fresh.keepPath);
    EXPECT_EQ(fresh.numberWidth, 1);
    // The sharpen values' own defaults once loaded.
    EXPECT_EQ(fresh.sharpen, (SharpenValues{false, 3, 50}));
    EXPECT_FALSE(fresh.MakeProcessing().IsActive());

    ImagesFromDiskSettings saved;
    saved.path = "/shots";
    saved.firstNumber = 4; // not stored
    saved.prefix = "IMG";
    saved.numberWidth = 4;
    saved.postfix = "_x";
    saved.extension = "jpg";
    saved.rotation = 3;
    saved.flipHorizontal = true;
    saved.lutName = "warm";
    LutEntry warm;
    warm.m_Name = "warm";
    warm.m_Text = "Warm";
    // Asking for the object creates it. Without this call the entry would be empty, and the lut
    // check further down would fail.
    warm.GetLutObject();
    saved.luts.Add(warm);
    saved.sharpen = {true, 5, 70};
    saved.reference = false;
    saved.keepPath = false;
    saved.order = 1;
    saved.Save();
    ImagesFromDiskSettings loaded;
    loaded.Load();
    EXPECT_EQ(loaded.path, "/shots");
    EXPECT_EQ(loaded.firstNumber, 0);
    EXPECT_EQ(loaded.prefix, "IMG");
    EXPECT_EQ(loaded.numberWidth, 4);
    EXPECT_EQ(loaded.postfix, "_x");
    EXPECT_EQ(loaded.extension, "jpg");
    EXPECT_EQ(loaded.rotation, 3);
    EXPECT_TRUE(loaded.flipHorizontal);
    EXPECT_FALSE(loaded.flipVertical);
    EXPECT_EQ(loaded.sharpen, saved.sharpen);
    EXPECT_FALSE(loaded.reference);
    EXPECT_FALSE(loaded.keepPath);
    EXPECT_EQ(loaded.order, 1);
    // The processing finds its table by looking up lutName among the loaded luts.
    const ImageImportProcessing p = loaded.MakeProcessing();
    EXPECT_EQ(p.rotation, 3);
    EXPECT_FALSE(p.lut.IsEmpty());
    EXPECT_EQ(p.lut.m_Name, "warm");
    // A name that is not in the list gives an empty table, not an error.
    loaded.lutName = "gone";
    EXPECT_TRUE(loaded.MakeProcessing().lut.IsEmpty());

    // A rotation outside the accepted range is replaced by 0 on loading; the 3 saved above was
    // accepted.
    WriteProfileInt("Image From Disk", "Rotate", 7);
    loaded.Load();
    EXPECT_EQ(loaded.rotation, 0);
    clear();
}

} // namespace
