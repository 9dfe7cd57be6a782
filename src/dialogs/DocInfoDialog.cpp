/*
 * Fills the dialog's labels from a fresh probe of the selected image's file. The owner's record
 * supplies only the path and the name shown; the other texts are formatted from the probe's result
 * and go through SetLabel, which finds each label by its name in the skin.
 */
#include "DocInfoDialog.h"

#include "ImageInfo.h"
#include "ImageInfoTexts.h"
#include "LocalizedString.h"
#include "MessageBox.h"
#include "PtlException.h"
#include "WideToAnsi.h"

namespace nimbra::dialogs {

long DocInfoDialog::HandleDialogKey(int) {
    return 0;
}

void DocInfoDialog::SetLabel(const char* name, const QString& text) {
    // A name the skin lacks is skipped silently, so the other labels are still filled.
    if (ui::CControlUI* label = GetPaintManager().FindControl(QString::fromLatin1(name))) {
        label->SetText(text.left(kMaxInfoTextLength));
    }
}

void DocInfoDialog::LoadSettings() {
    SetStringLanguage(Owner().UiLanguage());
    const std::optional<ImageEntry> record = Owner().SelectedImage();
    if (!record) {
        return;
    }
    try {
        // The folder and name are joined without a separator, so the folder must already end with
        // one. The probe runs before the first SetLabel: if it throws, no label has been changed.
        const imaging::ImageInfo info =
            imaging::ProbeImageFile(WideToAnsi(record->folder + record->fileName));
        SetLabel("Lab1", ImageTypeName(static_cast<uint32_t>(info.type)));
        // Rows are passed before columns, that is, height before width.
        SetLabel("Lab2",
                 PixelSizeText(static_cast<int>(info.rows), static_cast<int>(info.columns)));
        SetLabel("Lab3", ResolutionText(info.xDpi));
        SetLabel("Lab4", ResolutionText(info.yDpi));
        SetLabel("Lab5", QString::number(info.bitsPerComponent));
        SetLabel("Lab6", BitsPerPixelText(info.bitsPerPixel));
        SetLabel("Lab7", CompressionText(static_cast<int>(info.compression)));
        SetLabel("Lab8", ColorSpaceText(static_cast<int>(info.colorSpace)));
        SetLabel("Lab9", CcittSchemeText(static_cast<int>(info.ccittScheme)));
        SetLabel("txtfilename", record->fileName);
    } catch (const PtlException& error) {
        ui::ShowMessageBox(ui::RequestFromStyle(nullptr, QString::fromStdString(error.what()),
                                                QStringLiteral("info"), ui::kMbOk));
    }
}

void DocInfoDialog::OnNotification(ui::Notification& msg) {
    if (msg.type == u"click" && (ui::IsFrom(msg, "btnclose") || ui::IsFrom(msg, "btnOk"))) {
        CloseDialog();
    }
}

} // namespace nimbra::dialogs
