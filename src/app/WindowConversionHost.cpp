#include "WindowConversionHost.h"

#include "CNimbra.h"
#include "MessageBox.h"
#include "UiThread.h"

namespace nimbra::app {

int WindowConversionHost::UiLanguage() {
    return window_.UiLanguage();
}

void WindowConversionHost::SetConversionRunning(bool running) {
    window_.SetConversionRunning(running);
}

int WindowConversionHost::ImageCount() {
    return window_.Images().Count();
}

QStringList WindowConversionHost::ImagePaths(int count) {
    return window_.Images().Paths(count);
}

ConversionSettings WindowConversionHost::SettingsSnapshot() {
    ConversionSettings copy;
    ui::RunOnUiThread([&] { copy = window_.Settings(); });
    return copy;
}

QString WindowConversionHost::OutputFolderText() {
    return window_.OutputFolderText();
}

void WindowConversionHost::ClearOutputFolder() {
    window_.SetOutputFolderText(QString());
}

QString WindowConversionHost::OutputNameText() {
    return window_.OutputNameText();
}

void WindowConversionHost::ShowMessage(unsigned messageId) {
    window_.ShowMessage(messageId);
}

void WindowConversionHost::ShowMessageText(const QString& text) {
    window_.ShowMessageText(text);
}

void WindowConversionHost::ShowImageRow(int index) {
    ui::RunOnUiThread([&] { window_.ShowImageRow(index); });
}

void WindowConversionHost::ShowSavedSize(uint64_t bytes) {
    ui::RunOnUiThread([&] { window_.ShowSavedSize(bytes); });
}

bool WindowConversionHost::ConfirmOverwrite(const QString& text, const QString& caption) {
    const ui::MessageBoxRequest request =
        ui::RequestFromStyle(window_.GetHWND(), text, caption, ui::kMbOkCancel);
    return ui::ShowMessageBox(request) == ui::MessageBoxAnswer::Ok;
}

void WindowConversionHost::ReleaseControls() {
    controls_.Release();
}

void WindowConversionHost::ResetSettings() {
    ui::RunOnUiThread([&] { ResetConversionSettings(window_.Settings()); });
}

void WindowConversionHost::SaveSettings(const ConversionSettings& used, const QString& fileName,
                                        const QString& folder) {
    SaveConversionSettings(used, fileName, folder);
}

} // namespace nimbra::app
