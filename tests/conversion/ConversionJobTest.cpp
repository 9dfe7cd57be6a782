// A conversion from start to end against a recording host: the checks in their order, the
// output name rule, the overwrite question, and each ending's steps in their order. Every PDF
// written is read back by qpdf and poppler.

#include "ConversionJob.h"

#include "LocalizedString.h"
#include "PdfTools.h"
#include "PngFixtures.h"
#include "QtPaths.h"
#include "TempDir.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace nimbra {
namespace {

namespace fs = std::filesystem;
using test::QPath;
using test::TempDir;

// Reads in binary mode so that the bytes compare unchanged. A file that cannot be opened gives an
// empty string, which differs from the contents the tests expect.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Answers like the main window would and writes down every step the job takes.
class RecordingHost : public ConversionHost {
public:
    QStringList images;
    QString folder;
    QString name;
    // Agrees by default, so a test that needs a refusal has to say so.
    bool overwrite = true;
    ConversionSettings settings;
    // The calls in the order they came, compared as a whole by several tests. UiLanguage,
    // ImagePaths and SettingsSnapshot leave no entry, so a change in when they are called does not
    // show here.
    std::vector<std::string> steps;
    std::vector<unsigned> messages;
    std::vector<QString> texts; // messages given as text
    QString question;
    bool runningDuringSave = false;
    QString savedName;
    QString savedFolder;
    uint64_t savedBytes = 0;

    Language UiLanguage() override { return Language::English; }
    void SetConversionRunning(bool running) override {
        steps.push_back(running ? "running" : "stopped");
    }
    int ImageCount() override {
        steps.push_back("count");
        return static_cast<int>(images.size());
    }
    QStringList ImagePaths(int count) override { return images.mid(0, count); }
    // Returned by value, so the job works on a copy that a later ResetSettings does not alter.
    ConversionSettings SettingsSnapshot() override { return settings; }
    QString OutputFolderText() override {
        steps.push_back("read folder");
        return folder;
    }
    void ClearOutputFolder() override {
        steps.push_back("clear folder");
        folder.clear();
    }
    QString OutputNameText() override {
        steps.push_back("read name");
        return name;
    }
    void ShowMessage(unsigned id) override {
        steps.push_back("message " + std::to_string(id));
        messages.push_back(id);
    }
    void ShowMessageText(const QString& text) override {
        steps.push_back("message text");
        texts.push_back(text);
    }
    // The index counts from 0, so "row 1" belongs to the image that a message calls "Image 2".
    void ShowImageRow(int index) override { steps.push_back("row " + std::to_string(index)); }
    void ShowSavedSize(uint64_t bytes) override {
        steps.push_back("saved size");
        savedBytes = bytes;
    }
    bool ConfirmOverwrite(const QString& text, const QString& caption) override {
        steps.push_back("ask overwrite");
        // Text and caption are joined with a bar so that one comparison covers both.
        question = text + u'|' + caption;
        return overwrite;
    }
    void ReleaseControls() override { steps.push_back("controls on"); }
    // Applies the real defaults instead of just noting the call, so that tests can see the effect
    // in the settings.
    void ResetSettings() override {
        steps.push_back("reset");
        ResetConversionSettings(settings);
    }
    // The settings passed in are not kept; tests can check the name and the folder, and the step's
    // place in the order.
    void SaveSettings(const ConversionSettings&, const QString& fileName,
                      const QString& outputFolder) override {
        steps.push_back("save settings");
        savedName = fileName;
        savedFolder = outputFolder;
    }
};

class ConversionJobTest : public ::testing::Test {
protected:
    // Prepares a job that would succeed: two images 6 and 7 pixels wide, an existing output folder
    // and a name. The language is fixed because messages are compared word for word.
    void SetUp() override {
        SetStringLanguage(Language::English);
        for (int i = 0; i < 2; ++i) {
            const fs::path image = dir.path() / ("image" + std::to_string(i) + ".png");
            test::PngSpec spec;
            spec.width = 6 + static_cast<uint32_t>(i);
            test::WritePng(image.string(), spec);
            host.images << QPath(image);
        }
        fs::create_directory(dir.path() / "out");
        host.folder = QPath(dir.path() / "out");
        host.name = QStringLiteral("book");
        ResetConversionSettings(host.settings);
        // Differs from the default of 100, so a reset can be told from settings that were left
        // alone.
        host.settings.imageScale = QStringLiteral("80");
    }

