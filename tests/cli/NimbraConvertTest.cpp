/*
 * Runs the built converter as a separate process through the shell and judges it by its exit code,
 * its printed text and the files it leaves. The usual path is: the fixture writes small images
 * into a temporary folder, Convert builds and runs the command line, and external PDF tools read
 * the result back. Image widths serve as identities, so the list of widths read from a PDF shows
 * which inputs were taken and in what order. Exit code 0 stands for success, 1 for a conversion
 * that failed and 2 for a command line or settings file that was refused.
 */
#include "BmpFixtures.h"
#include "JpegFixtures.h"
#include "PdfTools.h"
#include "TempDir.h"
#include "TiffFixtures.h"
#include "WebpFixtures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace nimbra {
namespace {

using test::ShellQuote;

// The exit code starts at -1, so a run whose code was not filled in cannot pass for a success.
struct CommandRun {
    int exitCode = -1;
    std::string output; // standard output and standard error together
};

// The arguments go into the shell command as they are, so that one string can hold several of
// them; a path must therefore pass through ShellQuote first. Standard input that is given is piped
// in, and an empty string means no input at all.
CommandRun Convert(const std::string& arguments, const std::string& standardInput = "") {
    CommandRun run;
    // The redirection is written right after the converter's own arguments, so in the piped form
    // too it catches the converter's error output.
    std::string command = std::string(NIMBRA_CONVERT) + " " + arguments + " 2>&1";
    if (!standardInput.empty()) {
        // The format '%s' passes percent signs, backslashes and a final newline on unchanged. A
        // shell pipeline ends with the status of its last command, which is why the converter has
        // to stand last.
        command = "printf '%s' " + ShellQuote(standardInput) + " | " + command;
    } else {
        // A converter that reads standard input then meets the end of the file at once instead of
        // waiting on the terminal of whoever runs the tests.
        command += " </dev/null";
    }
    run.output = test::RunCommand(command, &run.exitCode);
    return run;
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own temporary
// folder and file names such as a.bmp can be used again.
class NimbraConvertTest : public testing::Test {
protected:
    // A BMP whose width tells it apart in the output.
    std::string bmp(const std::string& name, uint32_t width) {
        test::BmpOptions options;
        options.width = width;
        // The height is the same for each of these images, so the width alone has to differ where
        // a test must tell them apart.
        options.height = 5;
        const std::string path = dir.file(name);
        test::WriteBmp(path, options);
        return path;
    }

    // Gives one width per image that the PDF tool lists, in the order listed, so a comparison
    // checks number, identity and order together. An encrypted document needs its password here.
    std::vector<int> imageWidths(const std::string& pdf, const std::string& password = "") {
        std::vector<int> widths;
        for (const auto& row : test::PdfImages(pdf, password)) {
            widths.push_back(row.width);
        }
        return widths;
    }

    test::TempDir dir;
};

// Sorted as plain text, p10.bmp would come before p2.bmp. The expected widths 7, 2, 10 thus show
// that numbers inside names count as numbers, and that the cover stays first because it was given
// first.
TEST_F(NimbraConvertTest, FilesInTheOrderGivenAndFoldersInNameOrder) {
    std::filesystem::create_directory(dir.path() / "scans");
    bmp("scans/p10.bmp", 10);
    bmp("scans/p2.bmp", 2);
    // A name with a leading dot is skipped inside a folder: width 3 is missing from the expected
    // list although the file is a proper BMP. The text file below is passed over without an error.
    bmp("scans/.p3.bmp", 3);
    test::WriteFileBytes(dir.file("scans/readme.txt"), {'h', 'i'});
    const std::string cover = bmp("cover.bmp", 7);
    const std::string output = dir.file("book.pdf");

    const CommandRun run =
        Convert(ShellQuote(cover) + " " + ShellQuote(dir.file("scans")) + " -o " +
                ShellQuote(output) + " --page-size b5 --rotate 270 --quiet");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(test::QpdfCheck(output));
    EXPECT_EQ(imageWidths(output), (std::vector<int>{7, 2, 10}));
    auto info = test::PdfInfo(output);
    // B5 is 176 x 250 mm, which is 498.9 x 708.7 points and is shown rounded. The rotation is a
    // separate entry of the page, so 270 degrees do not swap the two sides.
    EXPECT_EQ(info["Page size"], "499 x 709 pts");
    EXPECT_EQ(info["Page rot"], "270");
    EXPECT_EQ(info["Producer"], "Corvane  Nimbra");
}

// Each row holds one mistake beside an otherwise usable image, and the message has to contain the
// text in the second column. Rows with 0, 501 or 10001 lie just outside a permitted range.
TEST_F(NimbraConvertTest, UsageErrorsNameTheOption) {
    const std::string image = ShellQuote(bmp("a.bmp", 4));
    const std::string out = " -o " + ShellQuote(dir.file("x.pdf"));
    // Some rows concern combinations. Standard input can supply one password, so the second option
    // that asks for it is the one named. A resolution limit without the smaller quality is refused
    // as well, even though 200 by itself is a usable number.
    const struct {
        std::string arguments;
        std::string named;
    } cases[] = {
        {image + out + " --scale 0", "--scale"},
        {image + out + " --scale 501", "--scale"},
        {image + out + " --opacity -1", "--opacity"},
        {image + out + " --rotate 45", "--rotate"},
        {image + out + " --page-size tabloid", "--page-size"},
        {image + out + " --page-size 10001x100", "--page-size"},
        {image + out + " --page-orientation sideways", "--page-orientation"},
        {image + out + " --page-size 0x100", "--page-size"},
        {image + out + " --margins 1,2,3", "--margins"},
        {image, "--output"},
        {image + out + " --no-such-option", "no-such-option"},
        {image + out + " --open-password-file - --permission-password-file -",
         "--permission-password-file"},
        {image + out + " --settings " + ShellQuote(dir.path().string()), "--settings"},
        {image + out + " --settings " + ShellQuote(dir.file("none.ini")), "--settings"},
        {image + out + " --quality best", "--quality"},
        {image + out + " --quality smaller --max-dpi 10", "--max-dpi"},
        {image + out + " --quality smaller --max-dpi 150.5", "--max-dpi"},
        {image + out + " --quality smaller --jpeg-quality 0", "--jpeg-quality"},
        {image + out + " --max-dpi 200", "--max-dpi"},
    };
    for (const auto& c : cases) {
        const CommandRun run = Convert(c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.named), std::string::npos) << c.arguments << "\n" << run.output;
    }
    // The rows share one output path, so a single look after the loop covers them: had one run
    // written a file, it would still be there.
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.pdf")));
}

// Refusing to overwrite ends with 1, not 2, because the command line itself is in order. The
// message has to mention the option that would allow the replacement.
TEST_F(NimbraConvertTest, ExistingOutputIsReplacedOnlyWithForce) {
    const std::string image = ShellQuote(bmp("a.bmp", 4));
    const std::string output = dir.file("out.pdf");
    test::WriteFileBytes(output, {'o', 'l', 'd'});

    CommandRun run = Convert(image + " -o " + ShellQuote(output));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("--force"), std::string::npos) << run.output;
    // Comparing the bytes, and not just the existence of the file, shows that the refused run did
    // not truncate or rewrite it.
    EXPECT_EQ(test::ReadFileBytes(output), (std::vector<uint8_t>{'o', 'l', 'd'}));

