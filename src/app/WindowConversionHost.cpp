/*
 * Each call from a conversion is forwarded to the main window, mostly as a lambda run on the UI
 * thread. Calls that need an answer go through OnUiThread, which carries the result back to the
 * waiting thread. The image list, the release of the controls and the writing of settings are
 * called directly.
 */
#include "WindowConversionHost.h"

#include "CNimbra.h"
#include "MessageBox.h"
#include "UiThread.h"

namespace nimbra::app {

namespace {

// The result of `read`, run on the UI thread.
template <class Read> auto OnUiThread(Read read) {
    // The result is built empty and then assigned, so its type needs a default constructor.
    // Capturing it by reference relies on RunOnUiThread returning only after the read has run.
    decltype(read()) result{};
    ui::RunOnUiThread([&] { result = read(); });
    return result;
}

} // namespace

Language WindowConversionHost::UiLanguage() {
    return OnUiThread([this] { return window_.UiLanguage(); });
}

void WindowConversionHost::SetConversionRunning(bool running) {
    ui::RunOnUiThread([&] { window_.SetConversionRunning(running); });
}

int WindowConversionHost::ImageCount() {
    return window_.Images().Count();
}

QStringList WindowConversionHost::ImagePaths(int count) {
    return window_.Images().Paths(count);
}

ConversionSettings WindowConversionHost::SettingsSnapshot() {
    // The lambda returns by value, so the copy is made on the UI thread and later edits in the
    // window don't reach it.
    return OnUiThread([this] { return window_.Settings(); });
}

QString WindowConversionHost::OutputFolderText() {
    return OnUiThread([this] { return window_.OutputFolderText(); });
}

void WindowConversionHost::ClearOutputFolder() {
    ui::RunOnUiThread([this] { window_.SetOutputFolderText(QString()); });
}

QString WindowConversionHost::OutputNameText() {
    return OnUiThread([this] { return window_.OutputNameText(); });
}

void WindowConversionHost::ShowMessage(unsigned messageId) {
    ui::RunOnUiThread([&] { window_.ShowMessage(messageId); });
}

void WindowConversionHost::ShowMessageText(const QString& text) {
    ui::RunOnUiThread([&] { window_.ShowMessageText(text); });
}

bool WindowConversionHost::ConfirmOverwrite(const QString& text, const QString& caption) {
    // The window handle is also fetched on the UI thread. An answer other than Ok counts as a
    // refusal.
    return OnUiThread([&] {
        const ui::MessageBoxRequest request =
            ui::RequestFromStyle(window_.GetHWND(), text, caption, ui::kMbOkCancel);
        return ui::ShowMessageBox(request) == ui::MessageBoxAnswer::Ok;
    });
}

void WindowConversionHost::ShowImageRow(int index) {
    ui::RunOnUiThread([&] { window_.ShowImageRow(index); });
}

void WindowConversionHost::ShowSavedSize(uint64_t bytes) {
    ui::RunOnUiThread([&] { window_.ShowSavedSize(bytes); });
}

void WindowConversionHost::ReleaseControls() {
    controls_.Release();
}

void WindowConversionHost::ResetSettings() {
    ui::RunOnUiThread([this] { ResetConversionSettings(window_.Settings()); });
}

void WindowConversionHost::SaveSettings(const ConversionSettings& used, const QString& fileName,
                                        const QString& folder) {
    SaveConversionSettings(used, fileName, folder);
}

} // namespace nimbra::app
