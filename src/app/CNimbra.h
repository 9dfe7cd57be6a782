#pragma once

#include "ConversionSettings.h"
#include "DialogOwner.h"
#include "ImageAdding.h"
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

// Private messages of the main window, posted from any thread.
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
//
// Threads: the window belongs to the UI thread; every member function is called there, and its
// state needs no lock. Two things cross threads, each by handing its work to the UI thread: a
// job's JobHold (its release switches the controls back on there) and WindowConversionHost, the
// conversion's view of the window. The adding jobs touch only the image list, which locks
// itself, and message boxes, which show on the UI thread whoever asks. The image list's appended
// callback runs on the thread that appends and only posts kAppendRowMessage.
class CNimbra : public ui::CWindowWnd,
                public ui::INotifyUI,
                public ui::IListCallbackUI,
                public ui::IMessageFilterUI,
                public dialogs::DialogOwner {
public:
    // UI thread, like every member function but Images().
    explicit CNimbra(DesktopServices& desktop);
    // Waits for the running jobs, running the UI thread's events meanwhile.
    ~CNimbra() override;

    QString GetWindowClassName() const override { return QStringLiteral("Nimbra"); }

    // The interface language; set before Create.
    Language UiLanguage() const override { return uiLanguage_; }
    void SetUiLanguage(Language language) override { uiLanguage_ = language; }

    ui::CPaintManagerUI& GetPaintManager() { return paintManager_; }
    // The settings the dialogs edit and a conversion copies (WindowConversionHost copies them
    // on the UI thread).
    ConversionSettings& Settings() override { return settings_; }
    ui::CWindowWnd& OwnerWindow() override { return *this; }
    std::optional<ImageEntry> SelectedImage() override;
    // The selected image, or the first when none is selected.
    dialogs::PreviewSubject PreviewImage() override;
    // Brings the page preview in line with the selection, the list and the settings; does
    // nothing when they are as last shown.
    void RefreshPreview();
    // The images, in list order. Any thread: the list has a lock of its own (ImageList).
    ImageList& Images() { return images_; }
    // Whether a conversion runs (its host sets it on the UI thread).
    bool IsConversionRunning() const { return conversionRunning_; }
    void SetConversionRunning(bool running) { conversionRunning_ = running; }
    // The number of background jobs still running.
    int RunningJobs() const { return jobs_.Running(); }
    // Whether the window asked the program to end (closed, or closed once its jobs end).
    bool IsQuitRequested() const { return quitRequested_; }

    // Switches the sixteen editing controls on or off for every way in (mouse, keyboard,
    // accessible actions, notifications); their look and enabled state stay, while assistive
    // technology reports them as unavailable. The focus is left where Qt puts it (a job's hold
    // brings it back, see HoldControls).
    void EnableControls(bool enable);

    // The commands of the window's controls (UI thread; the jobs they start run on their own).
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

    // The texts of the output fields (UI thread; the conversion reads them through its host).
    QString OutputFolderText() const;
    void SetOutputFolderText(const QString& text);
    QString OutputNameText() const;
    // Shows message `id` with the notice caption, owned by this window, and waits.
    void ShowMessage(unsigned id);
    // Shows `text` as ShowMessage shows a message of the string table.
    void ShowMessageText(const QString& text);
    // Selects the row of image `index` and scrolls it into view.
    void ShowImageRow(int index);
    // Shows "Saved: <size>" below the list until the next conversion starts.
    void ShowSavedSize(uint64_t bytes);

    // The skin library's callbacks, on the UI thread.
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
    // Builds the skin (again, after a language switch). A layout that cannot be read, or lacks
    // a control of skin::kMainControls, is replaced by a one-line notice; the window then has no
    // controls (hasControls_ false) and takes no drops.
    void BuildMainSkin(bool firstBuild);
    // Finds the required controls in `root`; false (and a warning naming what is missing) when
    // one is missing or not of the kind the window uses.
    bool FindControls(ui::CControlUI& root);
    void ForgetControls();
    void ApplyLoadedSettings();
    void SyncRows();
    void EmptyImageList();
    // The selected row, when one of the list's rows is selected.
    std::optional<int> SelectedRow() const;
    // Exchanges the selected row with the one `step` rows away (-1 above, +1 below).
    void MoveSelectedBy(int step);
    void OpenMenu(bool listMenu, ui::CControlUI* owner, const QPoint& clientPoint);
    void OpenDocInfo();
    void OpenAboutDialog();
    void OpenLanguageDialog();
    void OpenPasswordDialog();
    void OpenImageSetDialog();
    // Asks for the output folder and puts the answer in the path field.
    void BrowseOutputPath();
    // Makes this the active window again after a file dialog.
    void TakeBackKeyboard();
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
    // Shows messages of an adding job from the job's own thread, owned by this window, without
    // touching the window there.
    MessageSink JobMessages() const;
    // Remembers the folder of a dialog's answer for the next dialog.
    void RememberDialogFolder(const QString& folder) { lastDialogFolder_ = folder; }
    void ConnectPreview();

    DesktopServices& desktop_;
    Language uiLanguage_ = Language::English;
    ui::CPaintManagerUI paintManager_;
    ConversionSettings settings_;
    ImageList images_;
    SortDirections sortDirections_;
    QString lastDialogFolder_;
    bool conversionRunning_ = false;

    // Whether the skin has every required control. While it has, the controls below are
    // non-null and valid until the skin is built again or the window goes; while not, they
    // are null and nothing that uses them runs.
    bool hasControls_ = false;
    ui::CListUI* fileList_ = nullptr;
    ui::CComboUI* comboOutput_ = nullptr;
    ui::CEditUI* editPath_ = nullptr;
    ui::CControlUI* pathBrowseBtn_ = nullptr;
    ui::CEditUI* outFileName_ = nullptr;
    ui::CProgressUI* progressBar_ = nullptr;
    ui::CControlUI* progressText_ = nullptr;
    ui::CControlUI* cancelBtn_ = nullptr;
    ui::CControlUI* savedSize_ = nullptr;
    // The page preview, where the skin has one.
    dialogs::PagePreviewUI* preview_ = nullptr;

    JobTracker jobs_;
    int controlsHeld_ = 0;
    // The widget that had the focus when the controls were switched off for a job, and the one
    // Qt moved the focus to; the focus returns when the job releases the controls.
    QPointer<QWidget> focusBeforeHold_;
    QPointer<QWidget> focusMovedTo_;
    // Set by the appended callback on any thread, cleared on the UI thread.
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
