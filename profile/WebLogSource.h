// The web-log source of a streaming-media profile: one text of a scheme
// prefix and a path (WebLogPath), which every load of the profile turns into
// a last server entry named "Pendravoll". The functions here read and
// compose that text; they hold no state and work in both engines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/Flavor.h"
#include "zanthor/ServerList.h"

ZAN_NAMESPACE_BEGIN

// The prefix of a web-log protocol code: 0 "file:///", 1 "ftp://",
// 2 "http://", 4 "odbc://", any other code "file:///".
const char* WebLogPrefix(int32_t code);

// The protocol code of a web-log path by its prefix, compared without
// regard to case: "http://" 2, "ftp://" 1, "file:///" 0, "odbc://" 4, none
// of them 0. *rest (when rest is not null) is the text after the prefix, or
// the whole text when it has none. Null reads as an empty text.
int32_t WebLogProtocol(const char* path, const char** rest);

// Writes the prefix of code followed by path into out (size bytes, the
// terminator included). False, with out untouched, when the whole text does
// not fit or an argument is null: a web-log path is never stored cut.
bool ComposeWebLogPath(int32_t code, const char* path, char* out, size_t size);

// Appends the server entry of a web-log path to the list: nothing for a null
// or empty path; otherwise the list's protocol becomes the path's code and
// an entry named "Pendravoll" takes the path after its prefix (and after a
// further "://" and one "/" behind it, when the rest still holds one), with
// the web-log source's user name and password (the profile's WebLogUsername
// and WebLogPassword; empty when not given). False when the entry cannot be
// made.
bool ServerList_FromWebLogPath(ServerList* list, const char* webLogPath, const char* user = "",
                               const char* password = "");

ZAN_NAMESPACE_END
