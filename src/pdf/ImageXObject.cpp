/*
 * Builds the PDF image dictionary and stream for one prepared image, along one of two paths:
 * encoded file data passed through, or spooled output made from decoded pixels. Both choose a
 * filter with its parameters and a colour space, then attach a callback that supplies the bytes
 * only when qpdf writes the document. Those callbacks share ownership of the prepared image but
 * hold a bare pointer to the failure recorder. Colour spaces come from the ICC cache when the
 * profile suits the samples, otherwise from the device or Lab spaces.
 */
#include "ImageXObject.h"

#include "PtlException.h"

#include <cstring>
#include <qpdf/Pipeline.hh>

namespace nimbra::pdf {

using imaging::ColorModel;
using imaging::PdfFilter;

namespace {

int ComponentsOf(ColorModel model) {
    switch (model) {
    case ColorModel::Gray:
        return 1;
    case ColorModel::Cmyk:
        return 4;
    // An indexed pixel is a single palette index, whatever colours the palette holds; the size of
    // an entry comes from calling this with the palette's own model.
    case ColorModel::Indexed:
        return 1;
    default:
        return 3;
    }
}

const char* DeviceSpaceOf(ColorModel model) {
    switch (model) {
    case ColorModel::Gray:
        return "/DeviceGray";
    case ColorModel::Cmyk:
        return "/DeviceCMYK";
    default:
        return "/DeviceRGB";
    }
}

// Lab samples as the image layer hands them: L 0 to 100 and a, b -128 to 127, relative to D50.
QPDFObjectHandle LabSpace() {
    return QPDFObjectHandle::parse(
        "[/Lab << /WhitePoint [0.9642 1 0.8249] /Range [-128 127 -128 127] >>]");
}

QPDFObjectHandle BaseSpace(QPDF& pdf, ColorModel model, const std::vector<uint8_t>& icc,
                           IccProfileCache& cache) {
    // Lab is settled first, so a profile attached to Lab samples is ignored. For the other models
    // a profile that does not fit, such as an RGB one on a grey image, falls back to the device
    // space instead of failing.
    if (model == ColorModel::Lab) {
        return LabSpace();
    }
    const int components = ComponentsOf(model);
    if (IccProfileFits(icc, components)) {
        return cache.streamFor(pdf, icc, components);
    }
    return QPDFObjectHandle::newName(DeviceSpaceOf(model));
}

QPDFObjectHandle ColorSpaceOf(QPDF& pdf, ColorModel model, ColorModel paletteModel,
                              const std::vector<uint8_t>& palette, const std::vector<uint8_t>& icc,
                              IccProfileCache& cache) {
    if (model != ColorModel::Indexed) {
        return BaseSpace(pdf, model, icc, cache);
    }
    const int entrySize = ComponentsOf(paletteModel);
    // The division drops an incomplete last entry: 770 bytes of RGB give 256 entries, and the
    // string below takes 768 bytes.
    const int entries = static_cast<int>(palette.size()) / entrySize;
    if (entries < 1) {
        throw PtlException(PtlException::CorruptImage, "image has an empty palette");
    }
    auto indexed = QPDFObjectHandle::newArray();
    indexed.appendItem(QPDFObjectHandle::newName("/Indexed"));
    indexed.appendItem(BaseSpace(pdf, paletteModel, icc, cache));
    // /Indexed takes the highest valid index, not the count, so 256 entries are written as 255.
    indexed.appendItem(QPDFObjectHandle::newInteger(entries - 1));
    indexed.appendItem(QPDFObjectHandle::newString(
        std::string(reinterpret_cast<const char*>(palette.data()), size_t(entries) * entrySize)));
    return indexed;
}

QPDFObjectHandle PredictorParms(bool png, int colors, int bits, int columns) {
    // A null object here means that the stream gets no decode parameters.
    if (!png) {
        return QPDFObjectHandle::newNull();
    }
    auto parms = QPDFObjectHandle::newDictionary();
    // With 15, as with any PNG predictor, the decoder takes the filter from a tag byte before each
    // row. The other three keys give the row length: 100 columns of 3 colours at 8 bits make 300
    // bytes plus the tag. A wrong value would shift every following row.
    parms.replaceKey("/Predictor", QPDFObjectHandle::newInteger(15));
    parms.replaceKey("/Colors", QPDFObjectHandle::newInteger(colors));
    parms.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(bits));
    parms.replaceKey("/Columns", QPDFObjectHandle::newInteger(columns));
    return parms;
}

QPDFObjectHandle NewImageStream(QPDF& pdf, uint32_t width, uint32_t height) {
    auto stream = QPDFObjectHandle::newStream(&pdf);
    // The data is final as given: compressed here, or the file's own encoded data. Left to
    // filter, the writer would try to, find it cannot decode the filter, and ask for the data a
    // second time, reading every image twice.
    stream.setFilterOnWrite(false);
    auto dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    return stream;
}

void WriteTo(Pipeline* pipeline, const uint8_t* data, size_t size) {
    pipeline->write(const_cast<unsigned char*>(data), size);
}

// Runs `provide`, recording a PtlException in `failures` before it passes on to the writer.
template <typename Provide>
void ProvideRecordingFailure(StreamDataFailure* failures, Provide provide) {
    // Only a PtlException is recorded; any other exception reaches qpdf without a trace in
    // `failures`.
    try {
        provide();
    } catch (const PtlException&) {
        failures->record(std::current_exception());
        throw;
    }
}

// The stream's data comes from a spool of the prepared image, kept alive by the stream.
void AttachSpool(QPDFObjectHandle& stream, std::shared_ptr<const PreparedImage> owner,
                 const Spool* spool, QPDFObjectHandle filter, QPDFObjectHandle parms,
                 StreamDataFailure& failures) {
    // `spool` points into the prepared image, so the captured `owner` is what keeps it valid until
    // the write. `failures` is captured as a pointer and gets no such protection.
    stream.replaceStreamData(
        [owner = std::move(owner), spool, failures = &failures](Pipeline* pipeline) {
            ProvideRecordingFailure(failures, [&] {
                spool->replay([pipeline](const uint8_t* d, size_t n) { WriteTo(pipeline, d, n); });
            });
            // qpdf expects the provider to finish the pipeline. After an exception this is
            // skipped, so partial data is not closed off as if complete.
            pipeline->finish();
        },
        filter, parms);
}

QPDFObjectHandle CcittParms(int k, uint32_t columns, uint32_t rows) {
    auto parms = QPDFObjectHandle::newDictionary();
    // The sign of /K selects the scheme: negative is Group 4, zero is one-dimensional Group 3,
    // positive is mixed Group 3.
    parms.replaceKey("/K", QPDFObjectHandle::newInteger(k));
    parms.replaceKey("/Columns", QPDFObjectHandle::newInteger(columns));
    parms.replaceKey("/Rows", QPDFObjectHandle::newInteger(rows));
    return parms;
}

QPDFObjectHandle CcittParms(const imaging::EncodedImage& e) {
    auto parms = CcittParms(e.ccittK, e.width, e.height);
    // Both flags default to false in PDF, so they are written only when true.
    if (e.blackIs1) {
        parms.replaceKey("/BlackIs1", QPDFObjectHandle::newBool(true));
    }
    if (e.encodedByteAlign) {
        parms.replaceKey("/EncodedByteAlign", QPDFObjectHandle::newBool(true));
    }
    return parms;
}

QPDFObjectHandle Jbig2Parms(QPDF& pdf, const imaging::EncodedImage& e) {
    // Without shared segments no parameters are needed. Otherwise the globals become a stream
    // object of their own, which /JBIG2Globals refers to.
    if (e.jbig2Globals.empty()) {
        return QPDFObjectHandle::newNull();
    }
    auto globals = QPDFObjectHandle::newStream(
        &pdf,
        std::string(reinterpret_cast<const char*>(e.jbig2Globals.data()), e.jbig2Globals.size()));
    auto parms = QPDFObjectHandle::newDictionary();
    parms.replaceKey("/JBIG2Globals", globals);
    return parms;
}

// The filter and its parameters of a stream made from decoded pixels.
std::pair<QPDFObjectHandle, QPDFObjectHandle> FilterOf(const PixelStream& stream, uint32_t width,
                                                       uint32_t height) {
    switch (stream.filter) {
    case PdfFilter::Dct:
        return {QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull()};
    case PdfFilter::CcittFax:
        // The -1 states Group 4, the coding CcittG4Writer produces; /BlackIs1 is left at its
        // default of false to match the polarity of that writer.
        return {QPDFObjectHandle::newName("/CCITTFaxDecode"), CcittParms(-1, width, height)};
    default:
        return {QPDFObjectHandle::newName("/FlateDecode"),
                PredictorParms(stream.pngPredictor, stream.colors, stream.bitsPerComponent,
                               stream.columns)};
    }
}

QPDFObjectHandle DecodedImage(QPDF& pdf, const std::shared_ptr<const PreparedImage>& image,
                              IccProfileCache& cache, StreamDataFailure& failures) {
    const imaging::PixelLayout& layout = image->layout;
    const PixelStream& color = *image->pixels.color;
    auto stream = NewImageStream(pdf, layout.width, layout.height);
    auto dict = stream.getDict();
    dict.replaceKey("/ColorSpace", ColorSpaceOf(pdf, layout.model, layout.paletteModel,
                                                layout.palette, layout.iccProfile, cache));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(layout.bitsPerComponent));
    // Each pair [1 0] reverses one of the four inks: a stored 255 reads as 0, no ink, and a stored
    // 0 as full ink. Without it the picture would appear as a negative.
    if (color.invertedCmyk) {
        dict.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0 1 0]"));
    }
    auto [filter, parms] = FilterOf(color, layout.width, layout.height);
    AttachSpool(stream, image, &color.data, filter, parms, failures);
    // The mask is a separate grey image of the same pixel size. Its filter is fixed to Flate, so
    // FilterOf is not consulted, and its stream takes its own share in `image`.
    if (image->pixels.alpha) {
        const PixelStream& alpha = *image->pixels.alpha;
        auto mask = NewImageStream(pdf, layout.width, layout.height);
        auto maskDict = mask.getDict();
        maskDict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
        // This depth comes from the layout while the predictor's comes from the alpha stream; the
        // two must agree, or the rows would be read wrongly.
        maskDict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(layout.alphaBits));
        AttachSpool(mask, image, &alpha.data, QPDFObjectHandle::newName("/FlateDecode"),
                    PredictorParms(alpha.pngPredictor, 1, alpha.bitsPerComponent, alpha.columns),
                    failures);
        dict.replaceKey("/SMask", mask);
    }
    return stream;
}

