#pragma once

#include "ConversionSettings.h"
#include "ImageEntry.h"
#include "Languages.h"
#include "PagePreviewUI.h"

#include <optional>

namespace nimbra::ui {
class CWindowWnd;
}

namespace nimbra::dialogs {

// What the dialogs need from the main window that opens them.
class DialogOwner {
public:
    virtual ~DialogOwner() = default;
    virtual ui::CWindowWnd& OwnerWindow() = 0;
    // The options the page settings and password dialogs edit in place.
    virtual ConversionSettings& Settings() = 0;
    // The interface language (UI thread).
    virtual Language UiLanguage() const = 0;
    virtual void SetUiLanguage(Language language) = 0;
    // The record of the selected image; nothing when no image is selected.
    virtual std::optional<ImageEntry> SelectedImage() = 0;
    // The image page previews show; an empty list by default.
    virtual PreviewSubject PreviewImage() { return {}; }
};

} // namespace nimbra::dialogs
