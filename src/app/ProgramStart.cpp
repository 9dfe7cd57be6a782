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

void SelectSkin(Language language) {
    ui::CPaintManagerUI::SetResourcePath(ui::ProgramDataFolder(QStringLiteral("skin")));
    ui::CPaintManagerUI::SetResourceZip(SkinArchiveName(language), false);
}

void ShowMainWindow(CNimbra& window, Language language) {
    window.SetUiLanguage(language);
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
    const Language language = LanguageOfLangId(SystemLangId());
    UseQtTranslations(language);
    SingleInstance instance;
    if (!instance.TryAcquire()) {
        ShowLocalizedMessage(nullptr, kMsgAlreadyRunning, kMsgNoticeCaption,
                             ui::kMbYesNo | ui::kMbDefButton2);
        return 0;
    }
    ui::AddBlockingCallCheck("the image list lock", &ImageList::CurrentThreadHoldsLock);
    SelectSkin(language);

    SystemDesktopServices desktop;
    auto window = std::make_unique<CNimbra>(desktop);
    ShowMainWindow(*window, language);
    // The session ending or a kill request must not wait for anyone: the running jobs stop
    // (a conversion writes nothing), no message box shows, and the program ends.
    TerminationRequests termination([&window] { window->Terminate(); });
    ui::CPaintManagerUI::MessageLoop();
    window.reset();
    return 0;
}

} // namespace nimbra::app
