/*
 * Drives the demo skin's controls with simulated mouse, keyboard and accessibility input and
 * checks which notifications reach a recorder, from which sender and with which point or
 * parameters. The fixture attaches the dialog, activates the window, fills the list with three
 * known rows and then empties the recorder, so a test starts with a clean log. Direct
 * notifications are logged during the call that causes them, while queued ones and windowinit need
 * a run of the event loop before they can be counted. Other tests cover switched-off controls, key
 * filters, the list's cells and columns, and what Qt's accessible interfaces report.
 */
#include "ButtonUI.h"
#include "ComboUI.h"
#include "DialogBuilder.h"
#include "EditUI.h"
#include "ListUI.h"
#include "PaintManagerUI.h"
#include "ProgressUI.h"
#include "UiTestSupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <gtest/gtest.h>
#include <map>

namespace nimbra::ui {
namespace {

// list_ points into the dialog attached in SetUp. A test that attaches another dialog destroys
// that tree and must not use list_, View() or RowPoint() afterwards.
class Notifications : public test::DemoSkinWindowTest {
protected:
    // The base class goes first, because the manager_ and window_ used from here on come from it.
    void SetUp() override {
        DemoSkinWindowTest::SetUp();
        CDialogBuilder builder;
        manager_->AttachDialog(builder.Create(QStringLiteral("demo.xml"), nullptr, manager_.get()));
        manager_->AddNotifier(&recorder_);
        window_->show();
        window_->activateWindow();
        // Keyboard focus needs an active window. A fatal failure in SetUp also makes gtest skip
        // the test body, so no test runs with list_ still null.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        list_ = static_cast<CListUI*>(manager_->FindControl(QStringLiteral("filelist")));
        list_->RemoveAll();
        // The skin's own row gives way to three known ones, row0 to row2, with image0.png to
        // image2.png in the first column. The row names reappear as the senders of item
        // notifications.
        for (int i = 0; i < 3; ++i) {
            auto* row = new CListTextElementUI();
            row->SetName(QStringLiteral("row%1").arg(i));
            row->SetText(0, QStringLiteral("image%1.png").arg(i));
            list_->Add(row);
        }
        // Whatever attaching and filling have queued, windowinit included, is delivered before the
        // log is emptied. The other way round it would turn up in the middle of a test.
        QApplication::processEvents();
        recorder_.entries.clear();
    }
    QWidget* Widget(const char* name) {
        return manager_->FindControl(QString::fromLatin1(name))->GetWidget();
    }
    QTreeView* View() { return static_cast<QTreeView*>(list_->GetWidget()); }
    // visualRect() answers in the viewport's coordinates, so the point has to be sent to
    // View()->viewport(); the view itself has its origin elsewhere, above the header.
    QPoint RowPoint(int row) { return View()->visualRect(View()->model()->index(row, 0)).center(); }