    std::string Output(const char* name = "book.pdf") const {
        return (dir.path() / "out" / name).string();
    }

    TempDir dir;
    RecordingHost host;
};

TEST_F(ConversionJobTest, SuccessWritesThePdfThenShowsTheMessageThenSavesAndResets) {
    EXPECT_EQ(RunConversion(host), ConversionEnding::Success);
    // The order matters: the settings are saved before the reset, as saving afterwards would store
    // the defaults. The controls come back after the message, and "stopped" closes the run.
    EXPECT_EQ(host.steps, (std::vector<std::string>{"running", "count", "read folder", "read name",
                                                    "saved size", "message 167", "controls on",
                                                    "save settings", "reset", "stopped"}));
    EXPECT_TRUE(test::QpdfCheck(Output()));
    // The size reported to the host has to be that of the finished file.
    EXPECT_EQ(host.savedBytes, fs::file_size(Output()));
    const auto info = test::PdfInfo(Output());
    EXPECT_EQ(info.at("Pages"), "2");
    EXPECT_EQ(info.at("Producer"), "Corvane  Nimbra");
    // The folder is used, and saved, with a '/' appended; the name with ".pdf".
    EXPECT_EQ(host.savedFolder, host.folder + u'/');
    EXPECT_EQ(host.savedName, QStringLiteral("book.pdf"));
    EXPECT_EQ(host.settings.imageScale, QStringLiteral("100")); // back to the defaults
}

// The count is taken first, so an empty list ends the job with message 111 before the folder and
// name are read.
TEST_F(ConversionJobTest, AnEmptyListEndsBeforeAnyFieldIsRead) {
    host.images.clear();
    EXPECT_EQ(RunConversion(host), ConversionEnding::FailedCheck);
    // The controls come back when the job ends, after the conversion.
    EXPECT_EQ(host.steps, (std::vector<std::string>{"running", "count", "message 111", "stopped"}));
}

// One faulty combination of folder and name, with the number of the message it must lead to. The
// first field only labels a failure.
struct CheckCase {
    const char* what;
    const char* folder; // relative to the test folder; "" for an empty field
    const char* name;
    unsigned message;
};

// Joins the prepared job of the plain fixture with the parameter that TEST_P needs.
class ConversionCheckTest : public ConversionJobTest,
                            public ::testing::WithParamInterface<CheckCase> {};

TEST_P(ConversionCheckTest, FailsWithItsMessageAndKeepsTheSettings) {
    const CheckCase& c = GetParam();
    // An empty text must give an empty field. Joined to the test folder it would name that folder
    // itself, which exists, and the check would pass.
    host.folder = *c.folder ? QPath(dir.path() / c.folder) : QString();
    host.name = QString::fromUtf8(c.name);
    const ConversionSettings before = host.settings;
    EXPECT_EQ(RunConversion(host), ConversionEnding::FailedCheck) << c.what;
    EXPECT_EQ(host.messages, std::vector<unsigned>{c.message}) << c.what;
    EXPECT_EQ(host.settings, before) << c.what;
    EXPECT_EQ(host.steps.back(), "stopped");
    // A failed check does not release the controls as a separate step, unlike a successful run.
    EXPECT_EQ(std::count(host.steps.begin(), host.steps.end(), "controls on"), 0) << c.what;
    EXPECT_TRUE(fs::is_empty(dir.path() / "out")) << c.what;
    const bool cleared =
        std::find(host.steps.begin(), host.steps.end(), "clear folder") != host.steps.end();
    // The folder field is cleared for a path that does not exist and left alone for the other
    // messages.
    EXPECT_EQ(cleared, c.message == kMsgInvalidPath) << c.what;
}

// The third row has two faults at once, a missing folder and an empty name, and so fixes the
// order: the folder is judged first.
INSTANTIATE_TEST_SUITE_P(
    Checks, ConversionCheckTest,
    ::testing::Values(CheckCase{"empty folder field", "", "book", kMsgEmptyPath},
                      CheckCase{"missing folder", "nowhere", "book", kMsgInvalidPath},
                      CheckCase{"missing folder before empty name", "nowhere", "", kMsgInvalidPath},
                      CheckCase{"empty name", "out", "", kMsgEmptyFileName}));

// The ending is compared with its dot and in lower case: "BOOK.PDF" gets a second ending, and
// "pdf" alone counts as a name without one.
TEST(OutputFileNameTest, AppendsPdfUnlessTheNameEndsInExactlyPdf) {
    const std::pair<const char*, const char*> cases[] = {
        {"book", "book.pdf"},
        {"book.pdf", "book.pdf"},
        {"BOOK.PDF", "BOOK.PDF.pdf"},
        {"a", "a.pdf"},
        {"pdf", "pdf.pdf"},
        {".pdf", ".pdf"},
        {"x.pdf.txt", "x.pdf.txt.pdf"},
    };
    for (const auto& [typed, used] : cases) {
        EXPECT_EQ(OutputFileName(QString::fromUtf8(typed)), QString::fromUtf8(used)) << typed;
    }
}

// Declining the question resets the settings even though nothing was written, but neither saves
// them nor shows a message. The other way to cancel, through the flag, leaves the settings as they
// were.
TEST_F(ConversionJobTest, CancellingTheOverwriteKeepsTheFileAndResetsTheSettings) {
    std::ofstream(Output()) << "precious";
    host.overwrite = false;
    EXPECT_EQ(RunConversion(host), ConversionEnding::CancelledOverwrite);
    EXPECT_EQ(ReadAll(Output()), "precious");
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.settings.imageScale, QStringLiteral("100"));
    EXPECT_EQ(host.question,
              QStringLiteral("File \"book.pdf\" existed.\nOverwrite the file?|Notice"));
    EXPECT_EQ(host.steps, (std::vector<std::string>{"running", "count", "read folder", "read name",
                                                    "ask overwrite", "reset", "stopped"}));
}

