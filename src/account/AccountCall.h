#pragma once
#include <spdlog/common.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/engine/Handle.h"
#include "platform/http/HttpClient.h"

namespace citydrive {

// How a failed call is logged: its words and the level.
struct CallLog {
    CallLog(const char* what, spdlog::level::level_enum level = spdlog::level::warn)
        : what(what), level(level) {}
    std::string_view what;
    spdlog::level::level_enum level;
};

// "<what>: <message> (status N): <head>", with a short printable head of the
// answer: a body may be long and holds whatever the backend echoed, so the
// whole of it is never logged.
void LogCallFailure(const CallLog& log, const HttpError& error);

namespace account_call {
// A continuation taking the owner by reference runs only while the owner
// lives; one taking a pointer always runs, with nullptr once it is gone.
template <class Owner, class F, class Arg>
void Run(const Handle<Owner>& owner, F& continuation, Arg& arg) {
    Owner* live = owner.get();
    if constexpr (std::is_invocable_v<F&, Owner*, Arg&>) {
        continuation(live, arg);
    } else {
        static_assert(std::is_invocable_v<F&, Owner&, Arg&>,
                      "a continuation takes (Owner&, answer) or (Owner*, answer)");
        if (live != nullptr) {
            continuation(*live, arg);
        }
    }
}

struct NoFailure {
    template <class Owner>
    void operator()(Owner* /*owner*/, const HttpError& /*error*/) const {}
};
}  // namespace account_call

// Sends `request` (GET, POST or PUT, as its method says) for `owner`, a scene
// component, and hands the answer read into `Answer` to `onAnswer`
// (HttpResponse: the answer as it came). `owner` is held weakly: an answer
// may land after its screen is gone. A failure, an unreadable answer
// included, is logged as `log` says and then handed to `onFailure`.
template <class Answer, class Owner, class OnAnswer, class OnFailure = account_call::NoFailure>
void AccountCall(Owner& owner, const RequestOptions& request, const CallLog& log, OnAnswer onAnswer,
                 OnFailure onFailure = {}) {
    const Handle<Owner> self = owner.template handle<Owner>();
    auto failed = [self, log = std::string(log.what), level = log.level,
                   onFailure](const HttpError& error) mutable {
        LogCallFailure(CallLog(log.c_str(), level), error);
        account_call::Run(self, onFailure, error);
    };
    HttpClient& client = HttpClient::Shared();
    if constexpr (std::is_same_v<Answer, HttpResponse>) {
        client.Get(request)
            .Then([self, onAnswer](HttpResponse& response) mutable {
                account_call::Run(self, onAnswer, response);
            })
            .Catch(std::move(failed));
    } else if (request.method == "GET") {
        client.Get(request)
            .Then([self, onAnswer](HttpResponse& response) mutable {
                Answer answer = FromJsonText<Answer>(response.text);
                account_call::Run(self, onAnswer, answer);
            })
            .Catch(std::move(failed));
    } else {
        auto promise =
            request.method == "PUT" ? client.Put<Answer>(request) : client.Post<Answer>(request);
        promise
            .Then([self, onAnswer](Answer& answer) mutable {
                account_call::Run(self, onAnswer, answer);
            })
            .Catch(std::move(failed));
    }
}

}  // namespace citydrive