    test::NotificationRecorder recorder_;
    CListUI* list_ = nullptr;
};

TEST_F(Notifications, WindowInitArrivesOnceAfterAttaching) {
    test::NotificationRecorder fresh;
    CDialogBuilder builder;
    manager_->AttachDialog(builder.Create(QStringLiteral("menu.xml"), nullptr, manager_.get()));
    manager_->AddNotifier(&fresh);
    // The recorder was added after the attach and still hears windowinit, which works because the
    // notification waits for the event loop: 0 before processEvents(), 1 after it.
    EXPECT_EQ(fresh.Count(QStringLiteral("windowinit")), 0);
    QApplication::processEvents();
    EXPECT_EQ(fresh.Count(QStringLiteral("windowinit")), 1);
    // The recorder lives on this stack frame, so it has to be taken out before the manager can
    // reach it again.
    manager_->RemoveNotifier(&fresh);
}

TEST_F(Notifications, ButtonClickRaisesClickOnce) {
    QTest::mouseClick(Widget("btnStart"), Qt::LeftButton);
    EXPECT_EQ(recorder_.Count(QStringLiteral("click"), QStringLiteral("btnStart")), 1);
    QTest::mouseClick(Widget("disabledbtn"), Qt::LeftButton);
    EXPECT_EQ(recorder_.Count(QStringLiteral("click"), QStringLiteral("disabledbtn")), 0);
    // The mouse point is in the window's client coordinates.
    const QPoint press = Widget("btnStart")->mapTo(window_.get(), QPoint(5, 6));
    QTest::mouseClick(Widget("btnStart"), Qt::LeftButton, {}, QPoint(5, 6));
    // The first click went to the button's centre, QTest's default, so back() picks the one made
    // at (5, 6). Its point has to come out mapped from the button to the window.
    EXPECT_EQ(recorder_.OfType(QStringLiteral("click")).back().mousePoint, press);
}

TEST_F(Notifications, OptionToggleRaisesSelectChangedOnce) {
    QTest::mouseClick(Widget("OpLineOut"), Qt::LeftButton);
    // One click on an option gives two notifications, selectchanged for the new state and click
    // for the press.
    EXPECT_EQ(recorder_.Count(QStringLiteral("selectchanged"), QStringLiteral("OpLineOut")), 1);
    EXPECT_EQ(recorder_.Count(QStringLiteral("click"), QStringLiteral("OpLineOut")), 1);
    auto* option = static_cast<COptionUI*>(manager_->FindControl(QStringLiteral("OpLineOut")));
    EXPECT_TRUE(option->IsSelected());
    // A change made by code is reported too, unlike the text of an edit or the value of a slider.
    // Code that sets an option from within a selectchanged handler gets another notification when
    // the state changes.
    option->Selected(false);
    EXPECT_EQ(recorder_.Count(QStringLiteral("selectchanged"), QStringLiteral("OpLineOut")), 2);
}

TEST_F(Notifications, ComboChoiceRaisesItemSelect) {
    auto* combo = static_cast<CComboUI*>(manager_->FindControl(QStringLiteral("ComboOutput")));
    combo->SelectItem(1);
    ASSERT_EQ(recorder_.Count(QStringLiteral("itemselect"), QStringLiteral("ComboOutput")), 1);
    EXPECT_EQ(recorder_.OfType(QStringLiteral("itemselect")).back().wParam, 1u);
    // Choosing the item that is already chosen is no change, so the count stays at 1.
    combo->SelectItem(1);
    EXPECT_EQ(recorder_.Count(QStringLiteral("itemselect")), 1);
    // The same notification has to come from the widget's own key handling: Down moves the choice
    // from 1 to 2.
    QTest::keyClick(combo->GetWidget(), Qt::Key_Down);
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_EQ(recorder_.Count(QStringLiteral("itemselect"), QStringLiteral("ComboOutput")), 2);
}

TEST_F(Notifications, ListClickRaisesItemClickThenItemSelect) {
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, RowPoint(1));
    // A click can log other kinds as well, such as focus changes. Keeping just the types that
    // begin with "item", in the order they came, lets the test check which of the two is first.
    std::vector<test::NotificationRecorder::Entry> items;
    for (const auto& e : recorder_.entries) {
        if (e.type.startsWith(u"item")) {
            items.push_back(e);
        }
    }
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].type, QStringLiteral("itemclick"));
    EXPECT_EQ(items[0].sender, QStringLiteral("row1"));
    // The click comes from the row, but the selection comes from the list, with the index of the
    // row in wParam. lParam is -1, and no row was selected before this click.
    EXPECT_EQ(items[1].type, QStringLiteral("itemselect"));
    EXPECT_EQ(items[1].sender, QStringLiteral("filelist"));
    EXPECT_EQ(items[1].wParam, 1u);
    EXPECT_EQ(items[1].lParam, -1);
    EXPECT_EQ(list_->GetCurSel(), 1);
    // The same row again: a click but no change of selection.
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, RowPoint(1));
    EXPECT_EQ(recorder_.Count(QStringLiteral("itemclick")), 2);
    EXPECT_EQ(recorder_.Count(QStringLiteral("itemselect")), 1);
}

TEST_F(Notifications, ADoubleClickActivatesARowAndEnterDoesNot) {
    list_->SelectItem(2);
    QTest::mouseDClick(View()->viewport(), Qt::LeftButton, {}, RowPoint(2));
    EXPECT_EQ(recorder_.Count(QStringLiteral("itemactivate"), QStringLiteral("row2")), 1);
    // Return goes to the view while row 2 is selected, and the count stays at 1: a key press does
    // not activate a row.
    QTest::keyClick(View(), Qt::Key_Return);
    EXPECT_EQ(recorder_.Count(QStringLiteral("itemactivate")), 1);
}

TEST_F(Notifications, TheListActsOnNoKeyOfItsOwn) {
    list_->SelectItem(1, true);
    // Selecting a row in code can be logged as well, so the log is emptied to leave just what the
    // keys cause.
    recorder_.entries.clear();
    // Row 1 is the middle one of three, so a move either way would show: Down or End would give 2,
    // Up or Home 0.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_End, Qt::Key_Home, Qt::Key_PageDown,
                        Qt::Key_S, Qt::Key_R}) {
        QTest::keyClick(View(), key);
        EXPECT_EQ(list_->GetCurSel(), 1) << key;
    }
    EXPECT_EQ(recorder_.Count(QStringLiteral("itemselect")), 0);
}

TEST_F(Notifications, HeaderClickComesFromTheHeaderItem) {
    QHeaderView* header = View()->header();
    // Ten pixels into column 1 keeps the click off the border between two sections, where a header
    // takes a press as the start of a resize.
    const QPoint point(header->sectionViewportPosition(1) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, point);
    ASSERT_EQ(recorder_.Count(QStringLiteral("headerclick")), 1);
    EXPECT_EQ(recorder_.OfType(QStringLiteral("headerclick"))[0].sender,
              QStringLiteral("hbtnFilePath"));
    EXPECT_EQ(recorder_.OfType(QStringLiteral("headerclick"))[0].senderControl->GetClass(),
              QStringLiteral("ListHeaderItemUI"));
}

