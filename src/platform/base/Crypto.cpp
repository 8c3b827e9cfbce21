/*
 * Wraps OpenSSL's digests, Base64, random source and AES-GCM in functions that return owned
 * buffers. Malformed input to a decoder or to AesGcmDecrypt gives nullopt, while a failing HMAC,
 * random source or encryption, or a key of the wrong size, throws. The Base64url functions
 * translate alphabet and padding around the standard ones, and RandomBytes feeds both
 * RandomAlphanumeric and the nonce of AesGcmEncrypt. No state is kept here between calls.
 */
#include "platform/base/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>

namespace citydrive::crypto {

Bytes HmacSha256(std::string_view key, std::string_view message) {
    // Sized for the largest digest OpenSSL has, then cut to the length HMAC reports.
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    const unsigned char* result = HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
                                       reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), out.data(), &length);
    if (result == nullptr) {
        throw std::runtime_error("HMAC-SHA256 failed");
    }
    out.resize(length);
    return out;
}

Bytes Sha256(std::string_view data) {
    Bytes out(SHA256_DIGEST_LENGTH);
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out.data());
    return out;
}

std::string Base64Encode(std::string_view data) {
    if (data.empty()) {
        return {};
    }
    // Each group of up to 3 bytes becomes 4 characters: 4 bytes give 4 * ((4 + 2) / 3) = 8.
    // EVP_EncodeBlock also writes a closing NUL, which lands on the string's own terminator.
    std::string out(4 * ((data.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(data.data()),
                                        static_cast<int>(data.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::string Base64Encode(const Bytes& data) {
    return Base64Encode(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::optional<Bytes> Base64Decode(std::string_view text) {
    // Padded Base64 comes in whole groups of 4 characters, so another length is refused before
    // decoding.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    if (text.empty()) {
        return Bytes{};
    }
    Bytes out(text.size() / 4 * 3);
    const int written =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    if (written < 0) {
        return std::nullopt;
    }
    // EVP_DecodeBlock keeps the bytes that the padding stands for.
    std::size_t padding = 0;
    // "TQ==" decodes to 3 bytes, 2 of them for the padding, which leaves the single byte "M". The
    // text has at least 4 characters here, so looking at the last two stays in range.
    if (text.back() == '=') {
        ++padding;
        if (text[text.size() - 2] == '=') {
            ++padding;
        }
    }
    out.resize(static_cast<std::size_t>(written) - padding);
    return out;
}

std::string Base64UrlEncode(std::string_view data) {
    std::string text = Base64Encode(data);
    while (!text.empty() && text.back() == '=') {
        text.pop_back();
    }
    for (char& c : text) {
        if (c == '+') {
            c = '-';
        } else if (c == '/') {
            c = '_';
        }
    }
    return text;
}

std::string Base64UrlEncode(const Bytes& data) {
    return Base64UrlEncode(
        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::optional<Bytes> Base64UrlDecode(std::string_view text) {
    std::string standard(text);
    for (char& c : standard) {
        if (c == '-') {
            c = '+';
        } else if (c == '_') {
            c = '/';
        } else if (c == '+' || c == '/' || c == '=') {
            // The standard alphabet's own signs and padding are refused, so they don't pass as a
            // second spelling of the same bytes.
            return std::nullopt;
        }
    }
    // A last group of 2 characters carries 1 byte and one of 3 carries 2, but a single character
    // holds only 6 bits, less than a byte.
    if (standard.size() % 4 == 1) {
        return std::nullopt;
    }
    while (standard.size() % 4 != 0) {
        standard.push_back('=');
    }
    return Base64Decode(standard);
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
    // CRYPTO_memcmp takes one length for both sides, so unequal sizes must be settled first or it
    // would read past the shorter text.
    if (a.size() != b.size()) {
        return false;
    }
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Bytes RandomBytes(std::size_t count) {
    Bytes out(count);
    if (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1) {
        throw std::runtime_error("the random source failed");
    }
    return out;
}

std::string RandomAlphanumeric(std::size_t count) {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    out.reserve(count);
    // One round usually isn't enough when some bytes are rejected, so fresh bytes are drawn until
    // count letters are there; the surplus is dropped. A count of 0 draws nothing.
    while (out.size() < count) {
        for (std::uint8_t b : RandomBytes(count)) {
            // 248 = 4 * 62: drop the tail so every letter is equally likely.
            if (b < 248 && out.size() < count) {
                // The 248 accepted values cover the alphabet exactly four times: 0, 62, 124 and
                // 186 all give 'A'.
                out.push_back(kAlphabet[b % kAlphabet.size()]);
            }
        }
    }
    return out;
}

std::string ToString(const Bytes& data) { return {data.begin(), data.end()}; }

namespace {

// Lets unique_ptr free the OpenSSL context on every way out, exceptions included.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

CipherContext NewCipherContext() {
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) {
        throw std::runtime_error("AES-GCM: out of memory");
    }
    return context;
}

const unsigned char* AsBytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// OpenSSL gets the key as a bare pointer and reads 32 bytes from it, so a shorter key would be
// read past its end.
void RequireKeySize(const Bytes& key) {
    if (key.size() != kAesGcmKeySize) {
        throw std::invalid_argument("AES-256-GCM needs a 32-byte key");
    }
}

}  // namespace

Bytes AesGcmEncrypt(const Bytes& key, std::string_view plaintext, std::string_view additional) {
    RequireKeySize(key);
    // GCM must not repeat a nonce under one key, hence a new one per call. Resizing keeps it in
    // front but may move the storage, so body is taken afterwards. A 5-byte text gives 12 + 5 + 16
    // = 33 bytes.
    Bytes sealed = RandomBytes(kAesGcmNonceSize);
    sealed.resize(kAesGcmNonceSize + plaintext.size() + kAesGcmTagSize);
    unsigned char* body = sealed.data() + kAesGcmNonceSize;

    CipherContext context = NewCipherContext();
    int length = 0;
    int finalLength = 0;
    // The order matters: key and nonce, additional data (null output), text, final, and only then
    // can the tag be read. The chain stops at the first failure.
    const bool ok =
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), sealed.data()) ==
            1 &&
        EVP_EncryptUpdate(context.get(), nullptr, &length, AsBytes(additional),
                          static_cast<int>(additional.size())) == 1 &&
        EVP_EncryptUpdate(context.get(), body, &length, AsBytes(plaintext),
                          static_cast<int>(plaintext.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), body + length, &finalLength) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kAesGcmTagSize),
                            body + plaintext.size()) == 1;
    // GCM adds no padding, so the ciphertext is exactly as long as the text; the tag's position
    // relies on that.
    if (!ok || static_cast<std::size_t>(length) + static_cast<std::size_t>(finalLength) !=
                   plaintext.size()) {
        throw std::runtime_error("AES-GCM encryption failed");
    }
    return sealed;
}

std::optional<std::string> AesGcmDecrypt(const Bytes& key, const Bytes& sealed,
                                         std::string_view additional) {
    RequireKeySize(key);
    // The shortest sealed form is 28 bytes, the nonce and tag of an empty text. This check also
    // keeps the subtraction for bodySize from wrapping round.
    if (sealed.size() < kAesGcmNonceSize + kAesGcmTagSize) {
        return std::nullopt;
    }
    const std::size_t bodySize = sealed.size() - kAesGcmNonceSize - kAesGcmTagSize;
    const unsigned char* body = sealed.data() + kAesGcmNonceSize;
    // OpenSSL wants a writable tag buffer.
    Bytes tag(sealed.end() - static_cast<std::ptrdiff_t>(kAesGcmTagSize), sealed.end());
    std::string plaintext(bodySize, '\0');

    CipherContext context = NewCipherContext();
    int length = 0;
    int finalLength = 0;
    // EVP_DecryptFinal_ex is the step that checks the tag, so the tag must be set before it. Until
    // it succeeds, the bytes in plaintext are unverified.
    const bool ok =
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), sealed.data()) ==
            1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &length, AsBytes(additional),
                          static_cast<int>(additional.size())) == 1 &&
        EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plaintext.data()),
                          &length, body, static_cast<int>(bodySize)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kAesGcmTagSize),
                            tag.data()) == 1 &&
        EVP_DecryptFinal_ex(context.get(),
                            reinterpret_cast<unsigned char*>(plaintext.data()) + length,
                            &finalLength) == 1;
    if (!ok) {
        // Decrypted bytes that failed the check are overwritten before the string is released.
        OPENSSL_cleanse(plaintext.data(), plaintext.size());
        return std::nullopt;
    }
    return plaintext;
}

void Wipe(Bytes& data) {
    if (!data.empty()) {
        // Must come before clear, which only sets the size to 0 and leaves the bytes in the
        // storage.
        OPENSSL_cleanse(data.data(), data.size());
    }
    data.clear();
}

}  // namespace citydrive::crypto