QPDFObjectHandle PassedThroughImage(QPDF& pdf, const std::shared_ptr<const PreparedImage>& image,
                                    IccProfileCache& cache, StreamDataFailure& failures) {
    const imaging::EncodedImage& e = *image->encoded;
    auto stream = NewImageStream(pdf, e.width, e.height);
    auto dict = stream.getDict();
    QPDFObjectHandle filter;
    QPDFObjectHandle parms = QPDFObjectHandle::newNull();
    switch (e.filter) {
    case PdfFilter::Dct:
        filter = QPDFObjectHandle::newName("/DCTDecode");
        break;
    case PdfFilter::Jpx:
        filter = QPDFObjectHandle::newName("/JPXDecode");
        break;
    case PdfFilter::Flate:
        filter = QPDFObjectHandle::newName("/FlateDecode");
        // Values from 10 up are the PNG predictors, and they are all written as 15 because the row
        // tags decide the filter. A predictor of 1, meaning none, gives null parameters.
        parms = PredictorParms(e.predictor >= 10, e.predictorColors, e.bitsPerComponent,
                               e.predictorColumns);
        break;
    case PdfFilter::CcittFax:
        filter = QPDFObjectHandle::newName("/CCITTFaxDecode");
        parms = CcittParms(e);
        break;
    case PdfFilter::Jbig2:
        filter = QPDFObjectHandle::newName("/JBIG2Decode");
        parms = Jbig2Parms(pdf, e);
        break;
    }
    if (e.filter != PdfFilter::Jpx) {
        // A JPEG 2000 codestream carries its own colour space and depth.
        dict.replaceKey("/ColorSpace",
                        ColorSpaceOf(pdf, e.model, e.paletteModel, e.palette, e.iccProfile, cache));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(e.bitsPerComponent));
    }
    // The array has four pairs, so it suits only four-component data; the model is checked as well
    // as the flag.
    if (e.filter == PdfFilter::Dct && e.invertedCmyk && e.model == ColorModel::Cmyk) {
        dict.replaceKey("/Decode", QPDFObjectHandle::parse("[1 0 1 0 1 0 1 0]"));
    }
    stream.replaceStreamData(
        [image, failures = &failures](Pipeline* pipeline) {
            ProvideRecordingFailure(failures, [&] {
                ReplayEncodedData(
                    *image, [pipeline](const uint8_t* d, size_t n) { WriteTo(pipeline, d, n); });
            });
            pipeline->finish();
        },
        filter, parms);
    return stream;
}

} // namespace

