// The probe of every format, recognised by content.
#include "FuzzInput.h"
#include "ImageInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        nimbra::imaging::ProbeImageFile(nimbra::fuzz::WriteInput(data, size));
    } catch (const nimbra::PtlException&) {
    }
    return 0;
}
