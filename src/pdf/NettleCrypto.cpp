/*
 * Implements qpdf's cryptography interface on nettle contexts held inside the object. Both digests
 * move from idle to running to finished, and a call in the wrong state throws; each cipher runs
 * from its init to its finalize. A cipher's init first finalizes the previous stream, so a
 * rejected key leaves that cipher stopped. The AES part selects a block function at init and uses
 * it, alone or through nettle's CBC routines, for one block per call. UseNettleCrypto installs the
 * class in qpdf if the registration function was linked in.
 */
#include "NettleCrypto.h"

#include <cerrno>
#include <cstring>
#include <nettle/cbc.h>
#include <stdexcept>
#include <string.h>
#include <sys/random.h>

namespace nimbra::pdf {

// Weak: defined only in programs that link qpdf's static archive and nimbra_nettle_registration.
[[gnu::weak]] void RegisterNettleCrypto();

namespace {

// explicit_bzero is not optimised away, as a memset of a dying object could be. Pass the object or
// array itself: for a pointer, only the pointer would be cleared.
template <typename T> void Wipe(T& object) {
    ::explicit_bzero(&object, sizeof object);
}

// Throws unless the condition holds; the digest getters also use it to demand the finished state.
void RequireRunning(bool running, const char* what) {
    if (!running) {
        throw std::logic_error(std::string("NettleCrypto: ") + what);
    }
}

// One AES block operation on the key schedule in `ctx` (NettleCrypto's AES context), in the
// form nettle's CBC functions take.
void Aes128Encrypt(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
    // `ctx` is the address of the AES union, which is also the address of the member whose key was
    // set.
    aes128_encrypt(static_cast<const aes128_ctx*>(ctx), length, dst, src);
}
void Aes128Decrypt(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
    aes128_decrypt(static_cast<const aes128_ctx*>(ctx), length, dst, src);
}
void Aes256Encrypt(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
    aes256_encrypt(static_cast<const aes256_ctx*>(ctx), length, dst, src);
}
void Aes256Decrypt(const void* ctx, size_t length, uint8_t* dst, const uint8_t* src) {
    aes256_decrypt(static_cast<const aes256_ctx*>(ctx), length, dst, src);
}

} // namespace

NettleCrypto::~NettleCrypto() {
    // The finalizers wipe the cipher state; the digests have no wiping step of their own, so their
    // contexts and results are cleared here.
    RC4_finalize();
    rijndael_finalize();
    Wipe(md5_);
    Wipe(md5Digest_);
    Wipe(sha2_);
    Wipe(sha2Digest_);
}

void NettleCrypto::provideRandomData(unsigned char* data, size_t len) {
    size_t filled = 0;
    while (filled < len) {
        // The kernel returns fewer bytes than asked for large requests or when a signal arrives.
        const ssize_t got = ::getrandom(data + filled, len - filled, 0);
        // Partial results add up: if 300 bytes are wanted and 256 arrive, the next round asks for
        // 44 at offset 256. A length of 0 makes no system call.
        if (got > 0) {
            filled += static_cast<size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            // A return of 0 does not set errno, so EIO stands in for it.
            const int error = got < 0 ? errno : EIO;
            throw std::runtime_error(std::string("cannot read random data from the kernel: ") +
                                     std::strerror(error));
        }
    }
}

void NettleCrypto::MD5_init() {
    md5_init(&md5_);
    md5State_ = DigestState::Running;
}

void NettleCrypto::MD5_update(unsigned char const* data, size_t len) {
    RequireRunning(md5State_ == DigestState::Running, "MD5_update without MD5_init");
    md5_update(&md5_, len, data);
}

void NettleCrypto::MD5_finalize() {
    // nettle resets the context when it extracts a digest, so a second extraction would replace
    // the result with the digest of empty input.
    if (md5State_ == DigestState::Finished) {
        return;
    }
    RequireRunning(md5State_ == DigestState::Running, "MD5_finalize without MD5_init");
    md5_digest(&md5_, sizeof md5Digest_, md5Digest_);
    md5State_ = DigestState::Finished;
}

void NettleCrypto::MD5_digest(MD5_Digest digest) {
    RequireRunning(md5State_ == DigestState::Finished, "MD5_digest before MD5_finalize");
    // The size comes from the member because the array parameter is really a pointer. The stored
    // digest stays, so it can be read again.
    std::memcpy(digest, md5Digest_, sizeof md5Digest_);
}

void NettleCrypto::SHA2_init(int bits) {
    switch (bits) {
    case 256:
        sha256_init(&sha2_.sha256);
        break;
    case 384:
        // SHA-384 runs in the SHA-512 context and differs in its initial values and its shorter
        // output.
        sha384_init(&sha2_.sha512);
        break;
    case 512:
        sha512_init(&sha2_.sha512);
        break;
    default:
        // Thrown before any member changes, so a digest already running can continue.
        throw std::runtime_error("SHA-2 digest of " + std::to_string(bits) +
                                 " bits asked for; only 256, 384 and 512 exist");
    }
    sha2Bits_ = bits;
    sha2State_ = DigestState::Running;
}

void NettleCrypto::SHA2_update(unsigned char const* data, size_t len) {
    RequireRunning(sha2State_ == DigestState::Running, "SHA2_update without SHA2_init");
    if (sha2Bits_ == 256) {
        sha256_update(&sha2_.sha256, len, data);
    } else {
        sha512_update(&sha2_.sha512, len, data); // SHA-384 shares SHA-512's update
    }
}

void NettleCrypto::SHA2_finalize() {
    if (sha2State_ == DigestState::Finished) {
        return;
    }
    RequireRunning(sha2State_ == DigestState::Running, "SHA2_finalize without SHA2_init");
    switch (sha2Bits_) {
    case 256:
        sha256_digest(&sha2_.sha256, SHA256_DIGEST_SIZE, sha2Digest_);
        break;
    case 384:
        sha384_digest(&sha2_.sha512, SHA384_DIGEST_SIZE, sha2Digest_);
        break;
    default:
        sha512_digest(&sha2_.sha512, SHA512_DIGEST_SIZE, sha2Digest_);
        break;
    }
    sha2State_ = DigestState::Finished;
}

std::string NettleCrypto::SHA2_digest() {
    RequireRunning(sha2State_ == DigestState::Finished, "SHA2_digest before SHA2_finalize");
    // The length is explicit because a digest may contain zero bytes, and because SHA-384 fills
    // only 48 of the buffer's 64 bytes.
    return std::string(reinterpret_cast<const char*>(sha2Digest_), size_t(sha2Bits_ / 8));
}

void NettleCrypto::RC4_init(unsigned char const* key_data, int key_len) {
    RC4_finalize();
    // Tested before the conversion to size_t, which would turn -2 into a huge number and put that
    // in the message.
    if (key_len < -1) {
        throw std::runtime_error("RC4 key length " + std::to_string(key_len) +
                                 "; it must be -1 (a NUL-terminated key) or 1 to 256 bytes");
    }
    // An empty NUL-terminated key has length 0 and is refused by the check below.
    const size_t length = key_len == -1 ? std::strlen(reinterpret_cast<const char*>(key_data))
                                        : static_cast<size_t>(key_len);
    if (length < ARCFOUR_MIN_KEY_SIZE || length > ARCFOUR_MAX_KEY_SIZE) {
        throw std::runtime_error("RC4 key of " + std::to_string(length) +
                                 " bytes; it must have 1 to 256 bytes");
    }
    arcfour_set_key(&rc4_, length, key_data);
    rc4Running_ = true;
}

void NettleCrypto::RC4_process(unsigned char const* in_data, size_t len, unsigned char* out_data) {
    RequireRunning(rc4Running_, "RC4_process without RC4_init");
    // A null output means in place: the caller hands over a buffer it lets us write.
    unsigned char* out = out_data != nullptr ? out_data : const_cast<unsigned char*>(in_data);
    // Advances the key stream kept in rc4_, so 40 bytes followed by 60 give the same output as 100
    // at once.
    arcfour_crypt(&rc4_, len, out, in_data);
}

void NettleCrypto::RC4_finalize() {
    Wipe(rc4_);
    rc4Running_ = false;
}

void NettleCrypto::rijndael_init(bool encrypt, unsigned char const* key_data, size_t key_len,
                                 bool cbc_mode, unsigned char* cbc_block) {
    rijndael_finalize();
    if (key_len != AES128_KEY_SIZE && key_len != AES256_KEY_SIZE) {
        throw std::runtime_error("AES key of " + std::to_string(key_len) +
                                 " bytes; it must have 16 or 32 bytes");
    }
    if (cbc_mode && cbc_block == nullptr) {
        throw std::logic_error("NettleCrypto: AES in CBC mode without an initialization vector");
    }
    // The key schedule and the block function are chosen together, since a schedule made for
    // decryption does not work for encryption. aesBlock_ also marks the stream as running, so it
    // is set only after the checks above.
    if (key_len == AES128_KEY_SIZE && encrypt) {
        aes128_set_encrypt_key(&aes_.aes128, key_data);
        aesBlock_ = Aes128Encrypt;
    } else if (key_len == AES128_KEY_SIZE) {
        aes128_set_decrypt_key(&aes_.aes128, key_data);
        aesBlock_ = Aes128Decrypt;
    } else if (encrypt) {
        aes256_set_encrypt_key(&aes_.aes256, key_data);
        aesBlock_ = Aes256Encrypt;
    } else {
        aes256_set_decrypt_key(&aes_.aes256, key_data);
        aesBlock_ = Aes256Decrypt;
    }
    // Kept separately because the block function pointer does not tell rijndael_process which CBC
    // routine to call.
    aesEncrypt_ = encrypt;
    if (cbc_mode) {
        std::memcpy(chain_, cbc_block, sizeof chain_);
        // A non-null pointer is also what marks CBC mode; rijndael_finalize has cleared it for the
        // other case.
        callerChain_ = cbc_block;
    }
}

void NettleCrypto::rijndael_process(unsigned char* in_data, unsigned char* out_data) {
    RequireRunning(aesBlock_ != nullptr, "rijndael_process without rijndael_init");
    if (callerChain_ == nullptr) {
        aesBlock_(&aes_, AES_BLOCK_SIZE, out_data, in_data);
        return;
    }
    // nettle's CBC decryption goes through a copy when the input is also the output.
    if (aesEncrypt_) {
        // nettle updates chain_ to the ciphertext block just produced, or just consumed when
        // decrypting, ready for the next call.
        cbc_encrypt(&aes_, aesBlock_, AES_BLOCK_SIZE, chain_, AES_BLOCK_SIZE, out_data, in_data);
    } else {
        cbc_decrypt(&aes_, aesBlock_, AES_BLOCK_SIZE, chain_, AES_BLOCK_SIZE, out_data, in_data);
    }
    // Copied outwards only: chain_ stays the authoritative value.
    std::memcpy(callerChain_, chain_, sizeof chain_);
}

void NettleCrypto::rijndael_finalize() {
    Wipe(aes_);
    Wipe(chain_);
    aesBlock_ = nullptr;
    callerChain_ = nullptr;
}

bool UseNettleCrypto() {
    // Initialization of a local static runs once even with several threads, and a false result is
    // remembered too. If registering throws, the next call tries again.
    static const bool registered = [] {
        // An undefined weak function has a null address, so this asks whether the registration was
        // linked in.
        if (RegisterNettleCrypto == nullptr) {
            return false;
        }
        RegisterNettleCrypto();
        return true;
    }();
    return registered;
}

} // namespace nimbra::pdf
