// The web engine's record pull of a report run (the run record itself is
// analysis/ReportRunRecord.cpp): the loop both engines share
// (analysis/RunRecordLoop.h) with the web engine's classifier.
#include "analysis/ReportRun.h"

#include "analysis/RunRecordLoop.h"
#include "webanalysis/HitClassifier.h"
#include "logsource/FileInfo.h"
#include "logsource/zanrec.h"

ZAN_NAMESPACE_BEGIN

int ReadNextRunRecord(ReportRun* run, FileInfo* fileInfo, AnalysisProfile* profile, ZanRecord** record) {
    return PullRunRecord(run, fileInfo, profile, record, [](ReportRun* r, ZanRecord* read) { ClassifyHit(r, read); });
}

ZAN_NAMESPACE_END
