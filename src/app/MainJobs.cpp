// The main window's background jobs: the commands that start them, the hold on the controls
// each job keeps until it ends, the progress bar and the conversion's cancel button.

#include "CNimbra.h"
#include "ConversionJob.h"
#include "DesktopServices.h"
#include "ImageAdding.h"
#include "LocalizedString.h"
#include "MainSkinNames.h"
#include "MessageBox.h"
#include "MessageIds.h"
#include "ProgressUI.h"
#include "UiThread.h"
#include "WindowConversionHost.h"

#include <QWidget>

namespace nimbra::app {

// ---- starting jobs ----

void CNimbra::StartConversion() {
    JobHold hold = HoldControls();
    if (hasControls_) {
        savedSize_->SetVisible(false); // the size of the last PDF, not of this one
    }
    conversion_ = StartJob(std::move(hold), [this](JobProgress& progress, JobHold& controls) {
        WindowConversionHost host(*this, controls);
        RunConversion(host, &progress, &progress.stop);
    });
}

void CNimbra::AddImageFolder() {
    JobHold hold = HoldControls();
    const std::optional<QString> folder =
        desktop_.ChooseFolder(Owner(), LocalizedString(kMsgAddFolderTitle), DialogStartFolder());
    TakeBackKeyboard();
    if (!folder) {
        return;
    }
    RememberDialogFolder(*folder);
    StartJob(std::move(hold),
             [&images = images_, language = UiLanguage(), message = JobMessages(),
              folder = WithTrailingSlash(*folder)](JobProgress& progress, JobHold&) {
                 SetStringLanguage(language);
                 if (ScanFolder(images, folder, &progress) == 0 && !progress.stop) {
                     message(kMsgNoNewImage);
                 }
             });
}

int CNimbra::AddDroppedFiles(const QStringList& paths) {
    const auto job =
        StartJob(HoldControls(), [&images = images_, language = UiLanguage(),
                                  message = JobMessages(), paths](JobProgress& progress, JobHold&) {
            SetStringLanguage(language);
            AddDroppedPaths(images, paths, message, &progress);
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
    if (!hasControls_) {
        return;
    }
    for (const skin::MainControl& control : skin::kMainControls) {
        if (control.offWhileJobsRun) {
            paintManager_.FindControl(control.name)->SetMouseEnabled(enable);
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
    if (!hasControls_) {
        return;
    }
    progressBar_->SetVisible(show);
    progressText_->SetVisible(show);
    ShowCancel(show && IsConversionRunning());
}

void CNimbra::ShowCancel(bool show) {
    if (cancelBtn_->IsVisible() != show) {
        cancelBtn_->SetVisible(show);
    }
}

void CNimbra::UpdateProgress() {
    if (!hasControls_) {
        return;
    }
    const auto [done, total] = jobs_.Progress();
    const int scale = total > 1000000 ? static_cast<int>(total / 1000000 + 1) : 1;
    progressBar_->SetMaxValue(static_cast<int>(total / scale));
    progressBar_->SetValue(static_cast<int>(done / scale));
    progressText_->SetText(total > 0 ? QStringLiteral("%1 / %2").arg(done).arg(total) : QString());
    ShowCancel(IsConversionRunning());
}

} // namespace nimbra::app
