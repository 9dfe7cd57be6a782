#pragma once

#include "ConversionJob.h"
#include "JobTracker.h"

namespace nimbra::app {

class CNimbra;

// A conversion's view of the main window: the fields and the settings record are read and
// changed on the UI thread, message boxes are owned by the window, the settings file is written
// on the job's own thread.
class WindowConversionHost : public ConversionHost {
public:
    // `controls` is the conversion job's hold on the window's controls; ReleaseControls gives
    // it back early.
    WindowConversionHost(CNimbra& window, JobHold& controls)
        : window_(window), controls_(controls) {}

    int UiLanguage() override;
    void SetConversionRunning(bool running) override;
    int ImageCount() override;
    QStringList ImagePaths(int count) override;
    ConversionSettings SettingsSnapshot() override;
    QString OutputFolderText() override;
    void ClearOutputFolder() override;
    QString OutputNameText() override;
    void ShowMessage(unsigned messageId) override;
    void ShowMessageText(const QString& text) override;
    void ShowImageRow(int index) override;
    void ShowSavedSize(uint64_t bytes) override;
    bool ConfirmOverwrite(const QString& text, const QString& caption) override;
    void ReleaseControls() override;
    void ResetSettings() override;
    void SaveSettings(const ConversionSettings& used, const QString& fileName,
                      const QString& folder) override;

private:
    CNimbra& window_;
    JobHold& controls_;
};

} // namespace nimbra::app
