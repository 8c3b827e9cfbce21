/*
 * Reports the network state from one variable and does no probing of its own. It starts as a local
 * area network, which the reset restores.
 */
#include "platform/sdk/Reachability.h"

#include "platform/engine/StaticReset.h"

namespace citydrive {

namespace {
NetworkReachability current = NetworkReachability::ReachableViaLocalAreaNetwork;
const StaticReset resetReachability{
    [] { current = NetworkReachability::ReachableViaLocalAreaNetwork; }};
}  // namespace

NetworkReachability Reachability::Current() { return current; }
void Reachability::Set(NetworkReachability reachability) { current = reachability; }

}  // namespace citydrive
