#pragma once

#include "PdfDocument.h"
#include "PreparedImage.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace nimbra::pdf {

// The pages of the document, in order: every page of each file, or only the first of each when
// `firstPageOnly`. A file that cannot be probed counts one page, whose preparation then reports
// why.
std::vector<PageSource> ListPages(const std::vector<std::string>& paths, bool firstPageOnly);

// Prepares every page of `pages` as `options` asks (PrepareImage) on all cores, keeping their
// order in the result. Each worker holds one image at a time; decoded data goes to spools under
// `budget`. Throws the error of the first bad page in order, once every worker has ended (pages
// after a bad one are not read), and PtlException (Cancelled) when `cancel` turns true. `progress`
// is called on the caller's thread.
std::vector<std::shared_ptr<const PreparedImage>>
PrepareImages(const std::vector<PageSource>& pages, const DocumentOptions& options,
              SpoolBudget& budget, const SaveProgress& progress, const std::atomic<bool>* cancel);

} // namespace nimbra::pdf
