#pragma once
#include <string>

namespace citydrive::server {

// PEM files of the certificate and its key; both empty: plain HTTP.
struct TlsFiles {
    std::string certificate;
    std::string privateKey;

    bool empty() const { return certificate.empty() && privateKey.empty(); }
};

}  // namespace citydrive::server
