#include "warehouse/ImportSession.h"

#include "qv/ExportGuard.h"
#include "warehouse/DebugTrace.h"
#include "warehouse/DriverDetection.h"
#include "warehouse/RunStatement.h"
#include "warehouse/Schema.h"
#include "zanthor/Warehouse.h"

namespace warehouse {

ImportSession& TheImportSession() {
    static ImportSession session;
    return session;
}

namespace {

// The session's exports are not for message handlers that run while one of
// its statements waits.
bool Busy() {
    if (!StatementRunning()) return false;
    qv_dprintf("Warehouse: called while a statement runs\n");
    return true;
}

void CloseSession(ImportSession& s) {
    s.a.Close();
    s.b.Close();
    s.open = false;
    s.connectionText.clear();
    s.records = 0;
}

int32_t Init(const char* connection, const char* dataSetText) {
    if (!connection || !dataSetText || !ValidDataSetName(dataSetText)) {
        qv_dprintf("Warehouse: Bad data set name (letters and digits, at most %zu)\n", kMaxDataSetName);
        return -1;
    }
    if (Busy()) return -1;
    const std::string dataSet = dataSetText;
    ImportSession& s = TheImportSession();
    if (s.open) {
        if (s.connectionText == connection && s.dataSet == dataSet) return 0;
        qv_dprintf("Warehouse: an import session is open for another data source or data set\n");
        return -1;
    }
    DbConnection first;
    if (!first.Open(connection, 0)) {
        qv_dprintf("Warehouse: Bad DSN\n");
        return -1;
    }
    if (!DetectDriver(first)) return 120;
    const DriverState driver = CurrentDriver();
    CreateControlTables(first, dataSet);
    s.startTick = QVGetTickCount();
    s.records = 0;
    s.dataSet = dataSet;
    s.workSet = WorkSetName(dataSet);
    if (!s.a.Open(connection, 0) || !s.b.Open(connection, kOdbc3 | (driver.multiRowWriter ? kUseBcp : 0))) {
        CloseSession(s);
        return -1;
    }
    qv_dprintf("Create Tables: ");
    {
        DbStatement statement(s.a);
        CreateTables(s.a, statement.handle(), driver.kind, dataSet);
    }
    qv_dprintf("\n");
    std::vector<std::string> missing = MissingTables(s.a, dataSet);
    if (!missing.empty()) {
        for (const std::string& table : missing) qv_dprintf("Warehouse: table %s is missing\n", table.c_str());
        CloseSession(s);
        return -1;
    }
    s.connectionText = connection;
    s.open = true;
    return 0;
}

int32_t Done() {
    ImportSession& s = TheImportSession();
    if (Busy()) return -1;
    if (!s.open || !s.a.IsOpen() || !s.b.IsOpen()) return -1;
    uint32_t records = s.records;
    uint32_t elapsed = QVGetTickCount() - s.startTick + 1;
    CloseSession(s);
    qv_dprintf("WAREHOUSE: Done: nRecords= %u, Elapsed= %u\n", records, elapsed);
    return 0;
}

int32_t ResetTables(const char* dataSetText, const char* connection) {
    if (!connection || !dataSetText || !ValidDataSetName(dataSetText)) {
        qv_dprintf("Warehouse: Bad data set name (letters and digits, at most %zu)\n", kMaxDataSetName);
        return -1;
    }
    if (Busy()) return -1;
    DbConnection db;
    if (!db.Open(connection, 0)) return -1;
    DbStatement statement(db);
    if (!statement) return -1;
    return DropDataSet(db, statement.handle(), dataSetText) ? 0 : -1;
}

}  // namespace

}  // namespace warehouse

QV_API int32_t Warehouse_Init(const char* connection, const char* dataSet) {
    return qv::Guarded(int32_t{-1}, [&] { return warehouse::Init(connection, dataSet); });
}

QV_API int32_t Warehouse_Done(void) {
    return qv::Guarded(int32_t{-1}, [] { return warehouse::Done(); });
}

QV_API int32_t Warehouse_ResetTables(const char* dataSet, const char* connection) {
    return qv::Guarded(int32_t{-1}, [&] { return warehouse::ResetTables(dataSet, connection); });
}
