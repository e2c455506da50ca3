/*
 * Writes a report's log records as text into temporary files, one file or one per split key such
 * as country, method or day. ReportRun_StartActivity sets up the state, creates the first file and
 * writes its header; after that WriteActivityRecord formats each record, which may switch to or
 * create another file, and appends the text to the current one. The ActivityRun held by the report
 * run is the shared state. Only a limited number of files stay open: the one used longest ago is
 * closed to make room and reopened by name when needed. Destroying the ActivityRun deletes the
 * files and their folder.
 */
#include "report/ActivityFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "foundation/Engine.h"
#include "foundation/HostTexts.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Host text ids.
constexpr uint16_t kHeaderLineIds = 5520;     // 5520 to 5528: the header's lines
constexpr uint16_t kLayoutNameIds = 5506;     // + (mode - 0x1001)
constexpr uint16_t kSplitNameIds = 5510;      // + split kind
constexpr uint16_t kFailedText = 5529;
constexpr uint16_t kSucceededText = 5530;
constexpr uint16_t kCreatedFormat = 5666;
constexpr uint16_t kFromFormat = 5667;
constexpr uint16_t kToFormat = 5668;
constexpr uint16_t kDateFormat = 5669;
constexpr uint16_t kEventDateFormat = 5670;

// Markers are two bytes inside the text, 0x01 and then the code, so they count towards lengths and
// column widths.
std::string Marker(char code) { return std::string{'\x01', code}; }

