// SPDX-License-Identifier: MIT
// The system certificate store's trusted roots, read through CryptoAPI.

#include <windows.h>
// wincrypt.h needs the types of windows.h first.
#include <wincrypt.h>

#include "orlune/adapters/websocket/system_roots.h"

namespace orlune::adapters::websocket {

std::vector<std::string> system_root_certificates() {
    std::vector<std::string> certificates;
    // The user's view of the root store: the machine's roots and any the
    // user added, as the system's own TLS uses them.
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (store == nullptr) {
        return certificates;
    }
    PCCERT_CONTEXT certificate = nullptr;
    while ((certificate = CertEnumCertificatesInStore(store, certificate)) != nullptr) {
        if (certificate->dwCertEncodingType == X509_ASN_ENCODING) {
            certificates.emplace_back(reinterpret_cast<const char*>(certificate->pbCertEncoded),
                                      certificate->cbCertEncoded);
        }
    }
    CertCloseStore(store, 0);
    return certificates;
}

}  // namespace orlune::adapters::websocket
