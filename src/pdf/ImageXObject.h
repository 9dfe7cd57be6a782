#pragma once

#include "PreparedImage.h"

#include <map>
#include <memory>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <string>
#include <vector>

namespace nimbra::pdf {

// Shares one ICC profile stream among the images that carry the same profile.
class IccProfileCache {
public:
    QPDFObjectHandle streamFor(QPDF& pdf, const std::vector<uint8_t>& profile, int components);

private:
    std::map<std::string, QPDFObjectHandle> streams_; // by the profile's bytes
};

// Makes the image XObject of `image` in `pdf`, with its soft mask when it has alpha. The data is
// not copied: the streams replay it from the prepared image when the writer asks, so `image`
// must outlive the write.
//
// How each kind goes in:
//   data as it is     DCT (JPEG), JPX (JPEG 2000), CCITTFax (fax TIFF), JBIG2 with its globals,
//                     Flate with the PNG predictor (PNG image data)
//   decoded pixels    Flate, PNG-filtered for 8 and 16 bits; palettes as /Indexed;
//                     alpha as a soft mask of 8 or 16 bits
// An ICC profile that matches the colour samples becomes an /ICCBased colour space.
QPDFObjectHandle MakeImageXObject(QPDF& pdf, const std::shared_ptr<const PreparedImage>& image,
                                  IccProfileCache& iccProfiles);

// Whether `profile` is an ICC profile for samples of `components` colour components.
bool IccProfileFits(const std::vector<uint8_t>& profile, int components);

} // namespace nimbra::pdf
