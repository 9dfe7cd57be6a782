/*
 * Checks which error a failed PdfDocument save reports and what it leaves behind. SaveAndCatch
 * turns the exception into a code and message, and the tests look for the bad image's path in that
 * message. One test alters a JPEG through the progress callback, between preparing and writing;
 * the other mixes bad images whose faults come to light at different times.
 */
#include "BmpFixtures.h"
#include "JpegFixtures.h"
#include "PdfDocument.h"
#include "PtlException.h"
#include "TempDir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace nimbra::pdf {
namespace {

using test::TempDir;

// The failure of a save: its code and whether its message names `path`.
struct Failure {
    // 0 means that the save went through without a PtlException.
    int code = 0;
    std::string message;
};

Failure SaveAndCatch(const std::vector<std::string>& images, const std::string& output,
                     const SaveProgress& progress = {}) {
    try {
        // Only PtlException is turned into a Failure. Another type of exception passes through and
        // fails the test.
        PdfDocument(images, {}).save(output, "Corvane  Nimbra", progress);
    } catch (const PtlException& e) {
        return {e.getErrorCode(), e.what()};
    }
    return {};
}

bool NoTemporaryFileIn(const std::filesystem::path& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // rfind with position 0 can match at the start only, so this is a prefix test: ".out.pdf"
        // with anything after it counts, the finished "out.pdf" does not.
        if (entry.path().filename().string().rfind(".out.pdf", 0) == 0) {
            return false;
        }
    }
    return true;
}

class ImageErrorTest : public testing::Test {
protected:
    std::string writeJpeg(const std::string& name, uint32_t width = 64, uint32_t height = 48) {
        test::JpegSpec spec;
        spec.width = width;
        spec.height = height;
        const std::string path = dir.file(name);
        test::WriteJpeg(path, spec);
        return path;
    }
    std::string writeBmp(const std::string& name, uint32_t width, uint32_t height) {
        test::BmpOptions options;
        options.width = width;
        options.height = height;
        const std::string path = dir.file(name);
        test::WriteBmp(path, options);
        return path;
    }

    TempDir dir;
};

// Data passed through as it is (here a JPEG) is read again from its file while the PDF is
// written. What happens to the file between preparing and writing is that image's error.
TEST_F(ImageErrorTest, AnImageChangedAfterPreparingIsItsOwnError) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
        // Several codes are allowed where the change may be noticed either on opening the file or
        // on reading its data. A vanished file can only fail to open.
        std::vector<int> codes; // any of these
    } cases[] = {
        {"vanished",
         [](const std::string& p) { std::filesystem::remove(p); },
         {PtlException::CannotOpenImage}},
        {"cut short",
         [](const std::string& p) {
             std::filesystem::resize_file(p, std::filesystem::file_size(p) / 2);
         },
         {PtlException::CannotOpenImage, PtlException::CorruptImage}},
        {"grown",
         [](const std::string& p) {
             std::ofstream(p, std::ios::binary | std::ios::app) << std::string(100, 'x');
         },
         {PtlException::CannotOpenImage, PtlException::CorruptImage}},
        {"same size, other content",
         [](const std::string& p) {
             // Opening for both reading and writing keeps the existing content. With out alone the
             // file would be emptied first, and its size would change.
             std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
             f.seekp(static_cast<std::streamoff>(std::filesystem::file_size(p) / 2));
             f << "XXXXXXXX";
         },
         {PtlException::CannotOpenImage, PtlException::CorruptImage}},
        {"replaced by another file",
         [this](const std::string& p) {
             // The new file is a valid JPEG of the same dimensions, so it would decode without
             // trouble. The rename puts a different file under the old path, and that alone must
             // be an error.
             const std::string other = writeJpeg("other.jpg", 64, 48);
             std::filesystem::rename(other, p);
         },
         {PtlException::CannotOpenImage, PtlException::CorruptImage}},
    };
    for (const Case& c : cases) {
        // Both images are written anew in each round, because the round before has changed or
        // removed the JPEG.
        const std::string first = writeBmp("first.bmp", 4, 4);
        const std::string changing = writeJpeg("changing.jpg");
        const std::vector<std::string> images = {first, changing};
        const std::string output = dir.file("out.pdf");
        std::filesystem::remove(output);
        // The last step of preparing comes before the writer reads any image data.
        bool changed = false;
        const SaveProgress changeOncePrepared = [&](int done, int) {
            // With two images this fires when done is 2. The flag keeps a repeated report from
            // applying the change twice, which would fail for a file already removed.
            if (done == int(images.size()) && !changed) {
                changed = true;
                c.change(changing);
            }
        };
        const Failure failure = SaveAndCatch(images, output, changeOncePrepared);
        // If the callback never reached the last step, the file would be unchanged and the checks
        // below would test nothing.
        ASSERT_TRUE(changed) << c.name;
        EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), failure.code), c.codes.end())
            << c.name << ": " << failure.code << " " << failure.message;
        // The first image is intact, so the message must name the JPEG and not just any image of
        // the list.
        EXPECT_NE(failure.message.find(changing), std::string::npos)
            << c.name << ": " << failure.message;
        // Neither a finished PDF nor its temporary file may stay after a failure in the middle of
        // writing.
        EXPECT_FALSE(std::filesystem::exists(output)) << c.name;
        EXPECT_TRUE(NoTemporaryFileIn(dir.path())) << c.name;
        std::filesystem::remove(changing);
    }
}

// With several bad images the one reported is the first in list order, whichever fails first.
TEST_F(ImageErrorTest, TheFirstBadImageInListOrderIsReported) {
    // Found bad only once most of its rows are decoded: a large JPEG cut short.
    const std::string slowBad = writeJpeg("slow-bad.jpg", 1600, 1200);
    // With nine tenths of the data left, the header and most rows are good, so the fault shows
    // late.
    std::filesystem::resize_file(slowBad, std::filesystem::file_size(slowBad) * 9 / 10);
    const std::string missing = dir.file("missing.bmp");
    const std::string good = writeBmp("good.bmp", 8, 8);
    // Repeated because the order in which the two faults are found may differ between runs, while
    // the answer must not.
    for (int round = 0; round < 3; ++round) {
        // The absent file can be found bad at once, but it stands after the cut JPEG, so its error
        // must not win.
        const Failure failure = SaveAndCatch({good, slowBad, missing, good}, dir.file("out.pdf"));
        EXPECT_EQ(failure.code, PtlException::CorruptImage) << failure.message;
        EXPECT_NE(failure.message.find(slowBad), std::string::npos) << failure.message;
    }
    // The same two in the other order: now the absent file comes first, and the code changes from
    // CorruptImage to CannotOpenImage.
    const Failure missingFirst = SaveAndCatch({missing, slowBad}, dir.file("out.pdf"));
    EXPECT_EQ(missingFirst.code, PtlException::CannotOpenImage) << missingFirst.message;
    EXPECT_NE(missingFirst.message.find(missing), std::string::npos) << missingFirst.message;
}

} // namespace
} // namespace nimbra::pdf