TEST_F(Notifications, RightClickRaisesMenuWithTheClientPoint) {
    const QPoint point = RowPoint(0);
    QTest::mouseClick(View()->viewport(), Qt::RightButton, {}, point);
    const auto menus = recorder_.OfType(QStringLiteral("menu"));
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].sender, QStringLiteral("filelist"));
    // The click is made in the viewport's coordinates, while the notification carries the
    // window's, so the expected point is mapped across.
    EXPECT_EQ(menus[0].mousePoint, View()->viewport()->mapTo(window_.get(), point));
    // Controls without the menu attribute stay silent.
    QTest::mouseClick(Widget("btnStart"), Qt::RightButton);
    EXPECT_EQ(recorder_.Count(QStringLiteral("menu")), 1);
}

TEST_F(Notifications, MenuKeysRaiseMenuAtTheSelectedRowOrTheListsCorner) {
    const QPoint corner = View()->mapTo(window_.get(), QPoint(0, 0));
    // bottomLeft() lies on the last pixel line of the cell, since QRect's bottom is inclusive.
    // Adding (0, 1) gives the first line below it, so a menu opened there does not cover the
    // selected row.
    const QPoint belowRow1 = View()->viewport()->mapTo(
        window_.get(),
        View()->visualRect(View()->model()->index(1, 0)).bottomLeft() + QPoint(0, 1));
    const struct {
        const char* what;
        int selected;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QPoint point;
    } cases[] = {
        {"Menu key, no row", -1, Qt::Key_Menu, Qt::NoModifier, corner},
        {"Shift+F10, no row", -1, Qt::Key_F10, Qt::ShiftModifier, corner},
        {"Menu key, row 1", 1, Qt::Key_Menu, Qt::NoModifier, belowRow1},
        {"Shift+F10, row 1", 1, Qt::Key_F10, Qt::ShiftModifier, belowRow1},
    };
    for (const auto& c : cases) {
        recorder_.entries.clear();
        // -1 clears the selection, so no case depends on the row that the one before it left
        // selected. The selection itself may be logged, which is why the menu entries are picked
        // out below.
        list_->SelectItem(c.selected, true);
        QTest::keyClick(View(), c.key, c.modifiers);
        const auto menus = recorder_.OfType(QStringLiteral("menu"));
        ASSERT_EQ(menus.size(), 1u) << c.what;
        EXPECT_EQ(menus[0].sender, QStringLiteral("filelist")) << c.what;
        EXPECT_EQ(menus[0].mousePoint, c.point) << c.what;
    }
    // F10 alone is no menu key, and a list without the menu attribute opens none.
    recorder_.entries.clear();
    QTest::keyClick(View(), Qt::Key_F10);
    // Row 1 is still selected here, and the Menu key worked in that state above; switching the
    // attribute off is what has to silence it.
    list_->SetContextMenuUsed(false);
    QTest::keyClick(View(), Qt::Key_Menu);
    EXPECT_EQ(recorder_.Count(QStringLiteral("menu")), 0);
}

TEST_F(Notifications, ReturnAndEnterPressAButtonAtItsBottomLeftCorner) {
    QWidget* button = Widget("btnStart");
    const QPoint corner = button->mapTo(window_.get(), button->rect().bottomLeft() + QPoint(0, 1));
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        recorder_.entries.clear();
        // The focus is set anew for each key, so that no case relies on what the previous press
        // did to it.
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, key);
        const auto clicks = recorder_.OfType(QStringLiteral("click"));
        ASSERT_EQ(clicks.size(), 1u) << key;
        EXPECT_EQ(clicks[0].mousePoint, corner) << key;
    }
    // A mouse click keeps the mouse's point.
    recorder_.entries.clear();
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 6));
    ASSERT_EQ(recorder_.Count(QStringLiteral("click")), 1);
    EXPECT_EQ(recorder_.OfType(QStringLiteral("click"))[0].mousePoint,
              button->mapTo(window_.get(), QPoint(5, 6)));
}

TEST_F(Notifications, ADeafControlWithTheFocusLetsTabMoveItOn) {
    for (const char* name : {"btnStart", "filelist"}) {
        CControlUI* control = manager_->FindControl(QString::fromLatin1(name));
        control->SetFocus();
        ASSERT_TRUE(control->GetWidget()->hasFocus()) << name;
        // The order matters: a switched-off control refuses the focus, so it has to hold it before
        // it is switched off. Tab and Shift+Tab must still lead away from it, or a keyboard user
        // would be stuck on a control that ignores the other keys.
        control->SetMouseEnabled(false);
        for (Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::ShiftModifier}) {
            control->GetWidget()->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(control->GetWidget(), Qt::Key_Tab, modifiers);
            EXPECT_FALSE(control->GetWidget()->hasFocus()) << name << " " << modifiers;
        }
        // Switched on again before the next name, so that one control at a time is deaf while Tab
        // looks for its next stop.
        control->SetMouseEnabled(true);
    }
    EXPECT_TRUE(recorder_.OfType(QStringLiteral("click")).empty());
}

