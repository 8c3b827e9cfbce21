#pragma once
#include <string>

namespace citydrive {

// The answer's headers that a caller may act on: the backend's clock and
// how long it asks to be left alone. Empty when the answer had none.
struct AnswerHeaders {
    std::string date;
    std::string retryAfter;
};

}  // namespace citydrive
