/*
 * Runs push events on one worker thread fed by a task queue. Public calls post tasks; the worker
 * takes them in order and calls the subscribers. Three locks divide the state: one for the queue,
 * one for subscribers and handler calls, one for the device's registration, token and status.
 * Handlers run under the dispatch lock and may take the other two through the public calls, so
 * code holding the queue or device lock must not take the dispatch lock.
 */
#include "platform/sdk/PushMessaging.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/Crypto.h"
#include "platform/base/Log.h"
#include "platform/engine/StaticReset.h"

namespace citydrive {

namespace {

constexpr const char* kTokenFileName = "push-registration";
// An instance id and a registration part, as registration tokens look.
constexpr std::size_t kInstanceIdBytes = 16;
// A multiple of three, so base64 turns these 105 bytes into 140 characters without padding.
constexpr std::size_t kRegistrationBytes = 105;

template <class Handler>
struct Subscriber {
    PushMessaging::SubscriptionId id = 0;
    Handler handler;
    std::string told;  // the last token this subscriber was told
};

struct State {
    // The SDK's thread and its queue.
    std::mutex queueMutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> tasks;
    // True from taking a task until it has returned. An empty queue alone would let WaitIdle
    // return while the last task was still running.
    bool busy = false;
    bool stopping = false;
    std::thread worker;

    // Held while a handler runs, and by (un)subscribing: see the header.
    std::recursive_mutex dispatchMutex;
    std::vector<Subscriber<PushMessaging::TokenHandler>> tokenHandlers;
    std::vector<Subscriber<PushMessaging::MessageHandler>> messageHandlers;
    // One counter serves both lists, so Unsubscribe can search both by id alone. The first id
    // given is 1, and a reset does not restart the count.
    PushMessaging::SubscriptionId lastId = 0;

    // The device.
    std::mutex deviceMutex;
    bool registered = false;
    std::filesystem::path folder;
    std::optional<std::string> token;
    PushMessaging::DependencyStatus status = PushMessaging::DependencyStatus::Available;

    // Drops tasks not yet started, then joins the worker, because destroying a std::thread that is
    // still joinable ends the process.
    ~State() {
        {
            std::lock_guard lock(queueMutex);
            tasks.clear();
        }
        Stop();
    }

    // Lets the worker finish the queue, since Run returns only when it is empty, and then joins
    // it. Must not be called from a handler, as a thread cannot join itself.
    void Stop() {
        {
            std::lock_guard lock(queueMutex);
            stopping = true;
        }
        changed.notify_all();
        if (worker.joinable()) {
            worker.join();
        }
        std::lock_guard lock(queueMutex);
        // Left true, this would make a later worker return once its queue ran empty. It would
        // still be joinable, so Post would not start another.
        stopping = false;
    }

    void Run() {
        std::unique_lock lock(queueMutex);
        for (;;) {
            changed.wait(lock, [this] { return stopping || !tasks.empty(); });
            // The wait ended with nothing queued, so a stop was requested; tasks still queued at a
            // stop are run first.
            if (tasks.empty()) {
                return;
            }
            std::function<void()> task = std::move(tasks.front());
            tasks.pop_front();
            busy = true;
            // Released during the task so that it can post further tasks, and other threads can
            // too.
            lock.unlock();
            // An exception leaving a thread's function would end the process; logging it here
            // keeps the worker going.
            try {
                task();
            } catch (const std::exception& e) {
                Log().error("push-messaging SDK: a handler threw: {}", e.what());
            }
            lock.lock();
            busy = false;
            // WaitIdle waits on the same condition variable as the worker, hence notify_all rather
            // than waking one waiter.
            changed.notify_all();
        }
    }