TEST_F(Notifications, EditRaisesTextChangedForEveryUserChangeOnly) {
    auto* edit = static_cast<QLineEdit*>(Widget("outfilename"));
    edit->setFocus();
    // The cursor goes to the end with nothing selected, so each key makes exactly one change: "a",
    // "b" and the Backspace that removes "b" give the 3 expected below.
    edit->end(false);
    QTest::keyClicks(edit, QStringLiteral("ab"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(recorder_.Count(QStringLiteral("textchanged"), QStringLiteral("outfilename")), 3);
    // Text set by code is not reported. A textchanged handler can therefore correct the text
    // without calling itself again.
    manager_->FindControl(QStringLiteral("outfilename"))->SetText(QStringLiteral("x"));
    EXPECT_EQ(recorder_.Count(QStringLiteral("textchanged")), 3);
}

TEST_F(Notifications, SliderRaisesValueChangedWhenMovedByTheUser) {
    auto* slider = static_cast<CSliderUI*>(manager_->FindControl(QStringLiteral("SliderScale")));
    QTest::keyClick(slider->GetWidget(), Qt::Key_Right);
    ASSERT_EQ(recorder_.Count(QStringLiteral("valuechanged"), QStringLiteral("SliderScale")), 1);
    // One step to the right takes the skin's starting value of 100 to 101.
    EXPECT_EQ(slider->GetValue(), 101);
    // As with the edit, a value set by code changes the slider without a notification, so the
    // count stays at 1.
    slider->SetValue(37);
    EXPECT_EQ(slider->GetValue(), 37);
    EXPECT_EQ(recorder_.Count(QStringLiteral("valuechanged")), 1);
}

TEST_F(Notifications, FocusChangesRaiseSetFocusAndKillFocus) {
    manager_->FindControl(QStringLiteral("outfilename"))->SetFocus();
    // No event loop runs in this test, so the focus notifications have to arrive within SetFocus()
    // itself.
    EXPECT_EQ(recorder_.Count(QStringLiteral("setfocus"), QStringLiteral("outfilename")), 1);
    manager_->FindControl(QStringLiteral("EditPassword"))->SetFocus();
    EXPECT_EQ(recorder_.Count(QStringLiteral("killfocus"), QStringLiteral("outfilename")), 1);
    EXPECT_EQ(recorder_.Count(QStringLiteral("setfocus"), QStringLiteral("EditPassword")), 1);
    EXPECT_EQ(manager_->GetFocus(), manager_->FindControl(QStringLiteral("EditPassword")));
}

TEST_F(Notifications, QueuedNotificationsWaitForTheEventLoopAndForgetDeletedSenders) {
    CControlUI* row = list_->GetItemAt(0);
    // The last argument queues the notification instead of sending it at once, which is why the
    // recorder is still empty after both calls.
    manager_->SendNotify(list_, QStringLiteral("menu_Up"), 0, 0, true);
    manager_->SendNotify(row, QStringLiteral("menu_Down"), 0, 0, true);
    EXPECT_EQ(recorder_.entries.size(), 0u);
    // The row is destroyed while its notification is still waiting. That entry has to be dropped,
    // as its sender would be a dangling pointer on delivery; the list's own entry still arrives.
    // The local row must not be used from here on.
    list_->RemoveAt(0);
    QApplication::processEvents();
    EXPECT_EQ(recorder_.Count(QStringLiteral("menu_Up"), QStringLiteral("filelist")), 1);
    EXPECT_EQ(recorder_.Count(QStringLiteral("menu_Down")), 0);
}

// Logs each key it is offered and claims the ones listed in consume by setting handled. The key is
// logged before that decision, so claimed keys show up in keys as well.
class KeyFilter : public IMessageFilterUI {
public:
    long FilterMessage(QKeyEvent& key, bool& handled) override {
        keys.push_back(key.key());
        handled = consume.contains(key.key());
        return 0;
    }
    std::vector<int> keys;
    QList<int> consume;
};

TEST_F(Notifications, KeyFiltersSeeKeysBeforeTheFocusedControl) {
    KeyFilter filter;
    // Up is claimed and Down is let through, yet both have to appear in the log.
    filter.consume = {Qt::Key_Up};
    manager_->AddPreMessageFilter(&filter);
    list_->SelectItem(1, true);
    QTest::keyClick(View(), Qt::Key_Up);
    EXPECT_EQ(list_->GetCurSel(), 1);
    QTest::keyClick(View(), Qt::Key_Down);
    // A key that travels up from the edit to the window is seen once.
    QTest::keyClick(Widget("outfilename"), Qt::Key_F5);
    // Qt passes a key that the edit ignores on to its parent widgets, so F5 could meet the filter
    // at several stops on its way. The exact list allows it once.
    EXPECT_EQ(filter.keys, (std::vector<int>{Qt::Key_Up, Qt::Key_Down, Qt::Key_F5}));
    // Presses without releases between them (a held key) are each seen: two events may share
    // an address and a time stamp.
    filter.keys.clear();
    for (int i = 0; i < 3; ++i) {
        QTest::keyPress(Widget("outfilename"), Qt::Key_F6);
    }
    // The release adds no entry: filters are shown presses, and three presses give three.
    QTest::keyRelease(Widget("outfilename"), Qt::Key_F6);
    EXPECT_EQ(filter.keys, (std::vector<int>{Qt::Key_F6, Qt::Key_F6, Qt::Key_F6}));
    // The filter is a local object and the manager would go on calling it, so it is taken out
    // before it goes out of scope.
    manager_->RemovePreMessageFilter(&filter);
}

// What assistive technology sees of a control's widget.
QAccessibleInterface* Accessible(CControlUI* control) {
    // Qt's accessibility cache owns the interface, so callers must not delete it.
    return QAccessible::queryAccessibleInterface(control->GetWidget());
}

TEST_F(Notifications, SwitchedOffControlsTakeNoInputButKeepTheirLook) {
    const char* names[] = {"btnStart",    "OpLineOut", "outfilename",
                           "ComboOutput", "filelist",  "SliderScale"};
    std::map<std::string, QImage> looks;
    for (const char* name : names) {
        // The picture has to be taken before the control is switched off; it is compared pixel by
        // pixel further down.
        looks[name] = Widget(name)->grab().toImage();
        manager_->FindControl(QString::fromLatin1(name))->SetMouseEnabled(false);
    }
    // QTest delivers these events straight to the widget it is given, focused or not, so a missing
    // focus is not what keeps the controls quiet.
    QTest::mouseClick(Widget("btnStart"), Qt::LeftButton);
    QTest::keyClick(Widget("btnStart"), Qt::Key_Space);
    QTest::mouseClick(Widget("OpLineOut"), Qt::LeftButton);
    QTest::keyClicks(Widget("outfilename"), QStringLiteral("zz"));
    QTest::keyClick(Widget("ComboOutput"), Qt::Key_Down);
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, RowPoint(1));
    QTest::mouseClick(View()->viewport(), Qt::RightButton, {}, RowPoint(1));
    QTest::mouseDClick(View()->viewport(), Qt::LeftButton, {}, RowPoint(1));
    QTest::keyClick(Widget("SliderScale"), Qt::Key_Right);
    for (const char* name : names) {
        CControlUI* control = manager_->FindControl(QString::fromLatin1(name));
        // Every accessible action, and a notification raised in code, are refused as well.
        if (QAccessibleActionInterface* actions = Accessible(control)->actionInterface()) {
            for (const QString& action : actions->actionNames()) {
                actions->doAction(action);
            }
        }
        manager_->SendNotify(control, QStringLiteral("click"));
        // One notification is sent directly and one is queued. The processEvents() below gives the
        // queued ones their chance to arrive, so an empty log means that both ways are refused.
        manager_->SendNotify(control, QStringLiteral("menu_DeleteAll"), 0, 0, true);
    }
    manager_->SendNotify(list_->GetItemAt(1), QStringLiteral("itemactivate"));
    QApplication::processEvents();
    // gtest evaluates the streamed message just when the check fails, which is when there is an
    // entry for front() to return.
    EXPECT_TRUE(recorder_.entries.empty()) << recorder_.entries.front().type.toStdString();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr); // the combo box's list stays shut
    EXPECT_EQ(list_->GetCurSel(), -1);
    EXPECT_EQ(manager_->FindControl(QStringLiteral("outfilename"))->GetText(),
              QStringLiteral("输出.pdf"));
    for (const char* name : names) {
        CControlUI* control = manager_->FindControl(QString::fromLatin1(name));
        // Switched off is a state apart from disabled: the control is no longer live, yet it still
        // counts and looks as enabled.
        EXPECT_FALSE(control->IsMouseEnabled()) << name;
        EXPECT_FALSE(control->IsLive()) << name;
        EXPECT_TRUE(control->IsEnabled()) << name;
        EXPECT_TRUE(control->LooksEnabled()) << name;
        // A screen reader hears that the control is unavailable; the eye sees no change.
        EXPECT_TRUE(Accessible(control)->state().disabled) << name;
        EXPECT_EQ(control->GetWidget()->grab().toImage(), looks[name]) << name;
        control->GetWidget()->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(control->GetWidget()->hasFocus()) << name;
    }

    // Switching on has to undo the whole effect: clicks and selection work again, the focus policy
    // is back and the accessible state no longer says disabled.
    for (const char* name : names) {
        manager_->FindControl(QString::fromLatin1(name))->SetMouseEnabled(true);
    }
    QTest::mouseClick(Widget("btnStart"), Qt::LeftButton);
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, RowPoint(1));
    EXPECT_EQ(recorder_.Count(QStringLiteral("click"), QStringLiteral("btnStart")), 1);
    EXPECT_EQ(list_->GetCurSel(), 1);
    // A focus policy left at NoFocus would go unnoticed with the mouse, but it would shut the
    // control out of the Tab order.
    EXPECT_NE(Widget("outfilename")->focusPolicy(), Qt::NoFocus);
    EXPECT_NE(Widget("filelist")->focusPolicy(), Qt::NoFocus);
    for (const char* name : names) {
        CControlUI* control = manager_->FindControl(QString::fromLatin1(name));
        EXPECT_TRUE(control->IsLive()) << name;
        EXPECT_FALSE(Accessible(control)->state().disabled) << name;
    }
}

