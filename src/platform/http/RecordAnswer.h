#pragma once

#include "platform/http/AnswerHeaders.h"

namespace citydrive {

// A POST or PUT answer read into its record, with the status it came with:
// for callers that keep ignoreHttpErrors on and still judge the status.
template <class T>
struct RecordAnswer {
    long statusCode = 0;
    T record{};
    AnswerHeaders headers;
};

}  // namespace citydrive