bool IccProfileFits(const std::vector<uint8_t>& profile, int components) {
    // An ICC profile has a 128-byte header followed by a 4-byte tag count, so anything shorter
    // cannot be one. The check also keeps the read at offset 16 inside the buffer.
    if (profile.size() < 132) {
        return false;
    }
    // Bytes 16 to 19 of the header name the profile's data colour space as four characters, padded
    // with a space as in "RGB ". A three-component Lab profile is therefore rejected for RGB
    // samples.
    const char* space = reinterpret_cast<const char*>(profile.data()) + 16;
    switch (components) {
    case 1:
        return std::memcmp(space, "GRAY", 4) == 0;
    case 3:
        return std::memcmp(space, "RGB ", 4) == 0;
    case 4:
        return std::memcmp(space, "CMYK", 4) == 0;
    default:
        return false;
    }
}

QPDFObjectHandle IccProfileCache::streamFor(QPDF& pdf, const std::vector<uint8_t>& profile,
                                            int components) {
    // The whole profile is the key, so two profiles share a stream only when they are identical
    // byte for byte. `components` is not part of the key: BaseSpace calls this only after
    // IccProfileFits, which ties a profile to one count. The cached handles refer to streams in
    // the `pdf` of the first call, so a cache must serve a single document.
    std::string bytes(reinterpret_cast<const char*>(profile.data()), profile.size());
    auto found = streams_.find(bytes);
    if (found != streams_.end()) {
        return found->second;
    }
    auto stream = QPDFObjectHandle::newStream(&pdf, bytes);
    stream.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(components));
    // /Alternate names the device space for readers that cannot use the profile; it must have as
    // many components as /N.
    stream.getDict().replaceKey("/Alternate",
                                QPDFObjectHandle::newName(components == 1   ? "/DeviceGray"
                                                          : components == 4 ? "/DeviceCMYK"
                                                                            : "/DeviceRGB"));
    auto space = QPDFObjectHandle::newArray();
    space.appendItem(QPDFObjectHandle::newName("/ICCBased"));
    space.appendItem(stream);
    // What is cached is the finished [/ICCBased stream] array. `bytes` may be moved only now,
    // after the stream was made from it.
    streams_.emplace(std::move(bytes), space);
    return space;
}

QPDFObjectHandle MakeImageXObject(QPDF& pdf, const std::shared_ptr<const PreparedImage>& image,
                                  IccProfileCache& iccProfiles, StreamDataFailure& failures) {
    // The presence of `encoded` alone picks the path; without it, DecodedImage dereferences
    // pixels.color, which must then be set.
    return image->encoded ? PassedThroughImage(pdf, image, iccProfiles, failures)
                          : DecodedImage(pdf, image, iccProfiles, failures);
}

} // namespace nimbra::pdf
