#pragma once
#include <string>

namespace citydrive::scenes {

// The words a player reads on a control, all in one place: every button the
// scenes build gets its caption as a Text child named after it (name +
// "Caption"), and every field its placeholder, so that no screen ever shows
// an object name. Empty where a control shows no words (a row's background).
std::string CaptionOf(const std::string& objectName);
std::string PlaceholderOf(const std::string& fieldName);

}  // namespace citydrive::scenes
