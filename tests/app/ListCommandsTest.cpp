// The image list's commands as a user gives them: every list menu item against the change it
// makes to the list, every main menu item against the window it opens, every column header against
// the order it gives, the menu kept on the screen, and the controls of two overlapping jobs.

#include "BmpFixtures.h"
#include "DialogsFixture.h"
#include "GifFixtures.h"
#include "QtPaths.h"

#include <QAccessible>
#include <QHeaderView>
#include <QScreen>

namespace nimbra::app::test {
namespace {

class ListCommandsTest : public MenuTest {
protected:
    ui::CListUI* List() { return Find<ui::CListUI>("filelist"); }

    // Right-clicks row `row` as a user would and returns the list menu it opens.
    dialogs::PopupMenuWnd* OpenListMenuOn(int row) {
        QTreeView* view = View();
        const QPoint point = view->visualRect(view->model()->index(row, 1)).center();
        QTest::mouseClick(view->viewport(), Qt::RightButton, {}, point);
        return OpenedMenu("ListMenuWnd");
    }

    // The list's file names, top to bottom.
    QStringList Names() { return ColumnTexts(1); }
};

// ---- the list menu ----

struct MenuItemCase {
    const char* item;
    int selected; // the row right-clicked
    QStringList namesAfter;
    int selectionAfter; // -1: not checked
    const char* windowOpened;
};

TEST_F(ListCommandsTest, EveryListMenuItemMakesItsChange) {
    for (const char* name : {"1.png", "2.png", "3.png"}) {
        MakePng(dir_.path() / name);
    }
    const MenuItemCase cases[] = {
        {"menu_Up", 1, {"2.png", "1.png", "3.png"}, 0, nullptr},
        {"menu_Up", 0, {"1.png", "2.png", "3.png"}, 0, nullptr},
        {"menu_Down", 1, {"1.png", "3.png", "2.png"}, 2, nullptr},
        {"menu_Down", 2, {"1.png", "2.png", "3.png"}, 2, nullptr},
        {"menu_DeleteThis", 1, {"1.png", "3.png"}, -1, nullptr},
        {"menu_DeleteAll", 1, {}, -1, nullptr},
        {"menu_DocInfo", 2, {"1.png", "2.png", "3.png"}, 2, "FileInfo"},
    };
    for (const MenuItemCase& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " on row " + std::to_string(c.selected));
        window_->RemoveAllImages();
        AddImages({QPath(dir_.path() / "1.png"), QPath(dir_.path() / "2.png"),
                   QPath(dir_.path() / "3.png")});
        List()->SelectItem(c.selected);
        dialogs::PopupMenuWnd* menu = OpenListMenuOn(c.selected);
        ASSERT_NE(menu, nullptr);
        Choose(menu, c.item);
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(Window("ListMenuWnd"), nullptr);
        EXPECT_EQ(Names(), c.namesAfter);
        EXPECT_EQ(window_->Images().Count(), c.namesAfter.size());
        if (c.selectionAfter >= 0) {
            EXPECT_EQ(List()->GetCurSel(), c.selectionAfter);
        }
        if (c.windowOpened != nullptr) {
            auto* opened = Dialog<ui::WindowImplBase>(c.windowOpened);
            ASSERT_NE(opened, nullptr);
            EXPECT_EQ(In(opened, "txtfilename")->GetText(), c.namesAfter[c.selected]);
            ClickIn(opened, "btnOk");
        }
    }
}

// ---- the main menu ----

struct MainMenuCase {
    const char* item;
    const char* windowOpened; // the dialog it opens, or
    const char* fileOpened;   // the ending of the file it opens
    const char* closeButton;
};

TEST_F(ListCommandsTest, EveryMainMenuItemOpensItsWindow) {
    const MainMenuCase cases[] = {
        {"menu_Lang", "MyLangDialog", nullptr, "cancelbtn"},
        {"menu_Help", nullptr, "/doc/Nimbra_En.doc", nullptr},
        {"menu_About", "MyAboutDialog", nullptr, "closebtn"},
    };
    for (const MainMenuCase& c : cases) {
        SCOPED_TRACE(c.item);
        desktop_.opened.clear();
        Click("menubtn");
        dialogs::PopupMenuWnd* menu = OpenedMenu("SysMenuWnd");
        ASSERT_NE(menu, nullptr);
        Choose(menu, c.item);
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(Window("SysMenuWnd"), nullptr);
        if (c.windowOpened != nullptr) {
            auto* opened = Dialog<ui::WindowImplBase>(c.windowOpened);
            ASSERT_NE(opened, nullptr);
            EXPECT_FALSE(window_->IsWindowEnabled());
            ClickIn(opened, c.closeButton);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(desktop_.opened.isEmpty());
        } else {
            ASSERT_EQ(desktop_.opened.size(), 1);
            EXPECT_TRUE(desktop_.opened[0].endsWith(QLatin1String(c.fileOpened)));
        }
        EXPECT_TRUE(window_->IsWindowEnabled());
    }
}

// ---- the column headers ----

struct HeaderCase {
    const char* header;
    QStringList ascending; // after the first click; the second click gives the reverse
};

TEST_F(ListCommandsTest, EveryHeaderSortsByItsOwnColumn) {
    // Three images whose names, folders, types, rows and columns each give another order.
    for (const char* folder : {"dirA", "dirB", "dirC"}) {
        fs::create_directory(dir_.path() / folder);
    }
    nimbra::test::BmpOptions bmp;
    bmp.width = 20;
    bmp.height = 10;
    nimbra::test::WriteBmp((dir_.path() / "dirB" / "a.bmp").string(), bmp);
    MakePng(dir_.path() / "dirC" / "b.png", 10, 30);
    nimbra::test::GifSpec gif;
    gif.width = 30;
    gif.height = 20;
    nimbra::test::WriteGif((dir_.path() / "dirA" / "c.gif").string(), gif);
    AddImages({QPath(dir_.path() / "dirB" / "a.bmp"), QPath(dir_.path() / "dirC" / "b.png"),
               QPath(dir_.path() / "dirA" / "c.gif")});
    const HeaderCase cases[] = {
        {"hbtnFilename", {"a.bmp", "b.png", "c.gif"}},
        {"hbtnFilePath", {"c.gif", "a.bmp", "b.png"}},
        {"hbtntype", {"b.png", "c.gif", "a.bmp"}},
        {"hbtnwidth", {"a.bmp", "c.gif", "b.png"}},
        {"hbtnheight", {"b.png", "a.bmp", "c.gif"}},
    };
    // A click, a screen reader's action on the column header, and the keyboard in the header
    // (Shift+Tab from the rows, Home, Right to the heading, then Space or Return) all sort alike.
    enum class Way { Click, AccessibleAction, Keyboard };
    QHeaderView* header = View()->header();
    window_->GetHWND()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_->GetHWND()));
    const auto sortBy = [&](Way way, int section, Qt::Key key) {
        switch (way) {
        case Way::Click:
            QTest::mouseClick(
                header->viewport(), Qt::LeftButton, {},
                QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                       header->height() / 2));
            break;
        case Way::AccessibleAction: {
            QAccessibleActionInterface* press =
                QAccessible::queryAccessibleInterface(View())->child(section)->actionInterface();
            ASSERT_NE(press, nullptr);
            press->doAction(QAccessibleActionInterface::pressAction());
            break;
        }
        case Way::Keyboard:
            View()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(View(), Qt::Key_Backtab);
            QTest::keyClick(header, Qt::Key_Home);
            // The first column is padding, without a heading: Home goes to the second.
            for (int i = 1; i < section; ++i) {
                QTest::keyClick(header, Qt::Key_Right);
            }
            QTest::keyClick(header, key);
            break;
        }
    };
    for (const Way way : {Way::Click, Way::AccessibleAction, Way::Keyboard}) {
        for (const HeaderCase& c : cases) {
            SCOPED_TRACE(std::string(c.header) + " way " + std::to_string(static_cast<int>(way)));
            int section = -1;
            for (int i = 0; i < List()->GetHeader()->GetCount(); ++i) {
                if (List()->GetHeader()->GetItemAt(i)->GetName() == QLatin1String(c.header)) {
                    section = i;
                }
            }
            ASSERT_GE(section, 0);
            sortBy(way, section, Qt::Key_Space);
            EXPECT_EQ(Names(), c.ascending);
            sortBy(way, section, Qt::Key_Return);
            QStringList descending = c.ascending;
            std::reverse(descending.begin(), descending.end());
            EXPECT_EQ(Names(), descending);
        }
    }
}

