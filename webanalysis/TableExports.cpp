// The stored form of the exported single table (include/zanthor/ReportTables.h):
// the web engine only. No exception leaves an export.
#include "foundation/Flavor.h"

#include <string>
#include <vector>

#include "analysis/ReportTableDescriptors.h"
#include "analysis/ReportTableHandle.h"
#include "webanalysis/StoredTables.h"
#include "platform/fs/Path.h"
#include "qv/ExportGuard.h"
#include "zanthor/ReportTables.h"

namespace {

// The table's rows carry no sub-entries: any number without a kind will do.
constexpr uint32_t kPlainTableNumber = zan::TopDocuments;

}  // namespace

int32_t ZAN_ReportTable_Save(const ZanReportTable* table, const char* path) {
    if (!table || !path) return 0;
    return qv::Guarded(0, [&] {
        // The reference of the table's header, then the table's block and
        // its header; no reference is ever 0.
        std::vector<uint8_t> image;
        zan::ByteWriter out(image);
        out.PutU32(0);
        uint32_t header;
        if (!zan::WriteStoredTable(out, 0, table->table, kPlainTableNumber, &header)) return 0;
        out.PatchU32(0, header);
        return qv::fs::WriteFileAtomic(path, std::string(image.begin(), image.end())) ? 1 : 0;
    });
}

ZanReportTable* ZAN_ReportTable_Load(const char* path, uint32_t cacheSeconds, uint32_t topLimit) {
    if (!path) return nullptr;
    return qv::Guarded(static_cast<ZanReportTable*>(nullptr), [&]() -> ZanReportTable* {
        std::string bytes;
        if (!qv::fs::ReadFile(path, &bytes)) return nullptr;
        zan::ByteReader image(bytes.data(), bytes.size());
        uint32_t header = 0;
        if (!image.ReadU32(&header) || header < 4) return nullptr;
        ZanReportTable* table = ZAN_ReportTable_New(cacheSeconds, topLimit);
        if (!table) return nullptr;
        if (!zan::ReadStoredTable(image, header, kPlainTableNumber, &table->table)) {
            delete table;
            return nullptr;
        }
        return table;
    });
}
