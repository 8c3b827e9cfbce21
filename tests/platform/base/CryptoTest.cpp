/*
 * Checks the crypto helpers in two ways: against published vectors, which prove agreement with
 * other implementations, and by round trips, which cover more lengths and the refusal of altered
 * input. Decoding and decryption return an optional that is empty on failure, so the tests assert
 * it before dereferencing. Sealed data is one byte string: nonce, ciphertext, then tag.
 */
#include <gtest/gtest.h>

#include "platform/base/Crypto.h"

namespace citydrive::crypto {
namespace {

// RFC 4231 test case 2.
TEST(Crypto, HmacSha256MatchesPublishedVector) {
    const Bytes mac = HmacSha256("Jefe", "what do ya want for nothing?");
    EXPECT_EQ(Base64Encode(mac), "W9zBRr9gdU5qBCQmCJV1x1oAPwidJzmDnexYuWTsOEM=");
}

// Lengths 0 to 6 cover each remainder modulo 3: none needs no padding, one byte needs two signs
// and two bytes need one, as in "Zm8=".
TEST(Crypto, Base64RoundTripsEveryPaddingLength) {
    for (std::string text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
        const auto decoded = Base64Decode(Base64Encode(text));
        ASSERT_TRUE(decoded) << text;
        EXPECT_EQ(ToString(*decoded), text);
        const auto url = Base64UrlDecode(Base64UrlEncode(text));
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(ToString(*url), text);
    }
    EXPECT_EQ(Base64Encode(std::string_view("foobar")), "Zm9vYmFy");
    EXPECT_EQ(Base64Encode(std::string_view("fo")), "Zm8=");
}

// "abc" is not a multiple of four characters, "!" is in no Base64 alphabet, and "+" belongs to the
// standard alphabet but not to the url-safe one.
TEST(Crypto, Base64RejectsMalformedText) {
    EXPECT_FALSE(Base64Decode("abc"));
    EXPECT_FALSE(Base64Decode("ab!="));
    EXPECT_FALSE(Base64UrlDecode("ab+c"));
}

TEST(Crypto, ConstantTimeEqualsComparesWholeText) {
    EXPECT_TRUE(ConstantTimeEquals("abc", "abc"));
    EXPECT_FALSE(ConstantTimeEquals("abc", "abd"));
    // A common prefix is not enough; the lengths must match too.
    EXPECT_FALSE(ConstantTimeEquals("abc", "ab"));
}

TEST(Crypto, RandomAlphanumericHasRequestedLengthAndAlphabet) {
    const std::string text = RandomAlphanumeric(30);
    ASSERT_EQ(text.size(), 30u);
    for (char c : text) {
        // isalnum is undefined for negative values, which a plain char can hold.
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << c;
    }
    EXPECT_NE(RandomAlphanumeric(30), text);
}

// Reads two digits per byte, so "ca" becomes 202. An odd last digit is dropped, and stoi throws
// when a pair does not start with a hex digit.
Bytes FromHex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

// Test case 16 of the original GCM paper (McGrew and Viega): 256-bit key,
// 96-bit IV, additional data.
TEST(Crypto, AesGcmDecryptsPublishedVector) {
    const Bytes key = FromHex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    const Bytes additional = FromHex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
    // Starts with the 12-byte nonce; the 60 bytes of ciphertext and the 16-byte tag are appended
    // below, since AesGcmDecrypt takes all three in one piece.
    Bytes sealed = FromHex("cafebabefacedbaddecaf888");
    const Bytes body = FromHex(
        "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
        "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662"
        "76fc6ece0f4e1768cddf8853bb2d551b");
    sealed.insert(sealed.end(), body.begin(), body.end());
    const auto plain = AesGcmDecrypt(key, sealed, ToString(additional));
    ASSERT_TRUE(plain);
    EXPECT_EQ(Bytes(plain->begin(), plain->end()),
              FromHex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                      "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39"));
}

TEST(Crypto, AesGcmRoundTripsAndRejectsAnyMismatch) {
    const Bytes key = RandomBytes(kAesGcmKeySize);
    for (std::string text : {std::string(), std::string("token"), std::string(1000, 'z')}) {
        const Bytes sealed = AesGcmEncrypt(key, text, "idtoken");
        ASSERT_EQ(sealed.size(), kAesGcmNonceSize + text.size() + kAesGcmTagSize);
        EXPECT_EQ(AesGcmDecrypt(key, sealed, "idtoken"), text);
        // The third argument is authenticated but not stored in the sealed bytes, so a value
        // sealed under one name cannot be opened under another.
        EXPECT_FALSE(AesGcmDecrypt(key, sealed, "playerpwd"));
        EXPECT_FALSE(AesGcmDecrypt(RandomBytes(kAesGcmKeySize), sealed, "idtoken"));
        // Flips one bit in the nonce, in the first byte after it and in the tag. For the empty
        // text that middle byte is already part of the tag.
        for (std::size_t at : {std::size_t{0}, kAesGcmNonceSize, sealed.size() - 1}) {
            Bytes spoiled = sealed;
            spoiled[at] ^= 0x01;
            EXPECT_FALSE(AesGcmDecrypt(key, spoiled, "idtoken")) << "byte " << at;
        }
        EXPECT_FALSE(AesGcmDecrypt(key, Bytes(sealed.begin(), sealed.end() - 1), "idtoken"));
    }
    // One byte less than the shortest possible result, the sealed empty text.
    EXPECT_FALSE(AesGcmDecrypt(key, Bytes(kAesGcmNonceSize + kAesGcmTagSize - 1), ""));
    // A 16-byte key would be valid for AES-128, but here it is refused with an exception.
    EXPECT_THROW(AesGcmEncrypt(Bytes(16), "x", ""), std::invalid_argument);
}

}  // namespace
}  // namespace citydrive::crypto