    void Post(std::function<void()> task) {
        {
            std::lock_guard lock(queueMutex);
            tasks.push_back(std::move(task));
            if (!worker.joinable()) {
                worker = std::thread([this] { Run(); });
            }
        }
        changed.notify_all();
    }
};

State state;
const StaticReset resetPushMessaging{[] {
    // Stopping comes first, so queued tasks finish against the old subscribers and device before
    // these are cleared. State holds mutexes and cannot be assigned, so its fields are reset one
    // by one.
    state.Stop();
    {
        std::lock_guard lock(state.dispatchMutex);
        state.tokenHandlers.clear();
        state.messageHandlers.clear();
    }
    std::lock_guard lock(state.deviceMutex);
    state.registered = false;
    state.folder.clear();
    state.token.reset();
    state.status = PushMessaging::DependencyStatus::Available;
}};

// The SDK object named as the sender of its events.
const int sdkObject = 0;

std::string DrawToken() {
    return crypto::Base64UrlEncode(crypto::RandomBytes(kInstanceIdBytes)) + ":" +
           crypto::Base64UrlEncode(crypto::RandomBytes(kRegistrationBytes));
}

// Accepts "ab:cd" but not "ab", ":cd" or "ab:": a colon needs text on both sides, and only
// URL-safe base64 characters and colons may appear.
bool LooksLikeToken(const std::string& text) {
    const auto colon = text.find(':');
    return colon != std::string::npos && colon > 0 && colon + 1 < text.size() &&
           text.find_first_not_of(
               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_:") ==
               std::string::npos;
}

// Writes a second file and renames it over the first, so a failed write leaves the previously kept
// token in place. A failure is only logged; the token stays usable in memory.
void KeepToken(const std::filesystem::path& folder, const std::string& token) {
    if (folder.empty()) {
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const auto file = folder / kTokenFileName;
    const auto temporary = folder / (std::string(kTokenFileName) + ".new");
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << token;
        if (!out) {
            Log().warn("push-messaging SDK: cannot keep the registration token in {}",
                       folder.string());
            return;
        }
    }
    ::chmod(temporary.c_str(), 0600);
    std::filesystem::rename(temporary, file, error);
    if (error) {
        Log().warn("push-messaging SDK: cannot keep the registration token: {}", error.message());
    }
}

// Under deviceMutex, for a registered device.
const std::string& TokenLocked() {
    // The file is read only when no token is in memory. A missing or malformed one falls through
    // to drawing a new token, which then replaces it.
    if (!state.token && !state.folder.empty()) {
        std::ifstream in(state.folder / kTokenFileName);
        std::string kept;
        if (in >> kept && LooksLikeToken(kept)) {
            state.token = kept;
        }
    }
    if (!state.token) {
        state.token = DrawToken();
        KeepToken(state.folder, *state.token);
    }
    return *state.token;
}

bool Available() {
    std::lock_guard lock(state.deviceMutex);
    return state.status == PushMessaging::DependencyStatus::Available;
}

bool HasToken() {
    std::lock_guard lock(state.deviceMutex);
    return state.registered && state.status == PushMessaging::DependencyStatus::Available;
}

template <class Handler, class Args>
void Raise(std::vector<Subscriber<Handler>>& subscribers, const Args& args) {
    std::lock_guard dispatch(state.dispatchMutex);
    // careful: a handler may unsubscribe itself or others; walk a copy and
    // skip whoever left meanwhile.
    const auto snapshot = subscribers;
    for (const auto& subscriber : snapshot) {
        const bool still = std::any_of(subscribers.begin(), subscribers.end(),
                                       [&](const auto& s) { return s.id == subscriber.id; });
        if (still) {
            subscriber.handler(&sdkObject, args);
        }
    }
}

// Tells every token subscriber `token` unless it already knows it, so a
// subscriber hears each token once, in the order the device got them.
void RaiseToken(const std::string& token) {
    // Checked when the task runs, not when it was posted. Returning here leaves `told` unchanged,
    // so a later raise can still deliver the token.
    if (!HasToken()) {
        return;
    }
    std::lock_guard dispatch(state.dispatchMutex);
    std::vector<PushMessaging::SubscriptionId> ids;
    for (const auto& subscriber : state.tokenHandlers) {
        ids.push_back(subscriber.id);
    }
    // careful: a handler may (un)subscribe while we walk, so each one is looked up again.
    for (const auto id : ids) {
        const auto found = std::find_if(state.tokenHandlers.begin(), state.tokenHandlers.end(),
                                        [id](const auto& s) { return s.id == id; });
        // Skips repeats: if a second subscriber joins after the first heard the token, the new
        // raise reaches only the second.
        if (found == state.tokenHandlers.end() || found->told == token) {
            continue;
        }
        found->told = token;
        // Copied because the handler may add or remove subscribers, which can invalidate `found`
        // and destroy the stored handler during its own call.
        const auto handler = found->handler;
        handler(&sdkObject, PushMessaging::TokenReceivedEventArgs{token});
    }
}

// The token to tell now, if the device has one.
std::optional<std::string> CurrentToken() {
    std::lock_guard lock(state.deviceMutex);
    if (!state.registered) {
        return std::nullopt;
    }
    return TokenLocked();
}

template <class Handler>
PushMessaging::SubscriptionId Add(std::vector<Subscriber<Handler>>& subscribers, Handler handler) {
    std::lock_guard dispatch(state.dispatchMutex);
    const PushMessaging::SubscriptionId id = ++state.lastId;
    subscribers.push_back({id, std::move(handler), {}});
    return id;
}

}  // namespace

const char* PushMessaging::StatusName(DependencyStatus status) {
    switch (status) {
        case DependencyStatus::Available:
            return "Available";
        case DependencyStatus::UnavailableDisabled:
            return "UnavailableDisabled";
        case DependencyStatus::UnavailableInvalid:
            return "UnavailableInvalid";
        case DependencyStatus::UnavailableMissing:
            return "UnavailableMissing";
        case DependencyStatus::UnavailablePermission:
            return "UnavailablePermission";
        case DependencyStatus::UnavailableUpdating:
            return "UnavailableUpdating";
        case DependencyStatus::UnavailableUpdateRequired:
            return "UnavailableUpdateRequired";
        case DependencyStatus::UnavailableOther:
            return "UnavailableOther";
    }
    return "UnavailableOther";
}

void PushMessaging::CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> completion) {
    // The status is read when the task runs, and the device lock is released before the
    // completion, which may therefore call SetDependencyStatus itself.
    state.Post([completion = std::move(completion)] {
        DependencyStatus status;
        {
            std::lock_guard lock(state.deviceMutex);
            status = state.status;
        }
        if (completion) {
            completion(status);
        }
    });
}

std::shared_ptr<const PushMessaging::App> PushMessaging::DefaultInstance() {
    static const auto app = std::make_shared<const App>(App{"[DEFAULT]"});
    return app;
}

PushMessaging::SubscriptionId PushMessaging::SubscribeTokenReceived(TokenHandler handler) {
    // Subscribing before reading the token matters: a registration in between can at worst raise
    // the same token twice, which `told` filters out. The other way round, it could be missed.
    const SubscriptionId id = Add(state.tokenHandlers, std::move(handler));
    if (auto token = CurrentToken()) {
        state.Post([token = std::move(*token)] { RaiseToken(token); });
    }
    return id;
}

PushMessaging::SubscriptionId PushMessaging::SubscribeMessageReceived(MessageHandler handler) {
    return Add(state.messageHandlers, std::move(handler));
}

void PushMessaging::Unsubscribe(SubscriptionId id) {
    // From another thread this waits for a running handler to return. Within a handler the
    // recursive lock lets it through at once.
    std::lock_guard dispatch(state.dispatchMutex);
    std::erase_if(state.tokenHandlers, [id](const auto& s) { return s.id == id; });
    std::erase_if(state.messageHandlers, [id](const auto& s) { return s.id == id; });
}

void PushMessaging::RegisterDevice(std::filesystem::path folder) {
    {
        std::lock_guard lock(state.deviceMutex);
        state.registered = true;
        state.folder = std::move(folder);
        // Forgets the token in memory so that the next lookup reads the new folder. CurrentToken
        // below does that lookup before the raise is posted.
        state.token.reset();
    }
    state.Post([token = *CurrentToken()] { RaiseToken(token); });
}

void PushMessaging::SetDependencyStatus(DependencyStatus status) {
    std::lock_guard lock(state.deviceMutex);
    state.status = status;
}

std::string PushMessaging::DeviceToken() {
    std::lock_guard lock(state.deviceMutex);
    return state.registered ? TokenLocked() : std::string();
}

void PushMessaging::Deliver(Message message) {
    state.Post([message = std::move(message)] {
        if (!Available()) {
            return;
        }
        // Held across the empty check and the raise so that the list cannot change between them.
        // Raise locks it again, which the recursive mutex allows.
        std::lock_guard dispatch(state.dispatchMutex);
        if (state.messageHandlers.empty()) {
            Log().info("push-messaging SDK: a message from {} arrived while nothing listens",
                       message.From);
            return;
        }
        Raise(state.messageHandlers, MessageReceivedEventArgs{message});
    });
}

void PushMessaging::RefreshToken() {
    {
        std::lock_guard lock(state.deviceMutex);
        if (!state.registered) {
            return;
        }
        // Replaces the token in memory and in the folder under one lock, before subscribers are
        // told.
        state.token = DrawToken();
        KeepToken(state.folder, *state.token);
    }
    state.Post([token = *CurrentToken()] { RaiseToken(token); });
}

// Must not be called from a handler: `busy` stays true until that handler returns, so the wait
// would not end.
void PushMessaging::WaitIdle() {
    std::unique_lock lock(state.queueMutex);
    state.changed.wait(lock, [] { return state.tasks.empty() && !state.busy; });
}

void PushMessaging::Shutdown() { state.Stop(); }

}  // namespace citydrive
