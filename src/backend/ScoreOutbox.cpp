#include "backend/ScoreOutbox.h"

#include <algorithm>
#include <set>

#include "backend/ScorePost.h"
#include "core/PreferenceKeys.h"
#include "platform/base/Log.h"
#include "platform/engine/StaticReset.h"
#include "platform/engine/UtcClock.h"
#include "platform/store/PreferenceStore.h"
#include "platform/store/Prefs.h"
#include "platform/store/StoreError.h"

namespace citydrive {

namespace {

// Signatures of the bodies whose answer has not come yet, this run only.
std::set<std::string> inFlight;
const StaticReset resetScoreOutbox{[] { inFlight.clear(); }};

std::string SignatureOf(const Json& body) {
    const auto found = body.find("signature");
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

std::string ScoreOutbox::AccountEmail() {
    if (Prefs::GetString(PreferenceKeys::kIdToken).empty()) {
        return {};
    }
    return Prefs::GetString(PreferenceKeys::kSignedInEmail);
}

std::vector<ScoreOutbox::Entry> ScoreOutbox::Entries() {
    const std::string stored = Prefs::GetString(PreferenceKeys::kScoreOutbox);
    std::vector<Entry> entries;
    if (stored.empty()) {
        return entries;
    }
    try {
        for (const Json& item : Json::parse(stored)) {
            entries.push_back({item.at("playerEmail").get<std::string>(), item.at("body")});
        }
    } catch (const std::exception& e) {
        Log().error("score outbox unreadable, starting a new one: {}", e.what());
        return {};
    }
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

void ScoreOutbox::Add(const Json& body) {
    const std::string email = AccountEmail();
    if (email.empty()) {
        return;
    }
    std::vector<Entry> entries = Entries();
    entries.push_back({email, body});
    Store(entries);
    // Not at the end of the frame: the post leaves before that, and a kill
    // in between would lose signed points.
    try {
        PreferenceStore::Current().Flush();
    } catch (const StoreError& e) {
        Log().error("score body kept but not saved yet: {}", e.what());
    }
}

void ScoreOutbox::DropExpired() {
    const std::int64_t oldest = UtcNowMillis() - kReplayWindowMillis;
    std::vector<Entry> entries = Entries();
    const auto end = std::remove_if(entries.begin(), entries.end(), [oldest](const Entry& entry) {
        const std::int64_t signedAt = entry.body.value("timestamp", std::int64_t{0});
        if (signedAt >= oldest) {
            return false;
        }
        Log().error(
            "score body of {} points signed at {} is older than the backend's replay window; "
            "dropped",
            entry.body.value("score", 0), signedAt);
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

bool ScoreOutbox::InFlight(const std::string& signature) { return inFlight.contains(signature); }
bool ScoreOutbox::AnyInFlight() { return !inFlight.empty(); }
void ScoreOutbox::MarkInFlight(const std::string& signature) { inFlight.insert(signature); }
void ScoreOutbox::ClearInFlight(const std::string& signature) { inFlight.erase(signature); }

void ScoreOutbox::Settle(const std::string& signature, long statusCode) {
    ClearInFlight(signature);
    switch (ScorePost::Judge(statusCode)) {
        case ScorePost::Verdict::Acknowledged:
            Remove(signature);
            break;
        case ScorePost::Verdict::Refused:
            Log().error("score body refused by the backend (status {}); it is not sent again",
                        statusCode);
            Remove(signature);
            break;
        case ScorePost::Verdict::Retry:
            break;
    }
}

}  // namespace citydrive
