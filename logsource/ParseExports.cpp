// The record-reading session of include/zanthor/LogFile.h.
#include <cstring>
#include <memory>
#include <new>

#include "logsource/CharacterizeHooks.h"
#include "logsource/CookieSettings.h"
#include "logsource/LogFile.h"
#include "logsource/LogFormat.h"
#include "logsource/ParsedRecord.h"
#include "qv/ExportGuard.h"
#include "zanthor/LogFile.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Window within which a parsable line is looked for; a longer broken run is
// passed over by the next call.
constexpr uint32_t kParseWindow = 32768;

class ParseSession final : public CharacterizeListener {
public:
    ~ParseSession() override {
        if (record_) ZanRecord_Free(record_);
        // The pool holds only free records and spare lines: a host that
        // reads a log and unloads the engine leaves nothing behind.
        ZanRecord_FreePool();
        if (ownCookieSettings_) Cookie_FreeGlobalSettings();
    }

    bool Open(const char* path) {
        if (!LogFile_Open(logFile_.get(), path, LOGFMT_INVALID, kLogAccessSequential)) return false;
        record_ = ZanRecord_Alloc();
        if (!record_) return false;
        stats_.size = logFile_->size;
        if (!RunCookieSettings()) {
            // Outside a report run every cookie is shown as logged.
            CookieSettings settings{};
            settings.Enable = 1;
            ownCookieSettings_ = UseRunCookieSettings(settings) == 1;
        }
        return true;
    }

    int Next(ZanParsedRecord* out) {
        CharacterizeListener* previous = SetCharacterizeListener(this);
        int result = kNoMoreRecords;
        while (offset_ < logFile_->size) {
            uint64_t next = offset_;
            result = ParseNextLogRecord(logFile_.get(), offset_, record_, &next, kParseWindow, 0);
            bool progressed = next > offset_;
            offset_ = next;
            if (result == kRecordReady || !progressed) break;
        }
        SetCharacterizeListener(previous);
        if (result != kRecordReady) {
            if (offset_ >= logFile_->size && !lastLineCounted_ && stats_.bytesRead && !endedWithLineFeed_) {
                ++stats_.linesRead;
                lastLineCounted_ = true;
            }
            return kNoMoreRecords;
        }
        ++stats_.records;
        if (record_->wLogFormat < kLogFormatCount) ++stats_.formatRecords[record_->wLogFormat];
        FillParsedRecord(record_, out);
        return kRecordReady;
    }

    void Stats(ZanParseStats* out) const { *out = stats_; }

    // Statistics from the line reader.
    void CountUnparsable(const char*, uint64_t offset) override {
        if (stats_.unparsable < ZAN_PARSE_UNPARSABLE_KEPT) stats_.firstUnparsable[stats_.unparsable] = offset;
        ++stats_.unparsable;
    }
    void CountSkipped(const char*, uint64_t) override { ++stats_.skipped; }
    void Passed(const char* text, size_t length) override {
        if (!length) return;
        stats_.bytesRead += length;
        const char* p = text;
        const char* end = text + length;
        while (const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p))) {
            ++stats_.linesRead;
            p = static_cast<const char*>(lf) + 1;
        }
        endedWithLineFeed_ = text[length - 1] == '\n';
    }

private:
    ScopedLogFile logFile_;
    ZanRecord* record_ = nullptr;
    uint64_t offset_ = 0;
    ZanParseStats stats_{};
    bool ownCookieSettings_ = false;
    bool endedWithLineFeed_ = true;
    bool lastLineCounted_ = false;
};

}  // namespace

ZAN_NAMESPACE_END

using zan::ParseSession;

void* ZAN_ParseOpen(const char* path) {
    if (!path) return nullptr;
    return qv::Guarded(nullptr, [&]() -> void* {
        std::unique_ptr<ParseSession> session(new (std::nothrow) ParseSession);
        if (!session || !session->Open(path)) return nullptr;
        return session.release();
    });
}

int32_t ZAN_ParseNext(void* session, ZanParsedRecord* record) {
    if (!session || !record) return zan::kNoMoreRecords;
    return qv::Guarded(zan::kNoMoreRecords, [&] { return static_cast<ParseSession*>(session)->Next(record); });
}

void ZAN_ParseGetStats(void* session, ZanParseStats* stats) {
    if (!session || !stats) return;
    qv::Guarded([&] { static_cast<ParseSession*>(session)->Stats(stats); });
}

void ZAN_ParseClose(void* session) {
    qv::Guarded([&] { delete static_cast<ParseSession*>(session); });
}

const char* ZAN_LogFormatName(uint32_t format) {
    return qv::Guarded(nullptr, [&] { return zan::LogFormatName(format); });
}
