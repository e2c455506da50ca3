// bench_parse: the line reader and the Common parser on one core.
// bench_parse_stream: the same program on the streaming-media engine.
//
//   bench_parse [LINES] [--keep FILE]
//   bench_parse[_stream] --log FILE [--dump OUT]
//
// Writes a combined log of LINES lines (default 1,000,000) to a temporary
// file (or FILE), reads it back record by record as the sequential log
// reader does, and reports lines per second, megabytes per second and the
// peak memory of the process. Each run also checks that every line became a
// record. With --log, the given log is read instead (a media server's log
// written by examples/make-stream-logs): every line that is no "#"
// directive must become a record. For instructions per line of the reader
// and parser alone (the writing of the log left out), divide callgrind's
// total by the lines:
//   valgrind --tool=callgrind --toggle-collect='*ParseNextLogRecord*' bench_parse 100000
//   valgrind --tool=callgrind --toggle-collect='*ParseNextLogRecord*' bench_parse_stream --log FILE
// --dump writes every record, all of its texts and values, one line each, to
// OUT: two builds' dumps of the same log compare the records they parse.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench/BenchLog.h"
#include "foundation/Engine.h"
#include "logsource/LogFile.h"
#include "logsource/LogFormat.h"
#include "logsource/LogRecordFinish.h"
#include "logsource/zanrec.h"

using namespace zan;

namespace {

// One record as a line: its values, its texts ("(null)" for none) and, in
// the streaming-media engine, its media block.
void DumpRecord(FILE* out, const ZanRecord* r) {
    auto text = [](const char* t) { return t ? t : "(null)"; };
    std::fprintf(out, "%u %u %u %u %u %u|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s|%s", r->tTime, r->wLogFormat,
                 r->wMethod, r->dwStatus, r->dwBytes, r->bSuccess, text(r->lpszClientHost), text(r->lpszSite),
                 text(r->lpszUser), text(r->lpszDate), text(r->lpszMethod), text(r->lpszURL), text(r->lpszProtocol),
                 text(r->lpszStatus), text(r->lpszBytesSent), text(r->lpszBytesReceived), text(r->lpszReferrer),
                 text(r->lpszAgent), text(r->lpszCookie), text(r->lpszServerName), r->szHost, r->szSite, r->szDomain);
#if ZAN_FLAVOR_STREAM
    std::fprintf(out, "|%x %u %u %u %u %u %u %u %u %u %u %u|%s|%s|%s|%s|%s", r->dwStreamFlags, r->dwPacketsSent,
                 r->dwPacketsReceived, r->dwPacketsResent, r->dwQuality, r->dwAverageBandwidth, r->dwBufferTime,
                 r->dwServerCpu, r->dwTotalClients, r->dwStat3Count, r->dwFileLength, r->dwDuration,
                 text(r->lpszAudioCodec), text(r->lpszVideoCodec), text(r->lpszClientOS), text(r->lpszHostExe),
                 text(r->lpszHostExeVersion));
#endif
    std::fputc('\n', out);
}

}  // namespace

int main(int argc, char** argv) {
    long lines = 1000000;
    std::string keep, given, dump;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc)
            keep = argv[++i];
        else if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc)
            given = argv[++i];
        else if (std::strcmp(argv[i], "--dump") == 0 && i + 1 < argc)
            dump = argv[++i];
        else
            lines = std::atol(argv[i]);
    }
    if (!given.empty()) {
        // The data lines of the given log: every line but the directives.
        std::ifstream in(given);
        if (!in) {
            std::fprintf(stderr, "bench_parse: cannot read %s\n", given.c_str());
            return 1;
        }
        lines = 0;
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#') ++lines;
        keep = given;
    }
    std::string path = keep.empty() ? "/tmp/bench_parse_" + std::to_string(::getpid()) + ".log" : keep;
    if (given.empty() && !WriteBenchLog(path, lines)) {
        std::fprintf(stderr, "bench_parse: cannot write %s\n", path.c_str());
        return 1;
    }
    ::setenv("TZ", "UTC", 1);
    SetSuccessReturnCodes("");
    // As a registration leaves them.
    TheEngine().ReplaceDefaultLabels("Unresolved", "Unknown", "Unknown");

    LogFilePtr owner(LogFile_New());
    LogFile* log = owner.get();
    if (!log || !LogFile_Open(log, path.c_str(), 0, kLogAccessSequential)) {
        std::fprintf(stderr, "bench_parse: cannot open %s\n", path.c_str());
        return 1;
    }
    FILE* dumpFile = nullptr;
    if (!dump.empty() && !(dumpFile = std::fopen(dump.c_str(), "w"))) {
        std::fprintf(stderr, "bench_parse: cannot write %s\n", dump.c_str());
        return 1;
    }
    ZanRecord* record = ZanRecord_Alloc();
    uint64_t records = 0, offset = 0, checksum = 0;
    auto start = std::chrono::steady_clock::now();
    while (offset < log->size) {
        uint64_t next = offset;
        int result = ParseNextLogRecord(log, offset, record, &next, 32768, 0);
        if (result == kRecordReady) {
            ++records;
            checksum += record->tTime + record->dwBytes;
            if (dumpFile) DumpRecord(dumpFile, record);
        }
        if (next <= offset) break;
        offset = next;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    uint64_t bytes = log->size;
    if (dumpFile) std::fclose(dumpFile);
    ZanRecord_Free(record);
    ZanRecord_FreePool();
    if (keep.empty()) ::unlink(path.c_str());

    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("lines: %ld\nrecords: %" PRIu64 "\nseconds: %.3f\nlines per second: %.0f\nMB per second: %.1f\n"
                "peak memory: %ld KB\nchecksum: %" PRIu64 "\n"
                "instructions per line: valgrind --tool=callgrind --toggle-collect='*ParseNextLogRecord*' "
                "%s 100000 (total / 100000)\n",
                lines, records, seconds, static_cast<double>(records) / seconds,
                static_cast<double>(bytes) / seconds / 1e6, usage.ru_maxrss, checksum, argv[0]);
    return records == static_cast<uint64_t>(lines) ? 0 : 2;
}
