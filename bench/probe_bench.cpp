// Times the header-only probe over many image files.
//
//   probe_bench [folder]
//
// With a folder, every regular file in it is probed. Without one, 1,000 files (PNG, JPEG with
// EXIF, GIF, JPEG 2000, a quarter each, at photo-like sizes) are written to a temporary folder
// first with the format libraries' encoders. Each pass prints the files probed, failures and the
// wall time; the first pass may include reading the files from disk, the later ones not.

#include "GifFixtures.h"
#include "ImageInfo.h"
#include "Jp2Fixtures.h"
#include "JpegFixtures.h"
#include "PngFixtures.h"
#include "PtlException.h"
#include "TempDir.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace nimbra;

std::vector<std::string> MakeFiles(const test::TempDir& dir) {
    std::vector<std::string> paths;
    for (int i = 0; i < 250; ++i) {
        const std::string n = std::to_string(i);
        paths.push_back(dir.file("photo" + n + ".png"));
        test::WritePng(
            paths.back(),
            {.width = 800, .height = 600, .pixelsPerMetreX = 11811, .pixelsPerMetreY = 11811});
        paths.push_back(dir.file("photo" + n + ".jpg"));
        test::WriteJpeg(paths.back(), {.width = 1600,
                                       .height = 1200,
                                       .jfif = false,
                                       .exifOrientation = 6,
                                       .exifDpi = 300,
                                       .iccProfile = test::MinimalIccProfile(3)});
        paths.push_back(dir.file("anim" + n + ".gif"));
        test::WriteGif(paths.back(), {.width = 400, .height = 300, .colorBits = 8, .frames = 3});
        paths.push_back(dir.file("scan" + n + ".jp2"));
        test::WriteJp2(paths.back(), {.width = 320, .height = 240});
    }
    return paths;
}

void Pass(const std::vector<std::string>& paths) {
    std::map<std::string, double> byKind;
    int failures = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& path : paths) {
        const auto fileStart = std::chrono::steady_clock::now();
        try {
            imaging::ProbeImageFile(path);
        } catch (const PtlException&) {
            ++failures;
        }
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - fileStart;
        byKind[std::filesystem::path(path).extension().string()] += spent.count();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%zu files, %d failed, %.3f s (%.1f us a file)\n", paths.size(), failures,
                elapsed.count(), elapsed.count() * 1e6 / static_cast<double>(paths.size()));
    for (const auto& [kind, seconds] : byKind) {
        std::printf("  %-6s %.3f s\n", kind.c_str(), seconds);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::unique_ptr<test::TempDir> dir;
    std::vector<std::string> paths;
    if (argc > 1) {
        for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
            if (entry.is_regular_file()) {
                paths.push_back(entry.path().string());
            }
        }
    } else {
        dir = std::make_unique<test::TempDir>();
        paths = MakeFiles(*dir);
    }
    for (int pass = 0; pass < 3; ++pass) {
        Pass(paths);
    }
    return 0;
}
