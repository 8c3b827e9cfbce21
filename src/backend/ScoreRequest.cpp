#include "backend/ScoreRequest.h"

#include <algorithm>
#include <stdexcept>

#include "backend/BackendClock.h"
#include "backend/ScoreOutbox.h"
#include "backend/ScorePost.h"
#include "backend/ServerCallbacksHandler.h"
#include "backend/SigningError.h"
#include "core/GameConfig.h"
#include "core/PreferenceKeys.h"
#include "platform/base/Log.h"
#include "platform/engine/StaticReset.h"
#include "platform/engine/UtcClock.h"
#include "platform/http/BodyHead.h"
#include "platform/http/HttpClient.h"
#include "platform/store/Prefs.h"

namespace citydrive {

namespace {
std::string SignatureOf(const Json& body) {
    const auto found = body.find("signature");
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

constexpr const char* kResendMethod = "ResendKeptScores";

// The resend of kept bodies: at most one on its way, and the pause after
// failures, held by a component's scheduled call.
struct Resend {
    std::string inFlight;
    int failures = 0;
    Handle<Component> scheduler;
    Handle<Component> pausing;
};
Resend resend;
const StaticReset resetScoreRequest{[] { resend = Resend{}; }};

Component* ResendScheduler() {
    if (Component* given = resend.scheduler.get()) {
        return given;
    }
    return ServerCallbacksHandler::server.get();
}

bool Pausing() {
    Component* holder = resend.pausing.get();
    return holder != nullptr && holder->IsInvoking(kResendMethod);
}
}  // namespace

std::optional<PostLevelScores> ScoreRequest::PendingBody(bool* saved) {
    std::optional<SignedText> signedText;
    try {
        signedText = SignedText::Score(Prefs::GetInt(PreferenceKeys::kServer),
                                       Prefs::GetString(PreferenceKeys::kType), GameConfig::gameID);
    } catch (const SigningError& e) {
        Log().error("score not sent: {}", e.what());
        return std::nullopt;
    }
    PostLevelScores body;
    body.score = Prefs::GetInt(PreferenceKeys::kServer);
    body.type = Prefs::GetString(PreferenceKeys::kType);
    body.signature = signedText->Signature();
    body.timestamp = signedText->Timestamp();
    body.gameId = GameConfig::gameID;
    body.message = signedText->Text();
    const bool onDisk = ScoreOutbox::Add(ToJson(body));
    if (saved != nullptr) {
        *saved = onDisk;
    }
    if (!onDisk) {
        return saved != nullptr ? std::optional(body) : std::nullopt;
    }
    // Logged once kept on disk: a signed text in the log is never one that a
    // kill can lose. The signature names the body in the backend's ledger;
    // it is no secret, the key is.
    Log().info("{} signed {}", signedText->Text(), signedText->Signature());
    return body;
}

void ScoreRequest::Send(const std::string& basePath, const Json& body, RequestOptions& sent,
                        const OnDelivery& delivered, const OnFailure& failed) {
    const std::string signature = SignatureOf(body);
    if (!ScoreOutbox::OnDisk(signature)) {
        if (failed) {
            failed(HttpError{"the score body is not saved yet", 0, "", {}});
        }
        return;
    }
    if (const std::optional<std::int64_t> until = ScoreOutbox::HeldUntil()) {
        // The body is kept; the resend of kept bodies sends it once the wait is over.
        const std::int64_t seconds = (*until - UtcNowMillis() + 999) / 1000;
        if (failed) {
            failed(
                HttpError{"held back " + std::to_string(seconds) + " s more, as the backend asked",
                          0,
                          "",
                          {}});
        }
        return;
    }
    sent = ScorePost::Options(basePath, body);
    ScoreOutbox::MarkInFlight(signature);
    HttpClient::Shared()
        .PostWithStatus<ScorePost::Answer>(sent)
        .Then([signature, body, delivered](RecordAnswer<ScorePost::Answer>& answer) {
            Succeeded(body, answer);
            if (delivered) {
                delivered();
            }
        })
        .Catch([signature, failed](const HttpError& err) {
            Failed(signature, err);
            if (failed) {
                failed(err);
            }
        });
}

void ScoreRequest::ResendKept(Component* scheduler) {
    if (scheduler != nullptr) {
        resend.scheduler = Handle<Component>::From(scheduler);
    }
    if (!resend.inFlight.empty() || Pausing()) {
        return;
    }
    SendNextKept();
}

void ScoreRequest::SendNextKept() {
    const std::string email = ScoreOutbox::AccountEmail();
    if (email.empty()) {
        return;
    }
    ScoreOutbox::DropExpired();
    const std::vector<ScoreOutbox::Entry> entries = ScoreOutbox::Entries();
    const auto next =
        std::find_if(entries.begin(), entries.end(), [&email](const ScoreOutbox::Entry& entry) {
            return entry.playerEmail == email && !ScoreOutbox::InFlight(SignatureOf(entry.body));
        });
    if (next == entries.end()) {
        resend.failures = 0;
        return;
    }
    const std::string signature = SignatureOf(next->body);
    resend.inFlight = signature;
    Log().info("sending an unacknowledged score again");
    RequestOptions sent;
    Send(
        GameConfig::baseUrl, next->body, sent,
        [] {
            resend.inFlight.clear();
            resend.failures = 0;
            SendNextKept();
        },
        [signature](const HttpError& error) {
            Log().warn("score resend failed: {} {}", error.message, BodyHead(error.responseText));
            KeptBodyFailed(signature);
        });
}

void ScoreRequest::KeptBodyFailed(const std::string& signature) {
    resend.inFlight.clear();
    // Refused for good and dropped: the next one need not wait.
    if (!ScoreOutbox::Contains(signature)) {
        resend.failures = 0;
        SendNextKept();
        return;
    }
    Component* scheduler = ResendScheduler();
    if (scheduler == nullptr) {
        return;  // the next post or login tries again
    }
    const double doubled =
        kFirstResendPause * static_cast<double>(1 << std::min(resend.failures, 16));
    const double pause = std::min(kMaxResendPause, doubled);
    ++resend.failures;
    resend.pausing = Handle<Component>::From(scheduler);
    scheduler->Invoke(kResendMethod, pause, [] {
        if (resend.inFlight.empty()) {
            SendNextKept();
        }
    });
}

void ScoreRequest::Succeeded(const Json& body, const RecordAnswer<ScorePost::Answer>& answer) {
    const ScorePost::Verdict verdict = ScorePost::Judge(answer.statusCode, answer.record);
    if (ScoreOutbox::Settle(SignatureOf(body), verdict, answer.headers)) {
        // The body signed again in its place goes with the kept ones (at once
        // unless they are on their way or pausing already).
        ResendKept();
    }
    if (verdict != ScorePost::Verdict::Acknowledged) {
        throw std::runtime_error("score not recorded: status " + std::to_string(answer.statusCode) +
                                 ", code " + std::to_string(answer.record.code) + ", \"" +
                                 answer.record.message + "\"");
    }
    HttpClient::Shared().ClearDefaultParams();
    Log().info("success in sending scores");
    // careful: a newer score may be pending by now (or a kept older body was
    // the one delivered); only the score this body carried is done.
    const bool pending =
        body.value("score", 0) == Prefs::GetInt(PreferenceKeys::kServer) &&
        body.value("type", std::string()) == Prefs::GetString(PreferenceKeys::kType);
    if (pending) {
        Prefs::SetInt(PreferenceKeys::kServer, 0);
        ServerCallbacksHandler::lastScore = 0;
        Prefs::SetString(PreferenceKeys::kType, "");
    }
}

void ScoreRequest::Failed(const std::string& signature, const HttpError& err) {
    // No answer was read as JSON (a proxy's error page, a cut connection), or
    // Succeeded has settled it already: nothing here says the backend will
    // never take the body.
    ScoreOutbox::ClearInFlight(signature);
    BackendClock::Learn(err.headers);
    ScoreOutbox::HoldFor(err.headers);
    if (!err.responseText.empty()) {
        Log().warn("{}", BodyHead(err.responseText));
    }
}

}  // namespace citydrive
