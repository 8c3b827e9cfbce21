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

}  // namespace citydrive::crypto
