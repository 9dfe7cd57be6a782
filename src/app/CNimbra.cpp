/*
 * Runs the main window: builds its controls from a skin file, keeps the list's rows in step with
 * the image records, routes keys, and holds back quitting while jobs run. BuildMainSkin serves
 * both window creation and a skin reload, and each build replaces the control pointers and empties
 * the list. Appending an image posts a message, whose handling in SyncRows adds blank rows; their
 * text is fetched later through GetCellText by row index, so row i must stand for record i.
 * Without a usable skin hasControls_ is false and the control pointers are null, so methods here
 * test the flag before using them. Closing goes through quitWhenIdle_ when jobs are still running.
 */
#include "CNimbra.h"

#include "ButtonUI.h"
#include "ComboUI.h"
#include "ContainerUI.h"
#include "ConversionJob.h"
#include "DialogBuilder.h"
#include "DialogBuilderCallbackEx.h"
#include "EditUI.h"
#include "FileSizeText.h"
#include "InputEvents.h"
#include "LabelUI.h"
#include "ListUI.h"
#include "LocalizedString.h"
#include "MainSkinNames.h"
#include "MessageBox.h"
#include "MessageIds.h"
#include "ProgressUI.h"
#include "QtTranslations.h"
#include "ShowLocalizedMessage.h"
#include "UiThread.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTextEdit>
#include <array>

