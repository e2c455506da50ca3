// The token values of a device's report (GetSummaryValue, qvm/Reports.h),
// read from the report state that the Generate Summary run builds
// (DeviceReport.h) while the script runs.
#pragma once

#include <cstdint>
#include <string>

#include "cartridge/reports/ReportContext.h"

namespace qvm {

// part / (part + other) × 100 in single precision with six decimals
// ("25.000000"), always in the C locale; "0" when it is 0 or there is no
// time at all.
std::string ReportPercent(int64_t part, int64_t other);

// The value of one token; *status as the script reads it.
std::string DeviceValue(const ReportContext* context, const char* token, int32_t row, const char** status);

}  // namespace qvm
