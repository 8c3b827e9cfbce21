#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace citydrive {

// Stand-in for the push-messaging SDK. Like a real one it works on a thread
// of its own: the dependency check completes there and both events are
// raised there, never on the engine's thread. Until the device is
// registered with the push service (the runner does it) there is no token
// to tell; then its registration token is drawn at random once and kept in
// the device folder, so a device keeps its token from run to run.
//
// A handler runs with the SDK's dispatch lock held: once Unsubscribe has
// returned, that handler is not running and never runs again, so a
// component can unsubscribe in OnDestroy and be freed safely.
class PushMessaging {
  public:
    enum class DependencyStatus {
        Available,
        UnavailableDisabled,
        UnavailableInvalid,
        UnavailableMissing,
        UnavailablePermission,
        UnavailableUpdating,
        UnavailableUpdateRequired,
        UnavailableOther,
    };
    static const char* StatusName(DependencyStatus status);

    // The SDK's default application object.
    struct App {
        std::string name;
    };

    struct Message {
        std::string From;  // the sender, as the push service names it
        std::string MessageId;
        std::string Title;
        std::string Body;
    };
    struct TokenReceivedEventArgs {
        std::string Token;
    };
    struct MessageReceivedEventArgs {
        Message message;
    };

    // `sender` is the SDK object raising the event (the SDK's own, never null).
    using TokenHandler = std::function<void(const void* sender, const TokenReceivedEventArgs&)>;
    using MessageHandler = std::function<void(const void* sender, const MessageReceivedEventArgs&)>;
    using SubscriptionId = std::uint64_t;

    // ---- The SDK's operations ----
    // Completes on the SDK's thread with the dependency status.
    static void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> completion);
    static std::shared_ptr<const App> DefaultInstance();
    // A new token subscriber is told the device's current token at once (on
    // the SDK's thread), and again whenever the token changes; nothing comes
    // while the SDK is not available.
    static SubscriptionId SubscribeTokenReceived(TokenHandler handler);
    static SubscriptionId SubscribeMessageReceived(MessageHandler handler);
    static void Unsubscribe(SubscriptionId id);

    // ---- The push service's side and the stand-in's configuration ----
    // Registers this device; its token is kept in `folder` (empty: in memory
    // for this process). Subscribers already waiting are told the token.
    static void RegisterDevice(std::filesystem::path folder = {});
    // What the dependency check reports (Available by default).
    static void SetDependencyStatus(DependencyStatus status);
    // The device's registration token; empty while it is not registered.
    static std::string DeviceToken();
    // A message for this device; raised to the message subscribers on the
    // SDK's thread. Dropped, with a log line, when nobody listens.
    static void Deliver(Message message);
    // Replaces a registered device's token, as the service does from time to time.
    static void RefreshToken();
    // Blocks until the SDK's thread has nothing left to do.
    static void WaitIdle();
    // Stops the SDK's thread after what is queued; the next call starts it again.
    static void Shutdown();
};

}  // namespace citydrive
