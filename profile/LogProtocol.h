// Log sources as texts: the protocol codes of include/zanthor/LogSource.h
// and their prefixes, and the splitting of a log URL into host, port and
// path. Server lists store a source as its protocol and the text behind the
// prefix; the log readers and transfers split it again.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Flavor.h"
#include "zanthor/LogSource.h"

ZAN_NAMESPACE_BEGIN

// The prefix of a protocol code ("file:///", "ftp://", "http://", "odbc:"),
// or "unkProtocol://" for any other code.
const char* GetProtocolPrefix(int32_t code);

// The protocol of a log source text, from its prefix in any case ("odbc:",
// "file:///", "http://", "ftp://", tested in that order); 0 for anything else
// and for null.
int32_t DetectProtocol(const char* text);

// The text behind one of those prefixes, or the text itself. Null gives null.
const char* SkipProtocolPrefix(const char* text);

// Splits a log source text into path, host and port, and answers its
// protocol code:
//  - a drive path ("c:..."), a UNC or ".\" path (second character "\"), a
//    text starting with "..": the whole text is the path; code 0;
//  - "odbc:...": the whole text is the path; code 4;
//  - "file:///...": the text behind the prefix; "file:///d|/a/b" becomes
//    "d:\a\b" (drive bar read as a colon, "/" as "\"); code 0;
//  - "http://host[:port][/path]" (code 2, port 80 unless given) and
//    "ftp://..." (code 1, port 21 unless given): the path keeps its leading
//    separator and is "/" when the URL has none;
//  - any other text: a local path, taken whole; code 0.
// host and port may be null; host is emptied first and port is 0 for codes 0
// and 4. A port that is not a number from 1 to 65535 reads as 0.
int32_t SplitLogURL(std::string& path, const char* url, std::string* host, int32_t* port);

ZAN_NAMESPACE_END
