/*
 * Drives real dialogs on the demo skin through opening, closing, key input, hit testing and skin
 * fallback. DemoDialog writes what happens to it into a Log owned by the test and deletes itself
 * once its window is destroyed, so tests read the Log, never the dialog, after closing.
 * OpenModalDialog blocks the owner and returns at once; closing and deletion are partly queued,
 * which is why Settle() runs before results are checked. The fixture provides a shown owner window
 * and the demo archive.
 */
#include "WindowImplBase.h"

#include "ButtonUI.h"
#include "ControlUI.h"
#include "EditUI.h"
#include "QtPaths.h"
#include "SkinResources.h"
#include "TempDir.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace nimbra::ui {
namespace {

using nimbra::test::QPath;

// A dialog on the demo skin that reports what happens to it.
class DemoDialog : public WindowImplBase {
public:
    // Lives outside the dialog so that it can be read after the dialog is gone. Declare it before
    // the dialog is created and keep it until Settle() has run.
    struct Log {
        bool destroyed = false;
        int skinLoaded = 0;
        int settingsLoaded = 0;
        std::vector<int> dialogKeys;
        test::NotificationRecorder notifications;
    };

    // With closesOnSystemCommand false, the base class handling of system commands stays in force,
    // which ignores a close.
    DemoDialog(Log& log, bool closesOnSystemCommand, QString folder = test::DemoSkinFolder())
        : log_(log), closesOnSystemCommand_(closesOnSystemCommand), folder_(std::move(folder)) {}

    QString GetWindowClassName() const override { return QStringLiteral("DemoDialog"); }
    QString SkinFile() const override { return QStringLiteral("demo.xml"); }
    QString SkinFolder() const override { return folder_; }
    void OnSkinLoaded() override { ++log_.skinLoaded; }
    void LoadSettings() override { ++log_.settingsLoaded; }
    void OnNotification(Notification& msg) override { log_.notifications.OnNotification(msg); }
    long HandleDialogKey(int key) override {
        log_.dialogKeys.push_back(key);
        // The base call must stay: it is what closes the dialog on Escape.
        return WindowImplBase::HandleDialogKey(key);
    }
    // Opens the protected hit test to the tests.
    HitCode HitAt(const QPoint& point) { return OnNcHitTest(point); }

protected:
    long HandleSysCommand(SysCommand command, bool& handled) override {
        if (closesOnSystemCommand_) {
            // Reporting the command as not handled lets the default action go ahead, which closes
            // the window.
            handled = false;
            return 0;
        }
        return WindowImplBase::HandleSysCommand(command, handled);
    }
    void OnWindowDestroyed() override {
        WindowImplBase::OnWindowDestroyed();
        // Written before the delete, since log_ is a member; nothing may touch the object
        // afterwards. Because of the delete, a DemoDialog has to be created with new.
        log_.destroyed = true;
        delete this;
    }

private:
    Log& log_;
    bool closesOnSystemCommand_;
    QString folder_;
};

class OwnerWindow : public CWindowWnd {
public:
    QString GetWindowClassName() const override { return QStringLiteral("Owner"); }
};

class Windows : public ::testing::Test {
protected:
    void SetUp() override {
        test::UseDemoSkin();
        owner_.Create(nullptr, QStringLiteral("owner"));
        // Puts the centre at (100 + 400, 100 + 300) = (500, 400), the point the centring check
        // uses.
        owner_.GetHWND()->setGeometry(100, 100, 800, 600);
        owner_.ShowWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner_.GetHWND()));
    }
    void TearDown() override { ClearResourceZip(); }

    // Lets queued closes and deferred deletions run.
    static void Settle() {
        // Several rounds, because handling one event may queue the next, as a close does with a
        // deletion. Deferred deletions are sent explicitly: processEvents() alone doesn't run them
        // outside a running event loop.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    OwnerWindow owner_;
};

TEST_F(Windows, ModalDialogDisablesItsOwnerAndIsCentredOnIt) {
    DemoDialog::Log log;
    auto* dialog = new DemoDialog(log, true);
    OpenModalDialog(owner_, dialog, QStringLiteral("FileInfo"));
    EXPECT_FALSE(owner_.IsWindowEnabled());
    EXPECT_EQ(log.skinLoaded, 1);
    EXPECT_EQ(log.settingsLoaded, 1);
    QWidget* widget = dialog->GetHWND();
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->isVisible());
    // The title names the window for the program; the window manager shows the skin's caption.
    EXPECT_EQ(widget->objectName(), QStringLiteral("FileInfo"));
    EXPECT_EQ(widget->windowTitle(), QStringLiteral("Nimbra 图片转PDF · 画像をPDFに"));
    EXPECT_TRUE(widget->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(widget->size(), QSize(560, 440));
    // QRect::center() rounds down for even sizes: a 560 x 440 dialog placed exactly at (220, 180)
    // reports (499, 399), already a distance of 2 from (500, 400).
    EXPECT_LE((widget->frameGeometry().center() - QPoint(500, 400)).manhattanLength(), 2);
    // The windowinit notification is counted after the event loop has had a chance to deliver it.
    Settle();
    EXPECT_EQ(log.notifications.Count(QStringLiteral("windowinit")), 1);
    dialog->CloseDialog();
    Settle();
    EXPECT_TRUE(log.destroyed);
}