TEST_F(ConversionJobTest, ConfirmingTheOverwriteReplacesTheFile) {
    // The old text is no PDF, so the check by qpdf can pass only if the file was really replaced.
    std::ofstream(Output()) << "old";
    EXPECT_EQ(RunConversion(host), ConversionEnding::Success);
    EXPECT_TRUE(test::QpdfCheck(Output()));
    EXPECT_EQ(host.messages, std::vector<unsigned>{kMsgSuccess});
}

TEST_F(ConversionJobTest, AMissingImageShowsFileCantBeOpenAndKeepsEverything) {
    // The host agrees to overwrite, yet the old file must survive: it may be replaced only once
    // the conversion has succeeded.
    std::ofstream(Output()) << "precious";
    const QString vanished = QPath(dir.path() / "vanished.png");
    // Put between two good images, so the failing one has index 1 for the row and is number 2 of 3
    // in the text.
    host.images.insert(1, vanished);
    const ConversionSettings before = host.settings;
    EXPECT_EQ(RunConversion(host), ConversionEnding::Error);
    EXPECT_TRUE(host.messages.empty());
    ASSERT_EQ(host.texts.size(), 1u);
    // The row of the image is shown before the message that names it.
    const auto row = std::find(host.steps.begin(), host.steps.end(), "row 1");
    // If the row was not shown, the first search gives the end of the list, which is not before
    // the message, so the check fails in that case too.
    EXPECT_LT(row, std::find(host.steps.begin(), host.steps.end(), "message text"));
    // Only the first three lines are compared; further lines may follow them.
    EXPECT_EQ(host.texts[0].split(u'\n').mid(0, 3),
              (QStringList{"File can't be open!", "Image 2 of 3: " + vanished,
                           "The file no longer exists."}));
    EXPECT_EQ(host.settings, before);
    EXPECT_EQ(ReadAll(Output()), "precious");
    EXPECT_EQ(std::count(host.steps.begin(), host.steps.end(), "save settings"), 0);
}

// Page options the conversion refuses (a hand-edited settings file can hold them): the first line
// is the original message, the second names the value and its limit.
TEST_F(ConversionJobTest, PageOptionsTheConversionRefusesAreNamedWithTheirLimit) {
    // The pointer to member lets one loop put a faulty value into a different field in each round.
    struct Case {
        QString ConversionSettings::*field;
        const char* value;
        const char* secondLine;
    };
    const Case cases[] = {
        {&ConversionSettings::pageWidth, "0",
         "The page width (points) must be a number from 1 to 10000."},
        {&ConversionSettings::marginLeft, "400",
         "The left and right margins together must stay below the page width, 595 points, to "
         "leave room for the image."},
        {&ConversionSettings::marginBottom, "900",
         "The top and bottom margins together must stay below the page height, 842 points, to "
         "leave room for the image."},
        {&ConversionSettings::imageScale, "501", "The scale (%) must be a number from 1 to 500."},
    };
    for (const Case& c : cases) {
        const ConversionSettings defaults = host.settings;
        host.texts.clear();
        // The right margin makes the left one fail by their sum: 400 + 200 is 600, more than the
        // page width of 595. In the last row 200 leaves enough room, so the scale is what gets
        // named.
        host.settings.marginRight = QStringLiteral("200");
        host.settings.*c.field = QString::fromLatin1(c.value);
        EXPECT_EQ(RunConversion(host), ConversionEnding::Error) << c.value;
        ASSERT_EQ(host.texts.size(), 1u) << c.value;
        EXPECT_EQ(host.texts[0].split(u'\n'),
                  (QStringList{"Parameter error!", QString::fromUtf8(c.secondLine)}))
            << c.value;
        EXPECT_FALSE(fs::exists(Output())) << c.value;
        // An error leaves the settings as they are, so the faulty value has to be removed here or
        // it would carry over into the next round.
        host.settings = defaults;
    }
}

