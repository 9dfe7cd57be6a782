/*
 * Finds dialogs by object name among the application's visible top-level windows, turns them into
 * their window classes and reaches their controls by name through the paint manager. The openers
 * click a button of the main window and hand the dialog back; tests then click and type in it and
 * read what the message boxes in boxes_ said. Hidden windows are passed over, so a null lookup
 * also serves as the proof that a dialog or menu has closed.
 */
#pragma once

// The main window's dialogs and menus found and driven through their real controls, shared by
// the tests of the dialogs, the menus and the desktop integration.

#include "ImageSetDialog.h"
#include "LocalizedString.h"
#include "MainWindowFixture.h"
#include "PopupMenuWnd.h"
#include "SetOutPassword.h"

namespace nimbra::app::test {

class DialogsTest : public MainWindowTest {
protected:
    // The visible top-level window named `objectName`; null when there is none.
    static QWidget* Window(const char* objectName) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String(objectName) && widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }

    template <class T> T* Dialog(const char* objectName) {
        // Null when the window is of another class. Page settings and passwords share the object
        // name PasswordSetDialog, so the cast is what tells them apart.
        return dynamic_cast<T*>(ui::CWindowWnd::FromWidget(Window(objectName)));
    }

    template <class T = ui::CControlUI, class D> T* In(D* dialog, const char* name) {
        return dialog->GetPaintManager().template FindControl<T>(QString::fromLatin1(name));
    }

    template <class D> QLineEdit* EditIn(D* dialog, const char* name) {
        // The control must exist, as its widget is fetched without a check; a widget that is no
        // line edit gives null.
        return qobject_cast<QLineEdit*>(In(dialog, name)->GetWidget());
    }

    template <class D> void ClickIn(D* dialog, const char* name) {
        ui::CControlUI* control = In(dialog, name);
        // ASSERT_NE leaves this helper but not the test that called it.
        ASSERT_NE(control, nullptr) << name;
        QTest::mouseClick(qobject_cast<QAbstractButton*>(control->GetWidget()), Qt::LeftButton);
        QApplication::processEvents();
    }

    // Replaces the text of an edit as a user would: select all, then type.
    static void Type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        // keyClicks with an empty text sends no key and would leave the selected text standing.
        if (text.isEmpty()) {
            QTest::keyClick(edit, Qt::Key_Delete);
        } else {
            QTest::keyClicks(edit, text);
        }
    }

    std::vector<unsigned> Messages() const {
        std::vector<unsigned> ids;
        for (const auto& box : boxes_) {
            // The lowest id from 96 to 1023 whose text in the current language matches wins; a box
            // matching none is left out of the result.
            for (unsigned id = 96; id < 1024; ++id) {
                if (LocalizedString(id) == box.text) {
                    ids.push_back(id);
                    break;
                }
            }
        }
        return ids;
    }

    dialogs::ImageSetDialog* OpenPageSettings() {
        Click("BtnImageSet");
        return Dialog<dialogs::ImageSetDialog>("PasswordSetDialog");
    }

    dialogs::SetOutPassword* OpenPasswords() {
        Click("SetPassWord");
        return Dialog<dialogs::SetOutPassword>("PasswordSetDialog");
    }

    void Notify(const char* type) {
        // The command arrives as if the list had sent it, without a menu being opened.
        window_->GetPaintManager().SendNotify(Find("filelist"), QString::fromLatin1(type));
        QApplication::processEvents();
    }
};

class MenuTest : public DialogsTest {
protected:
    dialogs::PopupMenuWnd* OpenedMenu(const char* className) {
        return dynamic_cast<dialogs::PopupMenuWnd*>(ui::CWindowWnd::FromWidget(Window(className)));
    }
    // Clicks the menu row `item` as a user would.
    void Choose(dialogs::PopupMenuWnd* menu, const char* item) {
        auto* list = dynamic_cast<ui::CListUI*>(
            menu->GetPaintManager().FindControl(QStringLiteral("menulist")));
        ASSERT_NE(list, nullptr);
        auto* view = qobject_cast<QTreeView*>(list->GetWidget());
        // An unknown name must end as a negative row, which the next check catches.
        const int row = list->GetItemIndex(list->FindControl(QString::fromLatin1(item)));
        ASSERT_GE(row, 0) << item;
        // visualRect counts from the viewport, so the click goes there and not to the view.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(row, 0)).center());
    }
};

} // namespace nimbra::app::test