TEST_F(Windows, EveryWayOfClosingGivesTheOwnerItsInputBack) {
    enum class Way { CloseDialog, SystemClose, SystemCommand, Escape, OwnClose };
    const struct {
        Way way;
        const char* name;
    } cases[] = {{Way::CloseDialog, "CloseDialog"},
                 {Way::SystemClose, "window manager close"},
                 {Way::SystemCommand, "system close command"},
                 {Way::Escape, "Escape in a base dialog"},
                 {Way::OwnClose, "Close(1)"}};
    for (const auto& c : cases) {
        // A fresh Log for each round, outliving its dialog, which is gone by the end of Settle().
        DemoDialog::Log log;
        // Escape is tried on a dialog that ignores system closes, which shows that the key takes a
        // path of its own.
        auto* dialog = new DemoDialog(log, c.way != Way::Escape);
        OpenModalDialog(owner_, dialog, QStringLiteral("dialog"));
        // Without this check, an owner that was never disabled would pass the test below.
        ASSERT_FALSE(owner_.IsWindowEnabled()) << c.name;
        switch (c.way) {
        case Way::CloseDialog:
            dialog->CloseDialog();
            break;
        case Way::SystemClose:
            // Goes through Qt's close event, as a click on the window manager's close button
            // would.
            dialog->GetHWND()->close();
            break;
        case Way::SystemCommand:
            dialog->SendSysCommand(SysCommand::Close);
            break;
        case Way::Escape:
            QTest::keyClick(dialog->GetHWND(), Qt::Key_Escape);
            break;
        case Way::OwnClose:
            dialog->Close(1);
            break;
        }
        Settle();
        EXPECT_TRUE(owner_.IsWindowEnabled()) << c.name;
        EXPECT_TRUE(log.destroyed) << c.name;
    }
}

// Neither a close event nor the direct command may get through the base handling, and the owner
// has to stay blocked meanwhile. CloseDialog() still works, and it also cleans up the dialog here.
TEST_F(Windows, BaseWindowIgnoresTheSystemCloseCommand) {
    DemoDialog::Log log;
    auto* dialog = new DemoDialog(log, false);
    OpenModalDialog(owner_, dialog, QStringLiteral("dialog"));
    dialog->GetHWND()->close();
    dialog->SendSysCommand(SysCommand::Close);
    Settle();
    EXPECT_FALSE(log.destroyed);
    EXPECT_TRUE(dialog->GetHWND()->isVisible());
    EXPECT_FALSE(owner_.IsWindowEnabled());
    dialog->CloseDialog();
    Settle();
    EXPECT_TRUE(log.destroyed);
}

TEST_F(Windows, EnterReachesTheDialogKeyAndStillTheFocusedControl) {
    DemoDialog::Log log;
    auto* dialog = new DemoDialog(log, true);
    OpenModalDialog(owner_, dialog, QStringLiteral("dialog"));
    dialog->GetHWND()->activateWindow();
    // Keyboard focus needs an active window, so setFocus() below has to wait for this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog->GetHWND()));
    // The cast is unchecked: it relies on the skin declaring outfilename as a control whose widget
    // is a QLineEdit.
    auto* edit = static_cast<QLineEdit*>(
        dialog->GetPaintManager().FindControl(QStringLiteral("outfilename"))->GetWidget());
    edit->setFocus();
    int returns = 0;
    QObject::connect(edit, &QLineEdit::returnPressed, edit, [&returns] { ++returns; });
    QTest::keyClick(edit, Qt::Key_Return);
    // Exactly one entry: the key is reported once and isn't seen again on its way to the edit.
    EXPECT_EQ(log.dialogKeys, std::vector<int>{Qt::Key_Return});
    // The dialog sees the key first but doesn't consume it, so the edit still emits returnPressed.
    EXPECT_EQ(returns, 1);
    dialog->CloseDialog();
    Settle();
}

