// Lines of the Common log format (LogFileFormat 2) and its many variants:
// combined lines with referrer and user agent, a virtual host before or
// after the date, a cookie field, an extended request field (user agent,
// referrer and protocol inside the request), a proxy request (the URL
// begins with "http://"), and a companion line after the record that
// carries its user agent and referrer.
//
// One left-to-right scan: fields are cut in place in the record's line copy
// and the record's text pointers point at them; nothing is allocated except
// by an extended request that carries a query. A line of printable bytes is
// read by its marks (where its blanks, quotes and ']' stand, found 32 bytes
// at a time in one pass), any other byte by byte; both give the same record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/Flavor.h"
#include "logsource/LineMarks.h"
#include "logsource/zanrec.h"

ZAN_NAMESPACE_BEGIN

// Parses the record's line (lpLineBuf: the line and the line after it).
// Answers the bytes consumed: on success through the record's last line end
// (a companion line included), for a failed line through its line end.
// A "format=" header line sets both *skip and *failed.
// lineFeed, when the caller knows it, is the index of the line buffer's
// first '\n' (the reader found it); kLineFeedUnknown makes the parser look.
// lineEnd, with lineFeed, may give the first line's end as well: its first
// '\r' before lineFeed, else lineFeed. marks, when the shape test marked
// the line, tell where its bytes stand (used only when they cover exactly
// the first line). Without marks, the web engine marks a line of printable
// bytes itself.
inline constexpr size_t kLineFeedUnknown = static_cast<size_t>(-1);
uint32_t ParseCommonLogLine(ZanRecord* record, bool* failed, bool* skip, size_t lineFeed = kLineFeedUnknown,
                            size_t lineEnd = kLineFeedUnknown, const LineMarks* marks = nullptr);
// ParseCommonLogLine reading every line byte by byte, never by marks: the
// same answer and record, declared apart so that a test can hold the two
// readings against each other.
uint32_t ParseCommonLogLineByBytes(ZanRecord* record, bool* failed, bool* skip, size_t lineFeed = kLineFeedUnknown,
                                   size_t lineEnd = kLineFeedUnknown);

// The reader's short way to a usual Common line: text holds `available`
// bytes of the reader's buffer from a line's start. The line is marked
// while its end is looked for, in one pass. True when the line is 32 to
// LineMarks::kMaxLength printable bytes ended by "\n" or "\r\n", and
// ParseCommonLogLine reads it the same from a copy that ends behind that
// '\n' as from one that holds the next line too: the next line starts
// within the bytes, is not empty and, by what the bytes show, is no
// companion line of the record. The marks are then filled (marks->length:
// the line without its line end) and *lineFeed is the index of the '\n'.
// False otherwise (the marks not filled), also on processors without the
// wide registers.
bool MarkUsualCommonLine(const char* text, size_t available, LineMarks* marks, size_t* lineFeed);

// The request field "METHOD URL, agent | referrer,protocol" (the URL token
// ends with a comma): comma is the index of that comma, urlStart of the URL
// in lpLineBuf, whose first line is already cut at its end. Fills URL,
// agent, referrer, protocol, status and bytes (a query in the protocol part
// is appended to the URL) and finishes the record. Answers 1, or 0.
int ParseExtendedRequest(ZanRecord* record, size_t comma, size_t urlStart);

// Streaming-media engine only (logsource/RealServerTail.cpp): the media server's
// tail of a common line, s[position, end) of the record's first line (cut
// at end), behind the bytes: the client-information bracket, the client id,
// three statistics groups and the trailing fields, read into the record's
// media block and its server address; wLogFormat becomes
// LOGFMT_COMMON_MEDIA. *error is set for a tail that does not read (the
// line is then rejected). Answers the position of the line end minus one.
// marks, when given, are the line's (see ParseCommonLogLine).
size_t ParseRealServerTail(ZanRecord* record, bool* error, size_t position, const LineMarks* marks = nullptr);

ZAN_NAMESPACE_END
