// The host's check of a profile's filters on the records of a log: the
// record a parse session handed out last, through the run's filter test.
#include "analysis/HitFilters.h"
#include "logsource/ParsedRecord.h"
#include "qv/ExportGuard.h"
#include "zanthor/Filters.h"
#include "zanthor/LogFile.h"

int32_t ZAN_ParseTestFilters(void* session, ProfileFilter* filters, int32_t* decidedBy) {
    if (decidedBy) *decidedBy = 0;
    if (!session || !filters) return -1;
    return qv::Guarded(-1, [&]() -> int32_t {
        ZanRecord* record = zan::ParseSession_LastRecord(session);
        if (!record) return -1;
        int decided = 0;
        int kept = zan::Filters_PassHitDecided(nullptr, filters, record, &decided);
        if (decidedBy) *decidedBy = decided;
        return kept;
    });
}
