/*
 * Checks the digests, AES, RC4 and random data that NettleCrypto provides to qpdf. For the
 * published vectors, a case table holds keys and results as hex, and helpers turn them into bytes,
 * drive a NettleCrypto object through init, update or process, and finalize, and compare the
 * output as hex again. The object carries state from call to call, so some tests reuse one on
 * purpose to see that init starts afresh, while others take a new one for each run. AES is also
 * tested with random keys and data drawn from the same class. The last table makes calls with bad
 * parameters or in the wrong order and tells the two apart by the type of exception.
 */
#include "NettleCrypto.h"

#include "CryptoTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace nimbra::pdf {
namespace {

using Bytes = std::vector<unsigned char>;
using test::FromHex;
using test::ToHex;

// This is a view into the string, not a copy: the pointer holds only as long as the string lives
// unchanged.
const unsigned char* Text(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

Bytes RandomBytes(size_t size) {
    Bytes bytes(size);
    // Random data needs no init call first, so a temporary object will do.
    NettleCrypto().provideRandomData(bytes.data(), bytes.size());
    return bytes;
}

// ---- Digests -------------------------------------------------------------------------------

struct DigestCase {
    // This becomes the suffix of the test name, so it must be unique in its table and made of
    // letters and digits; the same holds for the other case tables.
    const char* name;
    int bits; // 0: MD5, else SHA-2 of that size
    std::string message;
    std::string digest;
};

// 80 bytes are more than MD5's 64-byte block, so one block is completed while the message is still
// coming in.
const std::string kDigits80 =
    "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
// These 56 bytes, the closing padding byte and the 8-byte length make 65, one more than a SHA-256
// block holds, so the padding spills into a second block. SHA-384 and SHA-512 use blocks of 128
// bytes.
const std::string kNist448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

// Finalizes the running digest (MD5 when `bits` is 0) and reads it.
std::string Finish(NettleCrypto& crypto, int bits) {
    if (bits == 0) {
        crypto.MD5_finalize();
        QPDFCryptoImpl::MD5_Digest digest;
        crypto.MD5_digest(digest);
        // The digest type is an array, so sizeof gives its full 16 bytes; through a pointer it
        // would give the pointer's size.
        return ToHex(digest, sizeof digest);
    }
    crypto.SHA2_finalize();
    // The digest is held in a local because Text points into it while the hex is made.
    const std::string digest = crypto.SHA2_digest();
    return ToHex(Text(digest), digest.size());
}

// The message goes in pieces of 7 bytes, so that blocks straddle update calls.
std::string Digest(NettleCrypto& crypto, const DigestCase& c) {
    if (c.bits == 0) {
        crypto.MD5_init();
    } else {
        crypto.SHA2_init(c.bits);
    }
    // For the 80-digit message the tenth piece covers bytes 63 to 69 and so crosses the block
    // border at 64; the twelfth and last has 3 bytes. An empty message skips the loop, which tests
    // finalize straight after init.
    for (size_t at = 0; at < c.message.size(); at += 7) {
        const size_t size = std::min<size_t>(7, c.message.size() - at);
        if (c.bits == 0) {
            crypto.MD5_update(Text(c.message) + at, size);
        } else {
            crypto.SHA2_update(Text(c.message) + at, size);
        }
    }
    return Finish(crypto, c.bits);
}

class DigestTest : public testing::TestWithParam<DigestCase> {};

TEST_P(DigestTest, MatchesThePublishedDigest) {
    const DigestCase& c = GetParam();
    // One object serves all three checks, as they are about the state it keeps between calls.
    NettleCrypto crypto;
    EXPECT_EQ(Digest(crypto, c), c.digest);
    // Finalizing again keeps the digest (qpdf may ask for it twice).
    EXPECT_EQ(Finish(crypto, c.bits), c.digest);
    // The same instance starts afresh for the next message.
    EXPECT_EQ(Digest(crypto, c), c.digest);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, DigestTest,
    testing::Values(
        DigestCase{"Md5Empty", 0, "", "d41d8cd98f00b204e9800998ecf8427e"},
        DigestCase{"Md5Abc", 0, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        DigestCase{"Md5Digits", 0, kDigits80, "57edf4a22be3c955ac49da2e2107b67a"},
        DigestCase{"Sha256Abc", 256, "abc",
                   "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        DigestCase{"Sha256TwoBlocks", 256, kNist448,
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        DigestCase{"Sha384Abc", 384, "abc",
                   "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc"
                   "2358baeca134c825a7"},
        DigestCase{"Sha384TwoBlocks", 384, kNist448,
                   "3391fdddfc8dc7393707a65b1b4709397cf8b1d162af05abfe8f450de5f36bc6b0455a8520bc4e"
                   "6f5fe95b1fe3c8452b"},
        DigestCase{"Sha512Abc", 512, "abc",
                   "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1"
                   "a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        DigestCase{"Sha512TwoBlocks", 512, kNist448,
                   "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07"
                   "f9aa1d3bea57789ca031ad85c7a71dd70354ec631238ca3445"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- AES -----------------------------------------------------------------------------------

struct AesCase {
    const char* name;
    // The length selects the cipher: 32 hex digits for AES-128, 64 for AES-256.
    std::string key;
    bool cbc;
    std::string iv; // CBC only
    std::vector<std::string> plain;
    std::vector<std::string> cipher;
};

// Runs `blocks` through one AES stream a block per call, in place when `inPlace`; with CBC,
// checks after each block that the caller's chaining block holds the last ciphertext block.
std::vector<std::string> RunAes(const AesCase& c, bool encrypt,
                                const std::vector<std::string>& blocks, bool inPlace) {
    NettleCrypto crypto;
    const Bytes key = FromHex(c.key);
    // Without chaining the buffer gets a filler that the cipher must leave alone. Sixteen bytes of
    // 0xee print as 32 letters e, which is what the check in the loop compares with.
    Bytes chain = c.cbc ? FromHex(c.iv) : Bytes(16, 0xee);
    // The caller's chaining buffer is handed over by pointer and is expected to change as blocks
    // go through, so it has to live until the last one.
    crypto.rijndael_init(encrypt, key.data(), key.size(), c.cbc, chain.data());
    std::vector<std::string> out;
    for (const std::string& hex : blocks) {
        Bytes in = FromHex(hex);
        Bytes result(16);
        crypto.rijndael_process(in.data(), inPlace ? in.data() : result.data());
        out.push_back(ToHex(inPlace ? in : result));
        // When decrypting, the ciphertext is the input. It is taken from the hex text because an
        // in-place call has already overwritten the input buffer.
        const std::string& cipherBlock = encrypt ? out.back() : hex;
        EXPECT_EQ(ToHex(chain), c.cbc ? cipherBlock : std::string(32, 'e'));
    }
    crypto.rijndael_finalize();
    return out;
}

class AesTest : public testing::TestWithParam<AesCase> {};

TEST_P(AesTest, MatchesThePublishedVectorBlockByBlock) {
    const AesCase& c = GetParam();
    // In-place decryption with CBC is the delicate case: the ciphertext block is needed to unchain
    // the next block, so it must be saved before the plaintext replaces it.
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "separate buffers");
        // Each direction starts from the published data, not from the other's result, so an error
        // made alike in both cannot cancel out.
        EXPECT_EQ(RunAes(c, true, c.plain, inPlace), c.cipher);
        EXPECT_EQ(RunAes(c, false, c.cipher, inPlace), c.plain);
    }
}

const std::string kFipsPlain = "00112233445566778899aabbccddeeff";
// Four blocks let the chaining pass from one call to the next three times.
const std::vector<std::string> kSp800Plain = {
    "6bc1bee22e409f96e93d7e117393172a", "ae2d8a571e03ac9c9eb76fac45af8e51",
    "30c81c46a35ce411e5fbc1191a0a52ef", "f69f2445df4f9b17ad2b417be66c3710"};
const std::string kSp800Iv = "000102030405060708090a0b0c0d0e0f";

INSTANTIATE_TEST_SUITE_P(
    Vectors, AesTest,
    testing::Values(
        // FIPS-197 appendix C.1 and C.3
        AesCase{"Aes128Ecb",
                "000102030405060708090a0b0c0d0e0f",
                false,
                "",
                {kFipsPlain},
                {"69c4e0d86a7b0430d8cdb78070b4c55a"}},
        AesCase{"Aes256Ecb",
                "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
                false,
                "",
                {kFipsPlain},
                {"8ea2b7ca516745bfeafc49904b496089"}},
        // NIST SP 800-38A F.2.1/F.2.2 and F.2.5/F.2.6
        AesCase{"Aes128Cbc",
                "2b7e151628aed2a6abf7158809cf4f3c",
                true,
                kSp800Iv,
                kSp800Plain,
                {"7649abac8119b246cee98e9b12e9197d", "5086cb9b507219ee95db113a917678b2",
                 "73bed6b8e3c1743b7116e69e22229516", "3ff1caa1681fac09120eca307586e1a7"}},
        AesCase{"Aes256Cbc",
                "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
                true,
                kSp800Iv,
                kSp800Plain,
                {"f58c4c04d6e5f1ba779eabfb5f7bfbd6", "9cfc4e967edb808d679f777bc6702c7d",
                 "39f23369a9d9bacfa530e26304231461", "b2eb05e2c39be9fcda6c19078c6a9d1b"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RoundTripCase {
    const char* name;
    size_t keyLength;
    bool cbc;
};

class AesRoundTripTest : public testing::TestWithParam<RoundTripCase> {};

// Random keys and data: decrypting gives back the data, and equal plaintext blocks give equal
// ciphertext blocks only without chaining.
TEST_P(AesRoundTripTest, DecryptingGivesBackTheData) {
    const RoundTripCase& c = GetParam();
    const Bytes key = RandomBytes(c.keyLength);
    const Bytes iv = RandomBytes(16);
    Bytes data = RandomBytes(16 * 6);
    // Without a repeated block, the comparison of ciphertext blocks below would say nothing about
    // chaining.
    std::copy(data.begin(), data.begin() + 16, data.begin() + 32); // block 2 repeats block 0

    auto run = [&](bool encrypt, const Bytes& in) {
        NettleCrypto crypto;
        // Each run works on its own copy, because the cipher writes to the chaining block.
        // Decrypting has to start from the original vector, not from the last block of the
        // encryption.
        Bytes chain = iv;
        crypto.rijndael_init(encrypt, key.data(), key.size(), c.cbc, chain.data());
        // The cipher gets a copy of the input, so that comparing it with the original afterwards
        // shows any write to it.
        Bytes source = in;
        Bytes out(in.size());
        for (size_t at = 0; at < in.size(); at += 16) {
            crypto.rijndael_process(source.data() + at, out.data() + at);
        }
        EXPECT_EQ(source, in) << "the input was changed";
        return out;
    };
    const Bytes encrypted = run(true, data);
    // Equality by chance would need 768 random bits to agree, so it can be ruled out in practice.
    EXPECT_NE(encrypted, data);
    // Without chaining, equal blocks under one key encrypt alike. With CBC, block 0 is mixed with
    // the vector and block 2 with the ciphertext of block 1, so the results differ.
    EXPECT_EQ(std::equal(encrypted.begin(), encrypted.begin() + 16, encrypted.begin() + 32),
              !c.cbc);
    EXPECT_EQ(run(false, encrypted), data);
}

INSTANTIATE_TEST_SUITE_P(Modes, AesRoundTripTest,
                         testing::Values(RoundTripCase{"Aes128Ecb", 16, false},
                                         RoundTripCase{"Aes128Cbc", 16, true},
                                         RoundTripCase{"Aes256Ecb", 32, false},
                                         RoundTripCase{"Aes256Cbc", 32, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- RC4 -----------------------------------------------------------------------------------

struct Rc4Case {
    const char* name;
    std::string key;    // bytes, hex
    bool nulTerminated; // pass the key with length -1
    std::string plain;  // bytes, hex
    std::string cipher; // bytes, hex
};

class Rc4Test : public testing::TestWithParam<Rc4Case> {};

// The data goes through in two calls, the second in place, so the key stream must continue.
TEST_P(Rc4Test, MatchesThePublishedVector) {
    const Rc4Case& c = GetParam();
    Bytes key = FromHex(c.key);
    // The added zero ends the key as a C string for the cases that pass -1. The others pass the
    // size less one, which keeps the zero out of the key. A key passed with -1 must contain no
    // zero byte itself.
    key.push_back(0);
    const Bytes plain = FromHex(c.plain);
    // An odd length splits unevenly: the 9 bytes of the first text case go through as 4 and then
    // 5.
    const size_t half = plain.size() / 2;
    NettleCrypto crypto;
    for (int round = 0; round < 2; ++round) { // a second init restarts the key stream
        crypto.RC4_init(key.data(), c.nulTerminated ? -1 : int(key.size() - 1));
        Bytes out(plain.size());
        crypto.RC4_process(plain.data(), half, out.data());
        // With no output pointer the next call overwrites its input, so the second half of the
        // plaintext is first placed where its ciphertext belongs.
        std::copy(plain.begin() + half, plain.end(), out.begin() + half);
        crypto.RC4_process(out.data() + half, plain.size() - half);
        EXPECT_EQ(ToHex(out), c.cipher) << "round " << round;
    }
    crypto.RC4_finalize();
}

// In the two RFC cases 64 hex zeros stand for 32 zero bytes of plaintext. RC4 combines data and
// key stream by exclusive or, so the expected ciphertext is the key stream itself.
INSTANTIATE_TEST_SUITE_P(
    Vectors, Rc4Test,
    testing::Values(
        // RFC 6229: key stream at offsets 0 and 16 for 40-bit and 128-bit keys
        Rc4Case{"Rfc6229Key40", "0102030405", false, std::string(64, '0'),
                "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919"},
        Rc4Case{"Rfc6229Key128", "0102030405060708090a0b0c0d0e0f10", false, std::string(64, '0'),
                "9ac7cc9a609d1ef7b2932899cde41b975248c4959014126a6e8a84f11d1a9e1c"},
        // "Key" / "Plaintext" and "Secret" / "Attack at dawn", keys as C strings
        Rc4Case{"TextKey", "4b6579", true, "506c61696e74657874", "bbf316e8d940af0ad3"},
        Rc4Case{"TextKeySecret", "536563726574", true, "41747461636b206174206461776e",
                "45a01f645fc35b383552544b9bf5"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Random data ---------------------------------------------------------------------------

bool AllZero(const unsigned char* data, size_t size) {
    return std::all_of(data, data + size, [](unsigned char b) { return b == 0; });
}

TEST(NettleCryptoRandomTest, FillsTheBufferAndDiffersBetweenCalls) {
    // Two draws of 32 bytes agree by chance once in 2^256 times, so equality means the source
    // repeats itself.
    EXPECT_NE(RandomBytes(32), RandomBytes(32));
    // An empty request with a null pointer must simply return; an exception would fail the test.
    NettleCrypto().provideRandomData(nullptr, 0);

    // The kernel hands out at most 32 MiB - 1 per call: the rest needs further reads.
    const size_t size = (size_t{32} << 20) + 4096;
    // The buffer starts as zeros, so a part that was never filled can be recognised.
    Bytes big(size, 0);
    NettleCrypto().provideRandomData(big.data(), big.size());
    EXPECT_FALSE(AllZero(big.data(), 4096));
    EXPECT_FALSE(AllZero(big.data() + size - 4096, 4096)) << "the end of the buffer was not filled";
    // The last 16 bytes are examined on their own, because a read that stops just short of the end
    // would still pass the check of 4096.
    EXPECT_FALSE(AllZero(big.data() + size - 16, 16));
}

// ---- Wrong use -----------------------------------------------------------------------------

enum class Failure { BadParameter, WrongOrder };

struct MisuseCase {
    const char* name;
    // This runs on a newly made object, so a case has to do any init it needs itself.
    std::function<void(NettleCrypto&)> call;
    Failure expected;
};

// 32 characters and the closing zero fill all 33 bytes, so even the case with a key length of 33
// stays inside the array.
const unsigned char kKey[33] = "0123456789abcdef0123456789abcdef";

class MisuseTest : public testing::TestWithParam<MisuseCase> {};

TEST_P(MisuseTest, Throws) {
    const MisuseCase& c = GetParam();
    NettleCrypto crypto;
    try {
        c.call(crypto);
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(c.expected, Failure::BadParameter) << e.what();
        // A rejected parameter must also come with a message.
        EXPECT_NE(std::string(e.what()), "");
    } catch (const std::logic_error& e) {
        EXPECT_EQ(c.expected, Failure::WrongOrder) << e.what();
    }
}

// Serves as input, output and chaining vector alike. Its contents are never compared; the cases
// need only a valid 16-byte block.
unsigned char gBlock[16];

// Some rejected values are valid in the standards but not accepted here: SHA-224 and the 24-byte
// AES key. CBC with a null vector counts as wrong order, not as a bad parameter. For RC4 keys, -1
// means a zero-terminated key, while -2 is an error, and an empty string is refused just like a
// length of 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, MisuseTest,
    testing::Values(
        MisuseCase{"Sha2Bits0", [](NettleCrypto& c) { c.SHA2_init(0); }, Failure::BadParameter},
        MisuseCase{"Sha2Bits224", [](NettleCrypto& c) { c.SHA2_init(224); }, Failure::BadParameter},
        MisuseCase{"Sha2Bits1024", [](NettleCrypto& c) { c.SHA2_init(1024); },
                   Failure::BadParameter},
        MisuseCase{"Rc4KeyEmpty", [](NettleCrypto& c) { c.RC4_init(kKey, 0); },
                   Failure::BadParameter},
        MisuseCase{"Rc4KeyEmptyString",
                   [](NettleCrypto& c) { c.RC4_init(reinterpret_cast<const unsigned char*>("")); },
                   Failure::BadParameter},
        MisuseCase{"Rc4KeyTooLong",
                   [](NettleCrypto& c) {
                       // RC4 takes keys of up to 256 bytes, so this is one too many. It needs its
                       // own array, as the shared key has only 33 bytes.
                       const Bytes key(257, 1);
                       c.RC4_init(key.data(), 257);
                   },
                   Failure::BadParameter},
        MisuseCase{"Rc4KeyLengthNegative", [](NettleCrypto& c) { c.RC4_init(kKey, -2); },
                   Failure::BadParameter},
        MisuseCase{"AesKey0",
                   [](NettleCrypto& c) { c.rijndael_init(true, kKey, 0, false, gBlock); },
                   Failure::BadParameter},
        MisuseCase{"AesKey15",
                   [](NettleCrypto& c) { c.rijndael_init(true, kKey, 15, true, gBlock); },
                   Failure::BadParameter},
        MisuseCase{"AesKey24",
                   [](NettleCrypto& c) { c.rijndael_init(false, kKey, 24, false, gBlock); },
                   Failure::BadParameter},
        MisuseCase{"AesKey33",
                   [](NettleCrypto& c) { c.rijndael_init(false, kKey, 33, true, gBlock); },
                   Failure::BadParameter},
        MisuseCase{"AesCbcWithoutVector",
                   [](NettleCrypto& c) { c.rijndael_init(true, kKey, 16, true, nullptr); },
                   Failure::WrongOrder},
        MisuseCase{"AesProcessWithoutInit",
                   [](NettleCrypto& c) { c.rijndael_process(gBlock, gBlock); },
                   Failure::WrongOrder},
        MisuseCase{"AesProcessAfterFinalize",
                   [](NettleCrypto& c) {
                       // A 32-byte key is accepted, so the expected exception has to come from
                       // processing after finalize has ended the stream.
                       c.rijndael_init(true, kKey, 32, false, gBlock);
                       c.rijndael_finalize();
                       c.rijndael_process(gBlock, gBlock);
                   },
                   Failure::WrongOrder},
        MisuseCase{"AesProcessAfterFailedInit",
                   [](NettleCrypto& c) {
                       // The first init succeeds on purpose: the failed one after it must not
                       // leave the earlier key in use.
                       c.rijndael_init(true, kKey, 32, false, gBlock);
                       // The error for the 20-byte key is swallowed here. If it got out, the test
                       // would see a bad parameter instead of the wrong order it expects from the
                       // last call.
                       try {
                           c.rijndael_init(true, kKey, 20, false, gBlock);
                       } catch (const std::runtime_error&) {
                       }
                       c.rijndael_process(gBlock, gBlock);
                   },
                   Failure::WrongOrder},
        MisuseCase{"Rc4ProcessAfterFinalize",
                   [](NettleCrypto& c) {
                       // Five bytes are a valid key length, as the 40-bit vector above shows, so
                       // init is not what fails here.
                       c.RC4_init(kKey, 5);
                       c.RC4_finalize();
                       c.RC4_process(gBlock, 16, nullptr);
                   },
                   Failure::WrongOrder},
        MisuseCase{"Md5UpdateWithoutInit", [](NettleCrypto& c) { c.MD5_update(kKey, 3); },
                   Failure::WrongOrder},
        MisuseCase{"Md5DigestBeforeFinalize",
                   [](NettleCrypto& c) {
                       QPDFCryptoImpl::MD5_Digest digest;
                       c.MD5_init();
                       // The digest is asked for while the hash is still running, and the call has
                       // to throw instead of handing out a value.
                       c.MD5_digest(digest);
                   },
                   Failure::WrongOrder},
        MisuseCase{"Sha2DigestBeforeFinalize",
                   [](NettleCrypto& c) {
                       c.SHA2_init(256);
                       // The returned string is dropped, since the exception is all that counts.
                       c.SHA2_digest();
                   },
                   Failure::WrongOrder}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace nimbra::pdf
