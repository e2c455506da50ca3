// Log line formats and the one entry point that turns log lines into hit
// records: ParseNextLogRecord reads the line at an offset of a LogFile,
// decides its format (remembered per LogFile from its last parsed line;
// some formats are detected again for every line), hands it to that
// format's parser and, when the line does not parse, tries the next line
// within a window.
//
// Parsers (one file per format family) follow one contract:
//   consumed = parser(record, logFile, format, &failed, &skip, positioned)
// They cut fields in place in the record's line copy (which holds the line
// and the line after it) and answer the bytes consumed (the line, its line
// end, and a companion line they took). `failed`: not of this format or
// broken. `skip`: valid but without a hit (header, directive).
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/Flavor.h"
#include "logsource/LineMarks.h"
#include "logsource/LogFile.h"
#include "logsource/zanrec.h"

ZAN_NAMESPACE_BEGIN

enum LogFileFormat : uint32_t {
    LOGFMT_INVALID = 0,
    LOGFMT_UNDETERMINED = 1,
    LOGFMT_COMMON = 2,
    LOGFMT_IIS = 3,
    LOGFMT_EMWAC = 4,
    LOGFMT_WINFORMAT = 5,
    LOGFMT_OPENMARKET = 6,
    LOGFMT_REFERER = 7,
    LOGFMT_AGENT = 8,
    LOGFMT_DOMINO_REFERER = 9,
    LOGFMT_DOMINO_AGENT = 10,
    LOGFMT_W3C = 11,
    LOGFMT_ZEUS = 12,
    LOGFMT_SQUID = 13,  // web engine only
    // Streaming-media engine only: a W3C line whose field list names an
    // audio codec, and a common line with the media server's bracketed
    // client-and-statistics tail.
    LOGFMT_W3C_MEDIA = 13,
    LOGFMT_COMMON_MEDIA = 14,
};
inline constexpr uint32_t kLogFormatCount = Flavor::kStream ? 15 : 14;

// The name the characterization page prints for a format ("Common",
// "W3C Extended (IIS 4)", ...); "Invalid" for an unknown code.
const char* LogFormatName(uint32_t format);

// True for the formats that are detected again for every line (0, 1, 7, 8
// and 9).
inline bool IsPerLineFormat(uint32_t format) {
    // The streaming-media engine tests the format of every line.
    if constexpr (Flavor::kStream) return true;
    return format <= LOGFMT_UNDETERMINED || format == LOGFMT_REFERER || format == LOGFMT_AGENT ||
           format == LOGFMT_DOMINO_REFERER;
}

using LineParser = uint32_t (*)(ZanRecord* record, LogFile* logFile, uint32_t format, bool* failed, bool* skip,
                                int positioned);

// The parser of a format, or null when the format has none in this engine
// (its lines count as failed).
LineParser LineParserFor(uint32_t format);

// Parses the first parsable line at or after offset into record, a record
// from the pool that holds no line. Answers 3 with the record filled and
// *nextOffset behind the line (and any companion line), or 1 at the end of
// the data or when no parsable line starts within `window` bytes of offset
// (0: only the line at offset is tried); *nextOffset is then where reading
// stopped. On 1 the record holds no line. 0 (kLogReadFailed, with the record
// as on 1) when the log could not be read on: the reader counted and traced
// the failure. `positioned` is set by the time searches (IIS and W3C lines
// then yield only their time). On 3, *recordOffset (when given) is where the
// record's line begins: parsing from there with a window of 0 gives the same
// record.
int ParseNextLogRecord(LogFile* logFile, uint64_t offset, ZanRecord* record, uint64_t* nextOffset, uint32_t window,
                       int positioned, uint64_t* recordOffset = nullptr);

// The same; the profile (an AnalysisProfile) is not used.
int ParseRecordForProfile(void* profile, LogFile* logFile, uint64_t offset, ZanRecord* record,
                          uint64_t* nextOffset, uint32_t window, int positioned);

// The format of the line that begins at text + start and ends before
// text + end (the text may hold a further line, which the W3C directive
// test looks at too).
uint32_t DetectLogFormat(const LogFile* logFile, const char* text, size_t start, size_t end);

// The format that the character counts and the order of the punctuation of
// one line (without its line end) give: Common, IIS, EMWAC, WinFormat,
// Open Market, referrer, agent, Zeus, or undetermined. DecideLineShape reads
// sixteen bytes at a time where the machine can; DecideLineShapeBytewise is
// the same test byte by byte, and both answer alike for every line.
uint32_t DecideLineShape(const char* line, size_t length);
uint32_t DecideLineShapeBytewise(const char* line, size_t length);

// True when DetectLogFormat would find the line [line, line + length) (its
// line end excluded) Common by the shape test alone, decided without the
// full test: the line begins with none of "format=", '#' and '[', holds a
// bracket and none of tab, comma, '|', '{' and '>', and is no EMWAC line
// (nine blanks and two colons). False says nothing: the full test decides.
// The streaming-media engine tests every line; a run of Common lines is
// confirmed line by line this way. With marks, a confirmed line may come
// back marked (marks->filled), for the parsers that read it next; a line
// that is not confirmed never is.
bool LineKeepsCommonShape(const LogFile* logFile, const char* line, size_t length, LineMarks* marks = nullptr);

// True when a line of [text, text + length) begins with "#Version: ",
// "#Date: " or "#Fields: ".
bool IsW3CDirective(const char* text, size_t length);

ZAN_NAMESPACE_END
