// Log lines of every format: the selector byte picks the format the log is
// opened with (0 and 1: detected line by line; the others: that format's
// parser, IIS also for the comma-separated rows the ODBC source hands on).
// Every line is also classified on its own. The reader must move on at
// every line, and a second read of the same log gives the same records.
// Built for each engine flavour: fuzz_log_lines reads as the web engine
// reads, fuzz_stream_lines as the stream engine (13 its W3C logs with media
// fields, 14 common lines with the media server's bracketed tail).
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

// Media logs of the stream engine, for the seed corpus.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!zan::Flavor::kStream || !qvfuzz::WritingSeeds()) return 0;
    const std::string w3c =
        "#Software: Media Server\n#Version: 1.0\n"
        "#Fields: date time c-ip cs-uri-stem c-status sc-bytes x-duration filelength avgbandwidth protocol "
        "audiocodec videocodec c-os c-hostexe c-hostexever s-pkts-sent c-pkts-received c-pkts-recovered-resent "
        "c-totalbuffertime c-quality s-ip s-totalclients s-cpu-util cs(Cookie)\n"
        "2026-03-02 10:00:01 10.0.0.1 mms://media.example/a.asf 200 5000 61 600 56000 mms Voice_V2 Video_V7 "
        "Windows_98 player.exe 6.4.07 900 880 7 3 95 192.168.1.9 12 40 id=7\n"
        "2026-03-02 10:00:09 10.0.0.2 /b.asf 404 0 - - - rtsp - - - - - - - - - - 192.168.1.9 1 2 -\n";
    const std::string common =
        "10.1.1.7 - - [02/Mar/2026:10:00:01 +0000] \"GET /news/evening.rm RTSP/1.0\" 200 7827000 "
        "[WinNT_4.0_6.0.7.380_play32_RN01_EN_686] [6741372d-2371] [Stat1: 7824 0 1 0 0 Cook_Audio] "
        "[Stat2: 7824 56000 1 0 0 1 0 0 1 0 5885 RV40_Video] [Stat3:490;12;] "
        "10.76.7.3-55217.76 1800 1113 4 0 1 [UNKNOWN] 192.168.10.1 357 7827 0\n"
        "10.1.1.8 - - [02/Mar/2026:10:00:05 +0000] \"GET /a.rm RTSP/1.0\" 200 10 [Mac_8_1_ppc] [id] [Stat3:;;;] 1 2\n";
    for (unsigned format : {0u, 13u}) qvfuzz::WriteSeed("media-w3c-" + std::to_string(format), format, w3c);
    for (unsigned format : {0u, 14u}) qvfuzz::WriteSeed("media-common-" + std::to_string(format), format, common);
    return 0;
}
