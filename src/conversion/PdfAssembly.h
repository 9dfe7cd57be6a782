#pragma once

#include "PdfDocument.h"
#include "ProducerName.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <string>

namespace nimbra {

// The producer entry of every document Nimbra writes.
inline const QString kProducer = QString::fromUtf8(kProducerName);

// Everything a conversion builds a document from: the images, and the page, security and fast
// web view options as numbers and narrow passwords.
struct AssemblyInputs {
    QStringList imagePaths; // one page per path, in order
    pdf::DocumentOptions options;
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
