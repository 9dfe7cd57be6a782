/*
 * Runs one conversion from the window's state to a saved PDF. RunConversion creates a Conversion
 * whose Run sets the language and brackets the work with the running flag; RunGuarded turns
 * exceptions into endings; CheckAndConvert stops at the first failed check; BuildAndSave
 * assembles, writes and reports. The host is the only way to the user, and the order of its calls
 * matters because message boxes block. The free functions at the end supply the messages, file
 * name and options these steps use.
 */
#include "ConversionJob.h"

#include "ConversionErrorText.h"
#include "LocalizedString.h"
#include "PageSettingsCheck.h"
#include "PdfAssembly.h"
#include "PtlException.h"
#include "WideToAnsi.h"

#include <QFileInfo>
#include <array>
#include <new>

namespace nimbra {
namespace {

// Each part of the overwrite question is looked up into a buffer of this many code units,
// the last of which stays zero.
constexpr unsigned kQuestionBufferUnits = 260;

QString LookUpPart(unsigned id) {
    std::array<char16_t, kQuestionBufferUnits> buffer{};
    // The lookup is told of 259 units, so the last of the 260 stays zero, and fromUtf16, which
    // gets no length, always finds an end. A lookup that writes nothing gives an empty string.
    LoadLocalizedString(buffer.data(), kQuestionBufferUnits - 1, id);
    return QString::fromUtf16(buffer.data());
}

// What the job found out before it builds the document.
struct CheckedOutput {
    QString folder;   // ends in '/'
    QString fileName; // ends in ".pdf"
};

// Serves a single run: imagePaths_ starts empty and is filled once, so a second run on the same
// object would begin with the paths of the first.
class Conversion {
public:
    Conversion(ConversionHost& host, JobProgress* progress, const std::atomic<bool>* cancel)
        : host_(host), progress_(progress), cancel_(cancel) {}

    ConversionEnding Run() {
        // Comes first because the message texts are looked up in the string language of the
        // calling thread.
        SetStringLanguage(host_.UiLanguage());
        host_.SetConversionRunning(true);
        // RunGuarded turns PtlException and the standard exceptions into an ending, so the running
        // flag is taken back after those failures too.
        const ConversionEnding ending = RunGuarded();
        host_.SetConversionRunning(false);
        return ending;
    }

private:
    ConversionEnding RunGuarded() {
        try {
            return CheckAndConvert();
        } catch (const PtlException& error) {
            // A cancelled save arrives as an exception, unlike a failed one, which SaveDocument
            // reports by returning false. The user asked for it, so no message follows.
            if (error.getErrorCode() == PtlException::Cancelled) {
                return ConversionEnding::Cancelled;
            }
            // bad_alloc derives from std::exception, so its handler must stand before the general
            // one, or running out of memory would lose its own message.
            return EndWithError(error);
        } catch (const std::bad_alloc&) {
            return EndWithError(PtlException(PtlException::OutOfMemory, "not enough memory"));
        } catch (const std::exception& error) {
            return EndWithError(PtlException(0, error.what()));
        }
    }

    ConversionEnding CheckAndConvert() {
        const int imageCount = host_.ImageCount();
        if (imageCount == 0) {
            return FailCheck(kMsgNoImages);
        }
        // A copy taken once: the document is built from it and the same values are saved at the
        // end, even if the window's settings change in between.
        const ConversionSettings used = host_.SettingsSnapshot();
        const pdf::DocumentOptions options = DocumentOptionsFrom(used);

        QString folder = host_.OutputFolderText();
        if (folder.isEmpty()) {
            return FailCheck(kMsgEmptyPath);
        }
        // Later steps join folder and file name directly, so "/home/out" must become "/home/out/"
        // here.
        if (!folder.endsWith(u'/')) {
            folder += u'/';
        }
        if (!QFileInfo::exists(folder)) {
            // Not done through FailCheck, because the folder field is cleared too, once the user
            // has closed the message.
            host_.ShowMessage(kMsgInvalidPath);
            host_.ClearOutputFolder();
            return ConversionEnding::FailedCheck;
        }
        const QString typedName = host_.OutputNameText();
        if (typedName.isEmpty()) {
            return FailCheck(kMsgEmptyFileName);
        }
        const QString fileName = OutputFileName(typedName);
        // The question is asked only when the file exists, and with the final name: for a typed
        // "scan" the test is for "scan.pdf".
        if (QFileInfo::exists(folder + fileName) &&
            !host_.ConfirmOverwrite(OverwriteQuestion(fileName), LookUpPart(kMsgNoticeCaption))) {
            host_.ResetSettings();
            return ConversionEnding::CancelledOverwrite;
        }
        return BuildAndSave(imageCount, used, options, {folder, fileName});
    }