// A host text with its "%c" and "%s" conversions replaced by args in order
// ("%%" is a '%'). Any other conversion, and one without an argument left,
// stays as it stands: the text comes from outside and never drives a
// printf.
std::string FillHostText(const char* format, std::initializer_list<std::string_view> args) {
    std::string out;
    auto next = args.begin();
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (p[0] == '%' && (p[1] == 'c' || p[1] == 's') && next != args.end()) {
            out.append(next->data(), next->size());
            ++next;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// t broken down as it stands (no time-zone shift), formatted with the host's
// format text id, at most `most` characters.
std::string TimeText(uint16_t formatId, uint32_t t, size_t most = 127) {
    time_t seconds = static_cast<time_t>(t);
    struct tm parts {};
    if (!gmtime_r(&seconds, &parts)) return std::string();
    char text[128];
    size_t n = std::strftime(text, sizeof text, LoadResourceString(formatId), &parts);
    return std::string(text, std::min(n, most));
}

// room is the full size of the source field, terminator included. At most room - 1 bytes are read,
// so a field filled to the end without a terminator is not overrun. Null gives an empty string.
std::string Cut(const char* text, size_t room) {
    if (!text) return std::string();
    return std::string(text, strnlen(text, room - 1));
}

// Cuts the text to fit and always terminates it. room must be at least 1, or room - 1 wraps round.
void Put(char* field, size_t room, const std::string& text) {
    size_t n = std::min(text.size(), room - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

const char* Text(const char* p) { return p ? p : ""; }

bool Separator(char c) { return c == '\\' || c == '/' || c == ':'; }

// The record's bytes in K with one decimal ("2.5K"), the whole K padded to
// `width`. The decimal is the tenths of the K, so 1000 bytes read "0.9K".
std::string SizeText(uint32_t bytes, int width) {
    char text[48];
    std::snprintf(text, sizeof text, "%*lu.%1luK", width, static_cast<unsigned long>(bytes / 1024),
                  static_cast<unsigned long>((bytes % 1024) * 10 / 1024));
    return text;
}

// The result text of a failed record: marker 6, "Failed, 404 - Not Found".
std::string ResultText(const ZanRecord& record) {
    // Text 5590 serves any status outside the two ranges. 404 picks 5581 + 4 = 5585, and 503 picks
    // 5586 + 3 = 5589.
    uint16_t statusId = 5590;
    if (record.dwStatus >= 400 && record.dwStatus <= 404) statusId = static_cast<uint16_t>(5581 + record.dwStatus - 400);
    if (record.dwStatus >= 500 && record.dwStatus <= 503) statusId = static_cast<uint16_t>(5586 + record.dwStatus - 500);
    char code[64];
    std::snprintf(code, sizeof code, "%03lu - ", static_cast<unsigned long>(record.dwStatus));
    return Marker(kMarkError) + LoadResourceString(kFailedText) + ", " + code + LoadResourceString(statusId);
}

// The URL the activity shows: the request as logged.
const char* UrlOf(const ZanRecord& record) {
    if (record.lpszURL) return record.lpszURL;
    if (record.lpszURLPath) return record.lpszURLPath;
    return record.szURL;
}

// Kind 0, kind 7 and values out of range keep all records in one file.
bool SplitsFiles(int32_t kind) { return (kind >= 1 && kind <= 6) || kind == 8 || kind == 9; }

// The split key of a record and the label of a file with that key.
struct SplitKey {
    std::string key;
    std::string label;
};

// Must give the same key for records that belong together, since the caller compares keys byte by
// byte. Kinds that do not split give an empty key and label.
SplitKey KeyOf(int32_t kind, const ZanRecord& record) {
    static const char* const kMethodKeys[] = {"GET", "PUT", "POST", "HEAD"};
    static const char* const kMethodLabels[] = {"Get", "Put", "Post", "Head", "Error"};
    SplitKey split;
    uint16_t emptyLabel = 0;
    switch (kind) {
        case 1: split.key = Cut(record.szOrgType, sizeof record.szOrgType); emptyLabel = 5534; break;
        case 2: split.key = Cut(record.szCountry, sizeof record.szCountry); emptyLabel = 5535; break;
        case 3: split.key = Text(record.lpszProtocol); emptyLabel = 5531; break;
        case 4:
            // Method 1 gives key "PUT" and label "Put". Method 4 and above share the key "Error,
            // Unknown", but only 4 has a label; above that it stays empty.
            split.key = record.wMethod < 4 ? kMethodKeys[record.wMethod] : "Error, Unknown";
            if (record.wMethod <= 4) split.label = kMethodLabels[record.wMethod];
            return split;
        // The key is the formatted date, so how finely records are split depends on the host's
        // date format.
        case 5: split.key = TimeText(kDateFormat, record.tTime, 50); emptyLabel = 5537; break;
        case 6: split.key = LoadResourceString(record.bSuccess ? kSucceededText : kFailedText); emptyLabel = 5538; break;
        case 8: split.key = Cut(record.szHost, sizeof record.szHost); emptyLabel = 5532; break;
        case 9: split.key = Cut(record.szDomain, sizeof record.szDomain); emptyLabel = 5533; break;
        default: return split;
    }
    // The file entry keeps a cut copy of the key. An uncut long key would not match that copy, and
    // each such record would start another file.
    if (split.key.size() > kActivityKeySize - 1) split.key.resize(kActivityKeySize - 1);
    // Records without a value share the empty key, and their file is labelled with a host text
    // instead.
    split.label = split.key.empty() ? std::string(LoadResourceString(emptyLabel)) : split.key;
    return split;
}

// Answers null for a missing activity or an index outside the list, -1 included. The entry remains
// owned by the activity.
ActivityFileEntry* FileAt(ActivityRun* activity, int32_t index) {
    if (!activity || index < 0 || static_cast<size_t>(index) >= activity->files.size()) return nullptr;
    return activity->files[static_cast<size_t>(index)].get();
}

// The clock is a counter, not a time: a higher number means used more recently.
// ActivityFile_MakeRoom picks its victim by it.
void Stamp(ActivityRun* activity, ActivityFileEntry* file) { file->lastUse = ++activity->useClock; }

// write may take only part of the text, so the loop goes on from where it stopped and retries
// after an interrupting signal. On failure, part of the text may already be in the file.
bool WriteAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// The run's own folder, made on first use: under the data folder, else the
// system's temporary folder.
bool EnsureFolder(ActivityRun* activity) {
    if (!activity->folder.empty()) return true;
    std::string base = TheEngine().DataFolder();
    if (base.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        base = tmp && *tmp ? tmp : "/tmp";
    }
    if (base.back() != '/') base += '/';
    std::string pattern = base + "activity-XXXXXX";
    // mkdtemp replaces the X characters inside pattern itself, so pattern holds the real name
    // afterwards. folder is set only on success, which lets a later call try again.
    if (!::mkdtemp(pattern.data())) return false;
    activity->folder = pattern + "/";
    return true;
}

void ClientBlockLine(std::string& out, const char* label, const char* value) {
    out += label;
    out += '\t';
    out += Marker(kMarkValue);
    out += value;
    out += "\r\n";
}

// Writes the client block only when the address, protocol, user, browser or date differs from the
// last one kept for this file. Server and referrer are printed with the block but do not trigger
// it, so a new referrer alone shows nothing.
void AppendClientBlock(ActivityRun* activity, ActivityFileEntry* file, const ZanRecord& record, std::string& out) {
    struct Value {
        char* stored;
        size_t room;
        std::string now;
    } values[] = {
        {file->lastAddress, sizeof file->lastAddress, Cut(record.szHost, sizeof record.szHost)},
        {file->lastProtocol, sizeof file->lastProtocol, Text(record.lpszProtocol)},
        {file->lastUser, sizeof file->lastUser, Text(record.lpszUser)},
        {file->lastAgent, sizeof file->lastAgent, Text(record.lpszAgent)},
        {file->lastDate, sizeof file->lastDate, TimeText(kDateFormat, record.tTime, 59)},
    };
    bool changed = false;
    for (Value& v : values) {
        // Cut to the stored field's size before comparing; otherwise a browser name longer than
        // the field would look changed for every record.
        if (v.now.size() > v.room - 1) v.now.resize(v.room - 1);
        // The loop does not stop at the first difference, because all five stored values must be
        // brought up to date for the next record.
        if (v.now != v.stored) {
            Put(v.stored, v.room, v.now);
            changed = true;
        }
    }
    if (!changed) return;
    // The rule follows the line width between 0 and 77: a width of 100 gives 77 dashes, a negative
    // one gives none.
    std::string dashes(static_cast<size_t>(std::clamp(activity->lineWidth, 0, 77)), '-');
    out += "\r\n" + dashes + "\r\n";
    ClientBlockLine(out, "Address:", file->lastAddress);
    std::string server = Cut(record.szSite, sizeof record.szSite);
    if (!server.empty()) ClientBlockLine(out, "Server:", server.c_str());
    if (file->lastUser[0]) ClientBlockLine(out, "Authenticated User:", file->lastUser);
    if (file->lastAgent[0]) ClientBlockLine(out, "Browser:", file->lastAgent);
    if (record.lpszReferrer && record.lpszReferrer[0]) ClientBlockLine(out, "Referrer:", record.lpszReferrer);
    ClientBlockLine(out, "Protocol:", file->lastProtocol);
    ClientBlockLine(out, "Date:", file->lastDate);
    out += dashes + "\r\n";
}

// Writes one row: time, method, an empty column, size, then the URL. For a failed record a second
// line carries the result text.
void AppendColumnRow(ActivityRun* activity, const ZanRecord& record, std::string& out) {
    // A column shorter than its width here gets a space before its tab; a column at or over it
    // gets the tab alone.
    static const size_t kWidths[] = {9, 6, 12, 9};
    const bool failed = record.bSuccess == 0;
    std::string columns[4] = {
        std::string(),  // the time, below
        Marker(kMarkValue) + Text(record.lpszMethod) + Marker(kMarkEnd),
        std::string(),
        SizeText(record.dwBytes, 5),
    };
    {
        time_t seconds = static_cast<time_t>(record.tTime);
        struct tm parts {};
        char text[32] = "";
        if (gmtime_r(&seconds, &parts)) std::strftime(text, sizeof text, " %T", &parts);
        columns[0] = text;
    }
    const size_t rowStart = out.size();
    for (size_t c = 0; c < 4; ++c) {
        // The separator depends on the column before it. " 10:00:00" has 9 characters, not fewer
        // than 9, so a plain tab follows; "    2.5K" has 8 and gets the extra space.
        if (c > 0) out += columns[c - 1].size() < kWidths[c - 1] ? " \t" : "\t";
        out += columns[c];
    }
    out += columns[3].size() < kWidths[3] ? " \t" : "\t";

    // The URL: its folder part wrapped to the line width, then marker 10 and
    // the file part (at most 40 characters).
    std::string url = UrlOf(record);
    // "/a/b.html" splits into the folder "/a/" and the file "b.html". Without a separator the
    // whole URL counts as the file part.
    size_t cut = url.find_last_of("\\/:");
    std::string folder = cut == std::string::npos ? std::string() : url.substr(0, cut + 1);
    std::string file = cut == std::string::npos ? url : url.substr(cut + 1);
    if (file.size() > 40) file.resize(40);
    const size_t width = activity->lineWidth > 0 ? static_cast<size_t>(activity->lineWidth) : 0;
    // Tabs and marker bytes count as one character each. A GET at 10:00:00 with 2560 bytes takes
    // 30, so a line width of 77 leaves 47 for the URL.
    const size_t before = out.size() - rowStart;
    // Wrapping needs more than 5 characters of room after the columns; with
    // less the folder part is written whole.
    while (before < width && width - before > 5 && before + folder.size() > width) {
        const size_t room = width - before;
        size_t piece = 0;
        // Looks backwards for the last separator that fits and breaks after it. Separators among
        // the first five characters are passed over, which avoids very short pieces.
        for (size_t length = std::min(room, folder.size()); length >= 6; --length) {
            if (Separator(folder[length - 1])) {
                piece = length;
                break;
            }
        }
        // No usable separator: break in the middle of a name. room is at least 6 here, so the
        // piece is never empty and the loop makes progress; a room of 47 gives 42 characters.
        if (piece == 0) piece = room - 5;
        out.append(folder, 0, piece);
        out += "\r\n\t\t\t\t\t";
        folder.erase(0, piece);
    }
    out += folder;
    out += Marker(kMarkFile);
    out += file;
    if (failed) out += "\r\n\t\t" + ResultText(record);
    out += "\r\n";
}

// Labels are written even with an empty value unless onlyWhenSet is given.
void EventLine(std::string& out, const char* label, const std::string& value, bool onlyWhenSet = false) {
    if (onlyWhenSet && value.empty()) return;
    out += label;
    out += '\t';
    out += value;
    out += "\r\n";
}

// Writes one record as a list of labelled lines, closed by blank lines that part it from the next
// event.
void AppendEvent(const ZanRecord& record, std::string& out) {
    EventLine(out, "Event:", Marker(kMarkValue) + Text(record.lpszMethod));
    EventLine(out, "Date:", TimeText(kEventDateFormat, record.tTime));
    EventLine(out, "Address:", Cut(record.szHost, sizeof record.szHost));
    EventLine(out, "Domain:", Cut(record.szDomain, sizeof record.szDomain));
    EventLine(out, "Suffix:", Cut(record.szOrgType, sizeof record.szOrgType));
    EventLine(out, "Country:", Cut(record.szCountry, sizeof record.szCountry));
    EventLine(out, "Referrer:", Text(record.lpszReferrer), true);
    EventLine(out, "Browser:", Text(record.lpszAgent), true);
    EventLine(out, "Protocol:", Text(record.lpszProtocol));
    std::string url = UrlOf(record);
    size_t cut = url.rfind('/');
    // A backslash counts only when there is no slash, and a colon never does, unlike in the column
    // row. "/docs/a:b" gives the file part "a:b" here but "b" there.
    if (cut == std::string::npos) cut = url.rfind('\\');
    EventLine(out, "File:", cut == std::string::npos ? url : url.substr(0, cut + 1) + Marker(kMarkFile) + url.substr(cut + 1));
    EventLine(out, "Size:", SizeText(record.dwBytes, 0));
    EventLine(out, "User:", Text(record.lpszUser), true);
    EventLine(out, "Server:", Cut(record.szSite, sizeof record.szSite), true);
    if (record.bSuccess == 0) EventLine(out, "Result:", ResultText(record));
    out += "\r\n\r\n";
}

}  // namespace

// The files must go before the folder, because rmdir removes only an empty directory. Entries
// closed to make room have fd -1 but still have a file on disk to delete.
ActivityRun::~ActivityRun() {
    for (auto& file : files) {
        if (file->fd >= 0) ::close(file->fd);
        if (!file->fileName.empty()) ::unlink(file->fileName.c_str());
    }
    if (!folder.empty()) ::rmdir(folder.c_str());
}

// The cast is unchecked, so run->activity must hold nothing but an ActivityRun. A null run gives
// null.
ActivityRun* ActivityOf(ReportRun* run) {
    return run ? static_cast<ActivityRun*>(run->activity.get()) : nullptr;
}

// run must not be null; ReportRun_StartActivity checks that before calling. No file is created
// yet, and the name is cut to 54 characters.
void ReportRun_InitActivity(ReportRun* run, const char* name, int32_t splitKind, int32_t lineWidth) {
    auto activity = std::make_unique<ActivityRun>();
    activity->name = Cut(name, 55);
    activity->splitKind = splitKind;
    activity->lineWidth = lineWidth;
    run->activity = std::move(activity);
}

// Creates the next file and makes it the current one, answering 0 on success. The list and the
// current index change only after the open has succeeded, so a failure leaves the earlier files
// usable.
uint16_t ActivityFile_New(ReportRun* run) {
    ActivityRun* activity = ActivityOf(run);
    if (!activity || !EnsureFolder(activity)) return kActivityFileFailed;
    auto file = std::make_unique<ActivityFileEntry>();
    const size_t index = activity->files.size();
    char name[40];
    // The id is masked to three hex digits: id 0x1A with index 2 gives "~01A_002.TMP".
    std::snprintf(name, sizeof name, "~%03X_%03X.TMP", activity->fileId & 0xFFFu, static_cast<unsigned>(index));
    file->fileName = activity->folder + name;
    // Called before the open, so that the limit on open files is respected before another
    // descriptor is taken.
    ActivityFile_MakeRoom(run, -1);
    // O_EXCL makes the open fail if the name already exists instead of reusing that file.
    file->fd = ::open(file->fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file->fd < 0) return kActivityFileFailed;
    file->open = 1;
    Stamp(activity, file.get());
    activity->files.push_back(std::move(file));
    ++activity->openFiles;
    activity->current = static_cast<int32_t>(index);
    return 0;
}

std::string BuildActivityHeader(ReportRun* run) {
    ActivityRun* activity = ActivityOf(run);
    if (!activity) return std::string();
    const std::string heading = Marker(kMarkHeading), value = Marker(kMarkValue);
    // The arguments are views into temporaries that live until the end of the calling statement;
    // FillHostText copies them into its result before then.
    auto line = [](uint16_t id, std::initializer_list<std::string_view> args) {
        return FillHostText(LoadResourceString(id), args);
    };
    // An activity can supply its own clock for the creation time; otherwise the system time is
    // used. This one is shown in local time, while the report's start and end are formatted
    // unshifted.
    time_t now = activity->clock ? activity->clock() : std::time(nullptr);
    struct tm local {};
    char created[128] = "";
    if (localtime_r(&now, &local)) std::strftime(created, sizeof created, LoadResourceString(kCreatedFormat), &local);
    // Only the two activity modes have a layout name; any other mode leaves it empty.
    int32_t layout = run->mode - kActivityEventsMode;
    std::string layoutName = layout == 0 || layout == 1 ? LoadResourceString(static_cast<uint16_t>(kLayoutNameIds + layout)) : "";
    // A split kind outside 0 to 9 is shown with the name of kind 0.
    int32_t split = activity->splitKind >= 0 && activity->splitKind <= 9 ? activity->splitKind : 0;

    std::string header;
    header += line(kHeaderLineIds, {Marker(kMarkFile), run->profileFile}) + "\r\n";
    header += line(kHeaderLineIds + 1, {Marker(kMarkFile), run->firstLogPath}) + "\r\n\r\n";
    header += line(kHeaderLineIds + 2, {heading, value, run->firstLogPath}) + "\r\n";
    header += line(kHeaderLineIds + 3, {heading, value, activity->name}) + "\r\n";
    header += line(kHeaderLineIds + 4, {heading, value, created}) + "\r\n";
    header += line(kHeaderLineIds + 5, {heading, value, TimeText(kFromFormat, run->startTime)}) + "\r\n";
    header += line(kHeaderLineIds + 6, {heading, value, TimeText(kToFormat, run->endTime)}) + "\r\n";
    header += line(kHeaderLineIds + 7, {heading, value, layoutName}) + "\r\n";
    header += line(kHeaderLineIds + 8, {heading, value, LoadResourceString(static_cast<uint16_t>(kSplitNameIds + split))}) +
              "\r\n";
    header += std::string(static_cast<size_t>(std::clamp(activity->lineWidth, 0, 59)), '/') + "\r\n";
    return header;
}

// Gives the current file its header once; a repeated call answers 0 and writes nothing.
uint16_t ActivityFile_WriteHeader(ReportRun* run) {
    ActivityRun* activity = ActivityOf(run);
    if (!activity || !ActivityFile_OpenAtEnd(run, activity->current)) return kActivityHeaderFailed;
    ActivityFileEntry* file = FileAt(activity, activity->current);
    if (file->headerWritten) return 0;
    // Set before the write, so a header that failed to be written is not tried again for this
    // file.
    file->headerWritten = 1;
    // Built once per activity, so the split files share the same header, creation time included.
    if (!activity->headerBuilt) {
        activity->header = BuildActivityHeader(run);
        activity->headerBuilt = true;
    }
    if (!ActivityFile_Append(run, activity->current, activity->header.data(), activity->header.size()))
        return kActivityHeaderFailed;
    return 0;
}

// Does more than format: it may switch the current file, create a new one with its header, and
// update the client values kept for the block. Call it once per record, in order, and write the
// text to the current file afterwards. A non-zero answer is the code of the step that failed;
// empty text with 0 means nothing to write.
uint16_t FormatActivityRecord(ReportRun* run, const ZanRecord* record, std::string* text) {
    text->clear();
    ActivityRun* activity = ActivityOf(run);
    if (!activity || !record || activity->files.empty()) return 0;
    if (SplitsFiles(activity->splitKind)) {
        SplitKey split = KeyOf(activity->splitKind, *record);
        ActivityFileEntry* current = FileAt(activity, activity->current);
        // When splitting by method, a first GET gives file 0 its key, a PUT then creates file 1,
        // and the next GET finds file 0 again and switches back.
        if (current->keySet && split.key != current->key) {
            int32_t found = -1;
            for (size_t i = 0; i < activity->files.size() && found < 0; ++i)
                if (activity->files[i]->keySet && split.key == activity->files[i]->key) found = static_cast<int32_t>(i);
            if (found >= 0) {
                activity->current = found;
            } else {
                if (uint16_t failed = ActivityFile_New(run)) return failed;
                if (uint16_t failed = ActivityFile_WriteHeader(run)) return failed;
            }
            current = FileAt(activity, activity->current);
        }
        // Reached by the first file, which is created before any record is known, and by a file
        // just created above. Each takes the key of its first record.
        if (!current->keySet) {
            Put(current->key, sizeof current->key, split.key);
            // The length includes the terminator: "GET" gives 4.
            current->keyLength = static_cast<int32_t>(std::strlen(current->key) + 1);
            Put(current->label, sizeof current->label, split.label);
            current->keySet = 1;
        }
    }
    if (run->mode == kActivityColumnsMode) {
        AppendClientBlock(activity, FileAt(activity, activity->current), *record, *text);
        AppendColumnRow(activity, *record, *text);
    } else if (run->mode == kActivityEventsMode) {
        AppendEvent(*record, *text);
    }
    // One character of the size limit is kept back for a terminator; a longer text loses its end.
    if (text->size() > kActivityRecordTextSize - 1) text->resize(kActivityRecordTextSize - 1);
    return 0;
}

// Closes at most one file, and only once the limit is reached. The index argument is ignored.
void ActivityFile_MakeRoom(ReportRun* run, int32_t) {
    ActivityRun* activity = ActivityOf(run);
    if (!activity || activity->openFiles < kActivityMostOpenFiles) return;
    int32_t oldest = -1;
    for (size_t i = 0; i < activity->files.size(); ++i) {
        const ActivityFileEntry& file = *activity->files[i];
        const auto index = static_cast<int32_t>(i);
        // The viewed and current files are spared. If no other file is open, nothing is closed and
        // the count may go past the limit.
        if (!file.open || index == activity->viewed || index == activity->current) continue;
        if (oldest < 0 || file.lastUse <= activity->files[static_cast<size_t>(oldest)]->lastUse) oldest = index;
    }
    if (oldest >= 0) ActivityFile_Close(run, oldest);
}

// Answers 1 when the file is open and 0 on failure. A file that is already open keeps its position
// and its use stamp.
int ActivityFile_EnsureOpen(ReportRun* run, int32_t index) {
    ActivityRun* activity = ActivityOf(run);
    ActivityFileEntry* file = FileAt(activity, index);
    if (!file) return 0;
    if (file->open) return 1;
    ActivityFile_MakeRoom(run, index);
    // Without O_CREAT a file that has disappeared is an error, not silently replaced by an empty
    // one without a header.
    int fd = ::open(file->fileName.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        ShowReportError("Error Opening", file->fileName.c_str());
        return 0;
    }
    if (::lseek(fd, 0, SEEK_END) < 0) {
        ::close(fd);
        ShowReportError("Seek Error", "Bad handle");
        return 0;
    }
    file->fd = fd;
    file->open = 1;
    Stamp(activity, file);
    ++activity->openFiles;
    return 1;
}

int ActivityFile_OpenAtEnd(ReportRun* run, int32_t index) {
    if (!ActivityFile_EnsureOpen(run, index)) return 0;
    ActivityRun* activity = ActivityOf(run);
    ActivityFileEntry* file = FileAt(activity, index);
    Stamp(activity, file);
    // ActivityFile_EnsureOpen leaves an already open descriptor where it stood, so the position
    // must be set here before appending.
    if (::lseek(file->fd, 0, SEEK_END) < 0) {
        ShowReportError("Seek Error", "Bad handle");
        return 0;
    }
    return 1;
}

// Closes only the descriptor; the entry keeps its name, key and client values, so the file can be
// reopened and continued. Closing twice does nothing, which keeps openFiles correct.
void ActivityFile_Close(ReportRun* run, int32_t index) {
    ActivityRun* activity = ActivityOf(run);
    ActivityFileEntry* file = FileAt(activity, index);
    if (!file || !file->open) return;
    ::close(file->fd);
    file->fd = -1;
    file->open = 0;
    --activity->openFiles;
}

// Writes at the descriptor's present position. Callers here use ActivityFile_OpenAtEnd first, so
// the text lands at the end.
int ActivityFile_Append(ReportRun* run, int32_t index, const char* text, size_t length) {
    if (!ActivityFile_EnsureOpen(run, index)) return 0;
    ActivityRun* activity = ActivityOf(run);
    ActivityFileEntry* file = FileAt(activity, index);
    Stamp(activity, file);
    if (!WriteAll(file->fd, text, length)) {
        ShowReportError("Error Writing", std::strerror(errno));
        return 0;
    }
    return 1;
}

// The order matters: the state must exist before a file can be added, and the header goes to the
// file that has just become current. Answers 0 or the failing step's code.
uint16_t ReportRun_StartActivity(ReportRun* run, const char* name, int32_t splitKind, int32_t lineWidth) {
    if (!run) return kActivityFileFailed;
    ReportRun_InitActivity(run, name, splitKind, lineWidth);
    if (uint16_t failed = ActivityFile_New(run)) return failed;
    return ActivityFile_WriteHeader(run);
}

// Answers 1 for success, the reverse of the functions above that answer 0. A run without an
// activity, or a record that gives no text, also counts as success.
int WriteActivityRecord(ReportRun* run, ZanRecord* record) {
    ActivityRun* activity = ActivityOf(run);
    if (!activity) return 1;
    if (FormatActivityRecord(run, record, &activity->recordText) != 0) return 0;
    if (activity->recordText.empty()) return 1;
    // The index is read after formatting, because formatting may have moved current to another
    // file.
    if (!ActivityFile_OpenAtEnd(run, activity->current)) return 0;
    return ActivityFile_Append(run, activity->current, activity->recordText.data(), activity->recordText.size());
}

ZAN_NAMESPACE_END
