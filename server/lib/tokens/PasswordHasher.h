#pragma once
#include <string>
#include <string_view>

namespace citydrive::server {

// argon2id password hashes in libsodium's self-describing string form, so a
// hash made with one cost still verifies after the cost setting changes.
class PasswordHasher {
  public:
    enum class Cost {
        Interactive,  // the production setting
        Minimum,      // tests and throwaway in-process backends: registrations stay fast
    };

    explicit PasswordHasher(Cost cost = Cost::Interactive);

    std::string Hash(std::string_view password) const;
    bool Verify(std::string_view hash, std::string_view password) const;

  private:
    unsigned long long opsLimit_;
    std::size_t memLimit_;
};

}  // namespace citydrive::server
