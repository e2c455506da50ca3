/* Text helpers the engines (libZanthor.so, libzanthor_stream.so) export for
 * the host's settings pages.
 */
#pragma once

#include <stddef.h>

#include "qv/Export.h"

/* Splits a URL path into its folder, base name and extension:
 * "/a/b/c.html" gives "/a/b", "c" and "html"; "/index.html" gives "/"; a last
 * segment without a "." counts as part of the folder ("/a/b" gives "/a/b" and
 * no name). A folder longer than one character loses a trailing "/". Each part
 * is written only when it is shorter than its buffer's size; every other
 * part (and every part of a null or empty URL) becomes an empty text. Null
 * buffers or sizes of 0 are passed over. */
QV_API void SplitURLPath(const char* url, char* dir, size_t dirSize, char* name, size_t nameSize, char* ext,
                         size_t extSize);

/* Removes leading and trailing blanks (not tabs) in place; null is ignored. */
QV_API void TrimWhiteSpace(char* text);
