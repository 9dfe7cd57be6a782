// The main window's background jobs: the commands that start them, the hold on the controls
// each job keeps until it ends, the progress bar and the conversion's cancel button.

#include "CNimbra.h"
#include "ConversionJob.h"
#include "DesktopServices.h"
#include "ImageAdding.h"
#include "LocalizedString.h"
#include "MessageBox.h"
#include "ProgressUI.h"
#include "UiThread.h"
#include "WindowConversionHost.h"

#include <QWidget>

namespace nimbra::app {
namespace {

// The controls a running job makes deaf, in the order they are switched.
const char* const kJobDeafControls[] = {
    "btnStart",    "menubtn",     "btnAddFile",  "btnAddFolder",  "btnRemoveSel", "btnRemoveAll",
    "btnDown",     "btnUp",       "BtnImageSet", "btnpathbrowse", "ComboOutput",  "EditPath",
    "outfilename", "SetPassWord", "filelist",    "closebtn",
};

} // namespace

// ---- starting jobs ----

void CNimbra::StartConversion() {
    JobHold hold = HoldControls();
    if (ui::CControlUI* savedSize = paintManager_.FindControl(QStringLiteral("savedsize"))) {
        savedSize->SetVisible(false); // the size of the last PDF, not of this one
    }
    conversion_ = StartJob(std::move(hold), [this](JobProgress& progress, JobHold& controls) {
        WindowConversionHost host(*this, controls);
        RunConversion(host, &progress, &progress.stop);
    });
}

void CNimbra::AddImageFolder() {
    JobHold hold = HoldControls();
    const std::optional<QString> folder =
        desktop_.ChooseFolder(Owner(), LocalizedString(215), DialogStartFolder());
    TakeBackKeyboard();
    if (!folder) {
        return;
    }
    RememberDialogFolder(*folder);
    StartJob(std::move(hold),
             [this, folder = WithTrailingSlash(*folder)](JobProgress& progress, JobHold&) {
                 SetStringLanguage(UiLanguage());
                 if (ScanFolder(images_, folder, &progress) == 0 && !progress.stop) {
                     ShowMessage(kMsgNoNewImage);
                 }
             });
}

int CNimbra::AddDroppedFiles(const QStringList& paths) {
    const auto job = StartJob(HoldControls(), [this, paths](JobProgress& progress, JobHold&) {
        SetStringLanguage(UiLanguage());
        AddDroppedPaths(
            images_, paths, [this](unsigned id) { ShowMessage(id); }, &progress);
    });
    if (job == nullptr) {
        // The job could not be set up: the drop is ignored, and its hold has been given back.
        ShowMessage(kMsgHeapError);
        return 0;
    }
    return 1;
}

std::shared_ptr<JobProgress> CNimbra::StartJob(JobHold hold, JobTracker::Body body) {
    std::shared_ptr<JobProgress> job = jobs_.Start(std::move(hold), std::move(body));
    if (job != nullptr) {
        ShowProgress(true);
    }
    return job;
}

void CNimbra::CancelConversion() {
    // Each conversion has a flag of its own, so a late cancel cannot reach the next one.
    if (const std::shared_ptr<JobProgress> conversion = conversion_.lock()) {
        conversion->stop = true;
    }
}

void CNimbra::JobsIdle() {
    ShowProgress(false);
    if (quitWhenIdle_) {
        // The offer to stop the jobs has nothing left to stop.
        ui::CloseMessageBoxes();
        RequestQuit();
    }
}

// ---- the hold on the controls ----

void CNimbra::EnableControls(bool enable) {
    ui::RequireUiThread("CNimbra::EnableControls");
    for (const char* name : kJobDeafControls) {
        if (ui::CControlUI* control = paintManager_.FindControl(QString::fromLatin1(name))) {
            control->SetMouseEnabled(enable);
        }
    }
}

JobHold CNimbra::HoldControls() {
    ui::RequireUiThread("CNimbra::HoldControls");
    if (controlsHeld_++ == 0) {
        QWidget* window = GetHWND();
        focusBeforeHold_ = window != nullptr ? window->focusWidget() : nullptr;
        EnableControls(false);
        // Qt moves the focus off a control as it is switched off.
        focusMovedTo_ = window != nullptr ? window->focusWidget() : nullptr;
    }
    return JobHold([this] { ui::RunOnUiThread([this] { GiveBackControls(); }); });
}

void CNimbra::GiveBackControls() {
    if (controlsHeld_ == 0 || --controlsHeld_ > 0) {
        return;
    }
    EnableControls(true);
    QWidget* window = GetHWND();
    if (window == nullptr || focusBeforeHold_ == nullptr || !focusBeforeHold_->isEnabled()) {
        return;
    }
    // The focus goes back where it was, unless the user has put it somewhere since.
    QWidget* now = window->focusWidget();
    if (now == nullptr || now == focusMovedTo_ || !now->isVisible()) {
        focusBeforeHold_->setFocus(Qt::OtherFocusReason);
    }
    focusBeforeHold_ = nullptr;
}

// ---- progress ----

void CNimbra::ShowProgress(bool show) {
    if (show) {
        progressTimer_.start();
        UpdateProgress();
    } else {
        progressTimer_.stop();
    }
    for (ui::CControlUI* control : {static_cast<ui::CControlUI*>(progressBar_), progressText_}) {
        if (control != nullptr) {
            control->SetVisible(show);
        }
    }
    ShowCancel(show && IsConversionRunning());
}

void CNimbra::ShowCancel(bool show) {
    if (cancelBtn_ != nullptr && cancelBtn_->IsVisible() != show) {
        cancelBtn_->SetVisible(show);
    }
}

void CNimbra::UpdateProgress() {
    const auto [done, total] = jobs_.Progress();
    if (progressBar_ != nullptr) {
        const int scale = total > 1000000 ? static_cast<int>(total / 1000000 + 1) : 1;
        progressBar_->SetMaxValue(static_cast<int>(total / scale));
        progressBar_->SetValue(static_cast<int>(done / scale));
    }
    if (progressText_ != nullptr) {
        progressText_->SetText(total > 0 ? QStringLiteral("%1 / %2").arg(done).arg(total)
                                         : QString());
    }
    ShowCancel(IsConversionRunning());
}

} // namespace nimbra::app
