/*
 * Narrows a conversion's Qt texts with WideToAnsi for pdf::PdfDocument, first to build the
 * document from its image paths, later to save it.
 */
#include "PdfAssembly.h"

#include "WideToAnsi.h"

namespace nimbra {

std::unique_ptr<pdf::PdfDocument> AssemblePdf(const AssemblyInputs& inputs) {
    std::vector<std::string> paths;
    paths.reserve(static_cast<size_t>(inputs.imagePaths.size()));
    for (const QString& path : inputs.imagePaths) {
        paths.push_back(WideToAnsi(path));
    }
    return std::make_unique<pdf::PdfDocument>(std::move(paths), inputs.options);
}

bool SaveDocument(const pdf::PdfDocument* document, const QString& folder, const QString& fileName,
                  const QString& producer, const pdf::SaveProgress& progress,
                  const std::atomic<bool>* cancel) {
    if (document == nullptr) {
        return false;
    }
    // No separator is added: "/a/" and "b.pdf" give "/a/b.pdf", but "/a" would give "/ab.pdf".
    document->save(WideToAnsi(folder + fileName), WideToAnsi(producer), progress, cancel);
    return true;
}

} // namespace nimbra