TEST_F(Windows, ADisabledOwnerTakesNoInput) {
    // Here a skinned dialog serves as the owner, because the test needs a button in it to click.
    // It has its own Log, so its clicks stay apart from those of the modal dialog.
    DemoDialog::Log ownerLog;
    auto* ownerDialog = new DemoDialog(ownerLog, true);
    ownerDialog->Create(nullptr, QStringLiteral("owner dialog"), WindowKind::Frame);
    ownerDialog->ShowWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ownerDialog->GetHWND()));
    QWidget* start =
        ownerDialog->GetPaintManager().FindControl(QStringLiteral("btnStart"))->GetWidget();

    DemoDialog::Log log;
    auto* dialog = new DemoDialog(log, true);
    OpenModalDialog(*ownerDialog, dialog, QStringLiteral("dialog"));
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(ownerLog.notifications.Count(QStringLiteral("click")), 0);
    // In Qt a child of a disabled widget reports itself disabled too. The button staying enabled
    // means that the owner is blocked without switching off its widgets.
    EXPECT_TRUE(start->isEnabled());
    dialog->CloseDialog();
    Settle();
    // The same click now counts once, which proves that the zero above came from the block and not
    // from a button that doesn't work.
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(ownerLog.notifications.Count(QStringLiteral("click"), QStringLiteral("btnStart")), 1);
    ownerDialog->CloseDialog();
    Settle();
    EXPECT_TRUE(ownerLog.destroyed);
}

TEST_F(Windows, HitTestUsesTheSkinCaptionAndTheControlUnderThePoint) {
    DemoDialog::Log log;
    auto* dialog = new DemoDialog(log, true);
    OpenModalDialog(owner_, dialog, QStringLiteral("dialog"));
    CPaintManagerUI& pm = dialog->GetPaintManager();
    const QPoint title = pm.FindControl(QStringLiteral("title"))->GetPos().center();
    const QPoint close = pm.FindControl(QStringLiteral("closebtn"))->GetPos().center();
    const QPoint edit = pm.FindControl(QStringLiteral("outfilename"))->GetPos().center();
    EXPECT_EQ(dialog->HitAt(title), HitCode::Caption);
    // Controls that take input have to win over dragging: a caption hit here would move the window
    // instead of pressing the button.
    EXPECT_EQ(dialog->HitAt(close), HitCode::Client);
    EXPECT_EQ(dialog->HitAt(edit), HitCode::Client);
    EXPECT_EQ(dialog->HitAt(QPoint(1, 1)), HitCode::TopLeft);
    // In a 560 x 440 window the last pixel is (559, 439), so this point lies one pixel in from its
    // corner, just as (1, 1) does from the opposite one.
    EXPECT_EQ(dialog->HitAt(QPoint(558, 438)), HitCode::BottomRight);
    // The rounded outline is in place.
    const QRegion mask = dialog->GetHWND()->mask();
    // QWidget::mask() is empty when no mask is set, so this tells a missing outline from one that
    // cuts the corner off.
    EXPECT_FALSE(mask.isEmpty());
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    // The middle of the 560 x 440 window.
    EXPECT_TRUE(mask.contains(QPoint(280, 220)));
    dialog->CloseDialog();
    Settle();
}

TEST_F(Windows, FallsBackToTheCompiledInArchiveWhenNoneIsSet) {
    // Undoes the archive choice made in SetUp(). With an empty folder as well, the skin can come
    // only from the compiled-in archive.
    ClearResourceZip();
    test::TempDir empty;
    DemoDialog::Log log;
    auto* dialog = new DemoDialog(log, true, QPath(empty.path()));
    OpenModalDialog(owner_, dialog, QStringLiteral("dialog"));
    EXPECT_FALSE(CPaintManagerUI::GetResourceZip().isEmpty());
    // The path comes from SkinFolder() and is stored with a slash at its end.
    EXPECT_EQ(CPaintManagerUI::GetResourcePath(), QPath(empty.path()) + u'/');
    // Finding a control from the skin shows that a tree was built, not merely that an archive name
    // was set.
    EXPECT_NE(dialog->GetPaintManager().FindControl(QStringLiteral("filelist")), nullptr);
    EXPECT_EQ(log.skinLoaded, 1);
    dialog->CloseDialog();
    Settle();
}

class Counter : public CWindowWnd {
public:
    QString GetWindowClassName() const override { return QStringLiteral("Counter"); }
    std::vector<unsigned> messages;

protected:
    qintptr HandleMessage(unsigned message, quintptr, qintptr lParam) override {
        messages.push_back(message);
        // A result derived from the argument shows that the caller gets this handler's return
        // value: 21 comes back as 42.
        return lParam * 2;
    }
};

TEST_F(Windows, PrivateMessagesAreSentAtOnceOrPosted) {
    // Can live on the stack, as this class, unlike DemoDialog, doesn't delete itself.
    Counter window;
    window.Create(nullptr, QStringLiteral("counter"));
    EXPECT_EQ(window.SendMessage(1034, 0, 21), 42);
    window.PostMessage(1074, 0, 1);
    // Still only the sent message: a posted one waits until events are processed.
    EXPECT_EQ(window.messages.size(), 1u);
    QApplication::processEvents();
    EXPECT_EQ(window.messages, (std::vector<unsigned>{1034, 1074}));
}

} // namespace
} // namespace nimbra::ui
