/*
 * Hashes and checks passwords through libsodium, with the cost limits chosen once in the
 * constructor. Only Hash uses them, since Verify reads the limits and the salt from the stored
 * string.
 */
#include "tokens/PasswordHasher.h"

#include <sodium.h>

#include <stdexcept>

namespace citydrive::server {

PasswordHasher::PasswordHasher(Cost cost) {
    // A positive result means the library was already initialised, so only a negative one is a
    // failure.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium failed to initialise");
    }
    if (cost == Cost::Minimum) {
        opsLimit_ = crypto_pwhash_OPSLIMIT_MIN;
        memLimit_ = crypto_pwhash_MEMLIMIT_MIN;
    } else {
        opsLimit_ = crypto_pwhash_OPSLIMIT_INTERACTIVE;
        memLimit_ = crypto_pwhash_MEMLIMIT_INTERACTIVE;
    }
}

std::string PasswordHasher::Hash(std::string_view password) const {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), opsLimit_, memLimit_,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw std::runtime_error("password hashing ran out of memory");
    }
    return out;
}

bool PasswordHasher::Verify(std::string_view hash, std::string_view password) const {
    // libsodium expects a terminating NUL, which a string_view need not have.
    const std::string stored(hash);
    return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

}  // namespace citydrive::server
