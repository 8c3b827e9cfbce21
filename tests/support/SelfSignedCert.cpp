/*
 * Makes a key pair and a certificate signed with that same key through OpenSSL, writes both as PEM
 * and works out the pin of the public key. Create() goes from the key to the certificate's fields,
 * its extensions, the signature, the files and last the pin. Unique pointers own the key and
 * certificate, so they are freed too when Check() turns a failed step into an exception.
 */
#include "support/SelfSignedCert.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

#include "platform/base/Crypto.h"

namespace citydrive::testing {

namespace {

// Free has to return void: BIO_free_all fits here, while BIO_free, which returns int, would not.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

void Check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("self-signed certificate: ") + what);
    }
}

void AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is both issuer and subject; the "hash" value needs the subject here to find
    // the key it digests.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    // -1 appends. X509_add_ext() stores a copy, so ext still frees its own.
    Check(ext != nullptr && X509_add_ext(cert, ext.get(), -1) == 1, "extension");
}

void WritePem(const std::string& path, auto write) {
    std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>> bio(BIO_new_file(path.c_str(), "w"));
    Check(bio != nullptr && write(bio.get()) == 1, "write");
}

}  // namespace

SelfSignedCert SelfSignedCert::Create(const std::filesystem::path& folder, const std::string& name,
                                      Key kind) {
    KeyPtr key(kind == Key::Rsa2048 ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256"));
    Check(key != nullptr, "key");
    CertPtr cert(X509_new());
    Check(cert != nullptr, "certificate");
    // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    std::uint64_t serial = 0;
    for (std::uint8_t byte : crypto::RandomBytes(8)) {
        serial = (serial << 8) | byte;
    }
    // Dropping one bit leaves 63, so the DER integer fits in eight bytes without a leading zero.
    ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert.get()), serial >> 1);
    // Valid from an hour ago, so a clock slightly behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* subject = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0);
    X509_set_issuer_name(cert.get(), subject);
    AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), NID_subject_key_identifier, "hash");
    AddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    // Signed last, because the signature covers the fields and extensions set above.
    Check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "sign");

    SelfSignedCert made;
    made.certFile = (folder / (name + ".crt")).string();
    made.keyFile = (folder / (name + ".key")).string();
    WritePem(made.certFile, [&](BIO* bio) { return PEM_write_bio_X509(bio, cert.get()); });
    WritePem(made.keyFile, [&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });

    unsigned char* der = nullptr;
    // With der null, i2d_PUBKEY() allocates the buffer, which must go back through OPENSSL_free().
    const int length = i2d_PUBKEY(key.get(), &der);
    Check(length > 0, "public key");
    const std::string publicKey(reinterpret_cast<const char*>(der),
                                static_cast<std::size_t>(length));
    OPENSSL_free(der);
    made.pinnedKey = "sha256//" + crypto::Base64Encode(crypto::Sha256(publicKey));
    return made;
}

}  // namespace citydrive::testing
