// Log paths as the log readers take them: the normalisation of a local log
// path (relative start and date tokens, so that a profile can name the log
// of yesterday), the path callback of the log-file list, and the date-order
// selector that the date parsing of log lines reads. The protocols of a log
// source text are in profile/LogProtocol.h.
//
// NormalizeLogPath is also exported (include/zanthor/LogSource.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/Flavor.h"
#include "zanthor/LogSource.h"

ZAN_NAMESPACE_BEGIN

class Engine;

// --- Normalising local log paths -----------------------------------------

// The local log path with its relative start resolved against baseFolder
// (which ends with a separator) and its date tokens replaced, for the time
// `now` (seconds since 1970) broken down as local time; see
// include/zanthor/LogSource.h for the tokens. There is no length limit.
std::string NormalizeLogPath(std::string_view path, std::string_view baseFolder, int64_t now);
// The same for the current time (LogPathNow()).
std::string NormalizeLogPath(std::string_view path, std::string_view baseFolder);

// The time the date tokens take as now: the fixed time set last on the
// current engine (only a test build of the engine, or a test on its own
// engine, sets one), else the system clock.
int64_t LogPathNow();
// Fixes now (seconds since 1970) for the engine; 0 returns to the system
// clock.
void SetLogPathNow(Engine& engine, int64_t seconds);

// The path callback of the log-file list: rewrites one log path before its
// wildcards are expanded.
using LogPathCallback = void (*)(std::string& destination, const char* path);

// destination = path normalised against the engine's data folder (the one
// given at registration).
void NormalizeLogPathCallback(std::string& destination, const char* path);

// --- Date order of log lines ------------------------------------------------

// Sets the engine's date-order selector: codes 8, 9, 10, 34, 35 and 36
// are taken and answered with 1; any other code sets 0 and answers 0.
// The selector is set and reset around a log scan on the host's thread.
int SetLogDateOrder(int32_t code);

// The selector: 8 or 34 month/day/year, 9 or 35 day/month/year, 10 or 36
// year/month/day, 0 the system's date order.
int32_t LogDateOrder();

ZAN_NAMESPACE_END
