/*
 * Wraps the standard-string listing and comparison for Qt callers. Folder names go out through
 * QFile::encodeName and results return through decodeName, so both directions use the same file
 * name encoding.
 */
#include "FolderScan.h"

#include "FolderListing.h"
#include "NaturalOrder.h"

#include <QFile>

namespace nimbra {

bool NaturalLess(const QString& a, const QString& b) {
    // The casts change the pointer type, not the text; nothing is copied.
    return NaturalLess(std::u16string_view(reinterpret_cast<const char16_t*>(a.utf16()), a.size()),
                       std::u16string_view(reinterpret_cast<const char16_t*>(b.utf16()), b.size()));
}

QStringList ListFolderCandidates(const QString& folder) {
    QStringList names;
    for (const std::string& name :
         ListFolderCandidateNames(QFile::encodeName(folder).toStdString())) {
        names << QFile::decodeName(QByteArray::fromStdString(name));
    }
    return names;
}

} // namespace nimbra
