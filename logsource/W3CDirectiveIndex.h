// Where the directives of a W3C log stand ("#Fields: " and "#Date: " lines
// at line starts), so that a line read out of turn (a time search, the last
// record of a log, the start of a time range) is read with the field list
// and the date in force at it, as reading the log from its start reads it.
// A log may change its field list and its date anywhere (a server restart
// writes a new header, and a list without a "date" column takes its date
// from the last "#Date: ").
//
// The index belongs to its LogFile: built as far as the reading needs it
// (no parsing, a search for '#' at line starts), extended when a read goes
// further or the log has grown, and freed when the log is closed.
// Streaming-media engine only (logsource/StreamW3CDirectives.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Flavor.h"
#include "logsource/LogFile.h"

ZAN_NAMESPACE_BEGIN

struct W3CDirective {
    uint64_t offset = 0;  // where the directive's line begins
    bool fields = false;  // "#Fields: " (else "#Date: ")
    std::string text;     // the text after the directive, up to its line end
};

struct W3CDirectiveIndex {
    std::vector<W3CDirective> directives;  // in the order of the log
    uint64_t indexedEnd = 0;               // the bytes looked through: [0, indexedEnd)
    bool atLineStart = true;               // the byte at indexedEnd begins a line
};

// Sets the log's field map (made when missing) to the field list and the
// date in force at offset: those of the last "#Fields: " and "#Date: "
// lines that begin before it. Before the first "#Fields: " the log's first
// list is in force (as the header probe reads it). The report of an
// unusable list is kept, so that it is shown once per log. Answers false
// when the log cannot be read or memory is short (the map is then left as
// it was).
bool W3C_UseDirectivesAt(LogFile* logFile, uint64_t offset);

// Frees the log's index (nothing without one).
void W3C_FreeDirectiveIndex(LogFile* logFile);

ZAN_NAMESPACE_END
