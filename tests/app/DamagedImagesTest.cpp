// Damaged images in the desktop program, as a user meets them: adding refuses what the probe can
// already tell is unreadable; an image that is listed either converts or ends the conversion with
// a message that names it, in the user's language, with its row selected and in view.
#include "DamagedImageSet.h"
#include "MainWindowFixture.h"
#include "QtPaths.h"

namespace nimbra::app::test {
namespace {

class DamagedImagesTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        fs::create_directory(dir_.path() / "out");
        MakePng(dir_.path() / "first.png", 8, 6);
        MakePng(dir_.path() / "last.png", 6, 8);
        SetOutput();
    }

    void SetOutput() {
        qobject_cast<QComboBox*>(Find("ComboOutput")->GetWidget())->setCurrentIndex(2);
        Edit("EditPath")->setText(QPath(dir_.path() / "out"));
        Edit("outfilename")->setText(QStringLiteral("album"));
    }

    std::string Output() const { return (dir_.path() / "out" / "album.pdf").string(); }
    ui::CListUI* List() { return Find<ui::CListUI>("filelist"); }

    // Lists the two sound images with `image` between them; false when `image` was refused.
    bool ListBetweenSoundImages(const QString& image) {
        window_->RemoveAllImages();
        AddImages({QPath(dir_.path() / "first.png"), image, QPath(dir_.path() / "last.png")});
        return ColumnTexts(5).size() == 3;
    }

    // Converts and returns the lines of the one message the conversion showed.
    QStringList Convert() {
        boxes_.clear();
        fs::remove(Output());
        List()->SelectItem(0);
        Click("btnStart");
        WaitIdle();
        EXPECT_EQ(boxes_.size(), 1u);
        return boxes_.empty() ? QStringList() : boxes_.back().text.split(u'\n');
    }
};

// Every damaged file that the list takes converts (the PDF read back by qpdf and poppler) or
// fails with the message of its error code on the first line and the image named on the next.
TEST_F(DamagedImagesTest, AListedImageConvertsOrFailsWithAMessageThatNamesIt) {
    const QStringList firstLines = {"File can't be open!", "Other error!", "Not enough memory!"};
    int refused = 0;
    int converted = 0;
    int failed = 0;
    for (const nimbra::test::DamagedImage& damaged :
         nimbra::test::WriteDamagedImageSet((dir_.path() / "damaged").string())) {
        SCOPED_TRACE(damaged.name);
        const QString path = QPath(damaged.path);
        if (!ListBetweenSoundImages(path)) {
            EXPECT_FALSE(ColumnTexts(1).contains(QFileInfo(path).fileName()));
            ++refused;
            continue;
        }
        const QStringList lines = Convert();
        ASSERT_FALSE(lines.isEmpty());
        if (lines == QStringList{"Success!"}) {
            EXPECT_TRUE(nimbra::test::QpdfCheck(Output()));
            EXPECT_EQ(nimbra::test::PdfInfo(Output()).at("Pages"), "3");
            EXPECT_EQ(nimbra::test::PdfImages(Output()).size() >= 3, true);
            ++converted;
            continue;
        }
        ++failed;
        ASSERT_GE(lines.size(), 3) << lines.join(u'|').toStdString();
        EXPECT_TRUE(firstLines.contains(lines[0])) << lines[0].toStdString();
        EXPECT_EQ(lines[1], QStringLiteral("Image 2 of 3: ") + path);
        EXPECT_EQ(List()->GetCurSel(), 1);
        EXPECT_FALSE(fs::exists(Output()));
        EXPECT_TRUE(Find("btnStart")->IsMouseEnabled());
    }
    // The set is damaged in every way that matters: some files are refused, some convert as
    // viewers show them, some fail only when converted.
    EXPECT_GT(refused, 0);
    EXPECT_GT(converted, 0);
    EXPECT_GT(failed, 0);
}

// An image deleted after it was added, in each language: the message of code 1005 stays the
// first line, then the image and what is wrong with it in the same language.
TEST_F(DamagedImagesTest, AnImageDeletedAfterAddingIsNamedInTheUsersLanguage) {
    struct Case {
        Language language;
        QString cantOpen;
        QString image;
        QString gone;
    };
    const QString path = QPath(dir_.path() / "deleted.png");
    const Case cases[] = {
        {.language = Language::Chinese,
         .cantOpen = QStringLiteral("文件不可打开"),
         .image = QStringLiteral("第 2 张图片（共 3 张）：") + path,
         .gone = QStringLiteral("该文件已不存在。")},
        {.language = Language::English,
         .cantOpen = QStringLiteral("File can't be open!"),
         .image = QStringLiteral("Image 2 of 3: ") + path,
         .gone = QStringLiteral("The file no longer exists.")},
        {.language = Language::Japanese,
         .cantOpen = QStringLiteral("ファイルはオープンできません"),
         .image = QStringLiteral("3 枚中 2 枚目の画像：") + path,
         .gone = QStringLiteral("ファイルはもう存在しません。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        Open(c.language);
        SetOutput();
        MakePng(dir_.path() / "deleted.png");
        ASSERT_TRUE(ListBetweenSoundImages(path));
        fs::remove(dir_.path() / "deleted.png");
        const QStringList lines = Convert();
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[0], c.cantOpen);
        EXPECT_EQ(lines[1], c.image);
        EXPECT_EQ(lines[2], c.gone);
        EXPECT_EQ(List()->GetCurSel(), 1);
    }
}

// Far down a long list the failing row is selected and scrolled into view.
TEST_F(DamagedImagesTest, TheFailingRowIsSelectedAndInView) {
    QStringList images;
    for (int i = 0; i < 120; ++i) {
        const fs::path image = dir_.path() / ("page" + std::to_string(i) + ".png");
        MakePng(image);
        images << QPath(image);
    }
    AddImages(images);
    const int bad = 100;
    std::ofstream(fs::path(images[bad].toStdString()), std::ios::trunc) << "\x89PNG\r\n\x1a\n";
    ASSERT_EQ(View()->model()->rowCount(), 120);
    View()->scrollToTop();
    const QStringList lines = Convert();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[1], QStringLiteral("Image 101 of 120: ") + images[bad]);
    EXPECT_EQ(List()->GetCurSel(), bad);
    const QRect row = View()->visualRect(View()->model()->index(bad, 1));
    EXPECT_TRUE(View()->viewport()->rect().intersects(row));
}

} // namespace
} // namespace nimbra::app::test
