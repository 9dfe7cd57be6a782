// The main window's page preview: the selected image (the first when none is) on its page as
// the conversion will place it.

#include "CNimbra.h"
#include "ListUI.h"
#include "MainSkinNames.h"
#include "PagePreviewUI.h"
#include "PreviewLoader.h"

namespace nimbra::app {

namespace {

// Whether two states show the same: the subject, the options' texts and what is known of the
// picture.
bool SameShown(const dialogs::PagePreviewState& a, const dialogs::PagePreviewState& b) {
    const auto sameOptions = [](const pdf::PageOptions& x, const pdf::PageOptions& y) {
        return x.pageWidth == y.pageWidth && x.pageHeight == y.pageHeight &&
               x.marginLeft == y.marginLeft && x.marginTop == y.marginTop &&
               x.marginRight == y.marginRight && x.marginBottom == y.marginBottom &&
               x.scalePercent == y.scalePercent && x.opacityPercent == y.opacityPercent &&
               x.rotation == y.rotation && x.sizeFromImage == y.sizeFromImage &&
               x.orientation == y.orientation;
    };
    return sameOptions(a.options, b.options) && a.problem.has_value() == b.problem.has_value() &&
           a.pageNumber == b.pageNumber && a.pageCount == b.pageCount && a.fileName == b.fileName &&
           a.picture == b.picture && a.loading == b.loading && a.error == b.error;
}

} // namespace

dialogs::PreviewSubject CNimbra::PreviewImage() {
    dialogs::PreviewSubject subject;
    subject.pageCount = images_.Count();
    if (subject.pageCount == 0) {
        return subject;
    }
    const int selected = SelectedRow().value_or(0);
    const int index = selected < subject.pageCount ? selected : 0;
    if (const auto entry = images_.At(index)) {
        subject.pageNumber = index + 1;
        subject.fileName = entry->fileName;
        subject.path = entry->folder + entry->fileName;
    }
    return subject;
}

void CNimbra::RefreshPreview() {
    if (preview_ == nullptr) {
        return;
    }
    dialogs::PagePreviewState state = dialogs::PreviewStateFor(PreviewImage(), settings_);
    if (!SameShown(state, preview_->State())) {
        preview_->SetState(std::move(state));
    }
}

void CNimbra::ConnectPreview() {
    preview_ = paintManager_.FindControl<dialogs::PagePreviewUI>(skin::kPagePreview);
    if (preview_ == nullptr) {
        previewTimer_.stop();
        return;
    }
    QObject::connect(&dialogs::PreviewLoader::Instance(), &dialogs::PreviewLoader::Ready,
                     preview_->GetWidget(), [this](const QString&) { RefreshPreview(); });
    // A new skin speaks a new language: its texts are made afresh.
    preview_->SetState(dialogs::PreviewStateFor(PreviewImage(), settings_));
    previewTimer_.start();
}

} // namespace nimbra::app