    run = Convert(image + " -o " + ShellQuote(output) + " --force");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(test::QpdfCheck(output));
}

// Three runs fail in turn: on a missing input, on a damaged input and on an output folder that is
// not there. The folder listing at the end covers them together.
TEST_F(NimbraConvertTest, FailuresNameTheInputAndLeaveNoFile) {
    const std::string output = dir.file("out.pdf");
    const std::string missing = dir.file("gone.bmp");
    // The missing file comes second, so the run fails although its first image is usable, and no
    // PDF of that first image may remain.
    CommandRun run = Convert(ShellQuote(bmp("a.bmp", 4)) + " " + ShellQuote(missing) + " -o " +
                             ShellQuote(output));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find(missing), std::string::npos) << run.output;

    const std::string broken = dir.file("broken.bmp");
    // The two letters are the BMP signature, but four bytes are far less than the 14 of a BMP file
    // header, so the file is recognisable and yet unreadable.
    test::WriteFileBytes(broken, {'B', 'M', 0, 0});
    run = Convert(ShellQuote(broken) + " -o " + ShellQuote(output));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find(broken), std::string::npos) << run.output;

    run = Convert(ShellQuote(bmp("b.bmp", 4)) + " -o " + ShellQuote(dir.file("no/such/dir.pdf")));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("does not exist"), std::string::npos) << run.output;

    std::vector<std::string> left;
    // Listing the whole folder also reveals temporary files under unexpected names, which a check
    // for out.pdf alone would miss.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        left.push_back(entry.path().filename().string());
    }
    // The directory iterator gives its entries in no specified order, so they are sorted before
    // the comparison.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a.bmp", "b.bmp", "broken.bmp"}));
}

