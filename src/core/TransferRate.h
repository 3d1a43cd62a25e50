#pragma once
// The transfer rate as the window shows it.
#include <cstdint>
#include <string>

// Bytes per millisecond (= KB/s); 1000.0 when no time has passed yet.
double TransferRate(int64_t bytes, uint32_t elapsedMs);
// "%.1fKB/S" with `decimalPoint` as separator, halves of the shown digit rounded away from zero.
std::string FormatTransferRate(double rate, const std::string& decimalPoint);
// The decimal separator of the user's numeric locale.
std::string LocaleDecimalPoint();
