#pragma once

#include "NimbraDialog.h"

namespace nimbra::dialogs {

// The about box: the program's name and version, and the maker's paragraphs (strings 217 to
// 223) in the current language, once each.
class MyAboutDialog : public NimbraDialog {
public:
    using NimbraDialog::NimbraDialog;

    QString GetWindowClassName() const override { return QStringLiteral("MyAboutDialog"); }
    QString SkinFile() const override { return QStringLiteral("about_wnd.xml"); }
    void OnSkinLoaded() override;
    void OnNotification(ui::Notification& msg) override;
};

// The seven about paragraphs of the current string language, joined as they stand.
QString AboutText();

} // namespace nimbra::dialogs
