// A file read whole into its buffer is decoded reduced in that buffer on
// several cores, and the buffer is given back as the file's bytes: the same
// input decodes alike again, and a damaged file, which the split decoder
// leaves to libjpeg, gives libjpeg's picture and words as a copy of its bytes
// does.
#include "DamagedJpeg.h"
#include "TestSupport.h"
#include "engine/ImageCodec.h"
#include "platform/sync/ParallelRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace mzrImage;

TEST(ImageInput, AReducedReadInTheFilesOwnBufferLeavesTheBytesAsTheFileHolds)
{
    if (threading::ThreadCores() < 2)
        GTEST_SKIP() << "on one core a reduced JPEG is left to libjpeg";
    testsupport::TempDir dir;
    const std::string clean = dir.file("clean.jpg"), damaged = dir.file("damaged.jpg");
    testsupport::WriteFileBytes(clean, testsupport::PhotoJpeg().toStdString());
    ASSERT_TRUE(testsupport::WriteDamagedPhotoJpeg(damaged));
    for (const std::string& path : {clean, damaged}) {
        SCOPED_TRACE(path);
        const std::string file = testsupport::ReadFileBytes(path);
        const std::vector<std::uint8_t> copy(file.begin(), file.end());
        ASSERT_GE(copy.size(), 256u * 1024) << "large enough for the split decoder";
        // A quarter of the sides: the split decoder's scale.
        const Size quarter{400, 300};
        const BitmapData fromCopy = DecodeImage(copy, -1, quarter);
        ASSERT_EQ(fromCopy.rgb.width(), 400);

        FileBytes buffer;
        const ImageInput input(path, buffer);
        for (int read = 0; read < 2; ++read) {
            SCOPED_TRACE("read " + std::to_string(read + 1));
            const BitmapData data = DecodeImage(input, -1, quarter);
            EXPECT_TRUE(data.rgb == fromCopy.rgb);
            EXPECT_EQ(data.damage, fromCopy.damage);
            EXPECT_TRUE(
                std::equal(copy.begin(), copy.end(), input.Bytes().begin(), input.Bytes().end()));
        }
    }
}

} // namespace
