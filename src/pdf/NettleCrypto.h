#pragma once

#include <cstddef>
#include <nettle/aes.h>
#include <nettle/arcfour.h>
#include <nettle/md5.h>
#include <nettle/nettle-types.h>
#include <nettle/sha2.h>
#include <qpdf/QPDFCryptoImpl.hh>
#include <string>

namespace nimbra::pdf {

// qpdf's cryptography (hashes, ciphers and random data for encrypted files) on GNU Nettle.
//
// qpdf asks its crypto provider for a fresh instance for each digest, cipher stream or batch of
// random bytes, so one instance is used by one thread at a time and holds one MD5 digest, one
// SHA-2 digest, one RC4 stream and one AES stream, each independent of the others. Key material
// and cipher state are wiped when a stream is finalized and when the instance is destroyed.
//
// Wrong parameters (key lengths, digest sizes) throw std::runtime_error. Calling a method out of
// order (updating a digest that was never started, processing with a cipher that was never
// initialized) throws std::logic_error.
class NettleCrypto : public QPDFCryptoImpl {
public:
    NettleCrypto() = default;
    ~NettleCrypto() override;
    NettleCrypto(const NettleCrypto&) = delete;
    NettleCrypto& operator=(const NettleCrypto&) = delete;

    // Fills all `len` bytes at `data` from the kernel's random number generator (getrandom(2)),
    // blocking until it is seeded. Throws std::runtime_error when the kernel cannot provide the
    // bytes; there is no fallback to a weaker source.
    void provideRandomData(unsigned char* data, size_t len) override;

    // MD5_init starts a new digest, discarding any digest in progress. MD5_update adds bytes.
    // MD5_finalize ends the digest; calling it again is harmless. MD5_digest copies the 16-byte
    // digest of the last finalized digest.
    void MD5_init() override;
    void MD5_update(unsigned char const* data, size_t len) override;
    void MD5_finalize() override;
    void MD5_digest(MD5_Digest digest) override;

    // As the MD5 methods, for SHA-256, SHA-384 or SHA-512 as `bits` says; any other value throws
    // std::runtime_error. SHA2_digest returns the bits / 8 bytes of the digest.
    void SHA2_init(int bits) override;
    void SHA2_update(unsigned char const* data, size_t len) override;
    void SHA2_finalize() override;
    std::string SHA2_digest() override;

    // RC4_init starts a key stream from `key_len` bytes at `key_data` (1 to 256 bytes), or, when
    // `key_len` is -1, from the NUL-terminated string at `key_data`; other lengths throw
    // std::runtime_error. RC4_process encrypts or decrypts `len` bytes from `in_data` into
    // `out_data`, or in place when `out_data` is null; successive calls continue the stream.
    // RC4_finalize ends the stream and wipes its state.
    void RC4_init(unsigned char const* key_data, int key_len = -1) override;
    void RC4_process(unsigned char const* in_data, size_t len,
                     unsigned char* out_data = nullptr) override;
    void RC4_finalize() override;

    // rijndael_init starts AES encryption (`encrypt`) or decryption with a 16-byte (AES-128) or
    // 32-byte (AES-256) key; other lengths throw std::runtime_error. With `cbc_mode` the blocks
    // are chained: `cbc_block` points to the 16-byte initialization vector, which is copied, and
    // must stay valid until rijndael_finalize, because after each block it is overwritten with
    // the chaining value (the last ciphertext block), so the caller can see where the chain
    // stands. Changing it between calls does not change the chain. Without `cbc_mode` each block
    // is processed alone and `cbc_block` is not used.
    //
    // rijndael_process processes one 16-byte block from `in_data` into `out_data`, which may be
    // the same buffer; `in_data` is not changed otherwise. Successive calls form one stream.
    // rijndael_finalize ends the stream and wipes the key schedule and chaining value; it may be
    // called when no stream was started.
    void rijndael_init(bool encrypt, unsigned char const* key_data, size_t key_len, bool cbc_mode,
                       unsigned char* cbc_block) override;
    void rijndael_process(unsigned char* in_data, unsigned char* out_data) override;
    void rijndael_finalize() override;

private:
    enum class DigestState { Idle, Running, Finished };

    md5_ctx md5_{};
    DigestState md5State_ = DigestState::Idle;
    unsigned char md5Digest_[MD5_DIGEST_SIZE]{};

    union Sha2Context {
        sha256_ctx sha256;
        sha512_ctx sha512; // also SHA-384
    } sha2_{};
    int sha2Bits_ = 0;
    DigestState sha2State_ = DigestState::Idle;
    unsigned char sha2Digest_[SHA512_DIGEST_SIZE]{};

    arcfour_ctx rc4_{};
    bool rc4Running_ = false;

    union AesContext {
        aes128_ctx aes128;
        aes256_ctx aes256;
    } aes_{};
    nettle_cipher_func* aesBlock_ = nullptr; // null while no AES stream runs
    bool aesEncrypt_ = false;
    unsigned char chain_[AES_BLOCK_SIZE]{};
    unsigned char* callerChain_ = nullptr; // null without CBC
};

// Makes NettleCrypto qpdf's crypto provider, registered as "nettle" and made the default, so
// that qpdf never instantiates its gnutls provider; returns whether it is. Only a program that
// links qpdf's static archive together with nimbra_nettle_registration can change the provider:
// qpdf's shared library hides what registering needs (and loads gnutls at start anyway), so
// there this returns false and qpdf keeps gnutls.
//
// Safe to call from any thread and any number of times; the work happens once. qpdf's provider
// registry is not thread-safe, so this must run before any thread uses qpdf's cryptography, as
// PdfDocument::save ensures for this engine.
bool UseNettleCrypto();

// The registration itself, for UseNettleCrypto: defined in NettleRegistration.cpp, which only
// programs linking qpdf's static archive link (target nimbra_nettle_registration).
void RegisterNettleCrypto();

} // namespace nimbra::pdf
