// The import session of the process: opened by Warehouse_Init on a data
// source and a data set, closed by Warehouse_Done.
//
// The session holds two connections to the data source: A (creating tables,
// the lock, the import ranges, reading ids back) and B (writing rows). One
// session at a time: Warehouse_Init with the session's own connection text
// and data set answers that it is open; with another one it is refused.
#pragma once

#include <cstdint>
#include <string>

#include "warehouse/DbConnection.h"

namespace warehouse {

struct ImportSession {
    bool open = false;
    std::string connectionText;  // compared, never traced
    std::string dataSet;
    std::string workSet;  // "<set>000"
    DbConnection a;
    DbConnection b;
    uint32_t records = 0;
    uint32_t startTick = 0;
};

ImportSession& TheImportSession();

}  // namespace warehouse