// The open password comes through standard input and the permission password from a file. Both
// sources end in a newline that must not become part of the password, as the checks with "let me
// in" and "boss" show.
TEST_F(NimbraConvertTest, PasswordsComeFromFilesOrStandardInput) {
    const std::string image = ShellQuote(bmp("a.bmp", 4));
    const std::string passwordFile = dir.file("owner.txt");
    test::WriteFileBytes(passwordFile, {'b', 'o', 's', 's', '\n'});
    const std::string output = dir.file("locked.pdf");

    const CommandRun run = Convert(image + " -o " + ShellQuote(output) +
                                       " --open-password-file - --permission-password-file " +
                                       ShellQuote(passwordFile),
                                   "let me in\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Failing without a password shows that the document is really locked; otherwise the two
    // checks that follow could pass on an unencrypted file.
    EXPECT_FALSE(test::QpdfCheck(output));
    EXPECT_TRUE(test::QpdfCheck(output, "let me in"));
    EXPECT_TRUE(test::QpdfCheck(output, "boss"));
    EXPECT_EQ(imageWidths(output, "let me in"), std::vector<int>{4});

    const CommandRun empty = Convert(image + " -o " + ShellQuote(dir.file("e.pdf")) +
                                     " --open-password-file " + ShellQuote(dir.file("none.txt")));
    // A password file that cannot be read counts as a failure of the run, with code 1, whereas a
    // missing settings file is a usage error with code 2.
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_NE(empty.output.find("none.txt"), std::string::npos) << empty.output;
}

// The same settings file is used twice, first alone and then with flags that contradict it, so the
// second run shows which source wins.
TEST_F(NimbraConvertTest, SettingsFileGivesThePageOptionsAndFlagsOverrideThem) {
    const std::string settings = dir.file("OutPutSet.ini");
    // The two escaped bytes are the degree sign in UTF-8. The rotation is stored with its sign,
    // and the reader has to get 180 from it.
    const std::string ini = "[Width]\nSizeWidth=300\n[Height]\nSizeHeight=200\n[Rotate]\n"
                            "Rotate=180\xc2\xb0\n[BLine]\nbLine=TRUE\n";
    test::WriteFileBytes(settings, std::vector<uint8_t>(ini.begin(), ini.end()));
    const std::string image = ShellQuote(bmp("a.bmp", 4));

    std::string output = dir.file("from-settings.pdf");
    CommandRun run =
        Convert(image + " -o " + ShellQuote(output) + " --settings " + ShellQuote(settings));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    auto info = test::PdfInfo(output);
    EXPECT_EQ(info["Page size"], "300 x 200 pts");
    EXPECT_EQ(info["Page rot"], "180");
    // The PDF tool prints yes here for a linearized file, which is how the bLine entry becomes
    // visible.
    EXPECT_EQ(info["Optimized"], "yes");

    output = dir.file("overridden.pdf");
    // Rotation 0 is given explicitly, so it must count as a choice and replace the stored 180, not
    // be taken for an absent option.
    run = Convert(image + " -o " + ShellQuote(output) + " --settings " + ShellQuote(settings) +
                  " --page-size a4 --rotate 0");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    info = test::PdfInfo(output);
    EXPECT_EQ(info["Page size"], "595 x 842 pts (A4)");
    EXPECT_EQ(info["Page rot"], "0");
}

// One image is wider than tall and the other taller than wide, so each row shows how both shapes
// are treated. With auto the wide one gets 1191 x 842 and the tall one 842 x 1191, while landscape
// and portrait apply to both alike. LEGAL in capitals shows that case does not matter.
TEST_F(NimbraConvertTest, PageSizesAndOrientationRules) {
    const std::string wide = ShellQuote(bmp("wide.bmp", 40)); // 40 x 5 pixels
    test::BmpOptions tallOptions;
    tallOptions.width = 10;
    tallOptions.height = 30;
    // 5669 pixels per metre are 143.99 dpi, so the 10 x 30 pixels measure about 5 x 15 points.
    // With 10 points of margin on each side the page becomes 25 x 35. The wide image at 72 dpi
    // gives 40 + 20 by 5 + 20, that is 60 x 25.
    tallOptions.xPixelsPerMetre = tallOptions.yPixelsPerMetre = 5669; // 144 dpi
    const std::string tall = dir.file("tall.bmp");
    test::WriteBmp(tall, tallOptions);
    const std::string both = wide + " " + ShellQuote(tall);
    using Boxes = std::vector<test::PageBox>;
    const struct {
        std::string options;
        Boxes boxes;
    } cases[] = {
        {"--page-size letter", {{0, 0, 612, 792}, {0, 0, 612, 792}}},
        {"--page-size LEGAL --page-orientation landscape", {{0, 0, 1008, 612}, {0, 0, 1008, 612}}},
        {"--page-size a3 --page-orientation auto", {{0, 0, 1191, 842}, {0, 0, 842, 1191}}},
        {"--page-size a5 --page-orientation portrait", {{0, 0, 420, 595}, {0, 0, 420, 595}}},
        // 72 dpi where the file states none, its own resolution otherwise; margins around.
        {"--page-size image --margins 10,10,10,10", {{0, 0, 60, 25}, {0, 0, 25, 35}}},
    };
    for (const auto& c : cases) {
        const std::string output = dir.file("sizes.pdf");
        // The output name is the same in each round, so from the second round on the run depends
        // on --force.
        const CommandRun run =
            Convert(both + " -o " + ShellQuote(output) + " --force --quiet " + c.options);
        ASSERT_EQ(run.exitCode, 0) << c.options << "\n" << run.output;
        EXPECT_TRUE(test::QpdfCheck(output)) << c.options;
        const Boxes boxes = test::PageMediaBoxes(output);
        // This must stop the test on a difference, because the loops below use the page number as
        // an index into both lists.
        ASSERT_EQ(boxes.size(), c.boxes.size()) << c.options;
        for (size_t page = 0; page < boxes.size(); ++page) {
            for (size_t i = 0; i < 4; ++i) {
                // The tolerance absorbs rounding: at 143.99 dpi the tall image is 15.0008 points
                // high, not exactly 15.
                EXPECT_NEAR(boxes[page][i], c.boxes[page][i], 0.02)
                    << c.options << ", page " << page + 1;
            }
        }
    }
}

TEST_F(NimbraConvertTest, InfoPrintsOneLinePerImage) {
    test::BmpOptions options;
    options.width = 13;
    options.height = 7;
    options.xPixelsPerMetre = 11811; // 300 dpi
    options.yPixelsPerMetre = 11811;
    test::WriteBmp(dir.file("a.bmp"), options);
    const CommandRun run = Convert("--info " + ShellQuote(dir.file("a.bmp")));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Pixels per metre become dots per inch in single precision, shown with six decimals.
    char dpi[32];
    // The detour through float matters: 11811 * 0.0254 is 299.9994, but the nearest single
    // precision value prints as 299.999390. Computed in double alone, the expected text would
    // differ in the last decimals.
    std::snprintf(dpi, sizeof dpi, "%f", double(float(11811 * 0.0254)));
    // The fields are separated by tabs, and the height, 7, comes before the width, 13. The whole
    // output is compared, so an extra line would fail the test too.
    EXPECT_EQ(run.output, dir.file("a.bmp") + "\tBMP\t7\t13\t" + dpi + "\t" + dpi +
                              "\t8\t24\tNone\tRGB\tOtherCCITTEncoding\t1\n");
}

// The three pages have the widths 11, 12 and 13, so a page that is lost, repeated or moved shows
// in the list. With the first page only, the cover's 7 is followed by 11 alone.
TEST_F(NimbraConvertTest, EveryPageOfAMultiPageFileUnlessTheFirstPageOnlyIsAsked) {
    const std::string tiff = dir.file("scan.tif");
    test::WriteTiffPages(tiff, {{.width = 11}, {.width = 12}, {.width = 13}});
    const std::string cover = bmp("cover.bmp", 7);
    const std::string output = dir.file("out.pdf");
    CommandRun run = Convert(ShellQuote(cover) + " " + ShellQuote(tiff) + " -o " +
                             ShellQuote(output) + " --quiet");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(imageWidths(output), (std::vector<int>{7, 11, 12, 13}));
    run = Convert(ShellQuote(cover) + " " + ShellQuote(tiff) + " -o " + ShellQuote(output) +
                  " --quiet --force --first-page-only");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(imageWidths(output), (std::vector<int>{7, 11}));

    run = Convert("--info " + ShellQuote(tiff));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Cuts the output from its last tab on, which leaves the last field and the newline: the
    // number of pages in the file.
    EXPECT_EQ(run.output.substr(run.output.rfind('\t')), "\t3\n");
}

TEST_F(NimbraConvertTest, WebpConvertsAndIsDescribed) {
    const std::string webp = dir.file("photo.webp");
    test::WriteWebp(webp, {.width = 21, .height = 9, .lossless = true}, dir.path().string());
    const std::string output = dir.file("out.pdf");
    CommandRun run = Convert(ShellQuote(webp) + " -o " + ShellQuote(output) + " --quiet");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(imageWidths(output), std::vector<int>{21});
    run = Convert("--info " + ShellQuote(webp));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Height 9 stands before width 21, and both resolutions are printed as 72. VP8L is the
    // lossless form of WebP, matching the option the file was written with.
    EXPECT_EQ(run.output, webp + "\tWebP\t9\t21\t72.000000\t72.000000\t8\t24\tVP8L\tRGB\t"
                                 "OtherCCITTEncoding\t1\n");
}

// The page image is reduced only as far as the resolution limit asks. At 72 dpi the 595 points
// hold 595 pixels; at 50 dpi they hold 595 * 50 / 72 = 413. Smaller quality without a limit keeps
// the 900 pixels.
TEST_F(NimbraConvertTest, SmallerQualityFromOptionsOrSettingsAndTheSizeIsPrinted) {
    const std::string photo = dir.file("photo.jpg");
    test::WriteJpeg(photo, test::JpegSpec{.width = 900, .height = 600, .photo = true});
    const std::string settings = dir.file("OutPutSet.ini");
    // The stream is a temporary object, so the file is flushed and closed at the end of this
    // statement, before the converter reads it.
    std::ofstream(settings) << "[ImageQuality]\nQuality=smaller\n[MaxDpi]\nMaxDpi=72\n";
    // The last row asks for original quality although the file still holds a limit of 72. The flag
    // wins and the leftover limit is ignored, whereas a --max-dpi flag without smaller quality
    // would be a usage error.
    const struct {
        std::string options;
        int width; // of the page image: 900 pixels over 595 points are 108.9 dpi
    } cases[] = {
        {"", 900},
        {"--quality original", 900},
        {"--quality smaller", 900},
        {"--quality Smaller --max-dpi 72", 595},
        {"--quality smaller --max-dpi 50 --jpeg-quality 60", 413},
        {"--settings " + ShellQuote(settings), 595},
        {"--settings " + ShellQuote(settings) + " --quality original", 900},
    };
    const std::string output = dir.file("out.pdf");
    for (const auto& c : cases) {
        const CommandRun run =
            Convert(ShellQuote(photo) + " -o " + ShellQuote(output) + " --force " + c.options);
        ASSERT_EQ(run.exitCode, 0) << c.options << "\n" << run.output;
        EXPECT_TRUE(test::QpdfCheck(output));
        EXPECT_EQ(imageWidths(output), std::vector<int>{c.width}) << c.options;
        const std::string saved = "Saved " + output + ": ";
        EXPECT_NE(run.output.find(saved), std::string::npos) << run.output;
        // The printed size must equal the size of the finished file on disk, so it has to be taken
        // after the last byte is written.
        EXPECT_NE(run.output.find(std::to_string(std::filesystem::file_size(output)) + " bytes)"),
                  std::string::npos)
            << run.output;
    }
    const CommandRun quiet =
        Convert(ShellQuote(photo) + " -o " + ShellQuote(output) + " --force --quiet");
    EXPECT_EQ(quiet.exitCode, 0);
    // Standard error is part of this text, so quiet means that a successful run prints nothing on
    // either stream.
    EXPECT_EQ(quiet.output, "");
}

// Decoded images wait for the writer in one shared temporary file once the memory budget is
// spent, so that a document of thousands of BMPs, GIFs or TIFFs does not run into the limit of
// open files (1024 in many desktop sessions; lower here, to keep the test small).
TEST_F(NimbraConvertTest, ManyDecodedImagesStayWithinALowLimitOfOpenFiles) {
    std::filesystem::create_directory(dir.path() / "many");
    // Six times the limit of 100 set below, so holding one open file per image would fail long
    // before the end.
    constexpr int kImages = 600;
    for (int i = 0; i < kImages; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "many/p%04d.bmp", i);
        bmp(name, 1 + i % 7);
    }
    const std::string output = dir.file("many.pdf");
    int exitCode = -1;
    // Convert cannot be used here: the limit has to be set in the same shell that then starts the
    // converter, which inherits it. Should ulimit fail, the && keeps the converter from running
    // without the limit.
    const std::string printed = test::RunCommand(
        "ulimit -n 100 && " + std::string(NIMBRA_CONVERT) + " --quiet -o " + ShellQuote(output) +
            " " + ShellQuote(dir.file("many")) + " </dev/null 2>&1",
        &exitCode);
    ASSERT_EQ(exitCode, 0) << printed;
    EXPECT_TRUE(test::QpdfCheck(output));
    EXPECT_EQ(test::PdfInfo(output)["Pages"], std::to_string(kImages));
    const std::vector<int> widths = imageWidths(output);
    ASSERT_EQ(widths.size(), size_t{kImages});
    // The last image has index 599, and 599 % 7 is 4, so its width is 5. The size check above
    // makes this index valid.
    EXPECT_EQ(widths[kImages - 1], 1 + (kImages - 1) % 7);
}

