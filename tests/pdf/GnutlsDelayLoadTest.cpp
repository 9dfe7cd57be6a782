// The gnutls stand-ins of nimbra_gnutls_delay_load, in a program that does not link gnutls: each
// call must reach the real function in the library they load.

#include "CryptoTestSupport.h"

#include <cstring>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using nimbra::test::FromHex;
using nimbra::test::GnutlsLoaded;
using nimbra::test::ToHex;

// Taken before any test runs.
const bool gLoadedAtStart = GnutlsLoaded();

// The start value is taken during static initialization, because in another order an earlier test
// could already have loaded the library.
TEST(GnutlsDelayLoadTest, LoadsGnutlsOnlyWhenAFunctionIsCalled) {
    EXPECT_FALSE(gLoadedAtStart);
    // Asking for a key size needs no handle or setup, so this one call is enough to trigger the
    // load. The 32 bytes are the 256 bits of the key.
    EXPECT_EQ(gnutls_cipher_get_key_size(GNUTLS_CIPHER_AES_256_CBC), 32u);
    EXPECT_TRUE(GnutlsLoaded());
}

struct HashCase {
    const char* name;
    gnutls_digest_algorithm_t algorithm;
    std::string digest; // of "abc"
};

class GnutlsHashTest : public testing::TestWithParam<HashCase> {};

TEST_P(GnutlsHashTest, HashesThroughTheRealLibrary) {
    const HashCase& c = GetParam();
    gnutls_hash_hd_t hash = nullptr;
    ASSERT_EQ(gnutls_hash_init(&hash, c.algorithm), 0);
    ASSERT_EQ(gnutls_hash(hash, "a", 1), 0);
    // The message "abc" goes in as two pieces, so the state behind the handle must carry over from
    // one call to the next.
    ASSERT_EQ(gnutls_hash(hash, "bc", 2), 0);
    unsigned char digest[64] = {};
    // Writes the digest and frees the handle in one call. The buffer has room for the longer of
    // the two digests, 32 bytes.
    gnutls_hash_deinit(hash, digest);
    // Two hex digits stand for one byte, so MD5's 32 digits compare 16 bytes.
    EXPECT_EQ(ToHex(digest, c.digest.size() / 2), c.digest);
}

INSTANTIATE_TEST_SUITE_P(
    Algorithms, GnutlsHashTest,
    testing::Values(HashCase{"Md5", GNUTLS_DIG_MD5, "900150983cd24fb0d6963f7d28e17f72"},
                    HashCase{"Sha256", GNUTLS_DIG_SHA256,
                             "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}),
    [](const auto& info) { return std::string(info.param.name); });

// NIST SP 800-38A F.2.1 and F.2.2, first block.
TEST(GnutlsDelayLoadTest, EncryptsAndDecryptsThroughTheRealLibrary) {
    auto key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    auto iv = FromHex("000102030405060708090a0b0c0d0e0f");
    const auto plain = FromHex("6bc1bee22e409f96e93d7e117393172a");
    const std::string cipher = "7649abac8119b246cee98e9b12e9197d";
    // A datum only points to the bytes and does not own them, so key and iv must outlive it. Its
    // pointer is not const, and so neither are they.
    const gnutls_datum_t keyDatum{key.data(), static_cast<unsigned>(key.size())};
    const gnutls_datum_t ivDatum{iv.data(), static_cast<unsigned>(iv.size())};

    for (const bool encrypt : {true, false}) {
        SCOPED_TRACE(encrypt ? "encrypt" : "decrypt");
        gnutls_cipher_hd_t handle = nullptr;
        // A new handle for each direction, since CBC changes its chaining state with every block
        // and decryption must start from the same IV.
        ASSERT_EQ(gnutls_cipher_init(&handle, GNUTLS_CIPHER_AES_128_CBC, &keyDatum, &ivDatum), 0);
        const auto in = encrypt ? plain : FromHex(cipher);
        std::vector<unsigned char> out(16);
        const int status = encrypt ? gnutls_cipher_encrypt2(handle, in.data(), 16, out.data(), 16)
                                   : gnutls_cipher_decrypt2(handle, in.data(), 16, out.data(), 16);
        // Freed before the status is asserted, so a failed call does not leak the handle.
        gnutls_cipher_deinit(handle);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(ToHex(out.data(), out.size()), encrypt ? cipher : ToHex(plain.data(), 16));
    }
}

TEST(GnutlsDelayLoadTest, RandomDataAndErrorTextsComeFromTheRealLibrary) {
    unsigned char first[32] = {};
    unsigned char second[32] = {};
    ASSERT_EQ(gnutls_rnd(GNUTLS_RND_KEY, first, sizeof first), 0);
    ASSERT_EQ(gnutls_rnd(GNUTLS_RND_KEY, second, sizeof second), 0);
    EXPECT_NE(std::memcmp(first, second, sizeof first), 0);
    EXPECT_STREQ(gnutls_strerror(GNUTLS_E_INVALID_REQUEST), "The request is invalid.");
    // Different codes must give different texts, which shows that the argument reaches the
    // library.
    EXPECT_STRNE(gnutls_strerror(GNUTLS_E_INTERNAL_ERROR), gnutls_strerror(GNUTLS_E_MEMORY_ERROR));
}

} // namespace
