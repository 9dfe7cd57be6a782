#pragma once

// Small helpers of the cryptography tests, header-only so that the gnutls stand-ins' test can use
// them without linking anything else.

#include <dlfcn.h>
#include <string>
#include <vector>

namespace nimbra::test {

inline std::vector<unsigned char> FromHex(const std::string& hex) {
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

inline std::string ToHex(const unsigned char* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < size; ++i) {
        hex += digits[data[i] >> 4];
        hex += digits[data[i] & 15];
    }
    return hex;
}

inline std::string ToHex(const std::vector<unsigned char>& bytes) {
    return ToHex(bytes.data(), bytes.size());
}

// Whether this process has loaded gnutls (without loading it).
inline bool GnutlsLoaded() {
    void* handle = ::dlopen("libgnutls.so.30", RTLD_LAZY | RTLD_NOLOAD);
    if (handle != nullptr) {
        ::dlclose(handle);
    }
    return handle != nullptr;
}

} // namespace nimbra::test
