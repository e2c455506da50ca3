// The time-range reading of include/zanthor/LogRange.h.
#include "zanthor/LogRange.h"

#include "logsource/CookieSettings.h"
#include "logsource/LogFile.h"
#include "logsource/LogFormat.h"
#include "logsource/ParsedRecord.h"
#include "logsource/W3CReader.h"
#include "qv/ExportGuard.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Window within which a parsable line is looked for.
constexpr uint32_t kReadWindow = 32768;

// Serves one Read and gives back what it took in the destructor, so every early return cleans up
// alike. The log itself is closed over by log_, a member that outlives the destructor's body.
class RangeReader {
public:
    ~RangeReader() {
        if (record_) ZanRecord_Free(record_);
        ZanRecord_FreePool();
        if (ownCookieSettings_) Cookie_FreeGlobalSettings();
    }

    // Returns the number of records handed to onRecord, or -1 when the log cannot be opened, the
    // range is not found or no record can be allocated.
    int32_t Read(const char* path, uint32_t from, uint32_t to, ZAN_RangeRecordFn onRecord, void* context) {
        if (!LogFile_Open(log_.get(), path, LOGFMT_INVALID, kLogAccessRandom)) return -1;
        uint64_t start = 0, end = 0;
        uint32_t first = 0, last = 0;
        if (!LogFile_FindTimeRange(log_.get(), from, to, &start, &end, &first, &last, nullptr, nullptr)) return -1;
        // The time search reads W3C lines without their directives: the
        // field list in force at the range's start is established first.
        if constexpr (Flavor::kStream)
            W3C_ReparseRecord(log_.get(), start, end, nullptr, nullptr);
        else
            LogFile_W3CSyncAtOffset(log_.get(), start, end, nullptr, nullptr);
        // Settings already in place for the run are left alone; only those installed here are
        // freed by the destructor.
        if (!RunCookieSettings()) {
            CookieSettings settings{};
            settings.Enable = 1;
            ownCookieSettings_ = UseRunCookieSettings(settings) == 1;
        }
        record_ = ZanRecord_Alloc();
        if (!record_) return -1;
        int32_t count = 0;
        uint64_t offset = start;
        // The end offset is inclusive: a line that starts exactly at end is still read.
        while (offset <= end && offset < log_->size) {
            uint64_t next = offset;
            int result = ParseNextLogRecord(log_.get(), offset, record_, &next, kReadWindow, 0);
            // Each record's time is checked again, both bounds included; a line that fails is
            // skipped and reading goes on.
            if (result == kRecordReady && record_->tTime >= from && record_->tTime <= to) {
                ZanParsedRecord out{};
                FillParsedRecord(record_, &out);
                ++count;
                // A nonzero answer stops the reading, and the record just delivered is already
                // counted.
                if (onRecord(context, &out)) break;
            }
            // Since next starts out equal to offset, a parse that makes no progress ends the loop
            // instead of repeating it.
            if (next <= offset) break;
            offset = next;
        }
        return count;
    }

private:
    ScopedLogFile log_;
    ZanRecord* record_ = nullptr;
    bool ownCookieSettings_ = false;
};

}  // namespace

ZAN_NAMESPACE_END

int32_t ZAN_LogFile_ReadTimeRange(const char* path, uint32_t fromTime, uint32_t toTime, ZAN_RangeRecordFn onRecord,
                                  void* context) {
    // Refused before a RangeReader exists, so the record pool is not touched.
    if (!path || !onRecord) return -1;
    return qv::Guarded(-1, [&] {
        zan::RangeReader reader;
        return reader.Read(path, fromTime, toTime, onRecord, context);
    });
}
