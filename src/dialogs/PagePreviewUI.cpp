/*
 * Draws a page preview to scale and puts what it shows into words. PreviewStateFor turns a
 * selected image and the conversion settings into a PagePreviewState, taking the picture from
 * PreviewLoader or asking for it; SetState stores that state and refreshes the accessible texts.
 * On painting, PreviewCanvas hands the state to PreviewGeometry, which places the image in page
 * space (points, y up) and derives one transform to preview pixels for sheet, margins and picture
 * alike. Without a geometry the canvas writes the description instead of a page.
 */
#include "PagePreviewUI.h"

#include "LocalizedString.h"
#include "MessageIds.h"
#include "PagePresets.h"
#include "PageSettingsCheck.h"
#include "PreviewLoader.h"
#include "PtlException.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace nimbra::dialogs {

namespace {

constexpr double kInset = 8;

// The names pages of the presets' sizes go by, in every language.
struct PresetLabel {
    std::string_view preset;
    const char* label;
};
constexpr PresetLabel kPresetLabels[] = {
    {"a4", "A4"},          {"b5", "ISO B5"}, {"letter", "US Letter"},
    {"legal", "US Legal"}, {"a3", "A3"},     {"a5", "A5"},
};

// Rounds to two decimals; the 'g' format then drops trailing zeros, so 612.0 reads "612" and
// 595.276 reads "595.28".
QString Number(double value) {
    return QString::number(std::round(value * 100) / 100, 'g', 10);
}

// "A4", "US Letter" or "612 × 500 pt" for a page of `width` x `height` points.
QString PageSizeName(double width, double height) {
    // Sorting the sides lets a landscape page match too: 842 x 595 and 595 x 842 are both compared
    // as 595 by 842. A preset therefore has to hold its shorter side as the width.
    const double shorter = std::min(width, height);
    const double longer = std::max(width, height);
    for (const PresetLabel& label : kPresetLabels) {
        const auto preset = pdf::FindPagePreset(label.preset);
        if (preset && std::abs(preset->width - shorter) < 0.5 &&
            std::abs(preset->height - longer) < 0.5) {
            return QString::fromLatin1(label.label);
        }
    }
    return LocalizedString(kMsgSizeInPoints).arg(Number(width), Number(height));
}

QString OrientationName(double width, double height) {
    if (width == height) {
        return LocalizedString(kMsgSquare);
    }
    return LocalizedString(width > height ? kMsgLandscape : kMsgPortrait);
}

// The page as the viewer shows it: /Rotate turns the width and height of a quarter turn.
QSizeF ShownPageSize(const pdf::PageOptions& page) {
    // Turns of 90 and 270 degrees swap the sides, so 595 x 842 is shown as 842 x 595; 0 and 180
    // keep them.
    const bool quarter = pdf::NormalizedRotation(page.rotation) % 180 != 0;
    return quarter ? QSizeF(page.pageHeight, page.pageWidth)
                   : QSizeF(page.pageWidth, page.pageHeight);
}

// The page a preview without a picture shows: the chosen size as it is set.
pdf::PagePlacement PageWithoutImage(const pdf::PageOptions& options) {
    // Each side is replaced on its own: a stored 0 x 500 becomes 595 x 500, and a positive stored
    // size is kept even with sizeFromImage set.
    pdf::PagePlacement placed;
    placed.page = options;
    if (options.sizeFromImage || placed.page.pageWidth <= 0 || placed.page.pageHeight <= 0) {
        // Each page would take its image's size; until there is one, the stored size stands in.
        placed.page.pageWidth = placed.page.pageWidth > 0 ? placed.page.pageWidth : 595;
        placed.page.pageHeight = placed.page.pageHeight > 0 ? placed.page.pageHeight : 842;
    }
    placed.page.sizeFromImage = false;
    placed.page.orientation = pdf::PageOrientation::AsSet;
    return placed;
}

// Image pixels (x right, y down, `columns` x `rows`) to the preview, through the placement.
QTransform PictureToPreview(const PagePreviewGeometry& geometry, double columns, double rows) {
    const pdf::Placement& image = geometry.placed.image;
    const auto& m = image.orientationMatrix;
    // A pixel (x, y) becomes (x / columns, 1 - y / rows), which turns y upwards: in a 640 x 480
    // picture (0, 0) goes to (0, 1) and (640, 480) to (1, 0). Neither count may be 0; DrawPage
    // checks that first.
    const QTransform pixelToUnit(1.0 / columns, 0, 0, -1.0 / rows, 0, 1);
    const QTransform orientation(m[0], m[1], m[2], m[3], m[4], m[5]);
    const QTransform box(image.width, 0, 0, image.height, image.x, image.y);
    // QTransform products apply from left to right: pixels to the unit square, its orientation,
    // the box in points, then the preview. Another order would scale or shift in the wrong space.
    return pixelToUnit * orientation * box * geometry.pageToPreview;
}

// The widget of a PagePreviewUI; it paints what its control holds.
class PreviewCanvas : public QWidget {
public:
    PreviewCanvas() { setMinimumSize(48, 48); }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto* control = dynamic_cast<const PagePreviewUI*>(ui::CControlUI::FromWidget(this));
        if (control == nullptr) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const PagePreviewState& state = control->State();
        const auto geometry = PreviewGeometry(state, QSizeF(size()), kInset);
        if (!geometry) {
            DrawNote(painter, QRectF(rect()), control->Description());
            return;
        }
        DrawPage(painter, state, *geometry, control->Description());
    }

private:
    static void DrawNote(QPainter& painter, const QRectF& area, const QString& text) {
        painter.setPen(QColor(0x4B, 0x55, 0x63));
        QFont font = painter.font();
        font.setPointSizeF(std::max(7.0, font.pointSizeF() * 0.9));
        painter.setFont(font);
        painter.drawText(area.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, text);
    }

