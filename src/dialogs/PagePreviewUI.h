#pragma once

#include "ControlUI.h"
#include "ConversionSettings.h"
#include "Placement.h"
#include "PreviewImage.h"

#include <QImage>
#include <QRectF>
#include <QTransform>
#include <memory>
#include <optional>

namespace nimbra::dialogs {

// What a page preview shows: the page options as the conversion would take them, which page of
// how many, and that page's image (its picture, or why there is none).
struct PagePreviewState {
    pdf::PageOptions options;
    // Set when the conversion would refuse the options: the preview then says why.
    std::optional<pdf::PageOptionProblem> problem;
    int pageNumber = 0; // 1-based; 0 for an empty list (an empty page of the chosen size)
    int pageCount = 0;
    QString fileName;
    std::shared_ptr<const imaging::PreviewImage> picture; // null while loading or on error
    bool loading = false;
    QString error; // the file's error in the user's language
};

// The image a preview shows: the selected one, or the first when none is selected; an empty
// path and a count of 0 for an empty list.
struct PreviewSubject {
    QString path;
    QString fileName;
    int pageNumber = 0; // 1-based
    int pageCount = 0;
    bool operator==(const PreviewSubject&) const = default;
};

// The state a preview shows for `subject` under `settings`: the page options as the conversion
// takes them (or why it refuses them), and the picture from PreviewLoader::Instance() if it is
// decoded; otherwise the loader is asked for it and the state says it is loading.
PagePreviewState PreviewStateFor(const PreviewSubject& subject, const ConversionSettings& settings);

// Where a preview draws a page, in the preview's own pixels: the transform from page space
// (points, y up, before /Rotate) to the preview, the page, and where the image lands. Made by
// pdf::PlaceOnPage, the rule the conversion places images by, so the two agree.
struct PagePreviewGeometry {
    pdf::PagePlacement placed;
    QTransform pageToPreview;
    double pixelsPerPoint = 0;
    QRectF page;  // the page as shown (rotated by /Rotate), in preview pixels
    QRectF image; // the image's box as shown, in preview pixels
};

// The geometry of `state` in a preview of `size` pixels with `inset` pixels left free on each
// side; nothing when the options cannot be used or the page has no size yet.
std::optional<PagePreviewGeometry> PreviewGeometry(const PagePreviewState& state, QSizeF size,
                                                   double inset);

// The skin control "PagePreview": a page drawn to scale with its margin area and the image as
// the conversion places it (size, margins, scale, opacity, rotation, the image's recorded
// orientation, the orientation rule), or the file's error, or a note that it is loading. Its
// accessible name is "Page preview" and its description says what it shows, in the user's
// language.
class PagePreviewUI : public ui::CControlUI {
public:
    PagePreviewUI();

    QString GetClass() const override { return QStringLiteral("PagePreviewUI"); }
    void SetState(PagePreviewState state);
    const PagePreviewState& State() const { return state_; }
    // What the accessible description says.
    QString Description() const;

private:
    void UpdateAccessibleTexts();

    PagePreviewState state_;
};

// The text of the accessible description of `state` in the language StringLangId.
QString PagePreviewDescription(const PagePreviewState& state);

// The error text for a file the preview cannot show, in the language StringLangId.
QString PreviewErrorText(const QString& fileName, int errorCode);

} // namespace nimbra::dialogs
