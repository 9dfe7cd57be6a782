#pragma once

#include "PdfDocument.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <string>

namespace nimbra {

// The producer entry of every document Nimbra writes.
inline const QString kProducer = QStringLiteral("Corvane  Nimbra");

// Everything a conversion builds a document from, as numbers and narrow passwords.
struct AssemblyInputs {
    QStringList imagePaths; // one page per path, in order
    float pageWidth = 595.0f;
    float pageHeight = 842.0f;
    float marginLeft = 0.0f;
    float marginTop = 0.0f;
    float marginRight = 0.0f;
    float marginBottom = 0.0f;
    float scalePercent = 100.0f;
    float opacityPercent = 100.0f;
    int rotation = 0;
    bool linearize = false;
    bool encryptUser = false;
    std::string userPassword;
    bool encryptOwner = false;
    std::string ownerPassword;
};

// Builds the document of `inputs`: one page per image in order, each page of the page size with
// the rotation, each image placed inside the margins at the scale and opacity; the security and
// fast web view settings. Nothing is read until the document is saved.
std::unique_ptr<pdf::PdfDocument> AssemblePdf(const AssemblyInputs& inputs);

// Writes `document` to `folder` followed directly by `fileName`, with `producer` as its producer
// entry. Returns false when no document is given, true when the file was written. Failures are
// PtlException (see PdfDocument::save); the file appears only when complete.
bool SaveDocument(const pdf::PdfDocument* document, const QString& folder, const QString& fileName,
                  const QString& producer, const pdf::SaveProgress& progress = {},
                  const std::atomic<bool>* cancel = nullptr);

} // namespace nimbra
