#pragma once

#include "ConversionSettings.h"
#include "DocumentOptions.h"
#include "JobProgress.h"
#include "Languages.h"
#include "MessageIds.h"

#include <QString>
#include <QStringList>
#include <atomic>

namespace nimbra {

// The message of a PtlException code: CannotWriteOutput gives kMsgCannotWrite, CannotCloseOutput
// kMsgCannotClose, CannotOpenImage kMsgCannotOpen, BadParameter kMsgBadParameter, OutOfMemory
// kMsgNoMemory, any other code kMsgOtherError.
unsigned MessageForErrorCode(int code);

// The output file name as a conversion uses it: ".pdf" is appended unless the name already
// ends in exactly ".pdf" (letter case counts), so a name shorter than four characters always
// gets it.
QString OutputFileName(const QString& name);

// The text of the overwrite question for `fileName` (kMsgOverwriteBefore, the name,
// kMsgOverwriteAfter), in the string
// language of the calling thread.
QString OverwriteQuestion(const QString& fileName);

// The document options of a conversion from the texts of `settings` (numbers by ToSettingFloat
// and ToSettingInt, passwords as UTF-8).
pdf::DocumentOptions DocumentOptionsFrom(const ConversionSettings& settings);

// What a conversion needs from the window that started it.
//
// Threads: every call comes from the conversion's own thread, one at a time, and the host
// answers on whatever thread owns what it reads (the window: on its UI thread, while the
// conversion waits). The conversion holds no lock while it calls. Message boxes block until the
// user closes them.
class ConversionHost {
public:
    virtual ~ConversionHost() = default;
    virtual Language UiLanguage() = 0;
    virtual void SetConversionRunning(bool running) = 0;
    virtual int ImageCount() = 0;
    // The full paths of the first `count` images, in list order.
    virtual QStringList ImagePaths(int count) = 0;
    virtual ConversionSettings SettingsSnapshot() = 0;
    virtual QString OutputFolderText() = 0;
    virtual void ClearOutputFolder() = 0;
    virtual QString OutputNameText() = 0;
    virtual void ShowMessage(unsigned messageId) = 0;
    // Shows `text` as ShowMessage shows a message of the string table.
    virtual void ShowMessageText(const QString& text) = 0;
    // Selects the row of image `index` (in list order) and scrolls it into view.
    virtual void ShowImageRow(int index) = 0;
    // Tells the user how large the PDF just written is (`bytes`), so that the effect of the
    // image quality shows.
    virtual void ShowSavedSize(uint64_t bytes) = 0;
    // Asks whether to replace the existing output; true for OK, false for Cancel or a closed box.
    virtual bool ConfirmOverwrite(const QString& text, const QString& caption) = 0;
    // The job gives the window's controls back before it ends, where the order of events asks
    // for it: before the failure message of a save, and after the success message but before
    // the settings are saved. Every other ending gives them back when the job ends, which is
    // the host's business (the window turns them on once no other job holds them).
    virtual void ReleaseControls() = 0;
    virtual void ResetSettings() = 0;
    virtual void SaveSettings(const ConversionSettings& used, const QString& fileName,
                              const QString& folder) = 0;
};

// How a conversion ended.
enum class ConversionEnding {
    FailedCheck,        // a check failed: its message; settings untouched
    CancelledOverwrite, // the user kept the existing file: settings reset, no message
    FailedSave,         // settings reset, message 166
    Success,            // the size shown, message 167, then the settings saved and reset
    Error,              // the message of the error code (naming the image at fault, whose
                        // row is selected first); settings untouched
    Cancelled,          // the user stopped it: nothing written, no message, settings untouched
};

// Turns the host's image list into one PDF: the checks in their order (images, folder, folder
// exists, file name, overwrite), the document built and saved (the file appears only when
// complete; an existing file survives any failure), then the ending's steps in their order.
// `progress` counts the images, each once (an image is done when its page has been written);
// `cancel` stops the conversion.
ConversionEnding RunConversion(ConversionHost& host, JobProgress* progress = nullptr,
                               const std::atomic<bool>* cancel = nullptr);

} // namespace nimbra
