// Where a log ends in time: the latest record near its end, for a log whose
// lines are stamped when a request began but written when it ended, so that
// its last line may be earlier than one before it.
#pragma once

#include <cstdint>

#include "logsource/LogFile.h"

ZAN_NAMESPACE_BEGIN

// The latest time of the records that begin in the reach bytes before
// lastOffset (the start of the last record's line, whose time is lastTime),
// and lastTime itself. Records are parsed into record (a pool record holding
// no line) as ParseNextLogRecord does with `positioned`; lastTime when
// nothing else can be read.
uint32_t LogFile_LatestTimeNearEnd(LogFile* logFile, ZanRecord* record, uint64_t lastOffset, uint32_t lastTime,
                                   uint64_t reach, int positioned);

ZAN_NAMESPACE_END
