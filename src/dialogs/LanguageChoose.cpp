#include "LanguageChoose.h"

#include "ComboUI.h"
#include "ListUI.h"
#include "LocalizedString.h"
#include "SkinArchives.h"

namespace nimbra::dialogs {

void LanguageChoose::OnNotification(ui::Notification& msg) {
    if (msg.type != u"click" || msg.sender == nullptr) {
        return;
    }
    const QString name = msg.sender->GetName();
    if (name.compare(u"savebtn", Qt::CaseInsensitive) == 0) {
        Switch();
    } else if (name.compare(u"cancelbtn", Qt::CaseInsensitive) == 0 ||
               name.compare(u"closebtn", Qt::CaseInsensitive) == 0) {
        CloseDialog();
    }
}

void LanguageChoose::Switch() {
    auto* combo = GetPaintManager().FindControl<ui::CComboUI>(QStringLiteral("ComboLanguageSel"));
    const int item = combo != nullptr ? combo->GetCurSel() : -1;
    if (item >= 0 && item <= 2) {
        Owner().SetUiLanguage(item);
    }
    const int language = Owner().UiLanguage();
    ui::CPaintManagerUI::SetResourceZip(SkinArchiveName(language), true);
    SetStringLanguage(language);
    ShowWindow(false);
    Owner().OwnerWindow().PostMessage(reloadMessage_);
    Owner().OwnerWindow().ShowWindow(true);
    ShowWindow(true);
    CloseDialog();
}

} // namespace nimbra::dialogs
