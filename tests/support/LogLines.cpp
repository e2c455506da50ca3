/*
 * Formats one log line in a fixed buffer, so host, URL and referrer must together stay short
 * enough for 511 characters, newline included.
 */
#include "tests/support/LogLines.h"

#include <cstdio>

namespace qvtest::weblog {

std::string Line(const char* host, const std::string& when, const char* url, int status, int bytes,
                 const char* referrer) {
    char text[512];
    std::snprintf(text, sizeof text, "%s - - [%s +0000] \"GET %s HTTP/1.0\" %d %d \"%s\" \"Mozilla/5.0\"\n", host,
                  when.c_str(), url, status, bytes, referrer);
    return text;
}

}  // namespace qvtest::weblog
