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
#include "MessageBox.h"
#include "MyAboutDialog.h"
#include "PopupMenuWnd.h"
#include "ProbeImage.h"
#include "ProgramFolders.h"
#include "SetOutPassword.h"
#include "UserFolders.h"
#include "WindowConversionHost.h"

#include <QFileInfo>
#include <array>

namespace nimbra::app {
namespace {

struct HeaderField {
    const char* name;
    SortField field;
};

constexpr std::array<HeaderField, 5> kHeaderFields{{
    {"hbtnFilename", SortField::FileName},
    {"hbtnFilePath", SortField::Folder},
    {"hbtnwidth", SortField::Rows},
    {"hbtnheight", SortField::Columns},
    {"hbtntype", SortField::ImageType},
}};

bool NameIs(const QString& name, const char* expected) {
    return name.compare(QLatin1String(expected), Qt::CaseInsensitive) == 0;
}

// Said when no program opens the help; %1 is the document's path.
constexpr unsigned kMsgHelpNotOpened = 380;
constexpr unsigned kMsgNoticeCaption = 161;

// The help of a string language, without the ending of its form (".doc" RTF, ".html").
QString HelpName(int32_t langId) {
    switch (langId & 0xFFFF) {
    case 1041:
        return QStringLiteral("Nimbra_JP");
    case 2052:
        return QStringLiteral("Nimbra_Cn");
    default:
        return QStringLiteral("Nimbra_En");
    }
}

} // namespace

// ---- dispatch ----

void CNimbra::OnNotification(ui::Notification& msg) {
    const QString& type = msg.type;
    const QString sender = msg.sender != nullptr ? msg.sender->GetName() : QString();
    if (type == u"windowinit") {
        return;
    }
    if (type == u"click") {
        OnClick(msg);
    } else if (type == u"headerclick") {
        OnHeaderClick(sender);
    } else if (type == u"itemselect") {
        if (NameIs(sender, "ComboOutput") && comboOutput_ != nullptr) {
            ChooseOutputFolder(comboOutput_->GetCurSel());
        } else if (NameIs(sender, "filelist")) {
            RefreshPreview();
        }
    } else if (type == u"menu_Up") {
        MoveSelectedUp();
    } else if (type == u"menu_Down") {
        MoveSelectedDown();
    } else if (type == u"menu_DeleteThis") {
        RemoveSelected();
    } else if (type == u"menu_DeleteAll") {
        RemoveAllImages();
    } else if (type == u"menu_DocInfo") {
        OpenDocInfo();
    } else if (type == u"menu_Help") {
        OpenHelpDocument();
    } else if (type == u"menu_About") {
        SetStringLanguage(UiLanguage());
        dialogs::NimbraDialog::Open(*this, new dialogs::MyAboutDialog(*this),
                                    QStringLiteral("MyAboutDialog"));
    } else if (type == u"menu_Lang") {
        dialogs::NimbraDialog::Open(*this, new dialogs::LanguageChoose(*this, kReloadSkinMessage),
                                    QStringLiteral("MyLangDialog"));
    } else if (type == u"itemactivate") {
        OpenSelectedImage();
    } else if (type == u"menu" && NameIs(sender, "filelist")) {
        OpenMenu(true, msg.sender, msg.mousePoint);
    }
}

void CNimbra::OpenMenu(bool listMenu, ui::CControlUI* owner, const QPoint& clientPoint) {
    dialogs::PopupMenuWnd* menu =
        listMenu ? static_cast<dialogs::PopupMenuWnd*>(new dialogs::CListMenuWnd())
                 : new dialogs::CSysMenuWnd();
    menu->OpenAt(owner, ClientToScreen(clientPoint));
}

void CNimbra::OpenDocInfo() {
    if (SelectedImage()) {
        dialogs::NimbraDialog::Open(*this, new dialogs::DocInfoDialog(*this),
                                    QStringLiteral("FileInfo"));
    }
}

std::optional<ImageEntry> CNimbra::SelectedImage() {
    if (fileList_ == nullptr) {
        return std::nullopt;
    }
    const int selection = fileList_->GetCurSel();
    if (selection < 0 || selection >= fileList_->GetCount()) {
        return std::nullopt;
    }
    return images_.At(selection);
}

void CNimbra::OnClick(ui::Notification& msg) {
    if (msg.sender == nullptr) {
        return;
    }
    if (msg.sender == closeBtn_) {
        Close(1);
    } else if (msg.sender == minBtn_) {
        SendSysCommand(ui::SysCommand::Minimize);
    } else if (msg.sender == menuBtn_) {
        OpenMenu(false, msg.sender, msg.mousePoint);
    } else if (msg.sender == startBtn_) {
        StartConversion();
    } else {
        DispatchNamedClick(msg.sender->GetName());
    }
}

bool CNimbra::DispatchNamedClick(const QString& name) {
    if (NameIs(name, "btnpathbrowse")) {
        if (const std::optional<QString> folder = BrowseForOutputFolder()) {
            SetOutputFolderText(*folder);
        }
    } else if (NameIs(name, "btnAddFolder")) {
        AddImageFolder();
    } else if (NameIs(name, "btnAddFile")) {
        AddImageFile();
    } else if (NameIs(name, "btnRemoveAll")) {
        RemoveAllImages();
    } else if (NameIs(name, "btnRemoveSel")) {
        RemoveSelected();
    } else if (NameIs(name, "btnUp")) {
        MoveSelectedUp();
    } else if (NameIs(name, "btnDown")) {
        MoveSelectedDown();
    } else if (NameIs(name, "SetPassWord")) {
        dialogs::NimbraDialog::Open(*this, new dialogs::SetOutPassword(*this),
                                    QStringLiteral("PasswordSetDialog"));
    } else if (NameIs(name, "BtnImageSet")) {
        dialogs::NimbraDialog::Open(*this, new dialogs::ImageSetDialog(*this),
                                    QStringLiteral("PasswordSetDialog"));
    } else if (NameIs(name, "btnCancel")) {
        CancelConversion();
    } else {
        return false;
    }
    return true;
}

void CNimbra::OnHeaderClick(const QString& name) {
    for (const HeaderField& header : kHeaderFields) {
        if (NameIs(name, header.name)) {
            SortImages(header.field);
            return;
        }
    }
}

// ---- output folder ----

void CNimbra::ChooseOutputFolder(int choice) {
    switch (choice) {
    case 0:
    case 1:
        SetOutputFolderText(choice == 0 ? DesktopFolder() : DocumentsFolder());
        if (pathBrowseBtn_ != nullptr) {
            pathBrowseBtn_->SetEnabled(false);
        }
        break;
    case 2:
        if (editPath_ != nullptr) {
            editPath_->SetText(QString());
            editPath_->SetEnabled(true);
        }
        if (pathBrowseBtn_ != nullptr) {
            pathBrowseBtn_->SetEnabled(true);
        }
        break;
    default:
        break;
    }
}

std::optional<QString> CNimbra::BrowseForOutputFolder() {
    std::optional<QString> folder =
        desktop_.ChooseFolder(Owner(), LocalizedString(216), DialogStartFolder());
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
    if (!lastDialogFolder_.isEmpty() && QFileInfo(lastDialogFolder_).isDir()) {
        return lastDialogFolder_;
    }
    return DesktopFolder();
}

// ---- opening files ----

void CNimbra::OpenHelpDocument() {
    const QString help =
        ui::ProgramDataFolder(QStringLiteral("doc")) + u'/' + HelpName(StringLangId());
    const QString document = help + QStringLiteral(".doc");
    if (desktop_.HasHandlerFor(document) && desktop_.OpenFile(document)) {
        return;
    }
    // Many desktops have no word processor, but every one has a browser.
    const QString page = help + QStringLiteral(".html");
    if (QFileInfo(page).isFile() && desktop_.HasHandlerFor(page) && desktop_.OpenFile(page)) {
        return;
    }
    ui::ShowMessageBox(ui::RequestFromStyle(Owner(),
                                            LocalizedString(kMsgHelpNotOpened).arg(document),
                                            LocalizedString(kMsgNoticeCaption), ui::kMbOk));
}

void CNimbra::OpenSelectedImage() {
    if (fileList_ == nullptr) {
        return;
    }
    const int selection = fileList_->GetCurSel();
    if (selection < 0 || selection > fileList_->GetCount() - 1) {
        return;
    }
    if (const std::optional<ImageEntry> entry = images_.At(selection)) {
        desktop_.OpenFile(entry->folder + entry->fileName);
    }
}

// ---- ordering ----

void CNimbra::SortImages(SortField field) {
    nimbra::SortImages(images_, sortDirections_, field);
    if (fileList_ != nullptr) {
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
    if (fileList_ == nullptr) {
        return;
    }
    const int selection = fileList_->GetCurSel();
    const int neighbour = selection + step;
    if (selection < 0 || neighbour < 0 || neighbour >= fileList_->GetCount()) {
        return;
    }
    const std::optional<int> row = step < 0 ? nimbra::MoveSelectedUp(images_, selection)
                                            : nimbra::MoveSelectedDown(images_, selection);
    if (row) {
        fileList_->SelectItem(*row, false);
        fileList_->NeedUpdate();
    }
}

void CNimbra::RemoveSelected() {
    if (fileList_ == nullptr) {
        return;
    }
    const int selection = fileList_->GetCurSel();
    if (selection < 0 || selection >= fileList_->GetCount()) {
        return;
    }
    images_.RemoveAt(selection);
    fileList_->RemoveAt(selection);
}

void CNimbra::RemoveAllImages() {
    EmptyImageList();
}

// ---- adding ----

void CNimbra::AddImageFile() {
    const QStringList paths = desktop_.ChooseImageFiles(Owner(), UiLanguage(), DialogStartFolder());
    TakeBackKeyboard();
    if (paths.isEmpty()) {
        return;
    }
    RememberDialogFolder(QFileInfo(paths.constLast()).absolutePath());
    // Several files chosen at once are added one after another, as if chosen one by one.
    for (const QString& path : paths) {
        ImageEntry record = RecordForPath(path);
        // A file the probe cannot read is listed all the same, with no dimensions and no type.
        ProbeImage(record.folder, record.fileName, record);
        if (!record.fileName.isEmpty()) {
            AppendEntry(images_, record, [this](unsigned id) { ShowMessage(id); });
        }
    }
}

} // namespace nimbra::app