TEST_F(ConversionJobTest, CancellingWritesNothingAndSaysNothing) {
    std::ofstream(Output()) << "precious";
    // The flag is set before the job starts, so the result does not depend on timing.
    const std::atomic<bool> cancel{true};
    const ConversionSettings before = host.settings;
    EXPECT_EQ(RunConversion(host, nullptr, &cancel), ConversionEnding::Cancelled);
    EXPECT_TRUE(host.messages.empty());
    // Unlike a declined overwrite, this ending keeps the settings, so the user can start again
    // with them.
    EXPECT_EQ(host.settings, before);
    EXPECT_EQ(ReadAll(Output()), "precious");
    EXPECT_EQ(host.steps.back(), "stopped");
}

TEST_F(ConversionJobTest, TheProgressCountsEachImageOnce) {
    JobProgress progress;
    std::atomic<bool> finished{false};
    int64_t largestDone = 0;
    int64_t largestTotal = 0;
    // Watches the counters from a second thread while the job runs. It may miss values in between,
    // so the largest ones seen are checked only against an upper limit of 2.
    std::thread watcher([&] {
        while (!finished.load()) {
            largestDone = std::max(largestDone, progress.done.load());
            largestTotal = std::max(largestTotal, progress.total.load());
            std::this_thread::yield();
        }
    });
    EXPECT_EQ(RunConversion(host, &progress), ConversionEnding::Success);
    finished = true;
    // The flag must be set before this line, or the watcher would not end. The two largest values
    // are plain integers, and joining makes it safe to read them here.
    watcher.join();
    EXPECT_EQ(progress.done.load(), 2);
    EXPECT_EQ(progress.total.load(), 2);
    EXPECT_LE(largestDone, 2);
    EXPECT_LE(largestTotal, 2);
}

// Sets values in the form the fields hold them, including the degree sign after the rotation, and
// reads them back from the finished document.
TEST_F(ConversionJobTest, PasswordsAndScaleReachTheDocument) {
    host.settings.encryptUser = true;
    host.settings.userPassword = QStringLiteral("s3cret");
    host.settings.pageWidth = QStringLiteral("300");
    host.settings.pageHeight = QStringLiteral("400");
    host.settings.rotation = QStringLiteral("90°");
    JobProgress progress;
    EXPECT_EQ(RunConversion(host, &progress), ConversionEnding::Success);
    // The total need only be above zero here; what counts is that the finished work reaches it in
    // an encrypted run as well.
    EXPECT_GT(progress.total.load(), 0);
    EXPECT_EQ(progress.done.load(), progress.total.load());
    EXPECT_TRUE(test::PdfInfo(Output()).empty()); // no reading without the password
    const auto info = test::PdfInfo(Output(), "s3cret");
    // Only the start is compared, because the tool adds details after "yes" for an encrypted file.
    EXPECT_EQ(info.at("Encrypted").substr(0, 3), "yes");
    EXPECT_EQ(info.at("Page rot"), "90");
    EXPECT_EQ(info.at("Page size").substr(0, 9), "300 x 400");
}

TEST(MessageForErrorCodeTest, MapsEachCode) {
    // The codes 1003 to 1006 map in order to 168 to 171, and 5000 has its own message. The other
    // codes here, 0 among them, fall back to 173.
    const std::pair<int, unsigned> cases[] = {{1003, 168}, {1004, 169}, {1005, 170}, {1006, 171},
                                              {5000, 172}, {42, 173},   {1100, 173}, {0, 173}};
    for (const auto& [code, message] : cases) {
        EXPECT_EQ(MessageForErrorCode(code), message) << code;
    }
}

} // namespace
} // namespace nimbra
