/*
 * Keeps signed score bodies in one JSON preference, each with the e-mail of the account it belongs
 * to, until the backend has settled them. Add saves a body before it may be sent, the in-flight
 * set tracks it on its way, and Settle then removes it, signs it again or leaves it for a later
 * try. The signature is the key to the stored entries, the in-flight set and the points of this
 * run, so a body that is signed again has to move to its new key.
 */
#include "backend/ScoreOutbox.h"

#include <algorithm>
#include <map>
#include <set>

#include "backend/BackendClock.h"
#include "backend/ScorePost.h"
#include "backend/SignedText.h"
#include "backend/SigningError.h"
#include "core/PreferenceKeys.h"
#include "platform/base/Log.h"
#include "platform/engine/StaticReset.h"
#include "platform/engine/UtcClock.h"
#include "platform/http/HttpDate.h"
#include "platform/store/PreferenceStore.h"
#include "platform/store/Prefs.h"
#include "platform/store/StoreError.h"

namespace citydrive {

namespace {

// Signatures of the bodies whose answer has not come yet, this run only.
std::set<std::string> inFlight;
// The bodies this run signed, by signature: their level points (0 for
// other moves).
std::map<std::string, long> signedThisRun;
// signedLevelPoints grows in Add and acknowledgedLevelPoints in Settle; earlierPointsDelivered
// counts acknowledged bodies that this run did not sign.
ScoreOutbox::RunTally tally;
// The signed texts, by signature, of the bodies kept while the store could
// not save: logged as signed once it has.
std::map<std::string, std::string> unsaved;
// Clears only what belongs to the run; the stored outbox and the hold stay in the preferences.
const StaticReset resetScoreOutbox{[] {
    inFlight.clear();
    unsaved.clear();
    signedThisRun.clear();
    tally = {};
}};

// A body of type "lvl3" with score 50 gives 50; a type without the "lvl" prefix gives 0.
long LevelPoints(const Json& body) {
    const std::string type = body.value("type", std::string());
    return type.starts_with("lvl") ? body.value("score", 0) : 0;
}

// A missing or non-text signature reads as empty instead of throwing.
std::string SignatureOf(const Json& body) {
    const auto found = body.find("signature");
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

void LogExpired(const Json& body) {
    Log().error(
        "score body of {} points signed at {} is older than the backend's replay window; "
        "dropped",
        body.value("score", 0), body.value("timestamp", std::int64_t{0}));
}

}  // namespace

// An e-mail without a token does not count as a signed-in account, so the result is empty and Add
// keeps nothing under it.
std::string ScoreOutbox::AccountEmail() {
    if (Prefs::GetString(PreferenceKeys::kIdToken).empty()) {
        return {};
    }
    return Prefs::GetString(PreferenceKeys::kSignedInEmail);
}

// Callers get their own copy and must pass it to Store for a change to last. An unreadable text
// reads as an empty outbox, and the next Store replaces it.
std::vector<ScoreOutbox::Entry> ScoreOutbox::Entries() {
    std::string stored = Prefs::GetString(PreferenceKeys::kScoreOutbox);
    if (stored.empty()) {
        return {};
    }
    // A level reads the outbox several times between two writes: the text
    // read last is parsed once.
    thread_local std::string parsedText;
    thread_local std::vector<Entry> parsed;
    // Comparing the whole text means that Store need not reset this cache: a changed preference no
    // longer matches and is parsed again.
    if (stored == parsedText) {
        return parsed;
    }
    std::vector<Entry> entries;
    try {
        for (const Json& item : Json::parse(stored)) {
            entries.push_back({item.at("playerEmail").get<std::string>(), item.at("body")});
        }
    } catch (const std::exception& e) {
        Log().error("score outbox unreadable, starting a new one: {}", e.what());
        return {};
    }
    // The cache is replaced only after the whole list has been read, so a parse error leaves the
    // old text and its entries matching.
    parsedText = std::move(stored);
    parsed = entries;
    return entries;
}

void ScoreOutbox::Store(const std::vector<Entry>& entries) {
    if (entries.empty()) {
        Prefs::DeleteKey(PreferenceKeys::kScoreOutbox);
        return;
    }
    Json list = Json::array();
    for (const Entry& entry : entries) {
        list.push_back(Json{{"playerEmail", entry.playerEmail}, {"body", entry.body}});
    }
    Prefs::SetString(PreferenceKeys::kScoreOutbox, list.dump());
}

// True means that the body may be sent: it is saved, or no account is signed in and there is
// nothing to keep. After false it is still in the preferences and listed in unsaved, waiting for a
// flush that succeeds.
bool ScoreOutbox::Add(const Json& body) {
    const std::string email = AccountEmail();
    if (email.empty()) {
        return true;
    }
    std::vector<Entry> entries = Entries();
    entries.push_back({email, body});
    Store(entries);
    signedThisRun[SignatureOf(body)] = LevelPoints(body);
    tally.signedLevelPoints += LevelPoints(body);
    // Not at the end of the frame: the post leaves before that, and a kill
    // in between would lose signed points.
    if (!CanSave()) {
        Log().error("score body not saved, so not sent");
        unsaved[SignatureOf(body)] = body.value("message", std::string());
        return false;
    }
    return true;
}

// A body whose save failed gets another try here; one successful flush settles all the unsaved
// ones.
bool ScoreOutbox::OnDisk(const std::string& signature) {
    return !unsaved.contains(signature) || CanSave();
}

// More than a query: it flushes the store, and on success logs the waiting signed texts and
// empties unsaved. After a failure they stay for the next call.
bool ScoreOutbox::CanSave() {
    try {
        PreferenceStore::Current().Flush();
        for (const auto& [signature, text] : unsaved) {
            Log().info("{} signed {}", text, signature);
        }
        unsaved.clear();
        return true;
    } catch (const StoreError& e) {
        Log().error("progress cannot be saved: {}", e.what());
        return false;
    }
}

void ScoreOutbox::DropExpired() {
    // Until an answer of this run has told the time, a wrong device clock could make fresh bodies
    // look expired and lose their points.
    if (!BackendClock::KnownThisRun()) {
        return;
    }
    const std::int64_t oldest = BackendClock::NowMillis() - kReplayWindowMillis;
    std::vector<Entry> entries = Entries();
    const auto end = std::remove_if(entries.begin(), entries.end(), [oldest](const Entry& entry) {
        // A body exactly as old as the window stays. One without a timestamp reads as 0 and is
        // dropped.
        if (entry.body.value("timestamp", std::int64_t{0}) >= oldest) {
            return false;
        }
        LogExpired(entry.body);
        return true;
    });
    if (end != entries.end()) {
        entries.erase(end, entries.end());
        Store(entries);
    }
}

void ScoreOutbox::Remove(const std::string& signature) {
    std::vector<Entry> entries = Entries();
    const auto end = std::remove_if(entries.begin(), entries.end(), [&](const Entry& entry) {
        return SignatureOf(entry.body) == signature;
    });
    if (end != entries.end()) {
        entries.erase(end, entries.end());
        Store(entries);
    }
}

bool ScoreOutbox::Contains(const std::string& signature) {
    const std::vector<Entry> entries = Entries();
    return std::any_of(entries.begin(), entries.end(),
                       [&](const Entry& entry) { return SignatureOf(entry.body) == signature; });
}

ScoreOutbox::RunTally ScoreOutbox::ThisRun() { return tally; }

bool ScoreOutbox::InFlight(const std::string& signature) { return inFlight.contains(signature); }
bool ScoreOutbox::AnyInFlight() { return !inFlight.empty(); }
void ScoreOutbox::MarkInFlight(const std::string& signature) { inFlight.insert(signature); }
void ScoreOutbox::ClearInFlight(const std::string& signature) { inFlight.erase(signature); }

// Returns true only when the body was signed again and saved under a new signature; in all other
// cases there is nothing new to send at once.
bool ScoreOutbox::Settle(const std::string& signature, ScorePost::Verdict verdict,
                         const AnswerHeaders& headers) {
    // Done for every verdict: a signature left in the set would keep AnyInFlight true, and
    // GetUpdatedScore would put off its read again and again.
    ClearInFlight(signature);
    // Comes before the verdict is handled, so that SignAgain takes its timestamp from the
    // corrected clock.
    BackendClock::Learn(headers);
    switch (verdict) {
        case ScorePost::Verdict::Acknowledged: {
            const auto own = signedThisRun.find(signature);
            // A body of this run adds its level points, and erasing it keeps a second
            // acknowledgement from counting twice. One from an earlier run adds its full score,
            // which has to be read before Remove below.
            if (own != signedThisRun.end()) {
                tally.acknowledgedLevelPoints += own->second;
                signedThisRun.erase(own);
            } else if (Contains(signature)) {
                for (const Entry& entry : Entries()) {
                    if (SignatureOf(entry.body) == signature) {
                        tally.earlierPointsDelivered += entry.body.value("score", 0);
                    }
                }
            }
            Remove(signature);
            break;
        }
        case ScorePost::Verdict::Refused: {
            const std::optional<std::int64_t> backendNow = BackendClock::DateOf(headers);
            const std::vector<Entry> entries = Entries();
            const auto entry = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
                return SignatureOf(e.body) == signature;
            });
            if (entry == entries.end()) {
                break;
            }
            const std::int64_t signedAt = entry->body.value("timestamp", std::int64_t{0});
            // A body signed 5 minutes ahead of the answer's Date is over the 60 s tolerance and
            // gets a new signature. One older than the replay window, or refused for another
            // reason, is removed; without a Date it is removed as well.
            if (backendNow && signedAt > *backendNow + BackendClock::kIgnoredSkewMillis) {
                return SignAgain(signature);
            }
            if (backendNow && signedAt < *backendNow - kReplayWindowMillis) {
                LogExpired(entry->body);
            } else {
                Log().error("score body refused by the backend; it is not sent again");
            }
            Remove(signature);
            break;
        }
        case ScorePost::Verdict::Retry:
            // The body stays in the outbox; only the time of the next try may change.
            HoldFor(headers);
            break;
    }
    return false;
}

