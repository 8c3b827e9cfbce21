#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/ScorePost.h"
#include "platform/http/AnswerHeaders.h"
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
    // False when the store could not save it: the body must not leave, since
    // an answer lost after it would lose the points (the store tries again
    // at the end of every frame, and the body is sent once it is saved).
    static bool Add(const Json& body);
    // Whether the store can save now; while it cannot, no level starts.
    static bool CanSave();
    // Whether a kept body is on disk, saving the store first when Add could
    // not: only then may it leave, and only then is its signed text logged.
    static bool OnDisk(const std::string& signature);
    static void Remove(const std::string& signature);
    static std::vector<Entry> Entries();
    static bool Contains(const std::string& signature);
    // Removes the bodies signed longer than the replay window ago by the
    // backend's clock, each with an error in the log. Nothing is dropped
    // before an answer of this run told that clock: the device's own may be
    // wrong.
    static void DropExpired();

    // What a post learned about one of its bodies. A body refused because
    // its timestamp lies ahead of the backend's clock (the device clock runs
    // fast) is signed again by the backend's clock in its place, never
    // dropped; a Retry-After of the answer holds every body back. True when
    // the body was signed again, and waits to be sent.
    static bool Settle(const std::string& signature, ScorePost::Verdict verdict,
                       const AnswerHeaders& headers);
    // The wall-clock time (UTC ms) before which no body may be sent, as
    // the backend asked; nullopt when they may go now. Kept in the store,
    // so the next run waits too.
    static std::optional<std::int64_t> HeldUntil();

    // The level points of the bodies this run signed and of those the
    // backend acknowledged, apart from the bodies that earlier runs left
    // kept and this run delivered: a run's own points are judged by the
    // first two alone.
    struct RunTally {
        long signedLevelPoints = 0;
        long acknowledgedLevelPoints = 0;
        long earlierPointsDelivered = 0;
    };
    static RunTally ThisRun();
    static void HoldFor(const AnswerHeaders& headers);
    static bool InFlight(const std::string& signature);
    // Whether any body is on its way now.
    static bool AnyInFlight();
    static void MarkInFlight(const std::string& signature);
    static void ClearInFlight(const std::string& signature);

  private:
    static void Store(const std::vector<Entry>& entries);
    // Replaces a body signed by a wrong clock by one signed now.
    static bool SignAgain(const std::string& signature);
};

}  // namespace citydrive
