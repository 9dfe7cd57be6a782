/*
 * Keeps a set of edits, combos and sliders in step with the owner's stored page settings.
 * OnSkinLoaded finds the controls and has to run before LoadSettings, which fills them and sets
 * loaded_. From then on a notification goes first through HandleNotification, which validates a
 * field or updates the controls that depend on it, and then to UpdatePreview, which draws from
 * TypedSettings without storing anything. Save builds the same TypedSettings, checks it and
 * assigns it to the owner. Combo rows are translated through the arrays below by index, so the
 * array order must match the order of the skin's items.
 */
#include "ImageSetDialog.h"

#include "ButtonUI.h"
#include "ComboUI.h"
#include "EditUI.h"
#include "ListUI.h"
#include "LocalizedString.h"
#include "MessageBox.h"
#include "MessageIds.h"
#include "PagePresets.h"
#include "PagePreviewUI.h"
#include "PageSettingsCheck.h"
#include "PreviewLoader.h"
#include "ProgressUI.h"
#include "SettingsFileEntries.h"
#include "SettingsPageOptions.h"
#include "WideToAnsi.h"

#include <array>
#include <limits>
#include <optional>

namespace nimbra::dialogs {
namespace {

// The items of "ComboPageSize", in their order: A4, ISO B5, the user's own size, then the
// sizes added later, each named as in pdf::kPagePresets.
constexpr int kCustomSizeItem = 2;
// PageSizeItem returns the last index for a size taken from the image, so "image" must stay the
// last element; a new size goes before it, and kCustomSizeItem must keep pointing at the empty
// name.
constexpr std::array<std::string_view, 8> kPageSizeItems{"a4",    "b5", "",   "letter",
                                                         "legal", "a3", "a5", "image"};

// Takes a combo's selection as it comes: -1 for no selection, or an index past the array, gives
// nothing instead of reading outside kPageSizeItems.
std::optional<pdf::PagePreset> PresetOfItem(int item) {
    if (item < 0 || item >= static_cast<int>(kPageSizeItems.size())) {
        return std::nullopt;
    }
    return pdf::FindPagePreset(kPageSizeItems[static_cast<size_t>(item)]);
}

// The item of a stored size: "Same as image", else the first preset whose width and height
// texts are the stored ones, else the user's own size.
int PageSizeItem(const ConversionSettings& settings) {
    // Tested before the sizes because width and height texts may still be stored along with this
    // choice; they must not select a preset by accident.
    if (settings.pageSizeFrom.compare(QLatin1String(kPageSizeFromImage), Qt::CaseInsensitive) ==
        0) {
        return static_cast<int>(kPageSizeItems.size()) - 1;
    }
    for (int item = 0; item < static_cast<int>(kPageSizeItems.size()); ++item) {
        const auto preset = PresetOfItem(item);
        // The comparison is between texts, not numbers: a stored width with a leading zero does
        // not equal QString::number of the same value, so such a size shows as the user's own.
        if (preset && !preset->sizeFromImage() &&
            settings.pageWidth.compare(QString::number(preset->width), Qt::CaseInsensitive) == 0 &&
            settings.pageHeight.compare(QString::number(preset->height), Qt::CaseInsensitive) ==
                0) {
            return item;
        }
    }
    return kCustomSizeItem;
}

// The combo row is the index here, and the text itself is what the rotation edit shows and the
// settings store, so changing a spelling makes stored rotations fall back to row 0.
const std::array<QString, 4> kRotations{QStringLiteral("0°"), QStringLiteral("90°"),
                                        QStringLiteral("180°"), QStringLiteral("270°")};

// The image quality items, as OutPutSet.ini stores them: Original, Smaller; 150, 200, 300 dpi.
const std::array<QString, 2> kQualities{QStringLiteral("Original"), QStringLiteral("Smaller")};
const std::array<QString, 3> kMaxDpis{QStringLiteral("150"), QStringLiteral("200"),
                                      QStringLiteral("300")};
// Stands in wherever no usable JPEG quality exists: nothing stored, an emptied field when the
// settings are read back, or a typed value that was refused.
const QString kDefaultJpegQuality = QStringLiteral("80");

// One more than kMaxCheckedChars, so a field filled with 100 digits is still refused by
// ReadTypedNumber, as a text that is not a number.
constexpr int kMaxFieldChars = 100;
constexpr int kMaxCheckedChars = 99; // the room of the conversion buffer, less its zero

// The item of `items` that `text` names without regard to case; 0 (the default) for any other.
template <size_t N> int ItemNamed(const std::array<QString, N>& items, const QString& text) {
    for (size_t i = 0; i < N; ++i) {
        if (text.compare(items[i], Qt::CaseInsensitive) == 0) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

// Accepts the ASCII digits alone, unlike QChar::isDigit, which also takes digits of other scripts;
// LeadingDigits subtracts u'0' and would get wrong values from those.
bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The value of the digits 0 to 9 that `text` starts with, 0 when it starts with none; nothing
// when the value needs more than 32 bits.
std::optional<int> LeadingDigits(QStringView text) {
    long long value = 0;
    for (const QChar c : text) {
        if (!IsDigit(c)) {
            break;
        }
        value = value * 10 + (c.unicode() - u'0');
        // Tested after each digit, so the 64-bit value cannot overflow itself: before the next
        // step it is at most 2147483647. "2147483647" passes, "2147483648" gives nothing, and
        // "12ab" stops at the letter with 12.
        if (value > std::numeric_limits<int>::max()) {
            return std::nullopt;
        }
    }
    return static_cast<int>(value);
}

// atoi of a text without sign: its leading digits, 0 when there are none, the largest int when
// they need more than 32 bits.
int LeadingNumber(const QString& text) {
    return LeadingDigits(text).value_or(std::numeric_limits<int>::max());
}

// A control that was not found is skipped here, so callers can pass their members unchecked.
void SetText(ui::CEditUI* edit, const QString& text) {
    if (edit != nullptr) {
        edit->SetText(text);
    }
}

// A missing edit reads as an empty text, which Save then treats like a field the user left empty.
QString TextOf(const ui::CEditUI* edit) {
    return edit != nullptr ? edit->GetText() : QString();
}

} // namespace

// The result has three shapes that callers tell apart: digitsOnly false for other characters or
// too long a text, digitsOnly true without a value for a number too large, and both set otherwise.
// An empty text is the last kind, with value 0, so a range starting at 1 refuses it and one
// starting at 0 accepts it.
TypedNumber ReadTypedNumber(const QString& text) {
    TypedNumber number;
    // The limit counts the characters of the narrow (UTF-8) text.
    if (static_cast<int>(WideToAnsi(text).size()) > kMaxCheckedChars) {
        return number;
    }
    number.digitsOnly = std::all_of(text.begin(), text.end(), IsDigit);
    if (number.digitsOnly) {
        number.value = LeadingDigits(text); // nothing beyond 32 bits: out of every range
    }
    return number;
}

// The pointers found here are tested for null wherever the class uses them, so a skin without one
// of these controls loses that option but does not crash the dialog. The values set below are
// placeholders until LoadSettings replaces them.
void ImageSetDialog::OnSkinLoaded() {
    ui::CPaintManagerUI& pm = GetPaintManager();
    editLeft_ = pm.FindControl<ui::CEditUI>(QStringLiteral("EditLeft"));
    editTop_ = pm.FindControl<ui::CEditUI>(QStringLiteral("EditTop"));
    editRight_ = pm.FindControl<ui::CEditUI>(QStringLiteral("EditRight"));
    editBottom_ = pm.FindControl<ui::CEditUI>(QStringLiteral("EditBottom"));
    editWidth_ = pm.FindControl<ui::CEditUI>(QStringLiteral("EditSizeWidth"));
    editHeight_ = pm.FindControl<ui::CEditUI>(QStringLiteral("EditSizeHeight"));
    editScale_ = pm.FindControl<ui::CEditUI>(QStringLiteral("EditScale"));
    editOpacity_ = pm.FindControl<ui::CEditUI>(QStringLiteral("EditOpacity"));
    editRotate_ = pm.FindControl<ui::CEditUI>(QStringLiteral("EditRotate"));
    sliderScale_ = pm.FindControl<ui::CProgressUI>(QStringLiteral("SliderScale"));
    sliderOpacity_ = pm.FindControl<ui::CProgressUI>(QStringLiteral("SliderOpacity"));
    comboPageSize_ = pm.FindControl<ui::CComboUI>(QStringLiteral("ComboPageSize"));
    comboRotate_ = pm.FindControl<ui::CComboUI>(QStringLiteral("ComboRotate"));
    comboQuality_ = pm.FindControl<ui::CComboUI>(QStringLiteral("ComboQuality"));
    comboMaxDpi_ = pm.FindControl<ui::CComboUI>(QStringLiteral("ComboMaxDpi"));
    editJpegQuality_ = pm.FindControl<ui::CEditUI>(QStringLiteral("EditJpegQuality"));
    if (editJpegQuality_ != nullptr) {
        editJpegQuality_->SetMaxChar(3);
    }
    firstPageOnly_ = pm.FindControl<ui::COptionUI>(QStringLiteral("OpFirstPageOnly"));
    comboOrientation_ = pm.FindControl<ui::CComboUI>(QStringLiteral("ComboOrientation"));
    preview_ = pm.FindControl<PagePreviewUI>(QStringLiteral("pagepreview"));
    if (preview_ != nullptr) {
        // The preview's widget is the context object of the connection, so Qt drops it when that
        // widget is destroyed and the lambda is not called with a dangling `this` through the
        // loader, which outlives the dialog.
        QObject::connect(&PreviewLoader::Instance(), &PreviewLoader::Ready, preview_->GetWidget(),
                         [this](const QString&) { UpdatePreview(); });
    }
    if (sliderScale_ != nullptr) {
        // The slider limits repeat the ranges that ValidateText enforces for typed text, 1 to 500
        // here and 0 to 100 for opacity; change both places together.
        sliderScale_->SetMinValue(1);
        sliderScale_->SetMaxValue(500);
        sliderScale_->SetValue(100);
    }
    if (sliderOpacity_ != nullptr) {
        sliderOpacity_->SetMinValue(0);
        sliderOpacity_->SetMaxValue(100);
        sliderOpacity_->SetValue(0);
    }
    SetText(editScale_, QStringLiteral("100"));
    SetText(editOpacity_, QStringLiteral("100"));
    SetText(editRotate_, kRotations[0]);
    for (ui::CEditUI* edit : {editOpacity_, editScale_, editHeight_, editWidth_}) {
        if (edit != nullptr) {
            edit->SetMaxChar(kMaxFieldChars);
        }
    }
}

// Fills the controls from the owner's settings. Texts go into the edits as stored, while the
// combos and sliders need them translated to a row or a number first.
void ImageSetDialog::LoadSettings() {
    const ConversionSettings& settings = Owner().Settings();
    const QString width = settings.pageWidth;
    const QString height = settings.pageHeight;
    const int sizeItem = PageSizeItem(settings);
    const bool sizeFromImage = PresetOfItem(sizeItem) && PresetOfItem(sizeItem)->sizeFromImage();
    if (comboPageSize_ != nullptr) {
        comboPageSize_->SelectItem(sizeItem, false);
    }
    for (ui::CEditUI* edit : {editWidth_, editHeight_}) {
        if (edit != nullptr) {
            // Width and height can be typed for the user's own size alone; with a preset or the
            // image's size they follow the combo. ApplyPageSize keeps the same rule after a
            // change.
            edit->SetReadOnly(sizeItem != kCustomSizeItem);
        }
    }
    // With "Same as image" the size fields stay empty: each image gives its page's size.
    SetText(editWidth_, sizeFromImage ? QString() : width);
    SetText(editHeight_, sizeFromImage ? QString() : height);
    if (comboOrientation_ != nullptr) {
        // The enum value serves directly as the combo row, and OrientationText turns the row back
        // into a name by its index in kPageOrientationNames, so enum, names and skin items must
        // share one order.
        comboOrientation_->SelectItem(
            static_cast<int>(PageOrientationFromText(WideToAnsi(settings.pageOrientation))), false);
    }
    SetText(editScale_, settings.imageScale);
    if (sliderScale_ != nullptr) {
        // A slider needs a number even when the stored text is not a clean one: "150%" gives 150
        // and an empty text gives 0, while the edit keeps showing the text as stored.
        sliderScale_->SetValue(LeadingNumber(settings.imageScale));
    }
    SetText(editOpacity_, settings.imageOpacity);
    if (sliderOpacity_ != nullptr) {
        sliderOpacity_->SetValue(LeadingNumber(settings.imageOpacity));
    }
    SetText(editLeft_, settings.marginLeft);
    SetText(editTop_, settings.marginTop);
    SetText(editRight_, settings.marginRight);
    SetText(editBottom_, settings.marginBottom);
    int rotation = 0;
    for (size_t i = 0; i < kRotations.size(); ++i) {
        if (settings.rotation.compare(kRotations[i], Qt::CaseInsensitive) == 0) {
            rotation = static_cast<int>(i);
        }
    }
    if (comboRotate_ != nullptr) {
        comboRotate_->SelectItem(rotation, false);
    }
    // The rotation edit follows the combo; a stored text of another kind shows as item 0.
    SetText(editRotate_, kRotations[static_cast<size_t>(rotation)]);
    if (editRotate_ != nullptr) {
        editRotate_->SetReadOnly(true);
    }
    if (comboMaxDpi_ != nullptr) {
        comboMaxDpi_->SelectItem(ItemNamed(kMaxDpis, settings.maxDpi), false);
    }
    SetText(editJpegQuality_,
            settings.jpegQuality.isEmpty() ? kDefaultJpegQuality : settings.jpegQuality);
    if (comboQuality_ != nullptr) {
        comboQuality_->SelectItem(ItemNamed(kQualities, settings.imageQuality), false);
    }
    if (firstPageOnly_ != nullptr) {
        firstPageOnly_->Selected(settings.firstPageOnly);
    }
    // Reads the selection of comboQuality_, so it has to come after that combo is filled.
    ApplyImageQuality();
    // Set before the call below, because UpdatePreview returns without drawing while it is false.
    // Notifications raised during the filling above therefore do not draw a preview from
    // half-filled fields.
    loaded_ = true;
    UpdatePreview();
}

ui::CControlUI* ImageSetDialog::CreateCustomControl(const QString& className) {
    if (className == QLatin1String("PagePreview")) {
        return new PagePreviewUI();
    }
    return NimbraDialog::CreateCustomControl(className);
}

void ImageSetDialog::UpdatePreview() {
    if (preview_ != nullptr && loaded_) {
        preview_->SetState(PreviewStateFor(Owner().PreviewImage(), TypedSettings()));
    }
}

// The handler runs first because it may change other fields, such as width and height after a new
// page size, and the preview must read the final values. A click is left out of the test below: it
// may have closed the dialog, and no member may be used after that.
void ImageSetDialog::OnNotification(ui::Notification& msg) {
    HandleNotification(msg);
    // Whatever a field does, the preview follows it.
    if (msg.type == u"textchanged" || msg.type == u"itemselect" || msg.type == u"valuechanged") {
        UpdatePreview();
    }
}

void ImageSetDialog::HandleNotification(ui::Notification& msg) {
    if (msg.type == u"click") {
        if (ui::IsFrom(msg, "btnclose") || ui::IsFrom(msg, "BtnCancel")) {
            CloseDialog();
        } else if (ui::IsFrom(msg, "BtnSave")) {
            Save();
            return; // the dialog may be gone
        }
    } else if (msg.type == u"itemselect") {
        if (ui::IsFrom(msg, "ComboPageSize")) {
            ApplyPageSize();
        } else if (ui::IsFrom(msg, "ComboRotate")) {
            ApplyRotation();
        } else if (ui::IsFrom(msg, "ComboQuality")) {
            ApplyImageQuality();
        }
    } else if (msg.type == u"valuechanged") {
        if (ui::IsFrom(msg, "SliderScale") || ui::IsFrom(msg, "SliderOpacity")) {
            CopySliderValue(msg.sender->GetName());
        }
    } else if (msg.type == u"textchanged") {
        for (const char* name : {"EditScale", "EditOpacity", "EditSizeWidth", "EditSizeHeight"}) {
            if (ui::IsFrom(msg, name)) {
                ValidateText(QString::fromLatin1(name));
            }
        }
        if (ui::IsFrom(msg, "EditJpegQuality")) {
            ValidateJpegQuality();
        }
    }
}

// Copies the chosen preset's size into the two edits. With no combo or no selection the item is
// -1, and the fields keep both their texts and their read-only state.
void ImageSetDialog::ApplyPageSize() {
    const int item = comboPageSize_ != nullptr ? comboPageSize_->GetCurSel() : -1;
    const auto preset = PresetOfItem(item);
    if (preset && !preset->sizeFromImage()) {
        SetText(editWidth_, QString::number(preset->width));
        SetText(editHeight_, QString::number(preset->height));
    } else if (preset || item == kCustomSizeItem) {
        SetText(editWidth_, QString()); // the user's own size, or each image's
        SetText(editHeight_, QString());
    } else {
        return;
    }
    for (ui::CEditUI* edit : {editWidth_, editHeight_}) {
        if (edit != nullptr) {
            edit->SetReadOnly(item != kCustomSizeItem);
        }
    }
}

bool ImageSetDialog::SizeFromImage() const {
    const auto preset = PresetOfItem(comboPageSize_ != nullptr ? comboPageSize_->GetCurSel() : -1);
    return preset && preset->sizeFromImage();
}

QString ImageSetDialog::OrientationText() const {
    const int item = comboOrientation_ != nullptr ? comboOrientation_->GetCurSel() : 0;
    const auto& names = pdf::kPageOrientationNames;
    const auto& name =
        names[item >= 0 && item < static_cast<int>(names.size()) ? static_cast<size_t>(item) : 0]
            .first;
    // The length is passed because a string view need not end with a zero.
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

ConversionSettings ImageSetDialog::TypedSettings() {
    // Starts from a copy of the stored settings so that values this dialog has no field for
    // survive when Save assigns the whole structure back.
    ConversionSettings typed = Owner().Settings();
    const bool sizeFromImage = SizeFromImage();
    typed.pageSizeFrom = QLatin1String(sizeFromImage ? kPageSizeFromImage : kPageSizeFromSetting);
    if (!sizeFromImage) {
        // With "Same as image" the stored size stays, for a copy of the program that reads it.
        typed.pageWidth = TextOf(editWidth_);
        typed.pageHeight = TextOf(editHeight_);
    }
    typed.imageScale = TextOf(editScale_);
    typed.imageOpacity = TextOf(editOpacity_);
    typed.firstPageOnly = firstPageOnly_ != nullptr && firstPageOnly_->IsSelected();
    typed.marginLeft = TextOf(editLeft_);
    typed.marginTop = TextOf(editTop_);
    typed.marginRight = TextOf(editRight_);
    typed.marginBottom = TextOf(editBottom_);
    // Taken from the edit rather than the combo; LoadSettings and ApplyRotation write nothing but
    // kRotations texts into it.
    typed.rotation = TextOf(editRotate_);
    typed.pageOrientation = OrientationText();
    const auto item = [](const ui::CComboUI* combo) {
        return combo != nullptr ? std::max(0, combo->GetCurSel()) : 0;
    };
    // No selection becomes row 0 in the lambda, and the remainder keeps the index inside the array
    // if the skin has more rows than it: row 3 of two qualities would give 3 % 2 = 1.
    typed.imageQuality = kQualities[static_cast<size_t>(item(comboQuality_)) % kQualities.size()];
    typed.maxDpi = kMaxDpis[static_cast<size_t>(item(comboMaxDpi_)) % kMaxDpis.size()];
    const QString jpegQuality = TextOf(editJpegQuality_);
    typed.jpegQuality = jpegQuality.isEmpty() ? kDefaultJpegQuality : jpegQuality;
    return typed;
}

void ImageSetDialog::ApplyRotation() {
    const int item = comboRotate_ != nullptr ? comboRotate_->GetCurSel() : -1;
    if (item >= 0 && item < static_cast<int>(kRotations.size())) {
        SetText(editRotate_, kRotations[static_cast<size_t>(item)]);
    }
}

// The resolution and the JPEG quality matter to Smaller only.
void ImageSetDialog::ApplyImageQuality() {
    // Row 1 is "Smaller" in kQualities.
    const bool smaller = comboQuality_ != nullptr && comboQuality_->GetCurSel() == 1;
    // The casts give both pointers one type; a braced list of different pointer types would not
    // compile in this loop.
    for (ui::CControlUI* control : {static_cast<ui::CControlUI*>(comboMaxDpi_),
                                    static_cast<ui::CControlUI*>(editJpegQuality_)}) {
        if (control != nullptr) {
            control->SetEnabled(smaller);
        }
    }
}

// The counterpart of ValidateText, which moves the slider after typing: a slider at 250 writes
// "250" into its edit, and a typed 250 sets the slider to 250.
void ImageSetDialog::CopySliderValue(const QString& sliderName) {
    const bool scale = sliderName.compare(u"SliderScale", Qt::CaseInsensitive) == 0;
    ui::CProgressUI* slider = scale ? sliderScale_ : sliderOpacity_;
    if (slider != nullptr) {
        SetText(scale ? editScale_ : editOpacity_, QString::number(slider->GetValue()));
    }
}

// Expects one of the four names that HandleNotification passes; a name that matches none of the
// first three is taken as the height. Scale and opacity are put back to 100 when refused, while
// width and height get a message and keep what was typed.
void ImageSetDialog::ValidateText(const QString& editName) {
    const bool scale = editName == u"EditScale";
    const bool opacity = editName == u"EditOpacity";
    ui::CEditUI* edit = scale                          ? editScale_
                        : opacity                      ? editOpacity_
                        : editName == u"EditSizeWidth" ? editWidth_
                                                       : editHeight_;
    if (edit == nullptr) {
        return;
    }
    const TypedNumber number = ReadTypedNumber(edit->GetText());
    if (scale || opacity) {
        ui::CProgressUI* slider = scale ? sliderScale_ : sliderOpacity_;
        const int low = scale ? 1 : 0;
        const int high = scale ? 500 : 100;
        // This test must precede the range test, since a missing value also occurs for texts that
        // are not numbers. "12.5" and "-5" end here because of the dot and the sign; "501" as a
        // scale passes on to the range message.
        if (!number.digitsOnly) {
            ShowMessage(kMsgNotANumber);
            edit->SetText(QStringLiteral("100"));
        } else if (!number.value || *number.value < low || *number.value > high) {
            ShowMessage(scale ? kMsgScaleRange : kMsgOpacityRange);
            edit->SetText(QStringLiteral("100"));
            if (slider != nullptr) {
                slider->SetValue(100);
            }
        } else if (slider != nullptr) {
            slider->SetValue(*number.value);
        }
        return;
    }
    if (!number.digitsOnly) {
        ShowMessage(kMsgNotANumber);
    } else if (!number.value || *number.value < 1 || *number.value > 10000) {
        ShowMessage(kMsgSizeRange);
    }
}

void ImageSetDialog::ValidateJpegQuality() {
    if (editJpegQuality_ == nullptr) {
        return;
    }
    const TypedNumber number = ReadTypedNumber(editJpegQuality_->GetText());
    if (!number.digitsOnly) {
        ShowMessage(kMsgNotANumber);
        editJpegQuality_->SetText(kDefaultJpegQuality);
    } else if (!number.value || *number.value < 1 || *number.value > 100) {
        ShowMessage(kMsgJpegQualityRange);
        editJpegQuality_->SetText(kDefaultJpegQuality);
    }
}

void ImageSetDialog::Save() {
    // Collected instead of returning at the first gap, so one press of Save reports the size,
    // scale or opacity, and margin gaps together, each with its own message.
    bool complete = true;
    if (!SizeFromImage() && (TextOf(editWidth_).isEmpty() || TextOf(editHeight_).isEmpty())) {
        ShowOwnerMessage(kMsgSizeEmpty);
        complete = false;
    }
    if (TextOf(editScale_).isEmpty() || TextOf(editOpacity_).isEmpty()) {
        ShowOwnerMessage(kMsgScaleEmpty);
        complete = false;
    }
    if (TextOf(editLeft_).isEmpty() || TextOf(editTop_).isEmpty() || TextOf(editRight_).isEmpty() ||
        TextOf(editBottom_).isEmpty()) {
        ShowOwnerMessage(kMsgMarginEmpty);
        complete = false;
    }
    if (!complete) {
        return;
    }
    // What is stored must convert: the conversion's own check, with its reason.
    const ConversionSettings typed = TypedSettings();
    if (const auto problem = CheckPageSettings(typed)) {
        ui::ShowMessageBox(ui::RequestFromStyle(GetHWND(), PageOptionProblemText(*problem),
                                                LocalizedString(kMsgNoticeCaption), ui::kMbOk));
        return;
    }
    Owner().Settings() = typed;
    // Shown before closing because the message is owned by this dialog's window, and the object
    // deletes itself once that window is destroyed.
    ShowMessage(kMsgSaved);
    CloseDialog();
}

} // namespace nimbra::dialogs
