// The three callbacks the host's report script gets with a report run
// (include/zanthor/ReportToken.h): the token call that answers one template
// token, the script's progress, and the files the script produced.
//
// The token answer lives in one buffer of 4096 bytes shared by every call:
// each answer is cut to it and terminated, and stays valid until the next
// call. The script's progress is measured against a maximum that only grows
// until a call with total 0 resets it. Both are the engine's
// (foundation/Engine.h) and serve one report at a time on the host's thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/ReportRun.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

inline constexpr size_t kTokenAnswerSize = 4096;
// The status text of every token call, known or not (spelled as the host's
// scripts expect it).
inline constexpr const char* kTokenStatusText = "TOKEN RETREIVED SUCCESSFULLY";

// NewGetSummaryCallback: copies the status text into status (when given),
// answers token from the run (DispatchReportToken) into the answer buffer
// and returns the buffer. A null token or parameter text gives the empty
// answer.
const char* GetSummaryToken(ReportRun* run, const char* token, int32_t index, int32_t count, const char* parameters,
                            char* status);

// NewTakeStatus: total 0 resets the progress maximum, a larger total raises
// it; the run's status callback gets (0, text, 0); with a maximum the
// percentage done goes to the host's progress callback. Answers 0 (stop)
// when that callback cancels (the summary error text is then emptied) or
// when stop is set (text becomes the summary error text), else 1.
int32_t TakeScriptStatus(ReportRun* run, int32_t done, int32_t total, const char* text, int32_t stop);

// NewFileActions: action 0 copies the regular file path into the folder of
// the run's output path under its own file name; action 1 hands path to the
// run's status callback as a produced file (1, path, 1); any other action
// does nothing. Answers 1, or 0 when the copy failed: the summary error text
// then says why (no output folder, no file name, not a regular file, the
// copy itself).
int32_t ScriptFileAction(ReportRun* run, int32_t action, const char* path);

// The progress maximum as it stands.
int32_t ScriptProgressMaximum();

ZAN_NAMESPACE_END