    static void DrawPage(QPainter& painter, const PagePreviewState& state,
                         const PagePreviewGeometry& geometry, const QString& description) {
        const pdf::PageOptions& page = geometry.placed.page;
        const QRectF pageInPoints(0, 0, page.pageWidth, page.pageHeight);
        // The sheet with a faint shadow.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 28));
        // Drawn before the sheet, which covers all but a strip at the right and bottom.
        painter.drawRect(geometry.page.translated(2, 2));
        painter.setBrush(Qt::white);
        painter.setPen(QPen(QColor(0xC9, 0xCF, 0xD8), 1));
        painter.drawRect(geometry.page);

        // The area inside the margins.
        const QRectF area(page.marginLeft, page.marginBottom,
                          double(page.pageWidth) - page.marginLeft - page.marginRight,
                          double(page.pageHeight) - page.marginTop - page.marginBottom);
        QPen dashed(QColor(0x93, 0xB4, 0xF5), 1, Qt::DashLine);
        painter.setPen(dashed);
        painter.setBrush(Qt::NoBrush);
        // Page space has y up, so the area starts at the left and bottom margins: 36 points on
        // each side of a 595 x 842 page leave 523 x 770.
        painter.drawPolygon(geometry.pageToPreview.map(QPolygonF(area)));

        if (state.picture && state.picture->width > 0 && state.picture->height > 0) {
            const imaging::PreviewImage& picture = *state.picture;
            // QImage wraps the buffer without copying it, so the picture has to outlive the
            // drawing. The explicit stride matters because the rows are packed: 5 pixels take 15
            // bytes, while QImage would otherwise expect rows padded to 16.
            const QImage image(picture.rgb.data(), int(picture.width), int(picture.height),
                               int(picture.width) * 3, QImage::Format_RGB888);
            painter.save();
            QPainterPath clip;
            clip.addPolygon(geometry.pageToPreview.map(QPolygonF(pageInPoints)));
            // The clip is in preview pixels, so it is set before the painter gets the picture's
            // transform; it cuts off what reaches past the page.
            painter.setClipPath(clip);
            painter.setOpacity(std::clamp(double(page.opacityPercent) / 100.0, 0.0, 1.0));
            // The decoded picture's own size goes in here, not the info.columns and info.rows used
            // for placing; a smaller decoded picture still fills the same box.
            painter.setTransform(PictureToPreview(geometry, picture.width, picture.height));
            painter.drawImage(QPointF(0, 0), image);
            painter.restore();
        } else if (state.loading || !state.error.isEmpty()) {
            DrawNote(painter, geometry.page, state.loading ? description : state.error);
        }
    }
};

} // namespace

std::optional<PagePreviewGeometry> PreviewGeometry(const PagePreviewState& state, QSizeF size,
                                                   double inset) {
    if (state.problem) {
        return std::nullopt;
    }
    PagePreviewGeometry geometry;
    // Placement can throw PtlException; that means no geometry here, not an exception in a paint
    // event.
    try {
        if (state.picture) {
            const imaging::ImageInfo& info = state.picture->info;
            geometry.placed = pdf::PlaceOnPage(
                state.options,
                pdf::PageImage{info.columns, info.rows, info.orientation, info.xDpi, info.yDpi});
        } else {
            geometry.placed = PageWithoutImage(state.options);
        }
    } catch (const PtlException&) {
        return std::nullopt;
    }
    const pdf::PageOptions& page = geometry.placed.page;
    const QSizeF shown = ShownPageSize(page);
    const double width = size.width() - 2 * inset;
    const double height = size.height() - 2 * inset;
    if (width <= 0 || height <= 0 || shown.width() <= 0 || shown.height() <= 0) {
        return std::nullopt;
    }
    // The smaller ratio makes the whole page fit. In a 216 x 216 preview with inset 8, 200 pixels
    // are free each way, so a 595 x 842 page gets 200 / 842, about 0.2375, and is drawn about 141
    // x 200.
    geometry.pixelsPerPoint = std::min(width / shown.width(), height / shown.height());
    // Each call acts on points before the calls above it, so read upwards: the page's centre moves
    // to the origin, the page is scaled, turned clockwise as /Rotate asks, and put at the
    // preview's centre.
    QTransform toPreview;
    toPreview.translate(size.width() / 2, size.height() / 2);
    toPreview.rotate(pdf::NormalizedRotation(page.rotation));
    toPreview.scale(geometry.pixelsPerPoint, geometry.pixelsPerPoint);
    toPreview.translate(-double(page.pageWidth) / 2, -double(page.pageHeight) / 2);
    const QTransform flip(1, 0, 0, -1, 0, page.pageHeight); // PDF's y points up
    // The flip comes first. In the 216 x 216 example, unrotated, the page's corner (0, 0) becomes
    // (0, 842), then (-297.5, 421) from the centre, and lands near (37.3, 208), the bottom left of
    // the sheet.
    geometry.pageToPreview = flip * toPreview;
    geometry.page = geometry.pageToPreview.mapRect(QRectF(0, 0, page.pageWidth, page.pageHeight));
    const pdf::Placement& image = geometry.placed.image;
    geometry.image =
        geometry.pageToPreview.mapRect(QRectF(image.x, image.y, image.width, image.height));
    return geometry;
}

