// Log lines of every format: the selector byte picks the format the log is
// opened with (0 and 1: detected line by line; the others: that format's
// parser, IIS also for the comma-separated rows the ODBC source hands on).
// Every line is also classified on its own. The reader must move on at
// every line, and a second read of the same log gives the same records.
#include <cstdint>
#include <string>

#include "fuzz/FuzzEngine.h"
#include "fuzz/LogRecordText.h"
#include "logsource/LogFile.h"
#include "logsource/LogFormat.h"
#include "logsource/zanrec.h"

namespace {

using namespace zan;

std::string ReadRecords(const std::string& path, uint32_t format, int positioned) {
    LogFile log;
    LogFile_Init(&log);
    if (!LogFile_Open(&log, path.c_str(), format, kLogAccessSequential)) return "(no open)";
    ZanRecord* record = ZanRecord_Alloc();
    std::string out;
    uint64_t offset = 0;
    while (offset < log.size) {
        uint64_t next = offset;
        int result = ParseNextLogRecord(&log, offset, record, &next, 0, positioned);
        if (result == kRecordReady) {
            out += qvfuzz::RecordText(*record);
            ZanRecord_ReleaseLine(record);
        }
        if (result == kLogReadFailed) break;
        QV_FUZZ_CHECK(next > offset, "the reader stood still at offset " + std::to_string(offset));
        offset = next;
    }
    ZanRecord_Free(record);
    LogFile_Close(&log);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::TheEngine();
    qvfuzz::Selected in = qvfuzz::Select(data, size, kLogFormatCount);
    const std::string path = qvfuzz::FuzzEngine::Inputs() + "lines.log";
    qvfuzz::WriteFile(path, in.rest);

    const uint32_t format = size ? (data[0] & 0x7F) % kLogFormatCount : 0;
    const int positioned = (size > 1 && (data[0] & 0x80)) ? 1 : 0;
    std::string first = ReadRecords(path, format, positioned);
    std::string second = ReadRecords(path, format, positioned);
    QV_FUZZ_CHECK(first == second, "two reads of one log differ");

    // Each line classified alone, as the reader does for the per-line formats.
    LogFile log;
    LogFile_Init(&log);
    if (LogFile_Open(&log, path.c_str(), 0, kLogAccessSequential)) {
        size_t start = 0;
        const std::string_view text = in.rest;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            uint32_t detected = DetectLogFormat(&log, text.data(), start, end);
            QV_FUZZ_CHECK(detected < kLogFormatCount, "an unknown format code");
            IsW3CDirective(text.data() + start, end - start);
            start = end + 1;
        }
        LogFile_Close(&log);
    }
    qvfuzz::CheckFence();
    return 0;
}
