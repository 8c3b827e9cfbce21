#pragma once
#include <cstdint>
#include <string>

#include "platform/http/JsonRecord.h"

namespace citydrive {

// The body of POST "user/scores"; the answer is read into one too.
struct PostLevelScores {
    std::int32_t score = 0;
    std::string type;
    std::string signature;
    std::int64_t timestamp = 0;
    std::int32_t gameId = 0;
    std::string message;
    CITYDRIVE_RECORD(PostLevelScores, score, type, signature, timestamp, gameId, message)
};

}  // namespace citydrive
