/*
 * Turns the selected combo row into a language and passes it to the owner, the skin archive and
 * the string table in turn, before the owner is told to rebuild.
 */
#include "LanguageChoose.h"

#include "ComboUI.h"
#include "ListUI.h"
#include "LocalizedString.h"
#include "SkinArchives.h"

namespace nimbra::dialogs {

void LanguageChoose::OnNotification(ui::Notification& msg) {
    if (msg.type != u"click") {
        return;
    }
    if (ui::IsFrom(msg, "savebtn")) {
        Switch();
    } else if (ui::IsFrom(msg, "cancelbtn") || ui::IsFrom(msg, "closebtn")) {
        CloseDialog();
    }
}

void LanguageChoose::Switch() {
    auto* combo = GetPaintManager().FindControl<ui::CComboUI>(QStringLiteral("ComboLanguageSel"));
    if (const std::optional<Language> chosen =
            LanguageAt(combo != nullptr ? combo->GetCurSel() : -1)) {
        Owner().SetUiLanguage(*chosen);
    }
    // Read back from the owner, so without a valid selection the current language is applied
    // again. Archive and strings must be set before the reload message is posted.
    const Language language = Owner().UiLanguage();
    ui::CPaintManagerUI::SetResourceZip(SkinArchiveName(language), true);
    SetStringLanguage(language);
    ShowWindow(false);
    Owner().OwnerWindow().PostMessage(reloadMessage_);
    Owner().OwnerWindow().ShowWindow(true);
    ShowWindow(true);
    CloseDialog();
}

} // namespace nimbra::dialogs
