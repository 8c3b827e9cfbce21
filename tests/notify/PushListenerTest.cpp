#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "core/PreferenceKeys.h"
#include "notify/PushMessagingInitialization.h"
#include "notify/SendMessageusingPushService.h"
#include "platform/base/Crypto.h"
#include "platform/engine/Engine.h"
#include "platform/sdk/PushMessaging.h"
#include "platform/store/PreferenceStore.h"
#include "platform/store/Prefs.h"
#include "support/EngineFixture.h"
#include "support/LogCapture.h"

namespace citydrive::testing {
namespace {

using Status = PushMessaging::DependencyStatus;

// The scene's push object on a store in a fresh data folder.
class PushListenerTest : public EngineFixture {
  protected:
    // The random suffix gives each test its own folder, so neither an earlier run nor a parallel
    // one can supply a stored token.
    PushListenerTest()
        : dataDir(std::filesystem::temp_directory_path() /
                  ("citydrive-push-" + crypto::RandomAlphanumeric(12))) {
        PreferenceStore::Open(dataDir);
    }
    ~PushListenerTest() override {
        // The listener unsubscribes with its engine, before the store closes.
        screens.reset();
        engine.reset();
        // Comes before the store is reset, because token events are handled on the SDK's thread
        // and end in a store write.
        PushMessaging::Shutdown();
        PreferenceStore::ResetForTests();
        // With an error code remove_all reports a failure instead of throwing; an exception
        // leaving a destructor would end the whole test program.
        std::error_code ignored;
        std::filesystem::remove_all(dataDir, ignored);
    }

    // The frame lets the new components start, so events raised after this call find the listener
    // subscribed. Tests that expect a token therefore call this before RegisterDevice.
    GameObject& StartListener() {
        GameObject& push = GameObject::Create("PushMessaging");
        push.AddComponent<PushMessagingInitialization>();
        push.AddComponent<SendMessageusingPushService>();
        engine->RunFrame();
        return push;
    }

    // Moves on by one character after each hit, so overlapping matches count too: "aa" is found
    // twice in "aaa".
    static int Count(const std::string& text, const std::string& fragment) {
        int found = 0;
        for (auto at = text.find(fragment); at != std::string::npos;
             at = text.find(fragment, at + 1)) {
            ++found;
        }
        return found;
    }

