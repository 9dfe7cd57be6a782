#include "ProgramStart.h"

#include "CNimbra.h"
#include "DesktopServices.h"
#include "ImageList.h"
#include "LocalizedString.h"
#include "MessageBox.h"
#include "MessageIds.h"
#include "PaintManagerUI.h"
#include "ProgramFolders.h"
#include "QtTranslations.h"
#include "ShowLocalizedMessage.h"
#include "SingleInstance.h"
#include "TerminationRequests.h"
#include "UiThread.h"

#include <QIcon>
#include <memory>

namespace nimbra::app {
namespace {

constexpr int kDefaultWidth = 700;
constexpr int kDefaultHeight = 450;

} // namespace

void SelectSkin(int uiLanguage) {
    ui::CPaintManagerUI::SetResourcePath(ui::ProgramDataFolder(QStringLiteral("skin")));
    ui::CPaintManagerUI::SetResourceZip(SkinArchiveName(uiLanguage), false);
}

void ShowMainWindow(CNimbra& window, int uiLanguage) {
    window.SetUiLanguage(uiLanguage);
    window.Create(nullptr, QStringLiteral("Nimbra"), ui::WindowKind::Frame,
                  QRect(0, 0, kDefaultWidth, kDefaultHeight));
    window.SetIcon(QIcon::fromTheme(QStringLiteral("io.github.corvane.Nimbra"),
                                    QIcon(QStringLiteral(":/nimbra/icon.svg"))));
    window.CenterWindow();
    window.ShowWindow(true);
    // Keys reach the window at once, even where no window manager activates new windows.
    window.GetHWND()->activateWindow();
}

int RunNimbra() {
    const int uiLanguage = UiLanguageForLangId(SystemLangId());
    UseQtTranslations(uiLanguage);
    SingleInstance instance;
    if (!instance.TryAcquire()) {
        ShowLocalizedMessage(nullptr, kMsgAlreadyRunning, kMsgNoticeCaption,
                             ui::kMbYesNo | ui::kMbDefButton2);
        return 0;
    }
    ui::AddBlockingCallCheck("the image list lock", &ImageList::CurrentThreadHoldsLock);
    SelectSkin(uiLanguage);

    SystemDesktopServices desktop;
    auto window = std::make_unique<CNimbra>(desktop);
    ShowMainWindow(*window, uiLanguage);
    // The session ending or a kill request must not wait for anyone: the running jobs stop
    // (a conversion writes nothing), no message box shows, and the program ends.
    TerminationRequests termination([&window] { window->Terminate(); });
    ui::CPaintManagerUI::MessageLoop();
    window.reset();
    return 0;
}

} // namespace nimbra::app
