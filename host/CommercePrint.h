// The printed form of the commerce results tables, shared by the commands
// that show them (commerce tally, analyze --commerce): every campaign row,
// the no-campaign and total rows, then every referrer row and the total,
// each with its visits and values by level, its product and category cells
// and, for a campaign, its figures. Money is formatted by the engine in its
// current currency.
#pragma once

#include <string>

#include "host/EngineLibrary.h"

namespace quorvane {

// The report text of an amount in the engine's current currency.
std::string Money(const EngineExports& fn, double amount);
// "currency  NAME (SYMBOL), row N" of the current currency.
void PrintCurrency(const EngineExports& fn);
// Both tables of a tables handle (ZAN_CommerceTables_Build or
// ZAN_AnalyzeRun_CommerceTables), completed.
void PrintTables(const EngineExports& fn, void* tables);

}  // namespace quorvane
