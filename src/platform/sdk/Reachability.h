#pragma once

namespace citydrive {

// How the device reaches the network, as the platform reports it.
enum class NetworkReachability {
    NotReachable,
    ReachableViaCarrierDataNetwork,
    ReachableViaLocalAreaNetwork
};

// Stand-in for the platform's reachability report: a local network unless
// the runner or a test says otherwise.
class Reachability {
  public:
    static NetworkReachability Current();
    static void Set(NetworkReachability reachability);
};

}  // namespace citydrive
