#include "core/TransferRate.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

double TransferRate(int64_t bytes, uint32_t elapsedMs) {
  return elapsedMs != 0 ? static_cast<double>(bytes) / elapsedMs : 1000.0;
}

namespace {

// Decimal digits of |v| to 15 significant places, and how many of them are before the point.
// Rounding is then done on these decimal digits, so a value that prints as an exact half
// (0.25, or 0.15 which binary cannot hold exactly) rounds up as a person would expect.
void DecimalDigits(double v, std::string& digits, int& intDigits) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
  digits.assign(1, buf[0]);
  digits.append(buf + 2, 14);
  intDigits = std::atoi(std::strchr(buf, 'e') + 1) + 1;
  if (intDigits < 1) {
    digits.insert(0, static_cast<std::size_t>(1 - intDigits), '0');
    intDigits = 1;
  }
  if (digits.size() < static_cast<std::size_t>(intDigits) + 2)
    digits.resize(static_cast<std::size_t>(intDigits) + 2, '0');
}

// Keeps `keep` digits, rounding half away from zero; may grow the integer part by one digit.
void RoundDigits(std::string& digits, std::size_t keep, int& intDigits) {
  const bool up = digits[keep] >= '5';
  digits.resize(keep);
  for (std::size_t i = keep; up && i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  if (up) {
    digits.insert(digits.begin(), '1');
    ++intDigits;
  }
}

}  // namespace

std::string FormatTransferRate(double rate, const std::string& decimalPoint) {
  std::string digits;
  int intDigits = 0;
  DecimalDigits(rate, digits, intDigits);
  RoundDigits(digits, static_cast<std::size_t>(intDigits) + 1, intDigits);
  std::size_t lead = 0;
  while (lead + 1 < static_cast<std::size_t>(intDigits) && digits[lead] == '0') ++lead;
  return digits.substr(lead, intDigits - lead) + decimalPoint + digits.back() + "KB/S";
}

std::string LocaleDecimalPoint() {
  const lconv* lc = std::localeconv();
  return lc && lc->decimal_point && *lc->decimal_point ? lc->decimal_point : ".";
}