bool ScoreOutbox::SignAgain(const std::string& signature) {
    std::vector<Entry> entries = Entries();
    for (Entry& entry : entries) {
        if (SignatureOf(entry.body) != signature) {
            continue;
        }
        std::optional<SignedText> fresh;
        try {
            // Score, type and game stay the same; signature, timestamp and message are replaced
            // together, as they come from one SignedText. If signing fails, the stored entry is
            // left untouched.
            fresh = SignedText::Score(entry.body.value("score", 0),
                                      entry.body.value("type", std::string()),
                                      entry.body.value("gameId", 0));
        } catch (const SigningError& e) {
            Log().error("score body signed by a wrong clock kept: {}", e.what());
            return false;
        }
        entry.body["signature"] = fresh->Signature();
        entry.body["timestamp"] = fresh->Timestamp();
        entry.body["message"] = fresh->Text();
        Store(entries);
        // The points move to the new signature, so a later acknowledgement still counts as this
        // run's. signedLevelPoints is not raised again, as the points are the same.
        if (const auto own = signedThisRun.find(signature); own != signedThisRun.end()) {
            signedThisRun[fresh->Signature()] = own->second;
            signedThisRun.erase(own);
        }
        try {
            PreferenceStore::Current().Flush();
        } catch (const StoreError& e) {
            // The old body stays on disk, and is signed again after its next refusal.
            Log().error("score body signed again but not saved: {}", e.what());
            return false;
        }
        Log().info("score body {} was signed by a wrong clock; signed again", signature);
        Log().info("{} signed {}", fresh->Text(), fresh->Signature());
        return true;
    }
    return false;
}

