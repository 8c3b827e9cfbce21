#pragma once
#include <filesystem>
#include <string>

namespace citydrive::testing {

// A fresh key (P-256, or RSA-2048 as many certificates still carry) and a
// self-signed certificate for 127.0.0.1 and localhost, written as PEM files
// into a folder. The certificate is its own
// CA, so naming it as the CA file makes a client trust it.
struct SelfSignedCert {
    std::string certFile;
    std::string keyFile;
    std::string pinnedKey;  // "sha256//" + Base64 of the public key's SHA-256

    enum class Key { P256, Rsa2048 };
    static SelfSignedCert Create(const std::filesystem::path& folder, const std::string& name,
                                 Key kind = Key::P256);
};

}  // namespace citydrive::testing
