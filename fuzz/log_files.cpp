// Whole logs: up to three logs (the input cut at "\n--8<--\n" lines) read
// as a report reads them, through the log-file list with its look-ahead and
// merge, once with the line format detected and once with the selector
// byte's format; then the time search of each log. The merge must hand out
// every record of the logs once and the same ones twice; a time search
// reads a log a few times at most.
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzEngine.h"
#include "fuzz/LogRecordText.h"
#include "logsource/CharacterizeHooks.h"
#include "logsource/FileInfo.h"
#include "logsource/LogFile.h"
#include "logsource/LogFormat.h"
#include "logsource/zanrec.h"
#include "profile/AnalysisProfile.h"
#include "zanthor/ConfigCache.h"

namespace {

using namespace zan;

// Counts the bytes the line reader moves past; the poll cancels a search
// that read more than its budget.
struct ReadCounter : CharacterizeListener {
    void Passed(const char*, size_t length) override { passed += length; }
    static inline uint64_t passed = 0;
    static inline uint64_t budget = 0;
    static int Poll() { return passed > budget ? 1 : 0; }
};

struct Merged {
    std::string text;
    uint64_t records = 0;
    bool opened = false;
};

Merged ReadMerged(const std::vector<std::string>& paths, uint32_t format) {
    Merged merged;
    AnalysisProfile* profile = AnalysisProfile_New();
    std::snprintf(profile->Name, sizeof profile->Name, "%s", "00000001");
    FileInfo list;
    FileInfo_Init(&list);
    FileInfo_SetProfile(&list, profile);
    for (const std::string& path : paths) FileInfo_AddEntry(&list, path.c_str(), 0, 0, 0);
    uint32_t first = 0, last = 0;
    int32_t totalKB = 0;
    int bad = 0;
    FileInfo_ScanTimes(&list, format, 0, &first, &last, &totalKB, &bad, nullptr);
    if (FileInfo_OpenRange(&list, profile, 0, 0xFFFFFFFFu, nullptr, nullptr, nullptr)) {
        merged.opened = true;
        ZanRecord* record = nullptr;
        while (FileInfo_ReadNextRecord(&list, profile, &record) == kRecordReady) {
            merged.text += qvfuzz::RecordText(*record);
            ++merged.records;
            ZanRecord_Free(record);
            QV_FUZZ_CHECK(merged.records <= 1 + 65536, "more records than lines");
        }
    }
    FileInfo_CloseAll(&list);
    FileInfo_Clear(&list);
    AnalysisProfile_Free(profile);
    return merged;
}

void SearchTimes(const std::string& path, uint32_t format) {
    LogFile log;
    LogFile_Init(&log);
    if (!LogFile_Open(&log, path.c_str(), format, kLogAccessRandom)) return;
    ZanRecord* scratch = ZanRecord_Alloc();
    ZanRecord* firstRecord = nullptr;
    ZanRecord* lastRecord = nullptr;
    uint64_t firstOffset = 0, lastOffset = 0;
    uint32_t low = 0, high = 0;
    if (LogFile_ReadFirstRecord(&log, &firstRecord, &firstOffset) && firstRecord)
        low = firstRecord->tTime;
    if (LogFile_ReadLastRecord(&log, &lastRecord, &lastOffset) && lastRecord)
        high = lastRecord->tTime;
    if (firstRecord) ZanRecord_Free(firstRecord);
    if (lastRecord) ZanRecord_Free(lastRecord);
    if (low > high) std::swap(low, high);

    ReadCounter::budget = 16 * log.size + 4 * 100000;
    for (auto [from, to] : {std::pair{0u, ~0u}, std::pair{low + (high - low) / 2, high}, std::pair{low, low}}) {
        ReadCounter::passed = 0;
        uint64_t start = 0, end = 0;
        uint32_t firstTime = 0, lastTime = 0;
        int cancel = 0;
        int found = LogFile_FindTimeRange(&log, from, to, &start, &end, &firstTime, &lastTime, &cancel,
                                          ReadCounter::Poll);
        QV_FUZZ_CHECK(cancel == 0, "a time search read " + std::to_string(ReadCounter::passed) + " bytes of " +
                                       std::to_string(log.size));
        if (found) {
            QV_FUZZ_CHECK(start <= log.size && end <= log.size, "a range beyond the log");
            LogFile_W3CSyncAtOffset(&log, start, end, nullptr, nullptr);
        }
        uint64_t offset = 0;
        ReadCounter::passed = 0;
        LogFile_FindTimeOffset(&log, 1, scratch, from, &offset, 0, log.size, &cancel, ReadCounter::Poll);
        QV_FUZZ_CHECK(cancel == 0, "a time offset search read too much");
    }
    ZanRecord_Free(scratch);
    LogFile_Close(&log);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::TheEngine();
    static ReadCounter counter;
    SetCharacterizeListener(&counter);
    qvfuzz::Selected in = qvfuzz::Select(data, size, kLogFormatCount);
    std::vector<std::string> paths;
    for (std::string_view piece : qvfuzz::SplitPieces(in.rest, 3)) {
        paths.push_back(qvfuzz::FuzzEngine::Inputs() + "log" + std::to_string(paths.size()) + ".log");
        qvfuzz::WriteFile(paths.back(), piece);
    }

    for (uint32_t format : {0u, in.which}) {
        Merged first = ReadMerged(paths, format);
        Merged second = ReadMerged(paths, format);
        QV_FUZZ_CHECK(first.opened == second.opened && first.text == second.text,
                      "two reads of the same logs differ");
    }
    for (const std::string& path : paths) SearchTimes(path, in.which);
    SetCharacterizeListener(nullptr);
    ConfigCache_CloseAll();
    qvfuzz::CheckFence();
    return 0;
}
