// The activity-detail report of a run (mode bit 0x1000): a readable text of
// every record that passes the profile's filters, written into temporary
// files, one per distinct value of a chosen record field (the split kind) or
// one for all. The host shows the files as numbered view buffers
// (report/ActivityView.h); the run deletes them when it ends.
//
// Layouts: event lines (mode exactly 0x1001) and columns with a client block
// (mode exactly 0x1002); another mode with bit 0x1000 writes the header only.
// Every text but the field labels and method names is a host text
// (LoadResourceString). The text carries two-byte style markers for the
// host's viewer: byte 0x01 and a code byte (1, 2, 6, 10 and 14 are used).
//
// Where the files lie: in a folder of the run's own, made with mkdtemp (mode
// 0700) under the registration's data folder (the system's temporary folder
// when there is none), named "~%03X_%03X.TMP" (file id 0, file index). No
// other run or process writes there; the folder and its files are removed
// when the run ends.
//
// The pool: at most 5 files of a run hold an open descriptor. Making room
// closes the least recently used open file that is neither the viewed nor the
// current one; a closed file is reopened at its end when it is used again.
// A file that cannot be created, reopened, positioned or written fails the
// call that needed it (and with it the record step, which ends the run).
//
// Everything runs on the host's thread inside the run's exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "analysis/ReportRun.h"
#include "foundation/Flavor.h"
#include "zanthor/HitRecord.h"

ZAN_NAMESPACE_BEGIN

inline constexpr int32_t kActivityEventsMode = 0x1001;
inline constexpr int32_t kActivityColumnsMode = 0x1002;
// The room of one record's text, terminator included: longer texts are cut.
inline constexpr size_t kActivityRecordTextSize = 3096;
inline constexpr int32_t kActivityMostOpenFiles = 5;
// Failure codes: a file could not be made; its header could not be written.
inline constexpr uint16_t kActivityFileFailed = 0xFFFF;
inline constexpr uint16_t kActivityHeaderFailed = 0x8008;
// The summary error of a run whose first file or header could not be made.
inline constexpr const char* kActivityFailedText = "The activity-detail files could not be made.";

inline constexpr size_t kActivityKeySize = 260;
inline constexpr size_t kActivityLabelSize = 50;

// Style markers of the text.
enum ActivityMarker : char {
    kMarkEnd = 1,      // ends an emphasis
    kMarkHeading = 2,  // a header line's label
    kMarkError = 6,    // a failed record's result
    kMarkFile = 10,    // the file part of a URL, a title
    kMarkValue = 14,   // a value
};

// One activity file (view buffer) of a run. The label lies directly behind
// the key's 260 bytes: the host reads both through one pointer.
struct ActivityFileEntry {
    int32_t open = 0;           // 1 while fd is open
    uint32_t lastUse = 0;       // use stamp (pool order: larger is more recent)
    int32_t keySet = 0;         // 1 once the file has its split key
    int32_t headerWritten = 0;  // 1 once the run's header is in the file
    char key[kActivityKeySize] = {};
    char label[kActivityLabelSize] = {};  // the key, or a host text when the key is empty
    int32_t keyLength = 0;                // bytes of the key with its terminator
    int fd = -1;
    std::string fileName;       // full path
    int32_t attachedValue = 0;  // the host's value for this view buffer
    // Column layout: the values of this file's last client block.
    char lastAddress[60] = {};
    char lastProtocol[60] = {};
    char lastUser[60] = {};
    char lastAgent[160] = {};
    char lastDate[60] = {};
};

// The activity block of a run.
struct ActivityRun final : ReportRunPart {
    ActivityRun() = default;
    ActivityRun(const ActivityRun&) = delete;
    ActivityRun& operator=(const ActivityRun&) = delete;
    // Closes every file and removes the files and the run's folder.
    ~ActivityRun() override;

    std::string name;  // the activity name, at most 54 characters
    int32_t splitKind = 0;
    int32_t lineWidth = 0;
    bool headerBuilt = false;
    int32_t current = 0;  // the file records go to
    int32_t viewed = 0;   // the host's view buffer
    uint32_t fileId = 0;
    int32_t openFiles = 0;
    uint32_t useClock = 0;  // source of the use stamps
    std::vector<std::unique_ptr<ActivityFileEntry>> files;
    std::string folder;  // the run's own folder, ending with '/'; empty until the first file
    std::string header;
    std::string recordText;
    // The clock of the header's "Created" line; null: the system's.
    time_t (*clock)() = nullptr;
};

// The run's activity block, or null when it has none.
ActivityRun* ActivityOf(ReportRun* run);

// Gives the run a fresh activity block: the name (cut to 54 characters), the
// split kind and line width; no files yet. Replaces any previous block.
void ReportRun_InitActivity(ReportRun* run, const char* name, int32_t splitKind, int32_t lineWidth);

// A new file: created (never an existing one) in the run's folder, made the
// current file, open and counted in the pool. 0, or kActivityFileFailed when
// the folder or the file cannot be made (nothing is added then).
uint16_t ActivityFile_New(ReportRun* run);

// The run's header text (built fresh each call): the profile file, the first
// log, the activity name, the creation time, the range, the layout and the
// split, each on its line, then a line of '/'.
std::string BuildActivityHeader(ReportRun* run);

// Puts the run's header into the current file unless it is there: 0, or
// kActivityHeaderFailed when the file cannot be opened or written.
uint16_t ActivityFile_WriteHeader(ReportRun* run);

// The text of one record in the run's layout (empty for other modes), cut to
// kActivityRecordTextSize - 1 bytes, into *text. Moves the current file to
// the record's split key, making a new file with its header for a new key.
// 0, or the failure code of a file it had to make.
uint16_t FormatActivityRecord(ReportRun* run, const ZanRecord* record, std::string* text);

// Pool operations on file index (an index outside the files does nothing and
// answers 0).
void ActivityFile_MakeRoom(ReportRun* run, int32_t index);
// 1 when the file is open afterwards (reopened at its end when it was not).
int ActivityFile_EnsureOpen(ReportRun* run, int32_t index);
// EnsureOpen, then positioned at the end: 1, else 0.
int ActivityFile_OpenAtEnd(ReportRun* run, int32_t index);
void ActivityFile_Close(ReportRun* run, int32_t index);
// 1 when every byte was written at the file's end, else 0.
int ActivityFile_Append(ReportRun* run, int32_t index, const char* text, size_t length);

// Starts the activity detail of a new run: the block, the first file and its
// header. 0, or the failure code (the run must then not go on).
uint16_t ReportRun_StartActivity(ReportRun* run, const char* name, int32_t splitKind, int32_t lineWidth);

// The record step of mode bit 0x1000: formats the record and appends it to
// the current file. 1 done (also for a run without an activity block), 0
// when a file could not be made, opened or written: the run must end.
int WriteActivityRecord(ReportRun* run, ZanRecord* record);

ZAN_NAMESPACE_END
