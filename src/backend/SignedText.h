#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace citydrive {

// The text that a signed request carries in `message` and signs: key=value
// pairs in a fixed order, each followed by "&", values written verbatim (no
// escaping, integers in plain decimal), closed by the request's timestamp,
// taken once by the backend's clock as far as it is known, and the game id. Building one signs it,
// so a request is never built without its signature; SigningError when signing is impossible.
class SignedText {
  public:
    // score=..&type=..&timestamp=..&gameId=..&
    static SignedText Score(std::int32_t score, std::string_view type, std::int32_t gameId);

    // address=..&amountInORB=..&symbol=..&market=..&timestamp=..&gameId=..&
    static SignedText Withdrawal(std::string_view address, std::int32_t amountInORB,
                                 std::string_view symbol, std::string_view market,
                                 std::int32_t gameId);

    const std::string& Text() const { return text_; }
    const std::string& Signature() const { return signature_; }
    std::int64_t Timestamp() const { return timestamp_; }

  private:
    using Pair = std::pair<std::string_view, std::string>;
    SignedText(std::initializer_list<Pair> leading, std::int32_t gameId);

    std::string text_;
    std::string signature_;
    std::int64_t timestamp_ = 0;
};

}  // namespace citydrive
