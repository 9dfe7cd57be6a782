/*
 * Converts a list of image files into one PDF. save validates the options, prepares the images
 * under a common memory budget and hands them to WriteDocument, which builds a page for each
 * prepared image in a qpdf document and writes it through an AtomicOutputFile that is committed
 * last. Progress continues from the prepared images to the total while qpdf writes, and those
 * reports are also where the write notices a cancel request. Standard exceptions leave save as
 * PtlException.
 */
#include "PdfDocument.h"

#include "AtomicOutputFile.h"
#include "ImagePreparation.h"
#include "ImageXObject.h"
#include "NettleCrypto.h"
#include "Placement.h"
#include "PtlException.h"

#include <new>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace nimbra::pdf {

namespace {

// Memory that the spools of one save may hold before they move data to temporary files.
constexpr size_t kSpoolMemory = size_t{24} << 20;

// Builds a new array on each call, so the two boxes of a page share no object. Sides have at most
// four decimals with trailing zeros dropped: 595.5 is written as 595.5, not 595.5000.
QPDFObjectHandle PageBox(const PageOptions& page) {
    auto box = QPDFObjectHandle::newArray();
    box.appendItem(QPDFObjectHandle::newInteger(0));
    box.appendItem(QPDFObjectHandle::newInteger(0));
    box.appendItem(QPDFObjectHandle::newReal(page.pageWidth, 4, true));
    box.appendItem(QPDFObjectHandle::newReal(page.pageHeight, 4, true));
    return box;
}

QPDFObjectHandle OpacityState(const PageOptions& page) {
    auto state = QPDFObjectHandle::newDictionary();
    state.replaceKey("/Type", QPDFObjectHandle::newName("/ExtGState"));
    // PDF wants a fraction: 45 percent becomes 0.45. /ca governs fills and images, /CA strokes.
    const double alpha = double(page.opacityPercent) / 100.0;
    state.replaceKey("/ca", QPDFObjectHandle::newReal(alpha, 4, true));
    state.replaceKey("/CA", QPDFObjectHandle::newReal(alpha, 4, true));
    return state;
}

QPDFObjectHandle MakePage(QPDF& pdf, const PageOptions& options, const PreparedImage& image,
                          QPDFObjectHandle xobject, QPDFObjectHandle opacity) {
    const PagePlacement placed = PlaceOnPage(
        options, PageImage{image.width, image.height, image.orientation, image.xDpi, image.yDpi});
    // From here on the page returned by the placement counts, not `options`: its size and rotation
    // go into the dictionary and the content.
    const PageOptions& page = placed.page;
    const Placement& placement = placed.image;
    // A null handle means full opacity; the page then gets neither the /ExtGState resource nor a
    // reference to it in its content.
    const bool translucent = !opacity.isNull();
    auto resources = QPDFObjectHandle::newDictionary();
    auto xobjects = QPDFObjectHandle::newDictionary();
    // The resource names must match those given to PageContent below. They are local to the page's
    // own resources, so every page can use the same ones.
    xobjects.replaceKey("/Im0", xobject);
    resources.replaceKey("/XObject", xobjects);
    if (translucent) {
        auto states = QPDFObjectHandle::newDictionary();
        states.replaceKey("/GS0", opacity);
        resources.replaceKey("/ExtGState", states);
    }
    auto content = QPDFObjectHandle::newStream(
        &pdf, PageContent(page, placement, "Im0", translucent ? "GS0" : ""));

    auto dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    dict.replaceKey("/MediaBox", PageBox(page));
    dict.replaceKey("/TrimBox", PageBox(page));
    dict.replaceKey("/Rotate", QPDFObjectHandle::newInteger(NormalizedRotation(page.rotation)));
    dict.replaceKey("/Resources", resources);
    dict.replaceKey("/Contents", content);
    // The page tree refers to its pages indirectly, so the dictionary must be an indirect object.
    return pdf.makeIndirectObject(dict);
}

void SetProducer(QPDF& pdf, const std::string& producer) {
    auto info = QPDFObjectHandle::newDictionary();
    info.replaceKey("/Producer", QPDFObjectHandle::newUnicodeString(producer));
    // The trailer's /Info entry must be an indirect reference as well.
    pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));
}

void SetSecurity(QPDFWriter& writer, const SecurityOptions& security) {
    if (!security.encryptUser && !security.encryptOwner) {
        return;
    }
    // The conditional makes a temporary string, which this reference keeps alive to the end of the
    // function, so c_str() below stays valid.
    const std::string& user = security.encryptUser ? security.userPassword : std::string();
    // With an open password alone, the permission password is the same text: nothing opens the
    // file without it.
    const std::string& owner = security.encryptOwner ? security.ownerPassword : user;
    const bool allow = !security.encryptOwner; // a permission password refuses everything
    // Revision 6 means AES-256. With an open password alone, both passwords are equal and
    // everything is allowed; with a permission password, all flags are false and printing is none.
    // The last argument encrypts the metadata too.
    writer.setR6EncryptionParameters(user.c_str(), owner.c_str(), allow, allow, allow, allow, allow,
                                     allow, allow ? qpdf_r3p_full : qpdf_r3p_none, true);
}