namespace nimbra::app {
namespace {

// The size of the PDF a conversion wrote is looked up into this many code units.
constexpr unsigned kSavedSizeUnits = 100;

// Whether keys typed with the focus on `widget` are text for it.
bool IsTextEntry(const QWidget* widget) {
    if (widget == nullptr) {
        // No focus at all counts as not typing, so the key can still go to the list.
        return false;
    }
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QTextEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

// Keys that keep their usual meaning on the control that has the focus: moving the focus on,
// opening a context menu, pressing a button, opening a combo box's list, moving among and
// clicking the list's column headings.
bool IsControlKey(const QWidget* focus, const QKeyEvent& key) {
    const int code = key.key();
    // Tested before the focus is looked at, so these keys are left alone even when no widget has
    // the focus.
    if (code == Qt::Key_Tab || code == Qt::Key_Backtab || ui::IsContextMenuKey(key)) {
        return true;
    }
    if (qobject_cast<const QAbstractButton*>(focus) != nullptr) {
        // Just the pressing keys stay with a button; Up, Down and Delete typed on it still act on
        // the list.
        return code == Qt::Key_Space || code == Qt::Key_Return || code == Qt::Key_Enter;
    }
    if (qobject_cast<const QHeaderView*>(focus) != nullptr) {
        return code == Qt::Key_Left || code == Qt::Key_Right || code == Qt::Key_Home ||
               code == Qt::Key_End || code == Qt::Key_Space || code == Qt::Key_Return ||
               code == Qt::Key_Enter;
    }
    // Plain Up and Down are not kept for the combo box and go to the list; with Alt held they stay
    // here.
    if (qobject_cast<const QComboBox*>(focus) != nullptr) {
        const bool alt = key.modifiers().testFlag(Qt::AltModifier);
        return code == Qt::Key_Space || code == Qt::Key_F4 ||
               (alt && (code == Qt::Key_Up || code == Qt::Key_Down));
    }
    return false;
}

// What the window shows when its skin cannot be built or lacks a control it needs: one line
// saying so, so that the user sees why the program has no controls.
ui::CControlUI* MissingSkinNotice() {
    auto* label = new ui::CLabelUI();
    label->SetText(QStringLiteral("The skin file %1 cannot be read.").arg(skin::kMainLayout));
    label->SetAttribute(QStringLiteral("align"), QStringLiteral("center"));
    return label;
}

} // namespace

CNimbra::CNimbra(DesktopServices& desktop) : desktop_(desktop) {
    // A burst of appended images costs one message: the first append turns the flag from false to
    // true and posts, and later ones find it true and post nothing until SyncRows clears it.
    images_.SetAppendedCallback([this] {
        if (!rowSyncPending_.exchange(true)) {
            PostMessage(kAppendRowMessage, 0, 0);
        }
    });
    jobs_.SetIdleCallback([this] { JobsIdle(); });
    progressTimer_.setInterval(100);
    QObject::connect(&progressTimer_, &QTimer::timeout, [this] { UpdateProgress(); });
    previewTimer_.setInterval(200);
    QObject::connect(&previewTimer_, &QTimer::timeout, [this] { RefreshPreview(); });
}

CNimbra::~CNimbra() {
    // Jobs are waited for first because they may still append images, and the callback cleared on
    // the next line captures this object.
    jobs_.WaitForAll();
    images_.SetAppendedCallback({});
}

// ---- skin ----

void CNimbra::OnCreate() {
    BuildMainSkin(true);
}

// Builds the skin and brings the window's state in line with it. The order matters: the controls
// are found before the settings are written into them, and the settings come before the held and
// progress states of running jobs are put back.
void CNimbra::BuildMainSkin(bool firstBuild) {
    paintManager_.Init(GetHWND());
    CDialogBuilderCallbackEx callback;
    ui::CDialogBuilder builder;
    ui::CControlUI* root = builder.Create(skin::kMainLayout, &callback, &paintManager_);
    hasControls_ = root != nullptr && FindControls(*root);
    if (!hasControls_) {
        // A skin that was built but lacks a control is dropped whole; after a failed build root is
        // null and the delete does nothing.
        delete root;
        root = MissingSkinNotice();
    }
    paintManager_.AttachDialog(root);
    // A reload keeps the same paint manager, so registering again would add this object twice;
    // OnWindowDestroyed removes each registration once.
    if (firstBuild) {
        paintManager_.AddNotifier(this);
        paintManager_.AddPreMessageFilter(this);
    }
    SetStringLanguage(UiLanguage());
    UseQtTranslations(UiLanguage());
    DragAcceptFiles(hasControls_);
    ApplyLoadedSettings();
    ConnectPreview();
    // A new list starts without rows, so the records go too; otherwise rows and records would no
    // longer match by index.
    EmptyImageList();
    if (!hasControls_) {
        return;
    }
    fileList_->SetTextCallback(this);
    // A skin built while a job runs starts with its controls off as well.
    if (controlsHeld_ > 0) {
        EnableControls(false);
    }
    ShowProgress(jobs_.Running() > 0);
}

// Looks the controls up in two steps: first that each required name exists, then that the typed
// ones have the expected class. On failure it leaves no pointer set, so the caller can delete the
// tree without leaving dangling ones.
bool CNimbra::FindControls(ui::CControlUI& root) {
    for (const skin::MainControl& control : skin::kMainControls) {
        if (root.FindControl(control.name) == nullptr) {
            qWarning("nimbra: the skin file %s has no control named %s", skin::kMainLayout.data(),
                     control.name.data());
            ForgetControls();
            return false;
        }
    }
    fileList_ = dynamic_cast<ui::CListUI*>(root.FindControl(skin::kFileList));
    comboOutput_ = dynamic_cast<ui::CComboUI*>(root.FindControl(skin::kComboOutput));
    editPath_ = dynamic_cast<ui::CEditUI*>(root.FindControl(skin::kEditPath));
    outFileName_ = dynamic_cast<ui::CEditUI*>(root.FindControl(skin::kOutFileName));
    progressBar_ = dynamic_cast<ui::CProgressUI*>(root.FindControl(skin::kProgress));
    pathBrowseBtn_ = root.FindControl(skin::kBtnPathBrowse);
    progressText_ = root.FindControl(skin::kProgressText);
    cancelBtn_ = root.FindControl(skin::kBtnCancel);
    savedSize_ = root.FindControl(skin::kSavedSize);
    // A control with the right name but another class passes the loop above; the cast then gives
    // null, which is caught here.
    if (fileList_ == nullptr || comboOutput_ == nullptr || editPath_ == nullptr ||
        outFileName_ == nullptr || progressBar_ == nullptr) {
        qWarning("nimbra: a control of the skin file %s is not of the kind its name asks for",
                 skin::kMainLayout.data());
        ForgetControls();
        return false;
    }
    return true;
}

void CNimbra::ForgetControls() {
    hasControls_ = false;
    fileList_ = nullptr;
    comboOutput_ = nullptr;
    editPath_ = nullptr;
    outFileName_ = nullptr;
    progressBar_ = nullptr;
    pathBrowseBtn_ = progressText_ = cancelBtn_ = savedSize_ = nullptr;
}

void CNimbra::ApplyLoadedSettings() {
    // This and the loading of the settings happen even without controls; only filling the fields
    // is skipped then.
    SetConversionRunning(false);
    const LoadedOutput loaded = LoadConversionSettings(settings_);
    if (!hasControls_) {
        return;
    }
    pathBrowseBtn_->SetEnabled(false);
    outFileName_->SetText(loaded.fileName);
    // Selecting raises "itemselect", whose handling fills the path field for the choice.
    comboOutput_->SelectItem(loaded.folderChoice, false);
    // Has to follow the selection, which fills this same field; in the other order the loaded
    // folder could be overwritten.
    editPath_->SetText(loaded.folder);
    outFileName_->SetMaxChar(256);
}

void CNimbra::EmptyImageList() {
    if (hasControls_) {
        fileList_->RemoveAll();
    }
    images_.Clear();
}

// Stops the timers first, since their handlers work on the window's contents, and forgets the
// control pointers once the tree has been handed over for reaping.
void CNimbra::OnWindowDestroyed() {
    progressTimer_.stop();
    previewTimer_.stop();
    preview_ = nullptr;
    paintManager_.RemoveNotifier(this);
    paintManager_.RemovePreMessageFilter(this);
    paintManager_.ReapObjects(paintManager_.GetRoot());
    ForgetControls();
    images_.Clear();
    RequestQuit();
}

// ---- messages ----

qintptr CNimbra::HandleMessage(unsigned message, quintptr, qintptr lParam) {
    switch (message) {
    case kReloadSkinMessage:
        BuildMainSkin(false);
        return 0;
    case kAppendRowMessage:
        // The message has two forms: a non-zero lParam is a pointer to a ready row, which this
        // handler then owns, and zero asks for the rows to be brought up to date.
        if (lParam != 0) {
            auto* row = reinterpret_cast<ui::CControlUI*>(lParam);
            if (!hasControls_ || !fileList_->Add(row)) {
                // The list did not take the row, so it is freed here or it would leak.
                delete row;
            }
        } else {
            SyncRows();
        }
        return 0;
    default:
        return 0;
    }
}

void CNimbra::SyncRows() {
    // Cleared before the records are counted: an image appended after the count then posts a new
    // message. Clearing it afterwards could lose that image's row.
    rowSyncPending_ = false;
    if (!hasControls_) {
        return;
    }
    const int records = images_.Count();
    std::vector<ui::CControlUI*> rows;
    // Adds just what is missing: with 3 rows and 5 records, i runs over 3 and 4 and two rows are
    // made. With nothing missing the vector stays empty.
    for (int i = fileList_->GetCount(); i < records; ++i) {
        rows.push_back(new ui::CListTextElementUI());
    }
    fileList_->AddRange(rows);
}

bool CNimbra::HandleEvent(QEvent* event) {
    if (event->type() == QEvent::Resize) {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        if (const auto outline =
                ui::TopRoundedOutline(size, paintManager_.GetRoundCorner(), IsMinimized())) {
            GetHWND()->setMask(*outline);
        }
    }
    return false;
}

ui::HitCode CNimbra::OnNcHitTest(const QPoint& clientPoint) {
    ui::HitTestInput input;
    input.clientSize = GetHWND()->size();
    input.point = clientPoint;
    input.sizeBox = paintManager_.GetSizeBox();
    input.captionRect = paintManager_.GetCaptionRect();
    input.maximized = IsMaximized();
    // Over a spot without a control, controlClass keeps its default value.
    if (const ui::CControlUI* control = paintManager_.FindControl(clientPoint)) {
        input.controlClass = control->GetClass();
    }
    return ui::HitTest(input, ui::MainWindowHitRules());
}

// Handles just Close and returns false for other commands. With no job running it quits at once;
// otherwise it notes the wish to quit and offers to stop the jobs.
bool CNimbra::OnSysCommand(ui::SysCommand command) {
    if (command != ui::SysCommand::Close) {
        return false;
    }
    if (jobs_.Running() == 0) {
        RequestQuit();
        return true;
    }
    // Stays set whatever the user answers: No lets the jobs run on, and the wish to quit remains.
    quitWhenIdle_ = true;
    // Asked once the close request has been handled, not inside it.
    QMetaObject::invokeMethod(
        GetHWND(), [this] { OfferToStopJobs(); }, Qt::QueuedConnection);
    return true;
}

void CNimbra::OfferToStopJobs() {
    // The offer is queued, so the jobs may have ended by now. The flag keeps a second close
    // request, arriving while the box is open, from opening another one.
    if (stopOfferShowing_ || jobs_.Running() == 0) {
        return;
    }
    stopOfferShowing_ = true;
    SetStringLanguage(UiLanguage());
    const ui::MessageBoxRequest request =
        ui::RequestFromStyle(Owner(), LocalizedString(kMsgClosesAfterJobs),
                             LocalizedString(kMsgNoticeCaption), ui::kMbYesNo | ui::kMbDefButton2);
    const bool stop = ui::ShowMessageBox(request) == ui::MessageBoxAnswer::Yes;
    stopOfferShowing_ = false;
    if (stop) {
        jobs_.StopAll();
        // A job waiting for an answer (to replace a file, say) gets the answer of a closed box.
        ui::CloseMessageBoxes();
    }
}

void CNimbra::Terminate() {
    // Refused before the jobs are stopped, so that no new question can hold up the ending.
    ui::RefuseMessageBoxes();
    jobs_.StopAll();
    // Set before the running jobs are counted, so that a last job ending in between already finds
    // it set.
    quitWhenIdle_ = true;
    if (jobs_.Running() == 0) {
        RequestQuit();
    }
}

bool CNimbra::OnDropFiles(const QStringList& paths) {
    // True only for a result of exactly 1; other results count as not accepted.
    return AddDroppedFiles(paths) == 1;
}

void CNimbra::RequestQuit() {
    quitRequested_ = true;
    ui::CPaintManagerUI::PostQuitMessage(0);
}

// ---- keys ----

long CNimbra::FilterMessage(QKeyEvent& key, bool& handled) {
    const QWidget* focus = QApplication::focusWidget();
    if (IsTextEntry(focus) || IsControlKey(focus, key)) {
        return 0;
    }
    // Set before the key is looked at, so a key that means nothing to the list, such as a letter,
    // is marked handled too.
    handled = true;
    return HandleListKey(key.key());
}

int CNimbra::HandleListKey(int qtKey) {
    // The keys reach the list through the window; a switched-off list takes none of them.
    if (!hasControls_ || !fileList_->IsLive()) {
        return 0;
    }
    ListKey key = ListKey::Other;
    if (qtKey == Qt::Key_Delete) {
        key = ListKey::Delete;
    } else if (qtKey == Qt::Key_Up) {
        key = ListKey::Up;
    } else if (qtKey == Qt::Key_Down) {
        key = ListKey::Down;
    }
    // The decision is made from the selection, the row count and whether a conversion runs; this
    // method just carries it out.
    const ListKeyAction action =
        ActionForListKey(key, fileList_->GetCurSel(), fileList_->GetCount(), IsConversionRunning());
    switch (action.kind) {
    case ListKeyAction::Kind::RemoveSelected:
        RemoveSelected();
        break;
    case ListKeyAction::Kind::Select:
        fileList_->SelectItem(action.row, false);
        break;
    case ListKeyAction::Kind::None:
        break;
    }
    return 0;
}

// ---- list ----

QString CNimbra::GetCellText(ui::CControlUI* row, int index, int column) {
    // An index without a record gives an empty text. The row's user data is overwritten on each
    // call, so it holds the column asked for last.
    const std::optional<ImageEntry> entry = images_.At(index);
    row->SetUserData(entry ? CellText(*entry, column) : QString());
    return row->GetUserData();
}

// ---- controls ----

QString CNimbra::OutputFolderText() const {
    return hasControls_ ? editPath_->GetText() : QString();
}

void CNimbra::SetOutputFolderText(const QString& text) {
    if (hasControls_) {
        editPath_->SetText(text);
    }
}

QString CNimbra::OutputNameText() const {
    return hasControls_ ? outFileName_->GetText() : QString();
}

void CNimbra::ShowMessage(unsigned id) {
    ShowLocalizedMessage(Owner(), id, kMsgNoticeCaption, ui::kMbOk);
}

MessageSink CNimbra::JobMessages() const {
    // The sink captures the owner widget and not this object, so calling it touches no member of
    // the window class; the widget must outlive its use.
    QWidget* owner = Owner();
    return [owner](unsigned id) { ShowLocalizedMessage(owner, id, kMsgNoticeCaption, ui::kMbOk); };
}

void CNimbra::ShowMessageText(const QString& text) {
    ui::ShowMessageBox(
        ui::RequestFromStyle(Owner(), text, LocalizedString(kMsgNoticeCaption), ui::kMbOk));
}

void CNimbra::ShowSavedSize(uint64_t bytes) {
    if (!hasControls_) {
        return;
    }
    std::array<char16_t, kSavedSizeUnits> buffer{};
    // The buffer starts as 100 zeros and at most 99 units are asked for, so the last stays zero
    // and fromUtf16 finds an end even for a text that fills the rest.
    LoadLocalizedString(buffer.data(), kSavedSizeUnits - 1, kMsgSavedSize);
    savedSize_->SetText(
        QString::fromUtf16(buffer.data()).arg(QString::fromStdString(FileSizeText(bytes))));
    savedSize_->SetVisible(true);
}

void CNimbra::ShowImageRow(int index) {
    if (!hasControls_) {
        return;
    }
    // Rows of images appended a moment ago may still be on their way.
    if (index >= fileList_->GetCount()) {
        // Adds the rows now instead of waiting for the message. A message still queued does no
        // harm: it finds no row missing and adds none.
        SyncRows();
    }
    fileList_->SelectItem(index, false);
}

} // namespace nimbra::app