TEST_F(Notifications, ADisabledControlAndThePartsOfASwitchedOffOneReportNothing) {
    CControlUI* disabled = manager_->FindControl(QStringLiteral("disabledbtn"));
    ASSERT_FALSE(disabled->IsEnabled());
    // The notification is raised in code, so it is not Qt's own dropping of input for disabled
    // widgets that keeps it back.
    manager_->SendNotify(disabled, QStringLiteral("click"));
    list_->SetMouseEnabled(false);
    // The row was not switched off itself; it falls silent because the list it belongs to is.
    manager_->SendNotify(list_->GetItemAt(0), QStringLiteral("itemactivate"));
    EXPECT_TRUE(recorder_.entries.empty()) << recorder_.entries.front().type.toStdString();
    EXPECT_FALSE(disabled->LooksEnabled());
    EXPECT_FALSE(list_->GetItemAt(0)->IsLive());
    list_->SetMouseEnabled(true);
    // The same call as before now gets through, which shows that the list's state was the reason
    // for the silence.
    manager_->SendNotify(list_->GetItemAt(0), QStringLiteral("itemactivate"));
    EXPECT_EQ(recorder_.Count(QStringLiteral("itemactivate"), QStringLiteral("row0")), 1);
}

// Answers with the row and column it was asked for, so a cell's text proves that the right indexes
// were passed on, and counts the calls to show how much the list asks for.
class CellCallback : public IListCallbackUI {
public:
    QString GetCellText(CControlUI*, int index, int column) override {
        ++calls;
        return QStringLiteral("%1:%2").arg(index).arg(column);
    }
    int calls = 0;
};

