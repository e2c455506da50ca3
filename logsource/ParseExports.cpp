// The record-reading session of include/zanthor/LogFile.h.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "logsource/CharacterizeHooks.h"
#include "logsource/CompressedLog.h"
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
        LogFile_Close(logFile_.get());
        RemoveUnpacked();
        if (ownCookieSettings_) Cookie_FreeGlobalSettings();
    }

    bool Open(const char* path) {
        // A ZIP archive or GZIP log is unpacked into a folder of its own,
        // its members read one after another as one log.
        const int kind = GetCompressedFileType(path);
        if (kind != kPlainLog) {
            if (!MakeUnpackFolder() || !UnpackLogForReading(path, kind, unpackFolder_, &members_)) return false;
            if (members_.empty()) return OpenRecord();
            for (const std::string& member : members_) stats_.size += FileSize(member);
            return LogFile_Open(logFile_.get(), members_[0].c_str(), LOGFMT_INVALID, kLogAccessSequential) &&
                   OpenRecord();
        }
        if (!LogFile_Open(logFile_.get(), path, LOGFMT_INVALID, kLogAccessSequential)) return false;
        stats_.size = logFile_->size;
        return OpenRecord();
    }

    int Next(ZanParsedRecord* out) {
        for (;;) {
            if (NextInLog(out) == kRecordReady) return kRecordReady;
            if (!OpenNextMember()) return kNoMoreRecords;
        }
    }

    void Stats(ZanParseStats* out) const { *out = stats_; }
    ZanRecord* LastRecord() const { return delivered_ ? record_ : nullptr; }

private:
    bool OpenRecord() {
        record_ = ZanRecord_Alloc();
        if (!record_) return false;
        if (!RunCookieSettings()) {
            // Outside a report run every cookie is shown as logged.
            CookieSettings settings{};
            settings.Enable = 1;
            ownCookieSettings_ = UseRunCookieSettings(settings) == 1;
        }
        return true;
    }

    int NextInLog(ZanParsedRecord* out) {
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
        delivered_ = false;
        if (result != kRecordReady) {
            if (offset_ >= logFile_->size && !lastLineCounted_ && stats_.bytesRead && !endedWithLineFeed_) {
                ++stats_.linesRead;
                lastLineCounted_ = true;
            }
            return kNoMoreRecords;
        }
        ++stats_.records;
        delivered_ = true;
        if (record_->wLogFormat < kLogFormatCount) ++stats_.formatRecords[record_->wLogFormat];
        FillParsedRecord(record_, out);
        return kRecordReady;
    }

    // Statistics from the line reader.
    void CountUnparsable(const char*, uint64_t offset) override {
        // The reader also ends a line at a carriage return or a NUL; a
        // binary run splits into many such pieces. A line (to its line
        // feed) is counted unparsable once, so that never more lines are
        // unparsable than were read.
        if (unparsableLine_ == stats_.linesRead) return;
        unparsableLine_ = stats_.linesRead;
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
    void PassedLine(const char*, size_t length) override {
        stats_.bytesRead += length;
        ++stats_.linesRead;
        endedWithLineFeed_ = true;
    }

    bool MakeUnpackFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvane-parse-XXXXXX";
        if (!::mkdtemp(pattern.data())) return false;
        unpackFolder_ = pattern;
        return true;
    }

    static uint64_t FileSize(const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }

    // The next member of an archive that opens as a log, read from its start.
    bool OpenNextMember() {
        LogFile_Close(logFile_.get());
        offset_ = 0;
        endedWithLineFeed_ = true;
        lastLineCounted_ = false;
        unparsableLine_ = UINT64_MAX;
        while (nextMember_ < members_.size())
            if (LogFile_Open(logFile_.get(), members_[nextMember_++].c_str(), LOGFMT_INVALID, kLogAccessSequential)) return true;
        return false;
    }

    void RemoveUnpacked() {
        for (const std::string& member : members_) ::unlink(member.c_str());
        if (!unpackFolder_.empty()) ::rmdir(unpackFolder_.c_str());
    }

    ScopedLogFile logFile_;
    ZanRecord* record_ = nullptr;
    uint64_t offset_ = 0;
    ZanParseStats stats_{};
    bool ownCookieSettings_ = false;
    bool endedWithLineFeed_ = true;
    bool lastLineCounted_ = false;
    bool delivered_ = false;  // record_ holds the record the last Next handed out
    uint64_t unparsableLine_ = UINT64_MAX;  // the line last counted unparsable
    std::string unpackFolder_;          // of an archive's members, removed at close
    std::vector<std::string> members_;  // an archive's unpacked members, in order
    size_t nextMember_ = 1;             // the first is opened with the session
};

}  // namespace

ZanRecord* ParseSession_LastRecord(void* session) {
    return session ? static_cast<ParseSession*>(session)->LastRecord() : nullptr;
}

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
