#include "PdfAssembly.h"

#include "WideToAnsi.h"

namespace nimbra {

std::unique_ptr<pdf::PdfDocument> AssemblePdf(const AssemblyInputs& inputs) {
    std::vector<std::string> paths;
    paths.reserve(static_cast<size_t>(inputs.imagePaths.size()));
    for (const QString& path : inputs.imagePaths) {
        paths.push_back(WideToAnsi(path));
    }
    pdf::DocumentOptions options;
    options.page.pageWidth = inputs.pageWidth;
    options.page.pageHeight = inputs.pageHeight;
    options.page.marginLeft = inputs.marginLeft;
    options.page.marginTop = inputs.marginTop;
    options.page.marginRight = inputs.marginRight;
    options.page.marginBottom = inputs.marginBottom;
    options.page.scalePercent = inputs.scalePercent;
    options.page.opacityPercent = inputs.opacityPercent;
    options.page.rotation = inputs.rotation;
    options.linearize = inputs.linearize;
    options.security.encryptUser = inputs.encryptUser;
    options.security.userPassword = inputs.userPassword;
    options.security.encryptOwner = inputs.encryptOwner;
    options.security.ownerPassword = inputs.ownerPassword;
    return std::make_unique<pdf::PdfDocument>(std::move(paths), std::move(options));
}

bool SaveDocument(const pdf::PdfDocument* document, const QString& folder, const QString& fileName,
                  const QString& producer, const pdf::SaveProgress& progress,
                  const std::atomic<bool>* cancel) {
    if (document == nullptr) {
        return false;
    }
    document->save(WideToAnsi(folder + fileName), WideToAnsi(producer), progress, cancel);
    return true;
}

} // namespace nimbra
