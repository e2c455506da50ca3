// What a ZanReportTable handle holds: the table and the cache and top-list
// settings it was made with. Shared by the exports of both engines.
#pragma once

#include <cstdint>

#include "analysis/SummaryTable.h"

struct ZanReportTable {
    zan::SummaryTable table;
    uint32_t cacheSeconds = 0;
    uint32_t topLimit = 0;
};
