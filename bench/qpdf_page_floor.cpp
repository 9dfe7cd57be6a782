// qpdf's own memory for a document of N pages built as nimbra-convert builds them: a page with
// its boxes and rotation, a resources dictionary, a content stream and an image XObject whose
// data a callback gives when the writer asks for it. Nothing of ours is in it, so its peak
// memory per page is the floor that ours is measured against (bench/page_memory.sh).
//
//   nimbra_qpdf_page_floor PAGES OUTPUT.pdf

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
    return QPDFObjectHandle::parse("[0 0 595 842]");
}

QPDFObjectHandle ImageStream(QPDF& pdf) {
    auto image = QPDFObjectHandle::newStream(&pdf);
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
        QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    return image;
}

QPDFObjectHandle Page(QPDF& pdf) {
    auto xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im0", ImageStream(pdf));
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
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PAGES OUTPUT.pdf\n", argv[0]);
        return 2;
    }
    const long pages = std::strtol(argv[1], nullptr, 10);
    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper document(pdf);
    for (long i = 0; i < pages; ++i) {
        document.addPage(Page(pdf), false);
    }
    QPDFWriter writer(pdf, argv[2]);
    writer.setMinimumPDFVersion("1.7");
    writer.write();
    return 0;
}
