#pragma once

#include "PreparedImage.h"

#include <exception>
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

// The first error that an image stream met while the writer asked for its data. qpdf wraps what
// a stream's data provider throws in an error of its own, which would lose the image's error
// code and name; the providers record the error here, and whoever runs the write throws the
// recorded error instead of qpdf's.
class StreamDataFailure {
public:
    void record(std::exception_ptr failure) {
        if (!failure_) {
            failure_ = std::move(failure);
        }
    }
    void rethrowIfAny() const {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

private:
    std::exception_ptr failure_;
};

// Makes the image XObject of `image` in `pdf`, with its soft mask when it has alpha. The data is
// not copied: the streams replay it from the prepared image when the writer asks, so `image`
// must outlive the write. An error while providing the data goes to `failures` (which must
// outlive the write too) before the writer sees it.
//
// How each kind goes in:
//   data as it is     DCT (JPEG), JPX (JPEG 2000), CCITTFax (fax TIFF), JBIG2 with its globals,
//                     Flate with the PNG predictor (PNG image data)
//   decoded pixels    Flate, PNG-filtered for 8 and 16 bits; palettes as /Indexed;
//                     alpha as a soft mask of 8 or 16 bits
// An ICC profile that matches the colour samples becomes an /ICCBased colour space.
QPDFObjectHandle MakeImageXObject(QPDF& pdf, const std::shared_ptr<const PreparedImage>& image,
                                  IccProfileCache& iccProfiles, StreamDataFailure& failures);

// Whether `profile` is an ICC profile for samples of `components` colour components.
bool IccProfileFits(const std::vector<uint8_t>& profile, int components);

} // namespace nimbra::pdf
