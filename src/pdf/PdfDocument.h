#pragma once

#include "DocumentOptions.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace nimbra::pdf {

// Progress of a save: `done` of `total` steps. Each page is kSaveStepsPerImage steps: one when
// its image has been prepared, one when the page has been written.
using SaveProgress = std::function<void(int done, int total)>;
inline constexpr int kSaveStepsPerImage = 2;

// One PDF made of images, one page per image in list order (every page of a multi-page TIFF or
// JBIG2 file where the file stands, unless the options ask for the first page only), every page
// of the same size and rotation, each image placed by PlaceImage and embedded without loss (see
// ImageXObject.h), or made smaller where the options ask for it (SmallerImage.h).
//
// Building the document only records what to do; save() reads the images, one at a time per
// worker, when the writer needs them. Every failure is a PtlException: BadParameter for the
// options, the image layer's codes for an image, CannotWriteOutput and CannotCloseOutput for the
// output, OutOfMemory when memory runs out.
class PdfDocument {
public:
    PdfDocument(std::vector<std::string> imagePaths, DocumentOptions options);

    const std::vector<std::string>& imagePaths() const { return imagePaths_; }
    const DocumentOptions& options() const { return options_; }

    // Writes the document to `outputPath` with `producer` as the producer entry of the document
    // information. The file appears only when complete; on any failure, or when `cancel` turns
    // true, no partial file is left and an existing file of that name is untouched.
    void save(const std::string& outputPath, const std::string& producer,
              const SaveProgress& progress = {}, const std::atomic<bool>* cancel = nullptr) const;

private:
    std::vector<std::string> imagePaths_;
    DocumentOptions options_;
};

} // namespace nimbra::pdf
