#pragma once

#include "ConversionSettings.h"
#include "DialogOwner.h"
#include "ImageList.h"
#include "JobTracker.h"
#include "ListOrdering.h"
#include "Notification.h"
#include "PaintManagerUI.h"
#include "WindowWnd.h"

#include <QPointer>
#include <QTimer>
#include <atomic>
#include <memory>
#include <optional>

namespace nimbra::ui {
class CButtonUI;
class CComboUI;
class CControlUI;
class CEditUI;
class CLabelUI;
class CListUI;
class CProgressUI;
} // namespace nimbra::ui

namespace nimbra::dialogs {
class PagePreviewUI;
}

namespace nimbra::app {

class DesktopServices;

// Private messages of the main window.
inline constexpr unsigned kReloadSkinMessage = 0x0400 + 10; // rebuild the skin (language switch)
// lParam a new list row to add at the end (ownership passes to the list); with lParam 0 the
// list gets rows until it has one per image.
inline constexpr unsigned kAppendRowMessage = 0x0400 + 50;

// The program's main window: the image list, the output folder and name, the buttons that add,
// order and convert images, drawn from the skin "Nimbramain.xml".
//
// It owns the conversion settings and the image list. Work that takes time (adding a folder or
// dropped files, converting) runs as background jobs that the window counts: while any runs, the
// sixteen editing controls are switched off (see EnableControls; the minimise button stays
// alive), a progress bar shows how far the jobs are, and a conversion can be cancelled. A close
// request while a job runs is answered when the last job has ended: the window says so and
// offers to stop the jobs, and stays up until they have ended, so that no job is cut off half
// way. Terminate (the session ending) stops the jobs without asking.
class CNimbra : public ui::CWindowWnd,
                public ui::INotifyUI,
                public ui::IListCallbackUI,
                public ui::IMessageFilterUI,
                public dialogs::DialogOwner {
public:
    explicit CNimbra(DesktopServices& desktop);
    ~CNimbra() override;

    QString GetWindowClassName() const override { return QStringLiteral("Nimbra"); }

    // The interface language (0 Chinese, 1 English, 2 Japanese); set before Create.
    int UiLanguage() const override { return uiLanguage_.load(); }
    void SetUiLanguage(int language) override { uiLanguage_ = language; }

    ui::CPaintManagerUI& GetPaintManager() { return paintManager_; }
    ConversionSettings& Settings() override { return settings_; }
    ui::CWindowWnd& OwnerWindow() override { return *this; }
    std::optional<ImageEntry> SelectedImage() override;
    // The selected image, or the first when none is selected.
    dialogs::PreviewSubject PreviewImage() override;
    // Brings the page preview in line with the selection, the list and the settings; does
    // nothing when they are as last shown.
    void RefreshPreview();
    ImageList& Images() { return images_; }
    bool IsConversionRunning() const { return conversionRunning_.load() != 0; }
    void SetConversionRunning(bool running) { conversionRunning_ = running ? 1 : 0; }
    // The number of background jobs still running.
    int RunningJobs() const { return jobs_.Running(); }
    // Whether the window asked the program to end (closed, or closed once its jobs end).
    bool IsQuitRequested() const { return quitRequested_; }

    // Switches the sixteen editing controls on or off for every way in (mouse, keyboard,
    // accessible actions, notifications); their look and enabled state stay, while assistive
    // technology reports them as unavailable. The focus is left where Qt puts it (a job's hold
    // brings it back, see HoldControls).
    void EnableControls(bool enable);

    // The commands of the window's controls.
    void StartConversion();
    void AddImageFile();
    void AddImageFolder();
    // Starts a job that adds dropped files and folders; 1 when started, 0 otherwise.
    int AddDroppedFiles(const QStringList& paths);
    void SortImages(SortField field);
    void MoveSelectedUp();
    void MoveSelectedDown();
    void RemoveSelected();
    void RemoveAllImages();
    // What a key does to the image list (Delete, Up, Down); always 0.
    int HandleListKey(int qtKey);
    void OpenHelpDocument();
    void OpenSelectedImage();
    void ChooseOutputFolder(int choice);
    std::optional<QString> BrowseForOutputFolder();
    // The folder the file and folder dialogs open at: the folder last chosen in one of them
    // while it exists, else the desktop folder.
    QString DialogStartFolder() const;
    // Stops the running conversion: nothing is written and no message follows.
    void CancelConversion();
    // The program is asked to end without delay (the session ends, a kill request): no message
    // box shows any more, the running jobs stop (a conversion writes nothing) and the program
    // ends as soon as they have.
    void Terminate();

    // The texts of the output fields, read and changed on the UI thread; any thread.
    QString OutputFolderText();
    void SetOutputFolderText(const QString& text);
    QString OutputNameText();
    // Shows message `id` with caption 161 owned by this window and waits; any thread.
    void ShowMessage(unsigned id);
    // Shows `text` as ShowMessage shows a message of the string table; any thread.
    void ShowMessageText(const QString& text);
    // Selects the row of image `index` and scrolls it into view.
    void ShowImageRow(int index);
    // Shows "Saved: <size>" below the list until the next conversion starts.
    void ShowSavedSize(uint64_t bytes);

    void OnNotification(ui::Notification& msg) override;
    QString GetCellText(ui::CControlUI* row, int index, int column) override;
    long FilterMessage(QKeyEvent& key, bool& handled) override;

protected:
    void OnCreate() override;
    bool HandleEvent(QEvent* event) override;
    qintptr HandleMessage(unsigned message, quintptr wParam, qintptr lParam) override;
    ui::HitCode OnNcHitTest(const QPoint& clientPoint) override;
    bool OnSysCommand(ui::SysCommand command) override;
    bool OnDropFiles(const QStringList& paths) override;
    void OnWindowDestroyed() override;

private:
    void BuildMainSkin(bool firstBuild);
    void InitControls();
    void ApplyLoadedSettings();
    void SyncRows();
    void EmptyImageList();
    // Exchanges the selected row with the one `step` rows away (-1 above, +1 below).
    void MoveSelectedBy(int step);
    void OnClick(ui::Notification& msg);
    void OpenMenu(bool listMenu, ui::CControlUI* owner, const QPoint& clientPoint);
    void OpenDocInfo();
    // Makes this the active window again after a file dialog.
    void TakeBackKeyboard();
    bool DispatchNamedClick(const QString& name);
    void OnHeaderClick(const QString& name);
    // A hold on the controls for a job about to start: the first hold switches them off
    // (EnableControls) and remembers where the focus was; when the last hold is given back
    // (from any thread; the work is done on the UI thread), the controls come back on and the
    // focus returns.
    JobHold HoldControls();
    void GiveBackControls();
    // Runs `body` as a background job that owns `hold` until it ends; returns its progress,
    // null when its thread cannot be started (the hold is then given back at once).
    std::shared_ptr<JobProgress> StartJob(JobHold hold, JobTracker::Body body);
    void ShowCancel(bool show);
    void JobsIdle();
    void UpdateProgress();
    void ShowProgress(bool show);
    void RequestQuit();
    // Says that the program closes when the running jobs have ended, and stops them if the user
    // wishes.
    void OfferToStopJobs();
    QWidget* Owner() const { return GetHWND(); }
    // Remembers the folder of a dialog's answer for the next dialog.
    void RememberDialogFolder(const QString& folder) { lastDialogFolder_ = folder; }
    void ConnectPreview();

    DesktopServices& desktop_;
    std::atomic<int> uiLanguage_{1};
    ui::CPaintManagerUI paintManager_;
    ConversionSettings settings_;
    ImageList images_;
    SortDirections sortDirections_;
    QString lastDialogFolder_;
    std::atomic<int> conversionRunning_{0};

    // Controls of the current skin; valid until the skin is built again.
    ui::CControlUI* closeBtn_ = nullptr;
    ui::CControlUI* minBtn_ = nullptr;
    ui::CControlUI* menuBtn_ = nullptr;
    ui::CControlUI* startBtn_ = nullptr;
    ui::CControlUI* pathBrowseBtn_ = nullptr;
    ui::CControlUI* imageSetBtn_ = nullptr;
    ui::CListUI* fileList_ = nullptr;
    ui::CComboUI* comboOutput_ = nullptr;
    ui::CEditUI* editPath_ = nullptr;
    ui::CEditUI* outFileName_ = nullptr;
    ui::CProgressUI* progressBar_ = nullptr;
    ui::CControlUI* progressText_ = nullptr;
    ui::CControlUI* cancelBtn_ = nullptr;
    dialogs::PagePreviewUI* preview_ = nullptr;

    JobTracker jobs_;
    int controlsHeld_ = 0;
    // The widget that had the focus when the controls were switched off for a job, and the one
    // Qt moved the focus to; the focus returns when the job releases the controls.
    QPointer<QWidget> focusBeforeHold_;
    QPointer<QWidget> focusMovedTo_;
    std::atomic<bool> rowSyncPending_{false};
    std::weak_ptr<JobProgress> conversion_;
    QTimer progressTimer_;
    // Catches what changes the preview without a notification (jobs adding images, a dialog's
    // settings, reordering).
    QTimer previewTimer_;
    bool quitWhenIdle_ = false;
    bool stopOfferShowing_ = false;
    bool quitRequested_ = false;
};

} // namespace nimbra::app
