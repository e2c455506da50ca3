// The exports of zanthor/OdbcResultsDatabase.h.
#include "qv/ExportGuard.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/OdbcResultsDatabase.h"
#include "zanthor/OdbcResultsDatabase.h"

// Answers 1 only when this call made the tables; a second call that finds them there gives 0.
int32_t ZAN_CreateODBCTables(AnalysisProfile* profile) {
    if (!profile) return 0;
    return qv::Guarded(0, [&]() -> int32_t { return zan::CreateODBCTablesFor(profile) == zan::kTablesCreated; });
}

// Any state but 1 reads as 0 here, -1 included, while ZAN_ODBCTablesState passes the state on
// unchanged.
int32_t ZAN_DoODBCTablesExist(AnalysisProfile* profile) {
    if (!profile) return 0;
    return qv::Guarded(0, [&]() -> int32_t { return zan::ODBCTablesExistFor(profile) == 1; });
}

int32_t ZAN_ODBCTablesState(AnalysisProfile* profile) {
    if (!profile) return -1;
    return qv::Guarded(-1, [&]() -> int32_t { return zan::ODBCTablesExistFor(profile); });
}

void ZAN_DeleteODBCDatabase(AnalysisProfile* profile) {
    if (!profile || profile->FleetbaseFlag == zan::kFleetbaseNone) return;
    qv::Guarded([&] {
        // The drop works through the open database, so it comes before the close; a database in
        // files is opened and closed without a drop.
        zan::FleetbaseDatabase* database = zan::OpenFleetbaseDatabase(profile, nullptr, 0, 0, 0);
        if (!database) return;
        if (database->StorageKind == zan::kFleetbaseOdbc) zan::DropFleetbaseODBCTables(database);
        zan::CloseFleetbaseDatabase(database);
    });
}
