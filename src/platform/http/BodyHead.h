#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace citydrive {

// A short, printable head of an answer's body for the log and the
// transcript: at most `limit` bytes, Printable (so no escape sequence
// reaches a terminal), followed by the whole body's length.
std::string BodyHead(std::string_view body, std::size_t limit = 120);

}  // namespace citydrive
