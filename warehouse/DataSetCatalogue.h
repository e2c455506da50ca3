// The data sets of a data source, found from its catalogue: a table whose
// name matches "QV_%_hit" is a data set's hit table.
//
// The pattern goes to the driver with each '_' escaped by the driver's own
// search-pattern escape (SQL_SEARCH_PATTERN_ESCAPE), so that '_' stands for
// itself and not for any character; a driver without an escape gets it as
// it stands. The names come back exactly as the data sets were created
// (their tables' names are quoted, so they keep their case).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "warehouse/DbConnection.h"

namespace warehouse {

// "QV_%_hit" with each '_' preceded by the escape (none: unchanged).
std::string HitTablePattern(const std::string& escape);

// True when a table's name matches "QV_%_hit" with '_' standing for itself
// (without regard to case, as catalogues differ in it).
bool MatchesHitPattern(const std::string& table);

// The names of the tables that match (checked here again, for drivers that
// do not honour the escape), in the catalogue's order; nullopt
// when the catalogue cannot be read (traced).
std::optional<std::vector<std::string>> HitTableNames(const DbConnection& connection);

// The data set of a hit table's name as the chooser takes it: the name
// begins with "QV_" and its last '_' starts "_hit" (both without regard to
// case); the part between. Nullopt otherwise.
std::optional<std::string> ChooserDataSetName(const std::string& table);
// The data set of a hit table's name as the enumeration lists it: without
// its first three characters, up to its last '_' (a name too short for that
// gives the empty text).
std::string ListedDataSetName(const std::string& table);

}  // namespace warehouse
