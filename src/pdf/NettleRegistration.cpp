// Registering NettleCrypto with qpdf. This needs qpdf's static archive, so it is an object
// library of its own (nimbra_nettle_registration) that only programs linking the archive link;
// UseNettleCrypto finds it when it is there.

#include "NettleCrypto.h"

#include <memory>
#include <qpdf/QPDFCryptoProvider.hh>

// qpdf 11 declares QPDFCryptoProvider::registerImpl<T> in its public header but defines the
// template only in its own source file, where it is used for the built-in providers, so no
// program can instantiate it for a provider of its own. This is the definition for ours; it does
// what qpdf's body does. getInstance() is exported by qpdf's static archive only; the shared
// library hides it.
template <>
void QPDFCryptoProvider::registerImpl<nimbra::pdf::NettleCrypto>(std::string const& name) {
    getInstance().m->providers[name] = [] { return std::make_shared<nimbra::pdf::NettleCrypto>(); };
}

void nimbra::pdf::RegisterNettleCrypto() {
    constexpr const char* kName = "nettle";
    QPDFCryptoProvider::registerImpl<NettleCrypto>(kName);
    QPDFCryptoProvider::setDefaultProvider(kName);
}
