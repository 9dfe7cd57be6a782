/*
 * Gets one page's image ready for the PDF and later supplies its encoded bytes. PreparePage takes
 * the first form that applies: a smaller version, the data already compressed in the file, or
 * decoded pixels compressed without loss. PrepareImage adds the page to errors from files with
 * several pages. ReplayEncodedData runs at writing time and may read the source file again, so
 * that file must stay unchanged until then.
 */
#include "PreparedImage.h"

#include "ImageFile.h"
#include "ImageSource.h"
#include "PtlException.h"
#include "SmallerImage.h"

#include <algorithm>
#include <vector>

namespace nimbra::pdf {

namespace {

PreparedImage PreparePage(const std::string& path, uint32_t page, const DocumentOptions& options,
                          SpoolBudget& budget) {
    imaging::OpenedImage opened = imaging::OpenImageForEmbedding(path, page);
    if (auto smaller = PrepareSmallerImage(path, page, opened, options, budget)) {
        // Set here so that the resolution is the one read from the source file, whichever form the
        // image takes.
        smaller->xDpi = opened.info.xDpi;
        smaller->yDpi = opened.info.yDpi;
        return std::move(*smaller);
    }
    PreparedImage prepared;
    prepared.path = path;
    prepared.xDpi = opened.info.xDpi;
    prepared.yDpi = opened.info.yDpi;
    if (opened.encoded) {
        auto& encoded = *opened.encoded;
        prepared.width = encoded.width;
        prepared.height = encoded.height;
        prepared.orientation = encoded.orientation;
        // Empty bytes mean the data is still in the file: encodedBytes stays null, and
        // ReplayEncodedData then reads the file ranges.
        if (!encoded.bytes.empty()) {
            prepared.encodedBytes = std::make_unique<Spool>(budget);
            prepared.encodedBytes->write(encoded.bytes.data(), encoded.bytes.size());
            // Swapping with an empty vector gives the memory back at once; clear() would keep the
            // capacity.
            std::vector<uint8_t>().swap(encoded.bytes);
        }
        prepared.encoded = std::make_unique<imaging::EncodedImage>(std::move(encoded));
        return prepared;
    }
    if (!opened.pixels) {
        throw PtlException(PtlException::UnsupportedImage, path, "cannot be embedded");
    }
    prepared.layout = opened.pixels->layout();
    prepared.width = prepared.layout.width;
    prepared.height = prepared.layout.height;
    prepared.orientation = prepared.layout.orientation;
    prepared.pixels = EncodePixels(*opened.pixels, budget);
    return prepared;
}

} // namespace

PreparedImage PrepareImage(const PageSource& source, const DocumentOptions& options,
                           SpoolBudget& budget) {
    if (source.pagesInFile <= 1) {
        return PreparePage(source.path, source.page, options, budget);
    }
    try {
        return PreparePage(source.path, source.page, options, budget);
    } catch (const PtlException& error) {
        throw imaging::NamePage(error, source.path, source.page, source.pagesInFile);
    }
}

void RethrowNamingImage(const std::string& path) {
    try {
        // This rethrows the exception being handled, so the function must be called from within a
        // catch block; elsewhere the program would terminate. Errors of other types pass through
        // unchanged.
        throw;
    } catch (const PtlException& e) {
        const int code = e.getErrorCode();
        const bool imageFault =
            code == PtlException::CannotOpenImage || code == PtlException::CorruptImage ||
            code == PtlException::UnsupportedImage || code == PtlException::ImageTooLarge;
        // A path already recorded is kept, as it was set closer to the fault.
        if (imageFault && e.imagePath().empty()) {
            throw PtlException(code, path, e.reason());
        }
        throw;
    }
}

void ReplayEncodedData(const PreparedImage& image,
                       const std::function<void(const uint8_t*, size_t)>& sink) {
    if (image.encodedBytes) {
        image.encodedBytes->replay(sink);
        return;
    }
    const imaging::EncodedImage& encoded = *image.encoded;
    imaging::ImageFile file(encoded.path.empty() ? image.path : encoded.path);
    // The ranges describe the file as it was prepared; in a file that changed since, they would
    // embed whatever bytes are there now.
    if (!(file.stamp() == encoded.source)) {
        throw PtlException(PtlException::CannotOpenImage, file.path(), "changed while converting");
    }
    std::vector<uint8_t> chunk(1 << 16);
    // The ranges reach the sink in list order as one run of bytes. A range of 150000 bytes goes
    // out as 65536, 65536 and 18928, so memory use does not grow with the image.
    for (const auto& [offset, length] : encoded.fileRanges) {
        uint64_t done = 0;
        while (done < length) {
            const size_t want =
                static_cast<size_t>(std::min<uint64_t>(chunk.size(), length - done));
            file.readExactly(offset + done, chunk.data(), want);
            sink(chunk.data(), want);
            done += want;
        }
    }
}

} // namespace nimbra::pdf
