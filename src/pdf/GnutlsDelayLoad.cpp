// The gnutls functions that qpdf's static archive refers to from its gnutls crypto provider,
// defined here so that a program linking the archive does not link gnutls. The engine makes
// NettleCrypto qpdf's provider, so none of these is normally called; if one is, it loads gnutls
// at that moment and calls the real function. When gnutls cannot be loaded, the functions that
// return a status report GNUTLS_E_INTERNAL_ERROR, gnutls_cipher_get_key_size reports 0 (the size
// of an unknown cipher), gnutls_strerror explains what happened and the others do nothing.
//
// A program must not link both this and the real gnutls: these definitions would take the place
// of gnutls's own.

#include <dlfcn.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <string>

namespace {

constexpr const char* kLibraryName = "libgnutls.so.30";

struct Library {
    void* handle = nullptr;
    std::string failure; // why it could not be loaded
};

// Loads gnutls on first use; the handle stays open for the life of the program.
const Library& Gnutls() {
    static const Library library = [] {
        Library loaded;
        loaded.handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (loaded.handle == nullptr) {
            const char* reason = ::dlerror();
            loaded.failure = std::string(kLibraryName) + " could not be loaded" +
                             (reason != nullptr ? std::string(": ") + reason : std::string());
        }
        return loaded;
    }();
    return library;
}

const char* FailureText() {
    const std::string& failure = Gnutls().failure;
    return failure.empty() ? "a function is missing from libgnutls.so.30" : failure.c_str();
}

// gnutls's own function `name`, of the type that gnutls's header declares for it; null when
// gnutls cannot be loaded.
template <typename Function> Function* Real(const char* name) {
    const Library& library = Gnutls();
    if (library.handle == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Function*>(::dlsym(library.handle, name));
}

} // namespace

// `extern "C"` makes the compiler hold each definition to the declaration in gnutls's headers.

extern "C" int gnutls_cipher_init(gnutls_cipher_hd_t* handle, gnutls_cipher_algorithm_t cipher,
                                  const gnutls_datum_t* key, const gnutls_datum_t* iv) {
    static const auto real = Real<decltype(gnutls_cipher_init)>("gnutls_cipher_init");
    return real != nullptr ? real(handle, cipher, key, iv) : GNUTLS_E_INTERNAL_ERROR;
}

extern "C" int gnutls_cipher_encrypt2(gnutls_cipher_hd_t handle, const void* ptext,
                                      size_t ptext_len, void* ctext, size_t ctext_len) {
    static const auto real = Real<decltype(gnutls_cipher_encrypt2)>("gnutls_cipher_encrypt2");
    return real != nullptr ? real(handle, ptext, ptext_len, ctext, ctext_len)
                           : GNUTLS_E_INTERNAL_ERROR;
}

extern "C" int gnutls_cipher_decrypt2(gnutls_cipher_hd_t handle, const void* ctext,
                                      size_t ctext_len, void* ptext, size_t ptext_len) {
    static const auto real = Real<decltype(gnutls_cipher_decrypt2)>("gnutls_cipher_decrypt2");
    return real != nullptr ? real(handle, ctext, ctext_len, ptext, ptext_len)
                           : GNUTLS_E_INTERNAL_ERROR;
}

extern "C" void gnutls_cipher_deinit(gnutls_cipher_hd_t handle) {
    static const auto real = Real<decltype(gnutls_cipher_deinit)>("gnutls_cipher_deinit");
    if (real != nullptr) {
        real(handle);
    }
}

extern "C" size_t gnutls_cipher_get_key_size(gnutls_cipher_algorithm_t algorithm) {
    static const auto real =
        Real<decltype(gnutls_cipher_get_key_size)>("gnutls_cipher_get_key_size");
    return real != nullptr ? real(algorithm) : 0;
}

extern "C" int gnutls_hash_init(gnutls_hash_hd_t* dig, gnutls_digest_algorithm_t algorithm) {
    static const auto real = Real<decltype(gnutls_hash_init)>("gnutls_hash_init");
    return real != nullptr ? real(dig, algorithm) : GNUTLS_E_INTERNAL_ERROR;
}

extern "C" int gnutls_hash(gnutls_hash_hd_t handle, const void* text, size_t textlen) {
    static const auto real = Real<decltype(gnutls_hash)>("gnutls_hash");
    return real != nullptr ? real(handle, text, textlen) : GNUTLS_E_INTERNAL_ERROR;
}

extern "C" void gnutls_hash_deinit(gnutls_hash_hd_t handle, void* digest) {
    static const auto real = Real<decltype(gnutls_hash_deinit)>("gnutls_hash_deinit");
    if (real != nullptr) {
        real(handle, digest);
    }
}

extern "C" int gnutls_rnd(gnutls_rnd_level_t level, void* data, size_t len) {
    static const auto real = Real<decltype(gnutls_rnd)>("gnutls_rnd");
    return real != nullptr ? real(level, data, len) : GNUTLS_E_INTERNAL_ERROR;
}

extern "C" const char* gnutls_strerror(int error) {
    static const auto real = Real<decltype(gnutls_strerror)>("gnutls_strerror");
    return real != nullptr ? real(error) : FailureText();
}
