#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nimbra::test {

// Independent readers of the PDFs the tests write: qpdf and poppler's command-line tools.

// `pdfinfo` fields by name ("Pages", "Page size", "Page rot", "Producer", "Encrypted",
// "Optimized", ...); empty when pdfinfo fails. `password` is tried as the owner and user password.
std::map<std::string, std::string> PdfInfo(const std::string& pdf,
                                           const std::string& password = "");

// The MediaBox of every page (x0, y0, x1, y1 in points), as `pdfinfo -box` reads them.
using PageBox = std::array<double, 4>;
std::vector<PageBox> PageMediaBoxes(const std::string& pdf);

// `qpdf --check`: true when qpdf finds no error.
bool QpdfCheck(const std::string& pdf, const std::string& password = "",
               std::string* output = nullptr);

// One row of `pdfimages -list`.
struct PdfImageRow {
    int page = 0;
    std::string type; // image, smask
    int width = 0;
    int height = 0;
    std::string color; // gray, rgb, cmyk, index, lab, icc ...
    int components = 0;
    int bitsPerComponent = 0;
    std::string encoding; // image, jpeg, jpx, jbig2, ccitt
    int xPpi = 0;         // the image's resolution where it is drawn, in pixels per inch
    int yPpi = 0;
};
std::vector<PdfImageRow> PdfImages(const std::string& pdf, const std::string& password = "");

// Pixels as 8-bit samples, rows top first, `channels` (1 grey, 3 RGB) samples per pixel.
struct Raster {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> samples;
    uint8_t at(int x, int y, int channel) const {
        return samples[(size_t(y) * width + x) * channels + channel];
    }
};

// Reads a binary PBM, PGM or PPM file (8-bit samples; PBM becomes grey 0 / 255).
Raster ReadPnm(const std::string& path);

// The decoded images of page `page` (1-based) as `pdfimages` extracts them, in PNM form, in the
// order of the page's image list.
std::vector<Raster> ExtractImages(const std::string& pdf, int page, const std::string& workDir,
                                  const std::string& password = "");

// The raw streams of all images as `pdfimages -all` writes them (the file bytes of JPEG, JPEG
// 2000, and so on), by file name suffix order.
std::vector<std::vector<uint8_t>> ExtractRawImages(const std::string& pdf,
                                                   const std::string& workDir);

// Page `page` (1-based) rendered by pdftoppm at `dpi`, in RGB.
Raster RenderPage(const std::string& pdf, int page, int dpi, const std::string& workDir,
                  const std::string& password = "");

std::vector<uint8_t> ReadFileBytes(const std::string& path);

} // namespace nimbra::test
