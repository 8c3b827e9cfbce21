#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Thin, checked wrappers over OpenSSL for the few primitives the game and the
// reference backend share. No hand-written cryptography lives here.
namespace citydrive::crypto {

using Bytes = std::vector<std::uint8_t>;

// HMAC-SHA256 of `message` under `key`: 32 bytes. Throws std::runtime_error
// when OpenSSL fails.
Bytes HmacSha256(std::string_view key, std::string_view message);

Bytes Sha256(std::string_view data);

// Standard Base64 (RFC 4648, "+/", padded).
std::string Base64Encode(const Bytes& data);
std::string Base64Encode(std::string_view data);
std::optional<Bytes> Base64Decode(std::string_view text);

// Base64url without padding, as used in JWTs.
std::string Base64UrlEncode(const Bytes& data);
std::string Base64UrlEncode(std::string_view data);
std::optional<Bytes> Base64UrlDecode(std::string_view text);

// Compares in time that depends only on the lengths.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

// Bytes from the operating system's random source. Throws on failure.
Bytes RandomBytes(std::size_t count);

// Random text of upper- and lower-case letters and digits.
std::string RandomAlphanumeric(std::size_t count);

std::string ToString(const Bytes& data);

// AES-256-GCM with a 12-byte nonce and a 16-byte tag. `additional` is
// authenticated but not encrypted. Encrypt returns nonce | ciphertext | tag
// under a fresh random nonce; Decrypt takes that form and returns nothing when
// the key, the additional data or any byte of the sealed text does not match.
inline constexpr std::size_t kAesGcmKeySize = 32;
inline constexpr std::size_t kAesGcmNonceSize = 12;
inline constexpr std::size_t kAesGcmTagSize = 16;
Bytes AesGcmEncrypt(const Bytes& key, std::string_view plaintext, std::string_view additional);
std::optional<std::string> AesGcmDecrypt(const Bytes& key, const Bytes& sealed,
                                         std::string_view additional);

// Overwrites the bytes so a secret does not linger in freed memory.
void Wipe(Bytes& data);

}  // namespace citydrive::crypto
