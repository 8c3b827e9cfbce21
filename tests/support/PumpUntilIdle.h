#pragma once
#include <chrono>

#include "platform/http/HttpClient.h"

namespace citydrive::testing {

// Pumps the client, as the frame loop would, until nothing is pending. The
// guard only stops a broken test from hanging; it measures nothing. Returns
// whether the client became idle.
bool PumpUntilIdle(HttpClient& client = HttpClient::Shared(),
                   std::chrono::seconds guard = std::chrono::seconds(60));

}  // namespace citydrive::testing
