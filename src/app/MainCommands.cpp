// The main window's answers to its controls' notifications, and the commands behind them.

#include "CNimbra.h"
#include "ComboUI.h"
#include "DesktopServices.h"
#include "DocInfoDialog.h"
#include "EditUI.h"
#include "ImageAdding.h"
#include "ImageSetDialog.h"
#include "LanguageChoose.h"
#include "ListUI.h"
#include "LocalizedString.h"
#include "MainSkinNames.h"
#include "MessageBox.h"
#include "MessageIds.h"
#include "MyAboutDialog.h"
#include "PopupMenuWnd.h"
#include "ProbeImage.h"
#include "ProgramFolders.h"
#include "SetOutPassword.h"
#include "UserFolders.h"

#include <QFileInfo>

namespace nimbra::app {
namespace {

// Notification types the window answers (the popup menus send one type an item).
constexpr QLatin1String kClick{"click"};
constexpr QLatin1String kHeaderClick{"headerclick"};
// Both the image list and the output combo send this type, so the sender's name decides which row
// of the command table answers.
constexpr QLatin1String kItemSelect{"itemselect"};
constexpr QLatin1String kItemActivate{"itemactivate"};
constexpr QLatin1String kContextMenu{"menu"};
constexpr QLatin1String kAnyControl{""};

} // namespace

// ---- dispatch ----

void CNimbra::OnNotification(ui::Notification& msg) {
    // Every command of the window: the notification, the control it must come from (any, where
    // empty; names compare without regard to case) and what it does.
    struct Command {
        QLatin1String type;
        QLatin1String sender;
        // A plain function pointer keeps the table constexpr. The lambdas can therefore capture
        // nothing, and get the window and the message as parameters.
        void (*run)(CNimbra& window, ui::Notification& msg);
    };
    // The rows are searched from the top and the first match wins, so a row for any control would
    // hide a later row of the same type. An "itemselect" from "ComboOutput", for example, passes
    // over the row of the file list, whose name differs, and reaches ChooseOutputFolder.
    static constexpr Command kCommands[] = {
        // The title bar.
        {kClick, skin::kCloseBtn, [](CNimbra& w, ui::Notification&) { w.Close(1); }},
        {kClick, skin::kMinBtn,
         [](CNimbra& w, ui::Notification&) { w.SendSysCommand(ui::SysCommand::Minimize); }},
        {kClick, skin::kMenuBtn,
         [](CNimbra& w, ui::Notification& m) { w.OpenMenu(false, m.sender, m.mousePoint); }},
        // The list, its headings and its buttons.
        {kClick, skin::kBtnAddFile, [](CNimbra& w, ui::Notification&) { w.AddImageFile(); }},
        {kClick, skin::kBtnAddFolder, [](CNimbra& w, ui::Notification&) { w.AddImageFolder(); }},
        {kClick, skin::kBtnRemoveSel, [](CNimbra& w, ui::Notification&) { w.RemoveSelected(); }},
        {kClick, skin::kBtnRemoveAll, [](CNimbra& w, ui::Notification&) { w.RemoveAllImages(); }},
        {kClick, skin::kBtnUp, [](CNimbra& w, ui::Notification&) { w.MoveSelectedUp(); }},
        {kClick, skin::kBtnDown, [](CNimbra& w, ui::Notification&) { w.MoveSelectedDown(); }},
        {kHeaderClick, skin::kHbtnFilename,
         [](CNimbra& w, ui::Notification&) { w.SortImages(SortField::FileName); }},
        {kHeaderClick, skin::kHbtnFilePath,
         [](CNimbra& w, ui::Notification&) { w.SortImages(SortField::Folder); }},
        {kHeaderClick, skin::kHbtnWidth,
         [](CNimbra& w, ui::Notification&) { w.SortImages(SortField::Rows); }},
        {kHeaderClick, skin::kHbtnHeight,
         [](CNimbra& w, ui::Notification&) { w.SortImages(SortField::Columns); }},
        {kHeaderClick, skin::kHbtnType,
         [](CNimbra& w, ui::Notification&) { w.SortImages(SortField::ImageType); }},
        {kItemSelect, skin::kFileList, [](CNimbra& w, ui::Notification&) { w.RefreshPreview(); }},
        {kItemActivate, kAnyControl, [](CNimbra& w, ui::Notification&) { w.OpenSelectedImage(); }},
        {kContextMenu, skin::kFileList,
         [](CNimbra& w, ui::Notification& m) { w.OpenMenu(true, m.sender, m.mousePoint); }},
        // The list's menu.
        {QLatin1String("menu_Up"), kAnyControl,
         [](CNimbra& w, ui::Notification&) { w.MoveSelectedUp(); }},
        {QLatin1String("menu_Down"), kAnyControl,
         [](CNimbra& w, ui::Notification&) { w.MoveSelectedDown(); }},
        {QLatin1String("menu_DeleteThis"), kAnyControl,
         [](CNimbra& w, ui::Notification&) { w.RemoveSelected(); }},
        {QLatin1String("menu_DeleteAll"), kAnyControl,
         [](CNimbra& w, ui::Notification&) { w.RemoveAllImages(); }},
        {QLatin1String("menu_DocInfo"), kAnyControl,
         [](CNimbra& w, ui::Notification&) { w.OpenDocInfo(); }},
        // The main menu.
        {QLatin1String("menu_Help"), kAnyControl,
         [](CNimbra& w, ui::Notification&) { w.OpenHelpDocument(); }},
        {QLatin1String("menu_About"), kAnyControl,
         [](CNimbra& w, ui::Notification&) { w.OpenAboutDialog(); }},
        {QLatin1String("menu_Lang"), kAnyControl,
         [](CNimbra& w, ui::Notification&) { w.OpenLanguageDialog(); }},
        // The output and the conversion.
        {kItemSelect, skin::kComboOutput,
         [](CNimbra& w, ui::Notification&) { w.ChooseOutputFolder(w.comboOutput_->GetCurSel()); }},
        {kClick, skin::kBtnPathBrowse, [](CNimbra& w, ui::Notification&) { w.BrowseOutputPath(); }},
        {kClick, skin::kSetPassWord, [](CNimbra& w, ui::Notification&) { w.OpenPasswordDialog(); }},
        {kClick, skin::kBtnImageSet, [](CNimbra& w, ui::Notification&) { w.OpenImageSetDialog(); }},
        {kClick, skin::kBtnStart, [](CNimbra& w, ui::Notification&) { w.StartConversion(); }},
        {kClick, skin::kBtnCancel, [](CNimbra& w, ui::Notification&) { w.CancelConversion(); }},
    };
    // Some rows use a control before the method they call can check hasControls_: the combo's row
    // reads comboOutput_ to get its argument. This test has to come before the search.
    if (!hasControls_) {
        return;
    }
    // A notification may have no sender. It can then match just those rows that accept any
    // control, as the test below checks the pointer again before comparing names.
    const QString sender = msg.sender != nullptr ? msg.sender->GetName() : QString();
    for (const Command& command : kCommands) {
        if (msg.type == command.type &&
            (command.sender.isEmpty() ||
             (msg.sender != nullptr && sender.compare(command.sender, Qt::CaseInsensitive) == 0))) {
            // Returning straight after the command means that one notification runs at most one
            // command, and that neither the window nor the message is used here once the command
            // is done.
            command.run(*this, msg);
            return;
        }
    }
}

// The point arrives in the window's client coordinates and is converted, because the menu opens at
// a screen position. The user's choice comes back later as a notification of its own, which
// OnNotification looks up among the "menu_" rows.
void CNimbra::OpenMenu(bool listMenu, ui::CControlUI* owner, const QPoint& clientPoint) {
    dialogs::PopupMenuWnd* menu =
        listMenu ? static_cast<dialogs::PopupMenuWnd*>(new dialogs::CListMenuWnd())
                 : new dialogs::CSysMenuWnd();
    menu->OpenAt(owner, ClientToScreen(clientPoint));
}

// ---- dialogs ----

void CNimbra::OpenDocInfo() {
    // Without a selected image the command does nothing and shows no message.
    if (SelectedImage()) {
        dialogs::NimbraDialog::Open(*this, new dialogs::DocInfoDialog(*this),
                                    QStringLiteral("FileInfo"));
    }
}

void CNimbra::OpenAboutDialog() {
    // The string language is set before the dialog is constructed, so that texts looked up while
    // it is being made already follow the window's language.
    SetStringLanguage(UiLanguage());
    dialogs::NimbraDialog::Open(*this, new dialogs::MyAboutDialog(*this),
                                QStringLiteral("MyAboutDialog"));
}

void CNimbra::OpenLanguageDialog() {
    dialogs::NimbraDialog::Open(*this, new dialogs::LanguageChoose(*this, kReloadSkinMessage),
                                QStringLiteral("MyLangDialog"));
}

void CNimbra::OpenPasswordDialog() {
    dialogs::NimbraDialog::Open(*this, new dialogs::SetOutPassword(*this),
                                QStringLiteral("PasswordSetDialog"));
}

void CNimbra::OpenImageSetDialog() {
    dialogs::NimbraDialog::Open(*this, new dialogs::ImageSetDialog(*this),
                                QStringLiteral("PasswordSetDialog"));
}

// ---- output folder ----

void CNimbra::ChooseOutputFolder(int choice) {
    if (!hasControls_) {
        return;
    }
    // The choice is the row of the output combo: 0 is the desktop, 1 the documents folder and 2 a
    // folder of the user's own. Any other value, such as a negative one, leaves the path and the
    // button as they are.
    switch (choice) {
    case 0:
    case 1:
        SetOutputFolderText(choice == 0 ? DesktopFolder() : DocumentsFolder());
        pathBrowseBtn_->SetEnabled(false);
        break;
    case 2:
        // The path of the earlier choice is cleared, so the user starts from an empty field and
        // either types a folder or browses for one.
        editPath_->SetText(QString());
        editPath_->SetEnabled(true);
        pathBrowseBtn_->SetEnabled(true);
        break;
    default:
        break;
    }
}

void CNimbra::BrowseOutputPath() {
    // A cancelled dialog gives no folder, and the path already shown stays.
    if (const std::optional<QString> folder = BrowseForOutputFolder()) {
        SetOutputFolderText(*folder);
    }
}

std::optional<QString> CNimbra::BrowseForOutputFolder() {
    std::optional<QString> folder =
        desktop_.ChooseFolder(Owner(), LocalizedString(kMsgOutputFolderTitle), DialogStartFolder());
    // This comes before the result is looked at, because a cancelled dialog has taken the keyboard
    // just as a confirmed one has.
    TakeBackKeyboard();
    if (folder) {
        RememberDialogFolder(*folder);
    }
    return folder;
}

void CNimbra::TakeBackKeyboard() {
    // Where no window manager hands the keyboard back after a file dialog, no key would reach
    // the window.
    if (GetHWND() != nullptr) {
        GetHWND()->activateWindow();
    }
}

QString CNimbra::DialogStartFolder() const {
    // The remembered folder is checked at each use, since it may have been deleted or unmounted
    // after it was stored. The desktop folder stands in for it then, and also before any folder
    // has been remembered.
    if (!lastDialogFolder_.isEmpty() && QFileInfo(lastDialogFolder_).isDir()) {
        return lastDialogFolder_;
    }
    return DesktopFolder();
}

// ---- opening files ----

void CNimbra::OpenHelpDocument() {
    // The help of the string language, without the ending of its form (".doc" RTF, ".html").
    const QString help =
        ui::ProgramDataFolder(QStringLiteral("doc")) + u'/' +
        QString::fromLatin1(TraitsOf(LanguageOfLangId(StringLangId() & 0xFFFF)).helpName);
    const QString document = help + QStringLiteral(".doc");
    // OpenFile is tried only if a handler exists, and a failure of either goes on to the HTML page
    // instead of ending the command.
    if (desktop_.HasHandlerFor(document) && desktop_.OpenFile(document)) {
        return;
    }
    // Many desktops have no word processor, but every one has a browser.
    const QString page = help + QStringLiteral(".html");
    // The tests run from left to right and stop at the first that fails, so a page that is not on
    // disk is never handed to the desktop.
    if (QFileInfo(page).isFile() && desktop_.HasHandlerFor(page) && desktop_.OpenFile(page)) {
        return;
    }
    // Reached when neither form could be opened; the path put into the text is that of the ".doc"
    // form.
    ui::ShowMessageBox(ui::RequestFromStyle(Owner(),
                                            LocalizedString(kMsgHelpNotOpened).arg(document),
                                            LocalizedString(kMsgNoticeCaption), ui::kMbOk));
}

void CNimbra::OpenSelectedImage() {
    if (const std::optional<ImageEntry> entry = SelectedImage()) {
        // The two parts are joined with nothing between them, so the folder must end with a slash:
        // "/pics/" and "a.png" give "/pics/a.png".
        desktop_.OpenFile(entry->folder + entry->fileName);
    }
}

// ---- the selection and the order ----

std::optional<int> CNimbra::SelectedRow() const {
    if (!hasControls_) {
        return std::nullopt;
    }
    const int selection = fileList_->GetCurSel();
    // A negative number means that no row is selected, and the upper bound rejects a number the
    // list no longer has. With 3 rows, 0 to 2 pass while -1 and 3 give nothing.
    if (selection < 0 || selection >= fileList_->GetCount()) {
        return std::nullopt;
    }
    return selection;
}

std::optional<ImageEntry> CNimbra::SelectedImage() {
    const std::optional<int> row = SelectedRow();
    // The row number serves directly as the index of the record, so the list and images_ must keep
    // the same order. At may also come back empty, and callers have to test the result even when a
    // row is selected.
    return row ? images_.At(*row) : std::nullopt;
}

void CNimbra::SortImages(SortField field) {
    // The namespace is needed: inside the class the bare name finds this member, which hides the
    // free function. The records are sorted even when there are no controls; just the redrawing of
    // the list depends on them.
    nimbra::SortImages(images_, sortDirections_, field);
    if (hasControls_) {
        fileList_->NeedUpdate();
    }
}

void CNimbra::MoveSelectedUp() {
    MoveSelectedBy(-1);
}

void CNimbra::MoveSelectedDown() {
    MoveSelectedBy(+1);
}

// Both rows must be shown: records still being appended have no row yet and stay where they are.
void CNimbra::MoveSelectedBy(int step) {
    const std::optional<int> selection = SelectedRow();
    if (!selection) {
        return;
    }
    const int neighbour = *selection + step;
    // The limit is the number of rows, not of records. With 7 records and 5 rows, moving row 4
    // down would give 5 and is refused, although record 5 exists; moving row 0 up gives -1 and is
    // refused too.
    if (neighbour < 0 || neighbour >= fileList_->GetCount()) {
        return;
    }
    // The free function moves the record and returns its new row, or nothing if it did not move.
    // Selecting that row keeps the selection on the same image, so repeated commands carry it
    // further.
    if (const std::optional<int> row = nimbra::MoveSelectedBy(images_, *selection, step)) {
        fileList_->SelectItem(*row, false);
        fileList_->NeedUpdate();
    }
}

void CNimbra::RemoveSelected() {
    if (const std::optional<int> selection = SelectedRow()) {
        // The record and its row go together, under an index read before either is removed.
        // Dropping just one of them would shift the two against each other, and later rows would
        // stand for the wrong images.
        images_.RemoveAt(*selection);
        fileList_->RemoveAt(*selection);
    }
}

void CNimbra::RemoveAllImages() {
    EmptyImageList();
}

// ---- adding ----

void CNimbra::AddImageFile() {
    // Unlike a folder or a drop, chosen files are added right here on the UI thread, without a
    // background job or a hold on the controls.
    const QStringList paths = desktop_.ChooseImageFiles(Owner(), UiLanguage(), DialogStartFolder());
    TakeBackKeyboard();
    if (paths.isEmpty()) {
        return;
    }
    // constLast needs a list that is not empty, which the return above ensures. The folder is
    // remembered without the file name: "/pics/a.png" leaves "/pics" for the next dialog.
    RememberDialogFolder(QFileInfo(paths.constLast()).absolutePath());
    // Several files chosen at once are added one after another, as if chosen one by one.
    for (const QString& path : paths) {
        ImageEntry record = RecordForPath(path);
        // A file the probe cannot read is listed all the same, with no dimensions and no type.
        ProbeImage(record.folder, record.fileName, record);
        // A record without a file name names no image and is left out; the loop goes on with the
        // next path.
        if (!record.fileName.isEmpty()) {
            AppendEntry(images_, record, [this](unsigned id) { ShowMessage(id); });
        }
    }
}

} // namespace nimbra::app
