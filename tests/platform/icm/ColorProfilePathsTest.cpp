/*
 * Tests how profile paths are sorted into kinds and how a relative name is completed with the
 * colour folder. ClassifyPath may also rewrite the path in place, so the table lists the text
 * expected afterwards next to the kind.
 */
#include "platform/icm/ColorProfilePaths.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(ColorProfilePaths, ClassifiesAndNormalises)
{
    const struct
    {
        const char* path;
        bool normalise, strip;
        // 1 is a relative name, -1 a complete path, and 0 a form that is neither, such as
        // "C:name.icc".
        int kind;
        const char* after;
    } cases[] = {
        {"", false, false, 1, ""},
        {"C:", false, false, 0, "C:"},
        {"C:name.icc", false, false, 0, "C:name.icc"},
        {"1:\\x", false, false, 0, "1:\\x"},
        {"C:\\x.icc", false, false, -1, "C:\\x.icc"},
        {"name.icc", false, false, 1, "name.icc"},
        {"sub\\name.icc", true, false, 1, "sub/name.icc"},
        {"\\name.icc", false, false, 0, "\\name.icc"},
        {":name", false, false, 0, ":name"},
        {"/usr/share/color/icc/x.icc", false, false, -1, "/usr/share/color/icc/x.icc"},
        {"\\\\ab", false, false, 0, "\\\\ab"},
        {"\\\\abc", false, false, -1, "\\\\abc"},
        {"\\\\\\abc", false, false, 0, "\\\\\\abc"},
        {"\\\\?\\C:\\a//b", true, true, -1, "\\\\?\\C:\\a//b"},
        {"\\\\?x", false, false, 0, "\\\\?x"},
        {"//server\\\\share//x.icc", true, false, -1, "//server/share/x.icc"},
        {"sub//dir\\\\", true, true, 1, "sub/dir"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string path = c.path;
        EXPECT_EQ(ClassifyPath(path, c.normalise, c.strip), c.kind);
        EXPECT_EQ(path, c.after);
    }
}

TEST(ColorProfilePaths, ResolvesRelativeNamesInTheColourFolder)
{
    const std::string dir = GetColorDirectory();
    std::string path = "sRGB.icc";
    ASSERT_TRUE(ResolveColorProfilePath(path));
    EXPECT_EQ(path, dir + "/sRGB.icc");
    path = "";
    ASSERT_TRUE(ResolveColorProfilePath(path));
    EXPECT_EQ(path, dir + "/");
    path = "/tmp/x.icc";
    ASSERT_TRUE(ResolveColorProfilePath(path));
    EXPECT_EQ(path, "/tmp/x.icc");
    path = "C:x.icc";
    // Cleared first so that EINVAL can only come from the call below.
    errno = 0;
    EXPECT_FALSE(ResolveColorProfilePath(path));
    EXPECT_EQ(errno, EINVAL);
}

} // namespace
