#pragma once

namespace citydrive {

// Hands the platform what only the game knows: which preference keys hold
// secrets, and that the "jwt" header carries the stored login token. Every
// entry point calls it before it opens the store or sends a request.
void ConnectGameServices();

}  // namespace citydrive
