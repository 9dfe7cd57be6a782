/*
 * Fills a list record from an image file's header, turning a PtlException or a failed allocation
 * into false.
 */
#include "ProbeImage.h"

#include "ImageInfo.h"
#include "PtlException.h"
#include "WideToAnsi.h"

#include <new>

namespace nimbra {

bool ProbeImage(const QString& folder, const QString& fileName, ImageEntry& record) {
    try {
        // The record is written only after this call returns, so an exception from it leaves the
        // record untouched.
        const imaging::ImageInfo info = imaging::ProbeImageFile(WideToAnsi(folder + fileName));
        record.rows = info.rows;
        record.columns = info.columns;
        record.imageType = static_cast<uint32_t>(info.type);
        record.pages = info.documentPages;
        return true;
    } catch (const PtlException&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace nimbra
