#pragma once

#include "PdfDocument.h"
#include "PreparedImage.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace nimbra::pdf {

// Prepares every image of `paths` as `options` asks (PrepareImage) on all cores, keeping list order
// in the result. Each worker holds one image at a time; decoded data goes to spools under `budget`.
// Throws the error of the first bad image in list order, once every worker has ended (images after
// a bad one are not read), and PtlException (Cancelled) when `cancel` turns true. `progress` is
// called on the caller's thread.
std::vector<std::shared_ptr<const PreparedImage>>
PrepareImages(const std::vector<std::string>& paths, const DocumentOptions& options,
              SpoolBudget& budget, const SaveProgress& progress, const std::atomic<bool>* cancel);

} // namespace nimbra::pdf