// The deadline is in device time. An empty, unreadable or past value means no hold, so an old one
// need not be deleted.
std::optional<std::int64_t> ScoreOutbox::HeldUntil() {
    const std::string stored = Prefs::GetString(PreferenceKeys::kScoreHoldUntil);
    if (stored.empty()) {
        return std::nullopt;
    }
    std::int64_t until = 0;
    try {
        until = std::stoll(stored);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (UtcNowMillis() >= until) {
        return std::nullopt;
    }
    return until;
}

void ScoreOutbox::HoldFor(const AnswerHeaders& headers) {
    if (headers.retryAfter.empty()) {
        return;
    }
    const std::int64_t now = UtcNowMillis();
    std::optional<std::int64_t> until = RetryAfterDeadline(headers.retryAfter, now);
    if (!until) {
        return;
    }
    // Only the date form of the header has a comma; a plain number of seconds needs no correction.
    // With the backend 90 s ahead, its 12:05:00 becomes 12:03:30 on the device.
    if (headers.retryAfter.find(',') != std::string::npos) {
        // A date is by the backend's clock; the hold runs on the device's.
        *until -= BackendClock::NowMillis() - now;
    }
    // A deadline already past leaves an earlier stored hold as it is.
    if (*until <= now) {
        return;
    }
    // Adding 999 rounds up to whole seconds: 1,200 ms is logged as 2 s.
    Log().warn("the backend asks for score posts to wait {} s", (*until - now + 999) / 1000);
    Prefs::SetString(PreferenceKeys::kScoreHoldUntil, std::to_string(*until));
}

}  // namespace citydrive
