#pragma once

#include "NimbraDialog.h"

namespace nimbra::dialogs {

// The language dialog: Save switches the interface language while the program runs. The skin
// archive of the chosen language is selected for every window built afterwards and the main
// window is asked to rebuild itself (kReloadSkinMessage), which empties the image list and reads
// the settings file again. The choice is stored nowhere.
class LanguageChoose : public NimbraDialog {
public:
    // `reloadMessage` is the private message that makes the owner rebuild its skin.
    LanguageChoose(DialogOwner& owner, unsigned reloadMessage)
        : NimbraDialog(owner), reloadMessage_(reloadMessage) {}

    QString GetWindowClassName() const override { return QStringLiteral("LanguageChoose"); }
    QString SkinFile() const override { return QStringLiteral("LanguageChoose.xml"); }
    void OnNotification(ui::Notification& msg) override;

private:
    void Switch();
    unsigned reloadMessage_;
};

} // namespace nimbra::dialogs