// While a job holds the controls, no way of sorting sorts.
TEST_F(ListCommandsTest, NoHeaderSortsWhileTheListIsSwitchedOff) {
    for (const char* name : {"b.png", "a.png"}) {
        MakePng(dir_.path() / name);
    }
    AddImages({QPath(dir_.path() / "b.png"), QPath(dir_.path() / "a.png")});
    window_->GetHWND()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_->GetHWND()));
    View()->header()->setFocus(Qt::TabFocusReason);
    List()->SetMouseEnabled(false);
    QAccessible::queryAccessibleInterface(View())->child(1)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    QTest::keyClick(View()->header(), Qt::Key_Space);
    EXPECT_EQ(Names(), (QStringList{"b.png", "a.png"}));
    List()->SetMouseEnabled(true);
    QAccessible::queryAccessibleInterface(View())->child(1)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    EXPECT_EQ(Names(), (QStringList{"a.png", "b.png"}));
}

// ---- a menu kept on the screen ----

TEST_F(ListCommandsTest, AMenuOpenedNearTheScreenEdgeStaysOnIt) {
    MakePng(dir_.path() / "a.png");
    AddImages({QPath(dir_.path() / "a.png")});
    QWidget* main = window_->GetHWND();
    const QRect available = main->screen()->availableGeometry();
    // The list's bottom-right corner at the screen's: a menu there would reach past both edges.
    QTreeView* view = View();
    const QPoint listCorner(view->viewport()->width() - 1, view->viewport()->height() - 1);
    main->move(main->pos() + available.bottomRight() - view->viewport()->mapToGlobal(listCorner));
    QApplication::processEvents();
    const QPoint nearCorner(view->viewport()->width() - 3, view->viewport()->height() - 3);
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, nearCorner);
    dialogs::PopupMenuWnd* menu = OpenedMenu("ListMenuWnd");
    ASSERT_NE(menu, nullptr);
    const QRect placed = menu->GetHWND()->frameGeometry();
    EXPECT_TRUE(available.contains(placed))
        << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    EXPECT_EQ(placed.right(), available.right());
    EXPECT_EQ(placed.bottom(), available.bottom());
    QTest::keyClick(menu->GetHWND(), Qt::Key_Escape);
}

