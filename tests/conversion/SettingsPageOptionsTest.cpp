// The page options read without Qt against the desktop program's way: LoadConversionSettings,
// then PageOptionsFrom as a starting conversion converts the texts.

#include "SettingsPageOptions.h"

#include "ConversionSettings.h"
#include "QtPaths.h"
#include "TempDir.h"

#include <climits>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace nimbra {
namespace {

using nimbra::test::QPath;

// Gives the expected side of each comparison. Only the settings file is replaced in the platform's
// locations. The security options are left as constructed, since nothing here fills them.
pdf::DocumentOptions ThroughConversionSettings(const std::string& path) {
    ConversionSettings settings;
    SettingsLocations locations = PlatformSettingsLocations();
    locations.settingsFile = QPath(path);
    LoadConversionSettings(settings, locations);
    pdf::DocumentOptions document;
    document.page = PageOptionsFrom(settings);
    document.linearize = settings.linearize;
    document.firstPageOnly = settings.firstPageOnly;
    document.images = ImageQualityFrom(settings);
    return document;
}

// NaN has to be let through by hand because it never equals itself; infinities of the same sign
// already compare equal. There is no tolerance, as both ways must arrive at the very same float.
bool Same(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Compares field by field so that a failure names the row and shows the number. A field added to
// the options is not compared until it gets a line here.
void ExpectSameOptions(const pdf::DocumentOptions& actual, const pdf::DocumentOptions& expected,
                       const std::string& what) {
    const pdf::PageOptions& a = actual.page;
    const pdf::PageOptions& e = expected.page;
    EXPECT_TRUE(Same(a.pageWidth, e.pageWidth)) << what << ": " << a.pageWidth;
    EXPECT_TRUE(Same(a.pageHeight, e.pageHeight)) << what << ": " << a.pageHeight;
    EXPECT_TRUE(Same(a.marginLeft, e.marginLeft)) << what << ": " << a.marginLeft;
    EXPECT_TRUE(Same(a.marginTop, e.marginTop)) << what << ": " << a.marginTop;
    EXPECT_TRUE(Same(a.marginRight, e.marginRight)) << what << ": " << a.marginRight;
    EXPECT_TRUE(Same(a.marginBottom, e.marginBottom)) << what << ": " << a.marginBottom;
    EXPECT_TRUE(Same(a.scalePercent, e.scalePercent)) << what << ": " << a.scalePercent;
    EXPECT_TRUE(Same(a.opacityPercent, e.opacityPercent)) << what << ": " << a.opacityPercent;
    EXPECT_EQ(a.rotation, e.rotation) << what;
    EXPECT_EQ(a.sizeFromImage, e.sizeFromImage) << what;
    EXPECT_EQ(a.orientation, e.orientation) << what;
    EXPECT_EQ(actual.linearize, expected.linearize) << what;
    EXPECT_EQ(actual.firstPageOnly, expected.firstPageOnly) << what;
    EXPECT_EQ(actual.images.quality, expected.images.quality) << what;
    EXPECT_EQ(actual.images.maxDpi, expected.images.maxDpi) << what;
    EXPECT_EQ(actual.images.jpegQuality, expected.images.jpegQuality) << what;
    // Checked against false and not against the expected side: reading a settings file must not
    // switch on encryption.
    EXPECT_FALSE(actual.security.encryptUser || actual.security.encryptOwner) << what;
}

// What the test puts at the settings path before both readers look at it.
enum class Kind { File, Missing, Fifo, Folder };

// The defaults are what a file without any of the keys gives, so a row spells out only what
// differs. Rows fill the fields by position: a new field belongs at the end with a default, or the
// existing rows would shift.
struct PageCase {
    const char* what;
    std::string content;
    ProfileFileStatus status = ProfileFileStatus::Read;
    // A few values as they must come out, besides agreeing with the desktop program.
    float width = 595.0f;
    float scale = 100.0f;
    int rotation = 0;
    bool linearize = false;
    Kind kind = Kind::File;
    bool sizeFromImage = false;
    pdf::PageOrientation orientation = pdf::PageOrientation::AsSet;
};

// Each call writes a complete section ending in a line break, so results can be joined to make a
// file with several sections.
std::string Line(const std::string& section, const std::string& key, const std::string& value) {
    return "[" + section + "]\n" + key + "=" + value + "\n";
}

std::vector<PageCase> PageCases() {
    using S = ProfileFileStatus;
    // The four margins have different numbers, so a mix-up between sides shows against the
    // desktop's result. Section and key names differ in case on purpose, as they are matched
    // without regard to it.
    const std::string every = "[WIDTH]\nsizewidth=700\n[height]\nSIZEHEIGHT=900\n"
                              "[left]\nleft=1.5\n[TOP]\ntop=2\n[Right]\nRIGHT=3\n"
                              "[bottom]\nBottom=4\n[rotate]\nROTATE=180\xC2\xB0\n"
                              "[bline]\nBLINE=true\n[SCALE]\nScale=50\n[opacity]\nOPACITY=60\n";
    // Values pass through a buffer that holds 99 units. 98 zeros and "7" just fit and give 7; with
    // "07" the 7 is the 100th and is cut, which leaves 0. In the surrogate row "1" and 97 zeros
    // take 98 units, so the pair falls across the end; the digits alone are 1e97, beyond a float,
    // hence INFINITY.
    const std::string zeros98(98, '0');
    // A key that is present but begins with no number gives 0, as with U+FEFF before the 5, while
    // a missing key, or one without "=", keeps the default. A file over the size limit keeps 595
    // although its first lines say 700. In "first section of a name wins" the second section is
    // not searched, so its 9 is not seen. The image quality rows have no expected values of their
    // own and rest on the comparison with the desktop alone.
    return {
        {"no file", "", S::Missing, 595, 100, 0, false, Kind::Missing},
        {"a FIFO", "", S::Unusable, 595, 100, 0, false, Kind::Fifo},
        {"a folder", "", S::Unusable, 595, 100, 0, false, Kind::Folder},
        {"over the size limit", Line("Width", "SizeWidth", "700") + std::string(1 << 20, ';'),
         S::Unusable},
        {"empty file", ""},
        {"every value, names in mixed case", every, S::Read, 700, 50, 180, true},
        {"missing keys and sections", "[Width]\nWidth=1\n[Rotate]\n[Scale]\nscale\n"},
        {"rotation with its degree sign", Line("Rotate", "Rotate", "90\xC2\xB0"), S::Read, 595, 100,
         90},
        {"rotation that is no whole number", Line("Rotate", "Rotate", "-90.7"), S::Read, 595, 100,
         -90},
        {"number followed by letters", Line("Width", "SizeWidth", "12.5abc"), S::Read, 12.5f},
        {"longest number the buffer holds", Line("Width", "SizeWidth", zeros98 + "7"), S::Read, 7},
        {"number cut by the buffer", Line("Width", "SizeWidth", zeros98 + "07"), S::Read, 0},
        {"buffer ending inside a surrogate pair",
         Line("Width", "SizeWidth", "1" + std::string(97, '0') + "\xF0\x9F\x98\x80"), S::Read,
         INFINITY},
        {"numbers beyond the range",
         Line("Width", "SizeWidth", "1e39") + Line("Height", "SizeHeight", "-1e300") +
             Line("Rotate", "Rotate", "99999999999") + Line("Scale", "scale", "nan"),
         S::Read, INFINITY, NAN, INT_MAX},
        {"bytes that are not UTF-8 end a number",
         Line("Width", "SizeWidth",
              "5\xFF"
              "6"),
         S::Read, 5},
        {"U+FEFF before a number",
         Line("Width", "SizeWidth",
              "\xEF\xBB\xBF"
              "5"),
         S::Read, 0},
        {"byte-order mark and CRLF", "\xEF\xBB\xBF[Width]\r\nSizeWidth = 600 \r\n", S::Read, 600},
        {"first section of a name wins", "[Width]\nx=1\n[WIDTH]\nSizeWidth=9\n"},
        {"long s folds to s",
         "[\xC5\xBF"
         "cale]\n\xC5\xBF"
         "CALE=50\n",
         S::Read, 595, 50},
        {"fast web view TRUE", Line("BLine", "bLine", "TRUE"), S::Read, 595, 100, 0, true},
        {"fast web view true", Line("bline", "BLINE", "true"), S::Read, 595, 100, 0, true},
        {"fast web view tRuE with blanks", Line("BLine", "bLine", " tRuE\t"), S::Read, 595, 100, 0,
         true},
        {"fast web view false", Line("BLine", "bLine", "false")},
        {"fast web view TRUE and more", Line("BLine", "bLine", "TRUEx")},
        {"fast web view 1", Line("BLine", "bLine", "1")},
        {"fast web view overlong", Line("BLine", "bLine", "TRUE" + std::string(300, 'x'))},
        {"page size from the image, orientation auto",
         Line("pagesize", "SIZEFROM", "Image") + Line("PageOrientation", "Orientation", "AUTO"),
         S::Read, 595, 100, 0, false, Kind::File, true, pdf::PageOrientation::Auto},
        {"landscape", Line("PageOrientation", "Orientation", "landscape"), S::Read, 595, 100, 0,
         false, Kind::File, false, pdf::PageOrientation::Landscape},
        {"unknown texts read as the defaults",
         Line("PageSize", "SizeFrom", "images") + Line("PageOrientation", "Orientation", "up")},
        {"image quality smaller",
         "[ImageQuality]\nQuality=smaller\n[MaxDpi]\nMaxDpi=300\n[JpegQuality]\nJpegQuality=90\n",
         S::Read},
        {"image quality unusable",
         "[ImageQuality]\nQuality=Smaller\n[MaxDpi]\nMaxDpi=1201\n[JpegQuality]\nJpegQuality=x\n",
         S::Read},
    };
}

// Both readers get the same path in turn, and neither may depend on the other having run.
TEST(SettingsPageOptionsTest, ReadsWhatTheDesktopProgramReads) {
    for (const PageCase& c : PageCases()) {
        // A new folder for each row: mkfifo fails if the name exists, and the row without a file
        // needs the name to be free.
        test::TempDir dir;
        std::string path = dir.file("OutPutSet.ini");
        switch (c.kind) {
        // The braces end the stream's life before the switch is left, so the content is flushed
        // and closed when the readers open the file.
        case Kind::File: {
            std::ofstream out(path, std::ios::binary);
            out.write(c.content.data(), std::streamsize(c.content.size()));
            break;
        }
        // As nobody writes to the FIFO, either reader would hang here if it opened it in the
        // ordinary blocking way.
        case Kind::Fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Kind::Folder:
            // The temporary folder itself stands in as the settings file.
            path = dir.path().string();
            break;
        case Kind::Missing:
            break;
        }
        const SettingsPageOptions read = PageOptionsFromSettingsFile(path);
        EXPECT_EQ(read.file, c.status) << c.what;
        // Agreement alone would also pass if both ways were wrong alike, so the checks after it
        // hold the main values to fixed numbers.
        ExpectSameOptions(read.options, ThroughConversionSettings(path), c.what);
        EXPECT_TRUE(Same(read.options.page.pageWidth, c.width)) << c.what;
        EXPECT_TRUE(Same(read.options.page.scalePercent, c.scale)) << c.what;
        EXPECT_EQ(read.options.page.rotation, c.rotation) << c.what;
        EXPECT_EQ(read.options.linearize, c.linearize) << c.what;
        EXPECT_EQ(read.options.page.sizeFromImage, c.sizeFromImage) << c.what;
        EXPECT_EQ(read.options.page.orientation, c.orientation) << c.what;
    }
}

// Only "true" in any case switches the option on; "1" does not. The last row has the right key
// under [BLine], where it must not be found.
TEST(SettingsPageOptions, FirstPageOnlyIsReadFromItsOwnKeyAsTheDesktopReadsIt) {
    const struct {
        std::string content;
        bool expected;
    } cases[] = {
        {"", false}, // a file of before the option: every page
        {Line("Pages", "FirstPageOnly", "TRUE"), true},
        {Line("pages", "firstpageonly", "true"), true},
        {Line("Pages", "FirstPageOnly", "FALSE"), false},
        {Line("Pages", "FirstPageOnly", "1"), false},
        {Line("BLine", "FirstPageOnly", "TRUE"), false},
    };
    test::TempDir dir;
    const std::string path = dir.file("OutPutSet.ini");
    for (const auto& c : cases) {
        // The temporary stream is destroyed at the end of this statement, which closes the file
        // before it is read, and truncation removes the previous row's text. The width in front
        // means that the row with empty content tests a real settings file that merely lacks the
        // key.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << "[Width]\nSizeWidth=600\n"
                                                                << c.content;
        const SettingsPageOptions read = PageOptionsFromSettingsFile(path);
        EXPECT_EQ(read.options.firstPageOnly, c.expected) << c.content;
        // Also covers the other options, so reading this key must not disturb the width of 600
        // next to it.
        ExpectSameOptions(read.options, ThroughConversionSettings(path), c.content);
    }
}

} // namespace
} // namespace nimbra
