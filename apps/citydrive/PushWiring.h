#pragma once

namespace citydrive {

class BackendSession;

// Registers the device with the push service (its token kept in the data
// folder) and, for the in-process backend, connects the backend's push
// sender to this device's push-messaging SDK. A backend elsewhere has no
// push channel to this process: its notifications reach only the inbox.
void ConnectPush(BackendSession& session);

}  // namespace citydrive
