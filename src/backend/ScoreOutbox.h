#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/http/JsonRecord.h"

namespace citydrive {

// Signed score bodies that the backend has not acknowledged yet, kept in the
// preference store so that no points are lost to a failed post or a
// restart. Each body is tied to the account whose token was stored when it
// was signed and is only ever sent with that account's login token; a repeat
// is harmless because the backend records a signature once.
class ScoreOutbox {
  public:
    // The backend refuses a signed body older than this, and keeps a
    // signature exactly this long: a body kept longer can never be credited.
    static constexpr std::int64_t kReplayWindowMillis = 30LL * 24 * 60 * 60 * 1000;

    struct Entry {
        // The account's e-mail; the stored field keeps its old name, so that
        // older stores stay readable.
        std::string playerEmail;
        Json body;  // a PostLevelScores record, sent again exactly as it was
    };

    // The e-mail of the account whose login token is stored now, or empty
    // without a token.
    static std::string AccountEmail();

    // Keeps a body signed for the account logged in now, and commits the
    // store at once: the body is on disk before it is sent or logged. A body
    // earned with no account is not kept: no token could ever deliver it.
    static void Add(const Json& body);
    static void Remove(const std::string& signature);
    static std::vector<Entry> Entries();
    static bool Contains(const std::string& signature);
    // Removes the bodies signed longer than the replay window ago, each with
    // an error in the log.
    static void DropExpired();

    // What a post learned about one of its bodies.
    static void Settle(const std::string& signature, long statusCode);
    static bool InFlight(const std::string& signature);
    // Whether any body is on its way now.
    static bool AnyInFlight();
    static void MarkInFlight(const std::string& signature);
    static void ClearInFlight(const std::string& signature);

  private:
    static void Store(const std::vector<Entry>& entries);
};

}  // namespace citydrive