TEST_F(NimbraConvertTest, HelpAndVersionNeedNoInput) {
    CommandRun run = Convert("--help");
    EXPECT_EQ(run.exitCode, 0);
    // A search with rfind from position 0 can match only at the very start, so this asks whether
    // the output begins with the text.
    EXPECT_EQ(run.output.rfind("Usage: nimbra-convert [options] INPUT...\n", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("--permission-password-file <FILE>"), std::string::npos);
    run = Convert("--version");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.rfind("nimbra-convert ", 0), 0u) << run.output;
    // Neither an input nor an output is given here, and the missing input is what the message must
    // report.
    run = Convert("--quiet");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("no INPUT given"), std::string::npos) << run.output;
}

// The converter loads neither Qt nor, when its libraries are linked from their archives, the
// codec libraries, qpdf or gnutls: loading them took longer than converting a small folder.
TEST_F(NimbraConvertTest, LoadsNoQtAndWhenStaticNoEngineLibraries) {
    int exitCode = -1;
    const std::string needed =
        test::RunCommand("readelf -d " + ShellQuote(NIMBRA_CONVERT) + " | grep NEEDED", &exitCode);
    // The status is that of grep, so 0 means at least one needed library was listed. Without this
    // check an empty list would pass the searches below.
    ASSERT_EQ(exitCode, 0) << needed;
    EXPECT_EQ(needed.find("libQt"), std::string::npos) << needed;
    // A build with shared libraries rightly lists these names, so they are looked for only when
    // the build says that it linked the archives.
    if (NIMBRA_STATIC_CLI) {
        for (const char* library : {"gnutls", "qpdf", "tiff", "png", "jpeg", "openjp2", "jbig2dec",
                                    "exif", "gif", "deflate", "nettle"}) {
            EXPECT_EQ(needed.find(library), std::string::npos) << library << "\n" << needed;
        }
    }
}

} // namespace
} // namespace nimbra
