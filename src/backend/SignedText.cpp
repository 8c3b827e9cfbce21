/*
 * Builds the key=value text of a request and signs it in one constructor. Score and Withdrawal
 * only choose the leading pairs; the constructor then adds the timestamp and game id and hashes
 * the result.
 */
#include "backend/SignedText.h"

#include "backend/BackendClock.h"
#include "backend/HmacSignature.h"

namespace citydrive {

// Score(7, "coins", 5) yields "score=7&type=coins&timestamp=<now>&gameId=5&". Pair order is part
// of what is signed, so reordering changes the signature.
SignedText::SignedText(std::initializer_list<Pair> leading, std::int32_t gameId)
    : timestamp_(BackendClock::NowMillis()) {
    auto add = [this](std::string_view key, std::string_view value) {
        text_.append(key).append("=").append(value).append("&");
    };
    for (const auto& [key, value] : leading) {
        add(key, value);
    }
    add("timestamp", std::to_string(timestamp_));
    add("gameId", std::to_string(gameId));
    // Must come last: the hash covers every pair, including the final "&".
    signature_ = GetHMACBase64Text(text_);
}

SignedText SignedText::Score(std::int32_t score, std::string_view type, std::int32_t gameId) {
    return SignedText({{"score", std::to_string(score)}, {"type", std::string(type)}}, gameId);
}

SignedText SignedText::Withdrawal(std::string_view address, std::int32_t amountInORB,
                                  std::string_view symbol, std::string_view market,
                                  std::int32_t gameId) {
    return SignedText({{"address", std::string(address)},
                       {"amountInORB", std::to_string(amountInORB)},
                       {"symbol", std::string(symbol)},
                       {"market", std::string(market)}},
                      gameId);
}

}  // namespace citydrive
