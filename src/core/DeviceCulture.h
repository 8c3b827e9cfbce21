#pragma once
#include <string>

namespace citydrive {

// The device's number culture, chosen once for the whole game: en-US (group
// separator ",", decimal point "."). It is a locale facet of our own rather
// than a named system locale, so the text does not depend on which locales a
// machine has installed.
class DeviceCulture {
  public:
    // The "N" format: group separators and exactly `decimals` decimals,
    // rounded to nearest ("{0:N6}" of 1234.5 is 1,234.500000).
    static std::string Number(double value, int decimals);

    // The general number format: the shortest text that reads back as the
    // same value, no group separators (12.5 is "12.5", 3 is "3").
    static std::string General(double value);
};

}  // namespace citydrive