// ---- overlapping jobs ----

TEST_F(ListCommandsTest, AJobEndingDuringAConversionLeavesTheControlsOff) {
    MakePng(dir_.path() / "a.png");
    AddImages({QPath(dir_.path() / "a.png")});
    fs::create_directory(dir_.path() / "more");
    MakePng(dir_.path() / "more" / "b.png");
    qobject_cast<QComboBox*>(Find("ComboOutput")->GetWidget())->setCurrentIndex(2);
    Edit("EditPath")->setText(QPath(dir_.path()));
    bool checked = false;
    onBox_ = [&](const ui::MessageBoxRequest&) {
        // The conversion waits for this box, so it still runs: a drop starts a second job,
        // which ends first.
        ASSERT_TRUE(window_->IsConversionRunning());
        ASSERT_TRUE(Drop(Find("filelist")->GetWidget(), {QPath(dir_.path() / "more")}));
        for (int i = 0; i < 500 && window_->RunningJobs() > 1; ++i) {
            QTest::qWait(10);
        }
        ASSERT_EQ(window_->RunningJobs(), 1);
        for (const char* name : {"btnStart", "filelist", "btnAddFile", "closebtn"}) {
            EXPECT_FALSE(Find(name)->IsMouseEnabled()) << name;
        }
        checked = true;
    };
    Click("btnStart");
    WaitIdle();
    EXPECT_TRUE(checked);
    EXPECT_EQ(BoxTexts(), std::vector<QString>{"Success!"});
    for (const char* name : {"btnStart", "filelist", "btnAddFile", "closebtn"}) {
        EXPECT_TRUE(Find(name)->IsMouseEnabled()) << name;
    }
}

} // namespace
} // namespace nimbra::app::test