TEST_F(Notifications, ListCellsComeFromTheCallbackAndStayCheapForManyRows) {
    CellCallback callback;
    list_->SetTextCallback(&callback);
    list_->RemoveAll();
    for (int i = 0; i < 30000; ++i) {
        list_->Add(new CListTextElementUI());
    }
    EXPECT_EQ(list_->GetCount(), 30000);
    QAbstractItemModel* model = View()->model();
    // 30000 rows are numbered from 0, so 29999 is the last of them, and its cell in column 3 has
    // to read 29999:3.
    EXPECT_EQ(model->data(model->index(29999, 3)).toString(), QStringLiteral("29999:3"));
    // repaint() paints at once instead of queuing the work, so the calls can be counted on the
    // next line.
    View()->viewport()->repaint();
    // Only the visible rows are asked for.
    EXPECT_GT(callback.calls, 0);
    // With the skin's five columns there are 150000 cells. The bound leaves ample room for the
    // visible ones but fails if the view goes through all the rows.
    EXPECT_LT(callback.calls, 2000);
    list_->SelectItem(29999);
    EXPECT_EQ(list_->GetCurSel(), 29999);
    // The list's own rule: the row before a removed last selected row is selected.
    list_->RemoveAt(29999);
    EXPECT_EQ(list_->GetCurSel(), 29998);
    list_->SelectItem(-1);
    EXPECT_EQ(list_->GetCurSel(), -1);
    // The list outlives this local callback and may ask for cells again, so it has to let go of it
    // first.
    list_->SetTextCallback(nullptr);
}

// The view and the accessible table learn of every column that the header's items add or take
// away as it happens, so that they never ask for a cell the model no longer has.
TEST_F(Notifications, HeaderItemsInsertAndRemoveTheListsColumns) {
    QAbstractItemModel* model = View()->model();
    // Counts the columns as a listener would know them from the signals alone. After each step it
    // has to agree with columnCount(), or a view would be working with a wrong number.
    int announced = model->columnCount();
    QObject::connect(model, &QAbstractItemModel::columnsInserted,
                     [&](const QModelIndex&, int first, int last) {
                         // The new column is expected at the end, so its first index equals the
                         // count so far. Removal is checked the same way, from the last index.
                         EXPECT_EQ(first, announced);
                         announced += last - first + 1;
                     });
    QObject::connect(model, &QAbstractItemModel::columnsRemoved,
                     [&](const QModelIndex&, int first, int last) {
                         EXPECT_EQ(last, announced - 1);
                         announced -= last - first + 1;
                     });
    CListHeaderUI* header = list_->GetHeader();
    ASSERT_NE(header, nullptr);
    const int before = header->GetCount();
    header->Add(new CListHeaderItemUI());
    EXPECT_EQ(model->columnCount(), before + 1);
    EXPECT_EQ(announced, before + 1);
    // Two items go, the one just added and one of the skin's own, which leaves one fewer than at
    // the start.
    header->RemoveAt(header->GetCount() - 1);
    header->RemoveAt(header->GetCount() - 1);
    EXPECT_EQ(model->columnCount(), before - 1);
    EXPECT_EQ(announced, before - 1);
    header->RemoveAll();
    EXPECT_EQ(model->columnCount(), 1); // a list without a header shows one column
    // With five items at the start the count runs 5, 6, 4 and then 1. The last column stays for
    // the list without a header, so it must not be announced as removed.
    EXPECT_EQ(announced, 1);
}

// ---- screen readers and the keyboard ----

