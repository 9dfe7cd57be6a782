#pragma once

#include "ConversionSettings.h"
#include "NimbraDialog.h"

namespace nimbra::ui {
class CComboUI;
class CEditUI;
class COptionUI;
class CProgressUI;
} // namespace nimbra::ui

namespace nimbra::dialogs {

class PagePreviewUI;

// The page settings dialog: page size (a preset of pdf::kPagePresets, each image's own size or
// the user's own, in points), page orientation, margins, rotation, image scale and opacity,
// whether a multi-page file gives its first page only, and the image quality (Original, or
// Smaller with its target resolution and JPEG quality). It edits the owner's conversion settings
// in place on Save; scale, opacity, width and height are checked while they are typed, and Save
// stores only what the conversion takes (CheckPageSettings), saying what is wrong otherwise. Its
// "PagePreview" shows the owner's preview image on its page as the fields stand, before they are
// saved.
class ImageSetDialog : public NimbraDialog {
public:
    using NimbraDialog::NimbraDialog;

    QString GetWindowClassName() const override { return QStringLiteral("ImageSetDialog"); }
    QString SkinFile() const override { return QStringLiteral("imageset2.xml"); }
    void OnSkinLoaded() override;
    void LoadSettings() override;
    void OnNotification(ui::Notification& msg) override;
    ui::CControlUI* CreateCustomControl(const QString& className) override;

private:
    void HandleNotification(ui::Notification& msg);
    void ApplyPageSize();
    void ApplyRotation();
    void ApplyImageQuality();
    void CopySliderValue(const QString& sliderName);
    void ValidateText(const QString& editName);
    void ValidateJpegQuality();
    void Save();
    // Shows the owner's preview image under the options as the fields hold them now.
    void UpdatePreview();
    bool SizeFromImage() const;
    QString OrientationText() const;
    // The owner's settings with the page options as the fields hold them now.
    ConversionSettings TypedSettings();

    ui::CEditUI* editLeft_ = nullptr;
    ui::CEditUI* editTop_ = nullptr;
    ui::CEditUI* editRight_ = nullptr;
    ui::CEditUI* editBottom_ = nullptr;
    ui::CEditUI* editWidth_ = nullptr;
    ui::CEditUI* editHeight_ = nullptr;
    ui::CEditUI* editScale_ = nullptr;
    ui::CEditUI* editOpacity_ = nullptr;
    ui::CEditUI* editRotate_ = nullptr;
    ui::CProgressUI* sliderScale_ = nullptr;
    ui::CProgressUI* sliderOpacity_ = nullptr;
    ui::CComboUI* comboPageSize_ = nullptr;
    ui::CComboUI* comboRotate_ = nullptr;
    ui::CComboUI* comboQuality_ = nullptr;
    ui::CComboUI* comboMaxDpi_ = nullptr;
    ui::CEditUI* editJpegQuality_ = nullptr;
    ui::COptionUI* firstPageOnly_ = nullptr;
    ui::CComboUI* comboOrientation_ = nullptr;
    PagePreviewUI* preview_ = nullptr;
    bool loaded_ = false; // LoadSettings has run: edits change the preview from now on
};

// How a number typed into a checked field reads: every character a digit 0 to 9 (an empty text
// passes), and its value as the C library's atoi reads it, nothing when it needs more than 32
// bits. A text longer than 99 characters does not pass.
struct TypedNumber {
    bool digitsOnly = false;
    std::optional<int> value;
};
TypedNumber ReadTypedNumber(const QString& text);

} // namespace nimbra::dialogs