// Reports the writer's progress and stops the write when the caller cancels.
class WriteProgress : public QPDFWriter::ProgressReporter {
public:
    // Keeps a reference to the callback and the bare cancel pointer, so both must outlive the
    // writer.
    WriteProgress(const SaveProgress& progress, const std::atomic<bool>* cancel, int prepared,
                  int total)
        : progress_(progress), cancel_(cancel), prepared_(prepared), total_(total) {}
    void reportProgress(int percent) override {
        // The exception leaves through QPDFWriter::write, so the commit is not reached. A null
        // pointer means the write cannot be cancelled.
        if (cancel_ != nullptr && cancel_->load()) {
            throw PtlException(PtlException::Cancelled, "cancelled");
        }
        if (progress_) {
            // Maps qpdf's percentage onto the steps after preparation: with 10 prepared of 20 in
            // total, 50 percent reports 10 + 10 * 50 / 100 = 15. Multiplying first keeps the
            // integer division from giving 0.
            progress_(prepared_ + (total_ - prepared_) * percent / 100, total_);
        }
    }

private:
    const SaveProgress& progress_;
    const std::atomic<bool>* cancel_;
    int prepared_;
    int total_;
};

void WriteDocument(const std::vector<std::shared_ptr<const PreparedImage>>& images,
                   const DocumentOptions& options, const std::string& outputPath,
                   const std::string& producer, const SaveProgress& progress,
                   const std::atomic<bool>* cancel) {
    StreamDataFailure imageFailure; // outlives the streams that record into it
    QPDF pdf;
    pdf.emptyPDF();
    pdf.setSuppressWarnings(true);
    QPDFPageDocumentHelper pages(pdf);
    IccProfileCache iccProfiles;
    // One indirect object serves all pages, so the graphics state is stored once however many
    // images there are.
    const QPDFObjectHandle opacity = options.page.opacityPercent < 100
                                         ? pdf.makeIndirectObject(OpacityState(options.page))
                                         : QPDFObjectHandle::newNull();
    for (const auto& image : images) {
        QPDFObjectHandle xobject;
        try {
            xobject = MakeImageXObject(pdf, image, iccProfiles, imageFailure);
        } catch (...) {
            RethrowNamingImage(image->path);
        }
        // The false argument appends the page at the end, which keeps the pages in the order of
        // `images`.
        pages.addPage(QPDFPageObjectHelper(MakePage(pdf, options.page, *image, xobject, opacity)),
                      false);
    }
    SetProducer(pdf, producer);

    AtomicOutputFile output(outputPath);
    QPDFWriter writer(pdf);
    // The path only describes the output in qpdf's messages. The false argument stops qpdf from
    // closing the stream, which stays with `output` until the commit.
    writer.setOutputFile(outputPath.c_str(), output.stream(), false);
    // Leaves already encoded stream data, such as JPEG, as it is; the next setting still
    // compresses streams that have no filter, such as page contents.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setCompressStreams(true);
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.setMinimumPDFVersion("1.7");
    writer.setLinearization(options.linearize);
    SetSecurity(writer, options.security);
    const int total = static_cast<int>(images.size()) * kSaveStepsPerImage;
    writer.registerProgressReporter(
        std::make_shared<WriteProgress>(progress, cancel, static_cast<int>(images.size()), total));
    try {
        writer.write();
    } catch (...) {
        // A failure recorded while stream data was supplied takes precedence over the exception
        // qpdf let out; if none was recorded, the original exception goes on.
        imageFailure.rethrowIfAny();
        throw;
    }
    // Reached only when the whole document was written without an exception.
    output.commit();
}

void ValidateImageQuality(const ImageQualityOptions& images) {
    // The two limits are checked for this setting alone; with any other, out-of-range numbers are
    // accepted.
    if (images.quality != ImageQuality::Smaller) {
        return;
    }
    if (images.maxDpi < 1 || images.maxDpi > 9600) {
        throw PtlException(PtlException::BadParameter, "bad image setting: resolution must be "
                                                       "from 1 to 9600 dpi");
    }
    if (images.jpegQuality < 1 || images.jpegQuality > 100) {
        throw PtlException(PtlException::BadParameter,
                           "bad image setting: JPEG quality must be from 1 to 100");
    }
}

} // namespace

// Only stores its arguments; paths and options are first checked in save.
PdfDocument::PdfDocument(std::vector<std::string> imagePaths, DocumentOptions options)
    : imagePaths_(std::move(imagePaths)), options_(std::move(options)) {}

void PdfDocument::save(const std::string& outputPath, const std::string& producer,
                       const SaveProgress& progress, const std::atomic<bool>* cancel) const {
    // Comes before any qpdf object exists, since the provider must be in place before cryptography
    // is used. The result is ignored: on false, qpdf keeps its own provider.
    UseNettleCrypto();
    ValidatePageOptions(options_.page);
    ValidateImageQuality(options_.images);
    if (imagePaths_.empty()) {
        throw PtlException(PtlException::BadParameter, "no images to convert");
    }
    try {
        // Declared before the images so that it is destroyed after them.
        SpoolBudget budget(kSpoolMemory);
        const auto images = PrepareImages(ListPages(imagePaths_, options_.firstPageOnly), options_,
                                          budget, progress, cancel);
        WriteDocument(images, options_, outputPath, producer, progress, cancel);
    } catch (const PtlException&) {
        // Passes on unchanged, so that codes such as Cancelled or BadParameter survive the
        // handlers below.
        throw;
    } catch (const std::bad_alloc&) {
        throw PtlException(PtlException::OutOfMemory, "not enough memory");
    } catch (const std::exception& e) {
        throw PtlException(PtlException::CannotWriteOutput, outputPath + ": " + e.what());
    }
}

} // namespace nimbra::pdf
