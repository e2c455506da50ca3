// The report language and page style a command names, checked against the
// application folder before a run is made: a name that does not exist is an
// error that lists those that do, rather than a report in the defaults.
#pragma once

#include <string>
#include <vector>

#include "host/EngineLibrary.h"

namespace quorvane {

// The report languages of a template folder: the names of its language
// files (NAME.rpl holding report texts, not report templates), sorted.
std::vector<std::string> ReportLanguages(const std::string& templateFolder);
// The page styles of a style file: its section names, in file order.
std::vector<std::string> ReportStyles(const std::string& styleFile);

// Checks the language and the style a run of a registered engine is given
// (either may be empty: the default). The default language (ENGLISH, in
// any case) and a characterization style need no file. 0, or 2 with
// "quorvane COMMAND: no report language is named 'X' (the languages: ...)"
// or the same of a style on stderr.
int CheckReportNames(const EngineExports& fn, const char* command, const std::string& language,
                     const std::string& style);

}  // namespace quorvane