// The headings sort from the keyboard and by a screen reader's action, exactly as a click does:
// "headerclick" from the header item, and nothing while the list is switched off.
TEST_F(Notifications, HeadingsAreClickedFromTheKeyboardAndByTheirAccessibleAction) {
    QAccessibleInterface* table = Accessible(list_);
    ASSERT_NE(table, nullptr);
    const int columns = View()->model()->columnCount();
    // Children are numbered row by row, with the headings as the first row: (3 + 1) * 5 = 20. So
    // child(column) is a heading, child(columns) the first cell of row 0 and child(2 * columns)
    // the first cell of row 1.
    ASSERT_EQ(table->childCount(), (list_->GetCount() + 1) * columns);
    const QStringList names{"hbtnFilename", "hbtnFilePath", "hbtnwidth", "hbtnheight", "hbtntype"};
    for (int column = 0; column < columns; ++column) {
        QAccessibleInterface* heading = table->child(column);
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(heading->role(), QAccessible::ColumnHeader);
        EXPECT_EQ(heading->text(QAccessible::Name),
                  list_->GetHeader()->GetItemAt(column)->GetText());
        ASSERT_NE(heading->actionInterface(), nullptr);
        ASSERT_EQ(heading->actionInterface()->actionNames(),
                  QStringList{QAccessibleActionInterface::pressAction()});
        heading->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The log is not emptied between headings, so the count grows by one with each.
        ASSERT_EQ(recorder_.Count(QStringLiteral("headerclick")), column + 1);
        EXPECT_EQ(recorder_.entries.back().sender, names[column]);
    }
    // The cells follow, row by row, named by their texts.
    EXPECT_EQ(table->child(columns)->text(QAccessible::Name), QStringLiteral("image0.png"));
    EXPECT_EQ(table->child(2 * columns)->role(), QAccessible::TreeItem);
    recorder_.entries.clear();

    // Shift+Tab from the rows reaches the headings, the first with the focus and its ring.
    list_->SelectItem(0, true);
    // Taken while the focus is still on the rows, so that the same pixel can be compared later and
    // the ring shown to come with the focus.
    const QImage unfocused = View()->header()->grab().toImage();
    QTest::keyClick(View(), Qt::Key_Backtab);
    ASSERT_TRUE(View()->header()->hasFocus());
    EXPECT_EQ(list_->HeaderFocusColumn(), 0);
    EXPECT_TRUE(table->child(0)->state().focused);
    EXPECT_FALSE(table->child(1)->state().focused);
    const QImage focused = View()->header()->grab().toImage();
    // One pixel in from the left edge at half the height lies on the left side of the ring.
    const QPoint ringPoint(View()->header()->sectionViewportPosition(0) + 1,
                           View()->header()->height() / 2);
    EXPECT_EQ(focused.pixelColor(ringPoint), QColor(0x25, 0x63, 0xEB));
    EXPECT_NE(unfocused.pixelColor(ringPoint), QColor(0x25, 0x63, 0xEB));
    struct KeyCase {
        Qt::Key key;
        int focusAfter;
        const char* clicked; // the header item a click came from; null for none
    };
    // The cases run in order, each starting from the column where the one before ended, and the
    // first from column 0. Left at column 0 and Right at column 4 stay put, so the focus does not
    // wrap round. Adding or moving a case changes what the later ones have to expect.
    const KeyCase keys[] = {
        {.key = Qt::Key_Left, .focusAfter = 0, .clicked = nullptr},
        {.key = Qt::Key_Right, .focusAfter = 1, .clicked = nullptr},
        {.key = Qt::Key_Space, .focusAfter = 1, .clicked = "hbtnFilePath"},
        {.key = Qt::Key_End, .focusAfter = 4, .clicked = nullptr},
        {.key = Qt::Key_Return, .focusAfter = 4, .clicked = "hbtntype"},
        {.key = Qt::Key_Right, .focusAfter = 4, .clicked = nullptr},
        {.key = Qt::Key_Home, .focusAfter = 0, .clicked = nullptr},
        {.key = Qt::Key_Enter, .focusAfter = 0, .clicked = "hbtnFilename"},
        {.key = Qt::Key_Down, .focusAfter = 0, .clicked = nullptr},
    };
    for (const KeyCase& k : keys) {
        // Adds the key's name to the failure messages of this round.
        SCOPED_TRACE(QKeySequence(k.key).toString().toStdString());
        recorder_.entries.clear();
        QTest::keyClick(View()->header(), k.key);
        EXPECT_EQ(list_->HeaderFocusColumn(), k.focusAfter);
        EXPECT_TRUE(table->child(k.focusAfter)->state().focused);
        if (k.clicked != nullptr) {
            ASSERT_EQ(recorder_.Count(QStringLiteral("headerclick")), 1);
            EXPECT_EQ(recorder_.entries.back().sender, QLatin1String(k.clicked));
        } else {
            EXPECT_EQ(recorder_.Count(QStringLiteral("headerclick")), 0);
        }
    }
    // Tab goes on to the rows.
    QTest::keyClick(View()->header(), Qt::Key_Tab);
    EXPECT_TRUE(View()->hasFocus());
    // -1 says that no heading has the focus.
    EXPECT_EQ(list_->HeaderFocusColumn(), -1);

    // Switched off, neither way clicks.
    recorder_.entries.clear();
    list_->SetMouseEnabled(false);
    EXPECT_TRUE(table->child(1)->state().disabled);
    table->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The direct call reports its refusal through its return value as well.
    EXPECT_FALSE(list_->ClickHeader(1));
    View()->header()->setFocus(Qt::TabFocusReason);
    // The key is sent to the header itself, so it arrives there whether or not the header took the
    // focus.
    QTest::keyClick(View()->header(), Qt::Key_Space);
    EXPECT_EQ(recorder_.Count(QStringLiteral("headerclick")), 0);
    list_->SetMouseEnabled(true);
}

