// qpdf's own memory for a document of N pages built as nimbra-convert builds them: a page with
// its boxes and rotation, a resources dictionary, a content stream and an image XObject whose
// data a callback gives when the writer asks for it, with the filter of the kind of image (JPEG
// data as it is, or decoded pixels deflated with the PNG predictor). Nothing of ours is in it,
// so its peak memory per page is the floor that ours is measured against
// (bench/page_memory.sh).
//
//   nimbra_qpdf_page_floor jpeg|decoded PAGES OUTPUT.pdf

#include <cstdio>
#include <cstdlib>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>

namespace {

QPDFObjectHandle Box() {
    auto box = QPDFObjectHandle::newArray();
    box.appendItem(QPDFObjectHandle::newInteger(0));
    box.appendItem(QPDFObjectHandle::newInteger(0));
    box.appendItem(QPDFObjectHandle::newReal(595, 4, true));
    box.appendItem(QPDFObjectHandle::newReal(842, 4, true));
    return box;
}

QPDFObjectHandle PredictorParms() {
    auto parms = QPDFObjectHandle::newDictionary();
    parms.replaceKey("/Predictor", QPDFObjectHandle::newInteger(15));
    parms.replaceKey("/Colors", QPDFObjectHandle::newInteger(3));
    parms.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    parms.replaceKey("/Columns", QPDFObjectHandle::newInteger(8));
    return parms;
}

QPDFObjectHandle ImageStream(QPDF& pdf, bool decoded) {
    auto image = QPDFObjectHandle::newStream(&pdf);
    image.setFilterOnWrite(false);
    auto dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(8));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(8));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    image.replaceStreamData(
        [](Pipeline* pipeline) {
            static const unsigned char pixels[8 * 8 * 3] = {};
            pipeline->write(pixels, sizeof pixels);
            pipeline->finish();
        },
        QPDFObjectHandle::newName(decoded ? "/FlateDecode" : "/DCTDecode"),
        decoded ? PredictorParms() : QPDFObjectHandle::newNull());
    return image;
}

QPDFObjectHandle Page(QPDF& pdf, bool decoded) {
    auto xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im0", ImageStream(pdf, decoded));
    auto resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    auto page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", Box());
    page.replaceKey("/TrimBox", Box());
    page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(0));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents",
                    QPDFObjectHandle::newStream(
                        &pdf, "q\n0 0 595 842 re W n\n595 0 0 842 0 0 cm\n/Im0 Do\nQ\n"));
    return pdf.makeIndirectObject(page);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s jpeg|decoded PAGES OUTPUT.pdf\n", argv[0]);
        return 2;
    }
    const bool decoded = std::string(argv[1]) == "decoded";
    const long pages = std::strtol(argv[2], nullptr, 10);
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper document(pdf);
    for (long i = 0; i < pages; ++i) {
        document.addPage(Page(pdf, decoded), false);
    }
    QPDFWriter writer(pdf, argv[3]);
    writer.setMinimumPDFVersion("1.7");
    writer.write();
    return 0;
}
