/*
 * Fills the about box once its skin is loaded: the version goes into a label, and the localized
 * paragraphs are joined into one text for the rich edit view.
 */
#include "MyAboutDialog.h"

#include "EditUI.h"
#include "LocalizedString.h"
#include "MessageIds.h"
#include "NimbraVersion.h"

#include <vector>

namespace nimbra::dialogs {
namespace {

constexpr unsigned kParagraphUnits = 2048;

} // namespace

QString AboutText() {
    QString text;
    // The end of the range is included, and the ids must be consecutive.
    for (unsigned id = kMsgFirstAboutParagraph; id <= kMsgLastAboutParagraph; ++id) {
        // One unit more than the limit, so the text always ends inside the buffer.
        std::vector<char16_t> buffer(kParagraphUnits + 1, 0);
        // A fresh zeroed buffer per paragraph keeps text of the previous one from leaking into a
        // shorter one.
        LoadLocalizedString(buffer.data(), kParagraphUnits, id);
        text += QString::fromUtf16(buffer.data());
    }
    return text;
}

void MyAboutDialog::OnSkinLoaded() {
    ui::CPaintManagerUI& pm = GetPaintManager();
    if (ui::CControlUI* version = pm.FindControl(QStringLiteral("version"))) {
        version->SetText(QString::fromLatin1(kNimbraVersion));
    }
    if (auto* view = pm.FindControl<ui::CRichEditUI>(QStringLiteral("view_richedit"))) {
        view->SetText(QString());
        view->AppendText(AboutText());
    }
}

void MyAboutDialog::OnNotification(ui::Notification& msg) {
    if (msg.type == u"click" && ui::IsFrom(msg, "closebtn")) {
        CloseDialog();
    }
}

} // namespace nimbra::dialogs
