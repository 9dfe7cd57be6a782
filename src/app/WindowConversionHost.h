#pragma once

#include "ConversionJob.h"
#include "JobTracker.h"

namespace nimbra::app {

class CNimbra;

// A conversion's view of the main window, and the one place where a job reaches into it.
//
// Threads: every member function is called on the conversion's own thread and hands its work
// to the UI thread (ui::RunOnUiThread), waiting for it there: the window's fields, settings and
// state are read, copied and changed only on the UI thread, so no lock of the window's is ever
// taken. Two exceptions read what has a lock of its own: the image list (ImageCount,
// ImagePaths) and the settings file (SaveSettings writes it on the calling thread). Message
// boxes block the calling thread until the user answers; the caller must hold no lock that the
// UI thread may wait for.
class WindowConversionHost : public ConversionHost {
public:
    // `controls` is the conversion job's hold on the window's controls; ReleaseControls gives
    // it back early. Both must outlive the host.
    WindowConversionHost(CNimbra& window, JobHold& controls)
        : window_(window), controls_(controls) {}

    // The window's interface language, read on the UI thread.
    Language UiLanguage() override;
    // Sets the window's IsConversionRunning on the UI thread.
    void SetConversionRunning(bool running) override;
    // Any thread: the image list locks itself.
    int ImageCount() override;
    QStringList ImagePaths(int count) override;
    // A copy of the window's settings, taken on the UI thread.
    ConversionSettings SettingsSnapshot() override;
    // The output fields, read and changed on the UI thread.
    QString OutputFolderText() override;
    void ClearOutputFolder() override;
    QString OutputNameText() override;
    // Message boxes owned by the window, shown on the UI thread; they block until answered.
    void ShowMessage(unsigned messageId) override;
    void ShowMessageText(const QString& text) override;
    bool ConfirmOverwrite(const QString& text, const QString& caption) override;
    // The list and the size label, changed on the UI thread.
    void ShowImageRow(int index) override;
    void ShowSavedSize(uint64_t bytes) override;
    // Gives back the job's hold (JobHold::Release; the controls come on on the UI thread).
    void ReleaseControls() override;
    // Resets the window's settings on the UI thread.
    void ResetSettings() override;
    // Writes OutPutSet.ini on the calling thread from what it is given; the window is not read.
    void SaveSettings(const ConversionSettings& used, const QString& fileName,
                      const QString& folder) override;

private:
    CNimbra& window_;
    JobHold& controls_;
};

} // namespace nimbra::app
