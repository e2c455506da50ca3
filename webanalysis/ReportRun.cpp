// The web engine's record pull of a report run (the run record itself is
// analysis/ReportRunRecord.cpp); the streaming-media engine has its own.
#include "analysis/ReportRun.h"

#include "webanalysis/HitClassifier.h"
#include "logsource/FileInfo.h"
#include "logsource/zanrec.h"

ZAN_NAMESPACE_BEGIN

int ReadNextRunRecord(ReportRun* run, FileInfo* fileInfo, AnalysisProfile* profile, ZanRecord** record) {
    if (record) *record = nullptr;
    if (!run || !fileInfo || !record || !run->recordQueue) return 1;
    if (fileInfo->openCount == 0 && HitQueue_IsEmpty(run->recordQueue)) return 1;
    ZanRecord* next = HitQueue_Next(run->recordQueue, [&]() -> ZanRecord* {
        ZanRecord* read = nullptr;
        bool outOfOrder = false;
        if (FileInfo_ReadNextRecord(fileInfo, profile, &read, &outOfOrder) != 3 || !read) return nullptr;
        if (outOfOrder) ++run->recordsOutOfOrder;
        ClassifyHit(run, read);
        return read;
    });
    if (!next) return FileInfo_ReadFailed(fileInfo) ? kLogReadFailed : 1;
    ++fileInfo->recordsRead;
    *record = next;
    return 3;
}

ZAN_NAMESPACE_END
