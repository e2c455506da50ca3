// The optional record filter of the import: the library "libhrp_xlt.so",
// loaded only by its full path from the folder of this library's own file
// (never by the loader's search), and used only when it offers all five
// entry points. Each import session initialises it and opens one filter
// session; a record the filter answers 3 for is dropped. A missing library,
// a missing entry point, a failed initialisation or a null session handle
// mean no filter: records are imported as they come.
#pragma once

#include <cstdint>
#include <string>

#include "zanthor/Warehouse.h"

namespace warehouse {

inline constexpr const char* kFilterPluginFile = "libhrp_xlt.so";
inline constexpr int32_t kFilterDrop = 3;

// The folder the filter is looked for in: the folder of libWarehouse.so,
// unless a test set another (empty: back to that).
std::string FilterPluginFolder();
void SetFilterPluginFolder(const std::string& folder);

// Starts the filter session of an import session: true when records go
// through the filter.
bool StartFilterSession();
// True when the open filter session drops the record (it may change it).
bool FilterDrops(WarehouseRecord* record);
// Closes the filter session, if any.
void EndFilterSession();
// Whether the filter library is loaded (all five entry points found).
bool FilterPluginLoaded();

}  // namespace warehouse
