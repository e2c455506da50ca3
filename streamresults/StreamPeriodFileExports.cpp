// ZAN_StreamPeriodFile_Describe of zanthor/StreamResults.h: a period file of
// the streaming-media engine read and described for the host. No exception
// leaves an export.
#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/StreamReportTables.h"
#include "qv/ExportGuard.h"
#include "streamresults/StreamPeriodFile.h"
#include "zanthor/StreamResults.h"

namespace {

std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text is cut at 511 characters, because vsnprintf fills at most the buffer's 512 bytes,
// terminator included. The line end is added afterwards, so a cut line still ends with one.
std::string Line(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return std::string(text) + "\n";
}

template <size_t N>
uint64_t Sum(const uint32_t (&slots)[N]) {
    // Adds in 64 bits: two slots of 3,000,000,000 give 6,000,000,000, which a 32-bit total would
    // wrap.
    uint64_t total = 0;
    for (uint32_t v : slots) total += v;
    return total;
}

std::string Offset(uint32_t offset) { return offset ? std::to_string(offset) : std::string("none"); }

std::string TableLine(const char* label, const zan::SummaryTable& table, const zan::StreamDescriptor* stored) {
    // The strings Offset returns live until the end of the full expression, so their c_str()
    // pointers are still valid while Line formats them. "-" stands for no stored descriptor,
    // "none" for a stored offset of 0.
    return Line("  %-24s  %6zu  %8" PRIu32 "  %8" PRIu32 "  %10s  %10s", label, table.items.size(), table.count,
                table.capacity, stored ? Offset(stored->rowsRef).c_str() : "-",
                stored ? Offset(stored->indexRef).c_str() : "-");
}

std::string Describe(const zan::TemplateTables& b, const zan::StreamPeriodInfo& info) {
    std::string o;
    o += Line("period file: %" PRIu32 " bytes", info.fileSize);
    o += Line("header: TemplateTables at %" PRIu32, info.blockRef);
    // Version, table count and offsets come from info, not from the block: after a read of an
    // older file the block carries the current version and 66 tables.
    o += Line("record: version %" PRIu32 "%s, %" PRIu32 " tables stored, descriptors at %s, visitor descriptor at %s",
              info.storedVersion, info.upgraded ? " (upgraded in memory)" : "", info.storedTableCount,
              Offset(info.descriptorsRef).c_str(), Offset(info.visitorRef).c_str());
    double bytes = 0;
    for (double v : b.bytesBySlot) bytes += v;
    o += Line("totals: hits %" PRIu64 ", visits %" PRIu64 ", page views %" PRIu32 ", bytes %.0f, failed hits %" PRIu64,
              Sum(b.hitsBySlot), Sum(b.visitsBySlot), b.pageViews, bytes, Sum(b.failedHitsBySlot));
    o += Line("        packets sent %" PRIu32 ", resent %" PRIu32 ", buffer time %" PRIu32 ", played seconds %" PRIu32
              ", most clients %" PRIu32 ", quality %" PRIu32 "/%" PRIu32,
              b.packetsSent, b.packetsResent, b.bufferTime, b.playedSeconds, b.maxTotalClients, b.qualitySum,
              b.qualityCount);
    o += Line("        server errors %" PRIu32 " %" PRIu32 " %" PRIu32 " %" PRIu32 ", client errors %" PRIu32
              " %" PRIu32 " %" PRIu32 " %" PRIu32 " %" PRIu32,
              b.serverErrors[0], b.serverErrors[1], b.serverErrors[2], b.serverErrors[3], b.clientErrors[0],
              b.clientErrors[1], b.clientErrors[2], b.clientErrors[3], b.clientErrors[4]);
    o += Line("day: %s, hits %" PRIu32 ", visits %" PRIu32 ", days closed %" PRIu32, b.dayText[0] ? b.dayText : "-",
              b.dayHits, b.dayVisits, b.dayCount);
    o += Line("  %-2s %-21s  %6s  %8s  %8s  %10s  %10s", "#", "table", "rows", "in index", "capacity", "rows at",
              "index at");
    for (uint32_t n = 0; n < b.tableCount && b.tables; ++n) {
        char label[64];
        const char* name = zan::StreamTableName(n);
        std::snprintf(label, sizeof label, "%2" PRIu32 " %s", n, name && *name ? name : "(reserved)");
        // The block can hold more tables than the file stored. With 60 entries in
        // info.descriptors, tables 60 to 65 get null here and print "-" for both offsets.
        const zan::StreamDescriptor* stored = n < info.descriptors.size() ? &info.descriptors[n] : nullptr;
        o += TableLine(label, b.tables[n], stored);
    }
    if (b.visitorTable)
        o += TableLine("   (visitors)", *b.visitorTable, info.visitorRef ? &info.visitorDescriptor : nullptr);
    return o;
}

}  // namespace

// length receives the size of the whole text without its terminator, even when out is null or too
// small, so a first call can ask for it and a second can pass a buffer of length + 1. Both outputs
// are cleared first, so a failed read leaves an empty text and length 0.
int32_t ZAN_StreamPeriodFile_Describe(const char* path, char* out, uint32_t size, uint32_t* length) {
    if (length) *length = 0;
    if (out && size) out[0] = 0;
    if (!path) return zan::kPeriodCannotOpen;
    return qv::Guarded(zan::kPeriodBad, [&]() -> int32_t {
        // The destructor frees the tables on each way out of the lambda, by return or by
        // exception.
        struct Block {
            zan::TemplateTables tables;
            ~Block() { zan::TemplateTables_FreeTables(&tables); }
        } block;
        zan::StreamPeriodInfo info;
        int result = zan::ReadStreamPeriodInto(path, &block.tables, &info);
        if (result != zan::kPeriodRead) return result;
        std::string text = Describe(block.tables, info);
        if (length) *length = static_cast<uint32_t>(text.size());
        if (out && size) {
            // size is not 0 here, so size - 1 cannot wrap. Ten characters for a buffer of 4 become
            // 3 and a terminator.
            size_t n = std::min<size_t>(text.size(), size - 1);
            std::memcpy(out, text.data(), n);
            out[n] = 0;
        }
        return result;
    });
}