    ConversionEnding BuildAndSave(int imageCount, const ConversionSettings& used,
                                  const pdf::DocumentOptions& options,
                                  const CheckedOutput& output) {
        // The document would refuse these options with BadParameter; saying which value and its
        // limit spares the user a guess (a settings file edited by hand can hold any value).
        if (const auto problem = pdf::CheckPageOptions(options.page)) {
            // Reported here instead of thrown, so EndWithError is not involved and no image row is
            // selected.
            host_.ShowMessageText(LocalizedString(MessageForErrorCode(PtlException::BadParameter)) +
                                  u'\n' + PageOptionProblemText(*problem));
            return ConversionEnding::Error;
        }
        AssemblyInputs inputs;
        // Uses the count read at the start, so images appended to the list since then are left
        // out. Kept in a member because EndWithError needs the list to find the position of a
        // failing image; before this line it is empty, and no row can be selected.
        imagePaths_ = host_.ImagePaths(imageCount);
        inputs.imagePaths = imagePaths_;
        inputs.options = options;
        const std::unique_ptr<pdf::PdfDocument> document = AssemblePdf(inputs);
        pdf::SaveProgress report;
        if (progress_ != nullptr) {
            // The window counts images, each once.
            report = [this](int done, int total) {
                // Division rounds down, so an image counts only when all its steps are done. With
                // two steps per image, for example, 5 of 8 steps would show as 2 of 4 images.
                progress_->Set(done / pdf::kSaveStepsPerImage, total / pdf::kSaveStepsPerImage);
            };
        }
        if (!SaveDocument(document.get(), output.folder, output.fileName, kProducer, report,
                          cancel_)) {
            host_.ResetSettings();
            // The controls are back while the user reads the message.
            host_.ReleaseControls();
            host_.ShowMessage(kMsgFailed);
            return ConversionEnding::FailedSave;
        }
        host_.ShowSavedSize(
            static_cast<uint64_t>(QFileInfo(output.folder + output.fileName).size()));
        host_.ShowMessage(kMsgSuccess);
        // The controls are back before the settings file is written.
        host_.ReleaseControls();
        // Saves the snapshot that made this PDF, not what the window holds now. The reset follows
        // the save.
        host_.SaveSettings(used, output.fileName, output.folder);
        host_.ResetSettings();
        return ConversionEnding::Success;
    }

    ConversionEnding FailCheck(unsigned messageId) {
        host_.ShowMessage(messageId);
        return ConversionEnding::FailedCheck;
    }

    ConversionEnding EndWithError(const PtlException& error) {
        const ConversionErrorReport report = DescribeConversionError(error, imagePaths_);
        // The index is -1 when the error names no image or one that is not in the list. The row is
        // selected before the message, since the message blocks and the user should see the row
        // while reading it.
        if (report.imageIndex >= 0) {
            host_.ShowImageRow(report.imageIndex);
        }
        host_.ShowMessageText(report.text);
        return ConversionEnding::Error;
    }

    ConversionHost& host_;
    JobProgress* progress_;
    const std::atomic<bool>* cancel_;
    QStringList imagePaths_; // the images being converted, once the checks have passed
};

} // namespace

// The codes for damaged, unsupported and oversized images take the default;
// DescribeConversionError adds the particulars in the lines below this message.
unsigned MessageForErrorCode(int code) {
    switch (code) {
    case PtlException::CannotWriteOutput:
        return kMsgCannotWrite;
    case PtlException::CannotCloseOutput:
        return kMsgCannotClose;
    case PtlException::CannotOpenImage:
        return kMsgCannotOpen;
    case PtlException::BadParameter:
        return kMsgBadParameter;
    case PtlException::OutOfMemory:
        return kMsgNoMemory;
    default:
        return kMsgOtherError;
    }
}

QString OutputFileName(const QString& name) {
    // The comparison is exact: "scan.pdf" stays, while "scan.PDF" becomes "scan.PDF.pdf".
    return name.endsWith(QLatin1String(".pdf"), Qt::CaseSensitive) ? name
                                                                   : name + QLatin1String(".pdf");
}

QString OverwriteQuestion(const QString& fileName) {
    // The name is joined between two looked-up parts instead of filled into a pattern, so a "%1"
    // in it stays as typed, and the buffer limit of the parts does not shorten it.
    return LookUpPart(kMsgOverwriteBefore) + fileName + LookUpPart(kMsgOverwriteAfter);
}

ConversionEnding RunConversion(ConversionHost& host, JobProgress* progress,
                               const std::atomic<bool>* cancel) {
    return Conversion(host, progress, cancel).Run();
}

pdf::DocumentOptions DocumentOptionsFrom(const ConversionSettings& settings) {
    pdf::DocumentOptions options;
    options.page = PageOptionsFrom(settings);
    options.images = ImageQualityFrom(settings);
    options.security.encryptUser = settings.encryptUser;
    // Passwords are converted whether or not their encrypt flag is set; the flags travel
    // separately.
    options.security.userPassword = WideToAnsi(settings.userPassword);
    options.security.encryptOwner = settings.encryptOwner;
    options.security.ownerPassword = WideToAnsi(settings.ownerPassword);
    options.linearize = settings.linearize;
    options.firstPageOnly = settings.firstPageOnly;
    return options;
}

} // namespace nimbra
