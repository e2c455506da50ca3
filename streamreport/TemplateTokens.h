// The template side of a streaming-media report: evaluating one "%%Name%%"
// token of the working template into the report file, with the control
// markers a token's value may be. The pre-scan that decides before the
// analysis which tables a template asks for is streamanalysis/StreamTemplatePrescan.h.
//
// Control markers are values the token families raise the marker flag for;
// EvaluateTemplateToken gives the writer the code of the marker instead of
// writing it. It runs on the host's thread, for one run at a time.
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct ReportRun;

// The marker codes, in the order their texts are compared.
enum TemplateMarker : int {
    kMarkerKeep = 0,             // "%%Keep%%"
    kMarkerBookMark = 1,         // "%%BookMark%%"
    kMarkerRemove = 2,           // "%%Remove%%"
    kMarkerBookMarkLine = 3,     // "%%BookMarkLine%%"
    kMarkerRemoveLine = 4,       // "%%RemoveLine%%"
    kMarkerBookMarkColumn = 5,   // "%%BookMarkColumn%%"
    kMarkerRemoveColumn = 6,     // "%%RemoveColumn%%"
    kMarkerBookMarkChapter = 7,  // "%%BookMarkChapter%%"
    kMarkerRemoveChapter = 8,    // "%%RemoveChapter%%"
    kMarkerTopOfFile = 9,        // "%%TopOfFile%%"
};

// The code of a marker text (the whole value, any case), or -1 when value
// is no marker text (a value with blanks around a marker is none).
int TemplateMarkerCode(const char* value);

// The size of the value buffer of one evaluation.
inline constexpr uint32_t kTokenValueSize = 12800;

// Written in the low 16 bits of a result when a value or text was not
// written whole.
inline constexpr uint32_t kShortWrite = 0xFFFF;

// Writes text (without its zero) to the file: its length in the low 16 bits
// when every byte was written, kShortWrite on a short write, 0 for an empty
// or null text (nothing written).
uint32_t WriteTextToFile(int fd, const char* text);

// What becomes of a token's value: without the marker flag (markerFlag not
// 1) it is written to the file: WriteTextToFile's result. With the flag
// raised nothing is written, the result is 0, and *markerCode is set to the
// code of a marker value; any other value (the empty value of a row that
// does not exist, a marker with blanks around it) leaves *markerCode as it
// was, which the writer sets to 0 (Keep) before each evaluation: the
// template line goes.
uint32_t PlaceTokenValue(int fd, const char* value, int markerFlag, int* markerCode);

// Evaluates token (the text between its "%%" pairs): its value from
// GetReportTokenValue, then PlaceTokenValue.
uint32_t EvaluateTemplateToken(ReportRun* run, int outputFd, const char* token, AnalysisContext* context,
                               int* markerFlag, int* markerCode, void* statusCallback);

// The value of a report token for the run: the token families are asked in
// their order (the general family of streamreport/GeneralTokens.h first) and the
// first that knows the token writes value (at most size bytes with its
// zero) and may raise *markerFlag; its answer (nonzero) is returned. A
// token that no family knows gets the empty value and 0. Without a context
// nothing is written and the answer is 0.
int GetReportTokenValue(ReportRun* run, AnalysisContext* context, const char* token, char* value, uint32_t size,
                        int* markerFlag, void* statusCallback);

ZAN_NAMESPACE_END
