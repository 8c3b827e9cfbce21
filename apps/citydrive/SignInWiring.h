#pragma once

namespace citydrive {

class BackendSession;

// The in-process backend verifies Google ID tokens under its development
// identity key; this makes the sign-in stand-in issue them under the same
// key. Nothing to do for a backend elsewhere.
void ConnectSignIn(BackendSession& session);

}  // namespace citydrive
