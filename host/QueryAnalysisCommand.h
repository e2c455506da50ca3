// quorvane queries tree / queries pairs: the query analysis of a run of a
// profile, as the web engine builds and counts it (host/QueryAnalysisCommand.cpp).
#pragma once

#include <string>
#include <vector>

namespace quorvane {

// "queries tree PROFILE [--app DIR] [--data DIR]": the run's query tree and
// map files. args are the words after "tree".
int RunQueriesTree(const std::vector<std::string>& args);
// "queries pairs PROFILE [--app DIR] [--data DIR] [--from T --to T]": the
// two-parameter tables of the finished run. args are the words after
// "pairs".
int RunQueriesPairs(const std::vector<std::string>& args);

}  // namespace quorvane