    std::filesystem::path dataDir;
};

TEST_F(PushListenerTest, TheDeviceDrawsItsRegistrationTokenOnceAndKeepsIt) {
    EXPECT_EQ(PushMessaging::DeviceToken(), "") << "no token before the device is registered";
    const auto device = dataDir / "device";
    PushMessaging::RegisterDevice(device);
    const std::string token = PushMessaging::DeviceToken();

    // Two url-safe parts around a colon, long and random, as registration tokens look.
    const auto colon = token.find(':');
    // Stops here if there is no colon, as the checks below describe the text around it: 22
    // characters, the colon and 140 more make 163.
    ASSERT_NE(colon, std::string::npos);
    EXPECT_EQ(colon, 22u);
    EXPECT_EQ(token.size(), 163u);
    EXPECT_EQ(token.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_:"),
              std::string::npos);
    // The keyword is required, since the header also declares a function named stat that hides the
    // type.
    struct stat info {};
    ASSERT_EQ(::stat((device / "push-registration").c_str(), &info), 0);
    // The mask drops the file type bits. What is left must be read and write for the owner alone,
    // as the file holds the device's token.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Shutdown ends the first run, so the same token afterwards must come from the device folder.
    // A different folder stands for another device and has to yield a different token.
    PushMessaging::Shutdown();
    PushMessaging::RegisterDevice(device);
    EXPECT_EQ(PushMessaging::DeviceToken(), token) << "the next run of the same device";
    PushMessaging::RegisterDevice(dataDir / "another-device");
    EXPECT_NE(PushMessaging::DeviceToken(), token);
}

TEST_F(PushListenerTest, EventsComeOnTheSdksOwnThread) {
    // A default-constructed id belongs to no thread. Comparing with it below proves that the
    // handler ran at all, which a mere difference from the main thread would not.
    std::thread::id tokenThread, messageThread;
    PushMessaging::SubscribeTokenReceived(
        [&](const void*, const PushMessaging::TokenReceivedEventArgs&) {
            tokenThread = std::this_thread::get_id();
        });
    PushMessaging::SubscribeMessageReceived(
        [&](const void*, const PushMessaging::MessageReceivedEventArgs&) {
            messageThread = std::this_thread::get_id();
        });
    PushMessaging::RegisterDevice();
    PushMessaging::Deliver({"sender", "1", "Hello", "World"});
    // The handlers write the two locals by reference from the SDK's thread; reading them before it
    // is idle would be a data race.
    PushMessaging::WaitIdle();
    EXPECT_NE(tokenThread, std::thread::id());
    EXPECT_NE(tokenThread, std::this_thread::get_id());
    EXPECT_EQ(messageThread, tokenThread);
}

TEST_F(PushListenerTest, TheListenerStoresEachNewTokenAndKeepsItOutOfTheLog) {
    LogCapture log;
    StartListener();
    PushMessaging::RegisterDevice();
    PushMessaging::WaitIdle();
    const std::string first = PushMessaging::DeviceToken();
    EXPECT_EQ(Prefs::GetString(PreferenceKeys::kFcmToken), first);

    PushMessaging::RefreshToken();
    PushMessaging::WaitIdle();
    const std::string second = PushMessaging::DeviceToken();
    EXPECT_NE(second, first);
    EXPECT_EQ(Prefs::GetString(PreferenceKeys::kFcmToken), second);
    // One line for the registration and one for the refresh.
    EXPECT_EQ(Count(log.Joined(), "Received Registration Token: "), 2);
    // The first 22 characters are the part before the colon, so a token logged only in shortened
    // form would be caught as well.
    EXPECT_FALSE(log.Contains(first.substr(0, 22)));
    EXPECT_FALSE(log.Contains(second.substr(0, 22)));
}

TEST_F(PushListenerTest, AMessageIsLoggedWithItsSenderAndNothingElseHappens) {
    StartListener();
    PushMessaging::RegisterDevice();
    PushMessaging::WaitIdle();
    // Taken once the registration's token is stored; an earlier snapshot would differ from the
    // later one by that write.
    const auto before = PreferenceStore::Current().Entries();
    LogCapture log;
    PushMessaging::Deliver({"citydrive-rewards", "7", "Double points", "This weekend only"});
    PushMessaging::WaitIdle();
    EXPECT_TRUE(log.Contains("Received a new message from: citydrive-rewards")) << log.Joined();
    EXPECT_FALSE(log.Contains("Double points"));
    EXPECT_EQ(PreferenceStore::Current().Entries(), before);
}

TEST_F(PushListenerTest, ADestroyedListenerHearsNothingMore) {
    GameObject& push = StartListener();
    PushMessaging::RegisterDevice();
    PushMessaging::WaitIdle();
    const std::string kept = Prefs::GetString(PreferenceKeys::kFcmToken);
    // Destruction is completed by the frame that follows, so the refresh must come after it. A
    // listener still subscribed would then replace the kept token with the new one.
    Destroy(&push);
    engine->RunFrame();
    PushMessaging::RefreshToken();
    PushMessaging::WaitIdle();
    EXPECT_EQ(Prefs::GetString(PreferenceKeys::kFcmToken), kept);
}

TEST_F(PushListenerTest, WithoutARegisteredDeviceNoTokenComes) {
    StartListener();
    PushMessaging::WaitIdle();
    EXPECT_FALSE(Prefs::HasKey(PreferenceKeys::kFcmToken));
}

TEST_F(PushListenerTest, OnlyAnAvailableSdkKeepsItsApplicationAndAnyOtherStatusIsNamedInTheLog) {
    for (const Status status : {Status::Available, Status::UnavailableMissing,
                                Status::UnavailableUpdateRequired, Status::UnavailableOther}) {
        const std::string name = PushMessaging::StatusName(status);
        SCOPED_TRACE(name);
        // Set before the components start, because the check of the SDK's dependencies belongs to
        // their start-up.
        PushMessaging::SetDependencyStatus(status);
        // A new capture for each status, so a message from the previous turn cannot satisfy or
        // spoil this one.
        LogCapture log;
        GameObject& push = StartListener();
        PushMessaging::WaitIdle();
        const auto app = push.GetComponent<PushMessagingInitialization>()->app.load();
        if (status == Status::Available) {
            EXPECT_EQ(app, PushMessaging::DefaultInstance());
            EXPECT_FALSE(log.Contains("dependencies"));
        } else {
            EXPECT_EQ(app, nullptr);
            EXPECT_TRUE(
                log.Contains("error Could not resolve all push-messaging dependencies: " + name))
                << log.Joined();
        }
        // Leaves no listener behind for the next turn, which creates an object with the same name.
        Destroy(&push);
        engine->RunFrame();
    }
}

// Each refresh makes the SDK's thread write the store while this thread flushes it. A flush that
// overwrote or dropped a concurrent write would show as an old token, in memory or after
// reopening.
TEST_F(PushListenerTest, TokenEventsOnTheSdksThreadWhileTheMainThreadFlushesLoseNoWrite) {
    constexpr int kEvents = 300;
    LogCapture log;
    StartListener();
    PushMessaging::RegisterDevice();
    for (int i = 0; i < kEvents; ++i) {
        PushMessaging::RefreshToken();
        PreferenceStore::FlushCurrent();
    }
    PushMessaging::WaitIdle();
    const std::string last = PushMessaging::DeviceToken();
    EXPECT_EQ(Prefs::GetString(PreferenceKeys::kFcmToken), last);
    // The 300 refreshes plus the event of the registration itself give 301 lines.
    EXPECT_EQ(Count(log.Joined(), "Received Registration Token: "), kEvents + 1);

    // What reached the disk is the last token, nothing older.
    PreferenceStore::CloseCurrent();
    PreferenceStore::Open(dataDir);
    EXPECT_EQ(Prefs::GetString(PreferenceKeys::kFcmToken), last);
}

}  // namespace
}  // namespace citydrive::testing
