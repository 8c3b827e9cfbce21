/*
 * Acts out an asynchronous sign-in by counting frame updates. InitializeAsync hands out a shared
 * result, and FrameUpdate fills in that same object when the countdown ends, so a caller polling
 * its pointer sees `done` turn true. The frame count is read when a run starts, but the failure
 * text only when it finishes.
 */
#include "platform/sdk/CloudPlayerAuth.h"

#include "platform/base/Log.h"
#include "platform/engine/StaticReset.h"
#include "platform/sdk/SdkFrameUpdate.h"

namespace citydrive {

namespace {
struct State {
    std::shared_ptr<CloudPlayerAuth::Initialization> pending;
    int framesLeft = 0;
    std::string state = "Uninitialized";
    bool signedIn = false;
    bool credentialsKept = true;
    std::string failure;
    int frames = 2;
};
State state;
const StaticReset resetCloudPlayerAuth{[] { state = {}; }};

void FrameUpdate() {
    // With framesLeft at 2, the first update leaves 1 and returns; the second reaches 0 and
    // completes the run.
    if (!state.pending || --state.framesLeft > 0) {
        return;
    }
    // Emptying `pending` lets a later InitializeAsync start a new run instead of returning this
    // finished result.
    auto finished = std::move(state.pending);
    state.pending.reset();
    if (state.failure.empty()) {
        state.state = "Initialized";
        state.signedIn = true;
    } else {
        state.state = "Failed";
        finished->failed = true;
        finished->error = state.failure;
    }
    finished->done = true;
}
}  // namespace

std::shared_ptr<const CloudPlayerAuth::Initialization> CloudPlayerAuth::InitializeAsync() {
    SdkFrameUpdate::Ensure("cloud player authentication", FrameUpdate);
    // A call during a run shares its result and does not restart the countdown.
    if (!state.pending) {
        state.pending = std::make_shared<Initialization>();
        state.framesLeft = state.frames;
        state.state = "Initializing";
    }
    return state.pending;
}

std::string CloudPlayerAuth::State() { return state.state; }

void CloudPlayerAuth::SignOut(bool clearCredentials) {
    state.signedIn = false;
    state.credentialsKept = !clearCredentials;
    Log().info("cloud player authentication: signed out{}",
               clearCredentials ? "" : ", credentials kept");
}

bool CloudPlayerAuth::signedIn() { return state.signedIn; }
bool CloudPlayerAuth::credentialsKept() { return state.credentialsKept; }

void CloudPlayerAuth::SetInitializationFailure(std::string error) {
    state.failure = std::move(error);
}
void CloudPlayerAuth::SetInitializationFrames(int frames) {
    state.frames = frames < 1 ? 1 : frames;
}

}  // namespace citydrive