QString PreviewErrorText(const QString& fileName, int errorCode) {
    switch (errorCode) {
    case PtlException::UnsupportedImage:
        return LocalizedString(kMsgPreviewUnsupported).arg(fileName);
    case PtlException::CorruptImage:
        return LocalizedString(kMsgPreviewCorrupt).arg(fileName);
    case PtlException::ImageTooLarge:
        return LocalizedString(kMsgPreviewTooLarge).arg(fileName);
    case PtlException::OutOfMemory:
        return LocalizedString(kMsgPreviewOutOfMemory).arg(fileName);
    default:
        return LocalizedString(kMsgPreviewCannotOpen).arg(fileName);
    }
}

// The first case that applies wins: refused settings, an empty list, a file error, loading, and
// last the full description.
QString PagePreviewDescription(const PagePreviewState& state) {
    if (state.problem) {
        return LocalizedString(kMsgBadSettings).arg(PageOptionProblemText(*state.problem));
    }
    const QString page = QString::number(state.pageNumber);
    const QString count = QString::number(state.pageCount);
    if (state.pageCount == 0) {
        const pdf::PageOptions empty = PageWithoutImage(state.options).page;
        const QSizeF shown = ShownPageSize(empty);
        return LocalizedString(kMsgEmptyPage)
            .arg(PageSizeName(shown.width(), shown.height()),
                 OrientationName(shown.width(), shown.height()));
    }
    if (!state.error.isEmpty()) {
        return LocalizedString(kMsgPageError).arg(page, count, state.error);
    }
    // Needed for placed.page alone, which does not depend on the preview's size; 1000 x 1000 just
    // has to be positive.
    const auto geometry = PreviewGeometry(state, QSizeF(1000, 1000), 0);
    if (state.loading || !state.picture || !geometry) {
        return LocalizedString(kMsgLoading).arg(page, count, state.fileName);
    }
    const QSizeF shown = ShownPageSize(geometry->placed.page);
    return LocalizedString(kMsgPageDescription)
        .arg(page, count, PageSizeName(shown.width(), shown.height()),
             OrientationName(shown.width(), shown.height()),
             QString::number(state.picture->info.columns),
             QString::number(state.picture->info.rows), Number(state.options.scalePercent));
}

PagePreviewState PreviewStateFor(const PreviewSubject& subject,
                                 const ConversionSettings& settings) {
    PagePreviewState state;
    state.options = PageOptionsFrom(settings);
    state.problem = CheckPageSettings(settings);
    state.pageNumber = subject.pageNumber;
    state.pageCount = subject.pageCount;
    state.fileName = subject.fileName;
    if (subject.pageCount == 0 || subject.path.isEmpty()) {
        return state;
    }
    PreviewLoader& loader = PreviewLoader::Instance();
    if (const auto cached = loader.Cached(subject.path)) {
        state.picture = cached->image;
        // Failures are cached too, so a broken file gives its error here without another decoding
        // while it stays unchanged and cached.
        if (!cached->image) {
            state.error = PreviewErrorText(subject.fileName, cached->errorCode);
        }
    } else {
        // The state is a snapshot: it goes on saying it is loading until a new one is built after
        // PreviewLoader::Ready.
        state.loading = true;
        loader.Request(subject.path);
    }
    return state;
}

PagePreviewUI::PagePreviewUI() : CControlUI(new PreviewCanvas()) {
    // Gives the widget its texts before the first SetState; the default state has a pageCount of 0
    // and reads as an empty page.
    UpdateAccessibleTexts();
}

void PagePreviewUI::SetState(PagePreviewState state) {
    // Stored first, because the texts below are built from state_.
    state_ = std::move(state);
    UpdateAccessibleTexts();
    NeedUpdate();
}

QString PagePreviewUI::Description() const {
    return PagePreviewDescription(state_);
}

void PagePreviewUI::UpdateAccessibleTexts() {
    if (QWidget* widget = GetWidget()) {
        widget->setAccessibleName(LocalizedString(kMsgPreviewName));
        widget->setAccessibleDescription(Description());
        widget->setToolTip(Description());
    }
}

} // namespace nimbra::dialogs
