#pragma once
#include <string>
#include <string_view>

namespace citydrive::server {

// Checks the signed bodies of score posts and withdrawals: Base64 of
// HMAC-SHA256 under the key shared with the game.
class MessageSigner {
  public:
    explicit MessageSigner(std::string key);

    std::string Sign(std::string_view text) const;
    // Constant-time: the comparison takes no longer for a closer forgery.
    bool Verify(std::string_view text, std::string_view signature) const;

  private:
    std::string key_;
};

}  // namespace citydrive::server
