// Web log lines for tests that analyse a small log of their own.
#pragma once

#include <string>

namespace qvtest::weblog {

// One combined-format line of a GET, stamped `when` ("01/Mar/2024:09:00:00",
// taken as UTC), with a browser's agent.
std::string Line(const char* host, const std::string& when, const char* url, int status = 200, int bytes = 1000,
                 const char* referrer = "-");

}  // namespace qvtest::weblog
