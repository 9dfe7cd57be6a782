// NettleCrypto as qpdf's crypto provider, in a program linked with qpdf's static archive as
// nimbra-convert is: qpdf must use it, and gnutls must never be loaded.

#include "BmpFixtures.h"
#include "CryptoTestSupport.h"
#include "NettleCrypto.h"
#include "PdfDocument.h"
#include "PdfTools.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <qpdf/QPDFCryptoProvider.hh>
#include <string>
#include <thread>
#include <vector>

namespace nimbra::pdf {
namespace {

using test::GnutlsLoaded;

// Taken before any test runs.
const bool gGnutlsLoadedAtStart = GnutlsLoaded();

TEST(NettleProviderTest, BecomesQpdfsDefaultProviderOnceFromAnyThread) {
    std::vector<std::thread> threads;
    std::vector<char> results(4, 0);
    for (size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&results, i] { results[i] = UseNettleCrypto(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(results, std::vector<char>(4, 1));
    EXPECT_TRUE(UseNettleCrypto());
    EXPECT_EQ(QPDFCryptoProvider::getDefaultProvider(), "nettle");
    EXPECT_EQ(QPDFCryptoProvider::getRegisteredImpls().count("nettle"), 1u);
    const auto impl = QPDFCryptoProvider::getImpl();
    EXPECT_NE(dynamic_cast<NettleCrypto*>(impl.get()), nullptr);
    EXPECT_NE(impl, QPDFCryptoProvider::getImpl()) << "qpdf expects a fresh instance per use";
}

// The reason for NettleCrypto: the engine writes an encrypted file without loading gnutls.
TEST(NettleProviderTest, AnEncryptedSaveNeverLoadsGnutls) {
    EXPECT_FALSE(gGnutlsLoadedAtStart);
    test::TempDir dir;
    test::BmpOptions bmp;
    bmp.width = 6;
    bmp.height = 4;
    const std::string image = dir.file("a.bmp");
    test::WriteBmp(image, bmp);
    DocumentOptions options;
    options.security.encryptUser = true;
    options.security.userPassword = "open sesame";
    options.security.encryptOwner = true;
    options.security.ownerPassword = "master key";
    const std::string output = dir.file("secure.pdf");
    PdfDocument({image}, options).save(output, "Corvane  Nimbra");

    EXPECT_EQ(QPDFCryptoProvider::getDefaultProvider(), "nettle");
    EXPECT_FALSE(GnutlsLoaded());
    std::string checked;
    EXPECT_TRUE(test::QpdfCheck(output, "open sesame", &checked)) << checked;
    EXPECT_TRUE(test::QpdfCheck(output, "master key", &checked)) << checked;
    EXPECT_FALSE(test::QpdfCheck(output, ""));
}

} // namespace
} // namespace nimbra::pdf