// A combo box is named by what it chooses, its value is the chosen item, its open list is named
// as it is, and no item of the list claims the focus once the list is shut.
TEST_F(Notifications, AComboBoxIsNamedByWhatItChoosesAndItsItemsDoNotClaimTheFocus) {
    CControlUI* control = manager_->FindControl(QStringLiteral("ComboOutput"));
    auto* combo = static_cast<QComboBox*>(control->GetWidget());
    QAccessibleInterface* unnamed = Accessible(control);
    // Without an accessible name of its own, the box falls back on the text of the chosen item.
    EXPECT_EQ(unnamed->text(QAccessible::Name), combo->currentText());
    control->SetAttribute(QStringLiteral("accessiblename"), QStringLiteral("Save to"));
    // A choice made after naming has to change the value and leave the name alone.
    static_cast<CComboUI*>(control)->SelectItem(1);
    QAccessibleInterface* named = Accessible(control);
    EXPECT_EQ(named->role(), QAccessible::ComboBox);
    EXPECT_EQ(named->text(QAccessible::Name), QStringLiteral("Save to"));
    EXPECT_EQ(named->text(QAccessible::Value), QStringLiteral("文档 Documents"));
    // The one child is the drop-down list, and the links between parent and child have to agree in
    // both directions.
    ASSERT_EQ(named->childCount(), 1);
    QAccessibleInterface* items = named->child(0);
    EXPECT_EQ(items->text(QAccessible::Name), QStringLiteral("Save to"));
    EXPECT_EQ(items->parent(), named);
    EXPECT_EQ(named->indexOfChild(items), 0);

    combo->setFocus(Qt::TabFocusReason);
    named->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    EXPECT_TRUE(combo->view()->isVisible());
    // Pressing while the list is open shuts it again.
    named->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(combo->view()->isVisible());
    // An item chosen in the open list by the keyboard is taken.
    named->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    // Item 1 was chosen above, so one step down and Return have to take item 2 and shut the list.
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    EXPECT_FALSE(combo->view()->isVisible());
    EXPECT_EQ(static_cast<CComboUI*>(control)->GetCurSel(), 2);
    // What shutting the list has left in the event queue is worked off before the states of its
    // items are read.
    QApplication::processEvents();
    for (int i = 0; i < items->childCount(); ++i) {
        EXPECT_FALSE(items->child(i)->state().focused) << i;
    }
}

// A hidden control takes no focus, and screen readers do not hear it as a place the focus can go;
// shown again, it takes the focus as before.
TEST_F(Notifications, AHiddenControlIsNotFocusable) {
    CControlUI* hidden = manager_->FindControl(QStringLiteral("hiddenbtn"));
    EXPECT_FALSE(Accessible(hidden)->state().focusable);
    hidden->SetVisible(true);
    EXPECT_TRUE(Accessible(hidden)->state().focusable);
    CControlUI* edit = manager_->FindControl(QStringLiteral("outfilename"));
    // The policy is noted before hiding, to be compared once the edit is shown again.
    const Qt::FocusPolicy policy = edit->GetWidget()->focusPolicy();
    edit->SetVisible(false);
    // The second call is deliberate: hiding a hidden control must not store the emptied focus
    // policy over the original one, or showing it would have nothing left to restore.
    edit->SetVisible(false);
    EXPECT_FALSE(Accessible(edit)->state().focusable);
    edit->SetVisible(true);
    EXPECT_EQ(edit->GetWidget()->focusPolicy(), policy);
}

// The scroll bars of a text view are named after it, and its viewport claims no focus beside it.
TEST_F(Notifications, TheScrollBarsOfATextViewAreNamedAfterIt) {
    CControlUI* view = manager_->FindControl(QStringLiteral("view_richedit"));
    view->SetAttribute(QStringLiteral("accessiblename"), QStringLiteral("About"));
    auto* editor = static_cast<QTextEdit*>(view->GetWidget());
    // The bars are widgets with accessible interfaces of their own, so the name given to the text
    // view has to be carried over to each of them.
    for (QScrollBar* bar : {editor->verticalScrollBar(), editor->horizontalScrollBar()}) {
        EXPECT_EQ(QAccessible::queryAccessibleInterface(bar)->text(QAccessible::Name),
                  QStringLiteral("About"));
    }
    editor->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(editor->hasFocus());
    EXPECT_TRUE(Accessible(view)->state().focused);
    // The viewport is a separate widget too. If it also claimed the focus, a screen reader would
    // be told of two places for a single focus.
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(editor->viewport())->state().focused);
}

} // namespace
} // namespace nimbra::ui
