// The page preview of the main window and of the page settings dialog: what it shows follows
// the selection, the list and the settings; it is drawn by the placement rule of the PDF layer,
// so the image lands where a viewer shows it in the converted file.

#include "ImageSetDialog.h"
#include "JpegFixtures.h"
#include "MainWindowFixture.h"
#include "PagePreviewUI.h"
#include "PdfDocument.h"
#include "PreviewLoader.h"
#include "QtPaths.h"

#include <QImage>
#include <QPainter>

namespace nimbra::app::test {
namespace {

class PagePreviewTest : public MainWindowTest {
protected:
    // Looked up by name on each call, so no pointer is kept when a test opens the window again.
    dialogs::PagePreviewUI* Preview() { return Find<dialogs::PagePreviewUI>("pagepreview"); }

    // What a screen reader hears once the decoding has caught up.
    QString Described() {
        // Decoding runs apart from the refresh, so it takes two: the first lets the window ask for
        // the picture, and the second describes the page once the loader is idle and its events
        // are delivered. Reading after the first alone could catch the text from before the
        // picture was ready.
        window_->RefreshPreview();
        dialogs::PreviewLoader::Instance().WaitForIdle();
        QApplication::processEvents();
        window_->RefreshPreview();
        return Preview()->GetWidget()->accessibleDescription();
    }

    void Select(int row) {
        // Events are processed so that whatever the window does on a change of selection has
        // happened before the test goes on.
        View()->setCurrentIndex(View()->model()->index(row, 1));
        QApplication::processEvents();
    }
};

TEST_F(PagePreviewTest, FollowsTheSelectionTheListAndTheSettings) {
    ASSERT_NE(Preview(), nullptr);
    EXPECT_EQ(Preview()->GetWidget()->accessibleName(), QStringLiteral("Page preview"));
    EXPECT_EQ(Described(), QStringLiteral("No images yet: an empty A4 portrait page"));

    MakePng(dir_.path() / "wide.png", 40, 20);
    MakePng(dir_.path() / "tall.png", 20, 40);
    AddImages({QPath(dir_.path() / "wide.png"), QPath(dir_.path() / "tall.png")});
    // Nothing selected: the first image.
    EXPECT_EQ(Described(),
              QStringLiteral("Page 1 of 2, A4 portrait, image 40 × 20 placed at 100 %"));
    Select(1);
    EXPECT_EQ(Described(),
              QStringLiteral("Page 2 of 2, A4 portrait, image 20 × 40 placed at 100 %"));

    // The settings are written directly, with no dialog, so the preview learns of them at the next
    // refresh, inside Described. 612 by 792 points is US Letter upright; "auto" turns it to
    // landscape because the image, 40 × 20, is wider than tall.
    window_->Settings().pageWidth = QStringLiteral("612");
    window_->Settings().pageHeight = QStringLiteral("792");
    window_->Settings().pageOrientation = QStringLiteral("auto");
    window_->Settings().imageScale = QStringLiteral("80");
    Select(0);
    EXPECT_EQ(Described(),
              QStringLiteral("Page 1 of 2, US Letter landscape, image 40 × 20 placed at 80 %"));

    // A file gone since it was added shows its error, not a blank.
    ASSERT_TRUE(QFile::remove(QPath(dir_.path() / "tall.png")));
    // tall.png was decoded earlier in this test, so the expected error also shows that the picture
    // from before the removal is no longer used.
    Select(1);
    EXPECT_EQ(Described(), QStringLiteral("Page 2 of 2: tall.png cannot be opened or read."));
}

TEST_F(PagePreviewTest, SpeaksTheUsersLanguage) {
    // The list is empty here, so the text comes from the language and the default page alone, with
    // no decoding involved.
    Open(Language::Chinese);
    EXPECT_EQ(Described(), QStringLiteral("还没有图像：一张空白的 A4 纵向 页面"));
    Open(Language::Japanese);
    EXPECT_EQ(Described(), QStringLiteral("画像はまだありません：A4 縦 の空白ページ"));
}

TEST_F(PagePreviewTest, TheDialogPreviewFollowsItsFieldsBeforeSave) {
    MakePng(dir_.path() / "wide.png", 40, 20);
    AddImages({QPath(dir_.path() / "wide.png")});
    // Called for its effect: it leaves the picture decoded before the dialog opens. The dialog's
    // text is read below without a refresh or a wait, so the size 40 × 20 has to be known by then.
    Described();
    Click("BtnImageSet");
    dialogs::ImageSetDialog* dialog = nullptr;
    // The dialog is found among the top-level windows by its object name, which differs from its
    // class name. Hidden windows are passed over, and a window of another class leaves the pointer
    // null, which the assertion below catches.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("PasswordSetDialog") && widget->isVisible()) {
            dialog = dynamic_cast<dialogs::ImageSetDialog*>(ui::CWindowWnd::FromWidget(widget));
        }
    }
    ASSERT_NE(dialog, nullptr);
    auto* preview = dialog->GetPaintManager().FindControl<dialogs::PagePreviewUI>(
        QStringLiteral("pagepreview"));
    ASSERT_NE(preview, nullptr);
    const auto described = [&] { return preview->GetWidget()->accessibleDescription(); };
    EXPECT_EQ(described(),
              QStringLiteral("Page 1 of 1, A4 portrait, image 40 × 20 placed at 100 %"));
    auto* sizes =
        dialog->GetPaintManager().FindControl<ui::CComboUI>(QStringLiteral("ComboPageSize"));
    auto* turns =
        dialog->GetPaintManager().FindControl<ui::CComboUI>(QStringLiteral("ComboOrientation"));
    // The boxes are set by position in their lists, so a change in the order of sizes or
    // orientations needs new numbers here.
    sizes->SelectItem(5); // A3
    turns->SelectItem(2); // landscape
    EXPECT_EQ(described(),
              QStringLiteral("Page 1 of 1, A3 landscape, image 40 × 20 placed at 100 %"));
    auto* margin = qobject_cast<QLineEdit*>(
        dialog->GetPaintManager().FindControl(QStringLiteral("EditLeft"))->GetWidget());
    margin->setFocus();
    // Selecting the old value makes the typed digits replace it instead of joining it. A left
    // margin of 2000 is more than even the long side of A3, about 1191 points, so no room is left
    // for an image and the preview gives a reason in place of a placement.
    margin->selectAll();
    QTest::keyClicks(margin, QStringLiteral("2000")); // typed: the preview follows each key
    QApplication::processEvents();
    EXPECT_TRUE(described().startsWith(QStringLiteral("The page settings cannot be used: ")))
        << described().toStdString();
    EXPECT_EQ(window_->Settings().pageWidth, QStringLiteral("595")) << "nothing saved yet";
}

