/*
 * Formats numbers with fmt through two locales that differ only in digit grouping, both built on
 * the classic locale, so the global locale plays no part.
 */
#include "core/DeviceCulture.h"

#include <fmt/format.h>

#include <locale>

namespace citydrive {

namespace {

class UsNumbers : public std::numpunct<char> {
  public:
    explicit UsNumbers(bool grouped) : grouped_(grouped) {}

  protected:
    char do_decimal_point() const override { return '.'; }
    char do_thousands_sep() const override { return ','; }
    // "\3" is a byte of value 3, not the character: groups of three, repeated, as in 1,234,567.
    std::string do_grouping() const override { return grouped_ ? "\3" : ""; }

  private:
    bool grouped_;
};

// The locales own their facets (std::locale counts references to them).
const std::locale& Grouped() {
    static const std::locale locale(std::locale::classic(), new UsNumbers(true));
    return locale;
}

const std::locale& Ungrouped() {
    static const std::locale locale(std::locale::classic(), new UsNumbers(false));
    return locale;
}

}  // namespace

std::string DeviceCulture::Number(double value, int decimals) {
    // Negative decimals count as 0, since fmt rejects a negative precision.
    return fmt::format(Grouped(), "{:.{}Lf}", value, decimals < 0 ? 0 : decimals);
}

std::string DeviceCulture::General(double value) { return fmt::format(Ungrouped(), "{:L}", value); }

}  // namespace citydrive