// The preview and a viewer agree on where the image lands: the converted page rendered by
// poppler at the preview's scale, and the preview itself painted, each show the image's box
// within a pixel of the box the preview computes.
struct AgreementCase {
    const char* name;
    pdf::PageOptions options;
    bool turnedJpeg; // a JPEG recorded as turned a quarter, else a plain PNG
};

// The box of the dark pixels of `page` in `image`: the image's, not the page's light margin
// lines.
QRect DarkBox(const QImage& image, const QRect& page) {
    // Starts null, and uniting a null rectangle with a pixel gives that pixel, so the first dark
    // pixel sets the box and later ones widen it. It stays null when nothing is dark.
    QRect box;
    for (int y = page.top(); y <= page.bottom(); ++y) {
        for (int x = page.left(); x <= page.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // A pixel is dark only if all three channels are below 200. The PNG's colour peaks at
            // 120 in blue; blended half and half with white it reaches about 188 and still counts,
            // so a soft edge can move the box by a pixel.
            if (std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) < 200) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    // Measured from the page's corner, so a rendered page that starts at 0,0 and a page drawn
    // inside a widget can be compared.
    return box.translated(-page.topLeft());
}

class PreviewAgreementTest : public ::testing::TestWithParam<AgreementCase> {};

// One image file and one set of page options go down two paths: through the PDF writer and
// poppler, and through the preview widget. Both results are held against the box from
// PreviewGeometry, so a failure in only one of them tells which side moved.
TEST_P(PreviewAgreementTest, ImageBoxMatchesTheRenderedPage) {
    const AgreementCase& c = GetParam();
    nimbra::test::TempDir dir;
    std::string image = dir.file("image.png");
    if (c.turnedJpeg) {
        image = dir.file("image.jpg");
        nimbra::test::JpegSpec spec;
        spec.width = 120;
        spec.height = 60;
        spec.color = nimbra::test::JpegColor::Gray;
        // Orientation 6 means the stored 120 × 60 pixels are shown turned a quarter, as 60 × 120.
        // A placement that ignored it would give a wide box instead of a tall one.
        spec.exifOrientation = 6;
        nimbra::test::WriteJpeg(image, spec);
    } else {
        QImage solid(150, 100, QImage::Format_RGB888);
        solid.fill(QColor(20, 40, 120));
        ASSERT_TRUE(solid.save(QPath(image)));
    }
    pdf::DocumentOptions document;
    document.page = c.options;
    const std::string output = dir.file("page.pdf");
    pdf::PdfDocument(std::vector<std::string>{image}, document).save(output, "test");

    dialogs::PagePreviewState state;
    state.options = c.options;
    state.pageNumber = state.pageCount = 1;
    state.picture =
        std::make_shared<const imaging::PreviewImage>(imaging::DecodePreview(image, 640, 640));
    // 36 dpi: half a pixel per point, a whole number of dots per inch for pdftoppm.
    const pdf::PagePlacement placed = pdf::PlaceOnPage(
        c.options, pdf::PageImage{state.picture->info.columns, state.picture->info.rows,
                                  state.picture->info.orientation, state.picture->info.xDpi,
                                  state.picture->info.yDpi});
    // A quarter turn swaps the sides a viewer shows: a 400 × 300 page turned by 90 appears as 300
    // × 400, which makes the widget 166 × 216. A turn by 180 keeps them.
    const bool quarter = placed.page.rotation % 180 != 0;
    const double shownWidth = quarter ? placed.page.pageHeight : placed.page.pageWidth;
    const double shownHeight = quarter ? placed.page.pageWidth : placed.page.pageHeight;
    // The 16 is the margin of 8 handed to PreviewGeometry, once for each side. What remains is
    // half a pixel per point, the same scale as 36 dpi; at another scale the boxes could not be
    // compared, hence the check on pixelsPerPoint.
    const QSize size(int(std::lround(shownWidth * 0.5 + 16)),
                     int(std::lround(shownHeight * 0.5 + 16)));
    const auto geometry = dialogs::PreviewGeometry(state, QSizeF(size), 8);
    ASSERT_TRUE(geometry);
    ASSERT_NEAR(geometry->pixelsPerPoint, 0.5, 1e-9);
    const QRectF expected = geometry->image.translated(-geometry->page.topLeft());

    const nimbra::test::Raster rendered =
        nimbra::test::RenderPage(output, 1, 36, dir.path().string());
    // Copied into a QImage so that DarkBox measures both pictures by the same rule.
    QImage page(rendered.width, rendered.height, QImage::Format_RGB32);
    for (int y = 0; y < rendered.height; ++y) {
        for (int x = 0; x < rendered.width; ++x) {
            page.setPixel(x, y,
                          qRgb(rendered.at(x, y, 0), rendered.at(x, y, 1), rendered.at(x, y, 2)));
        }
    }
    const QRect viewer = DarkBox(page, page.rect());

    dialogs::PagePreviewUI preview;
    preview.SetState(state);
    preview.GetWidget()->resize(size);
    const QImage painted =
        preview.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The outermost pixel of the page is left out to keep its edge from counting as image. The box
    // is therefore measured from one pixel inside the page's corner, which the tolerance below has
    // to take in.
    const QRect shown = DarkBox(painted, geometry->page.toAlignedRect().adjusted(1, 1, -1, -1));

    for (const QRect& box : {viewer, shown}) {
        SCOPED_TRACE(testing::Message()
                     << "box " << box.left() << "," << box.top() << " " << box.width() << "x"
                     << box.height() << ", expected " << expected.left() << "," << expected.top()
                     << " " << expected.width() << "x" << expected.height());
        EXPECT_NEAR(box.left(), expected.left(), 1.5) << c.name;
        EXPECT_NEAR(box.top(), expected.top(), 1.5) << c.name;
        // QRect::right() is the last pixel inside, while QRectF::right() is the edge beyond it: a
        // box from 10 with a width of 40 gives 49 and 50. The added 1 brings them together, and
        // likewise for the bottom.
        EXPECT_NEAR(box.right() + 1, expected.right(), 1.5) << c.name;
        EXPECT_NEAR(box.bottom() + 1, expected.bottom(), 1.5) << c.name;
    }
}

using O = pdf::PageOrientation;
// The first case has a different margin on each side, so a swapped or wrongly turned margin shifts
// the box. The last starts from an upright 300 × 400 page, so Landscape has to turn it before the
// rotation applies. The names become part of the test names, where googletest accepts no spaces or
// dashes.
INSTANTIATE_TEST_SUITE_P(Cases, PreviewAgreementTest,
                         ::testing::Values(AgreementCase{.name = "MarginsScaleAndRotation",
                                                         .options = {.pageWidth = 400,
                                                                     .pageHeight = 300,
                                                                     .marginLeft = 20,
                                                                     .marginTop = 30,
                                                                     .marginRight = 60,
                                                                     .marginBottom = 10,
                                                                     .scalePercent = 80,
                                                                     .rotation = 90},
                                                         .turnedJpeg = false},
                                           AgreementCase{.name = "RecordedOrientationAndTheRule",
                                                         .options = {.pageWidth = 400,
                                                                     .pageHeight = 300,
                                                                     .marginLeft = 40,
                                                                     .marginBottom = 20,
                                                                     .orientation = O::Auto},
                                                         .turnedJpeg = true},
                                           AgreementCase{.name = "UpsideDownLandscape",
                                                         .options = {.pageWidth = 300,
                                                                     .pageHeight = 400,
                                                                     .scalePercent = 60,
                                                                     .rotation = 180,
                                                                     .orientation = O::Landscape},
                                                         .turnedJpeg = false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace nimbra::app::test
