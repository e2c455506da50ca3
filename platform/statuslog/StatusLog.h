// The suite's status-log library: entries of numbered text fields appended to
// a log file, and read back in order.
//
// Stored form: one text line per entry, ending with CR LF: the time of
// writing (seconds since 1970, decimal), then for each field a tab and
// "id=text". In texts a tab is written "\t", a carriage return "\r", a line
// feed "\n" and a backslash "\\". An entry is appended whole: the file is
// opened with O_APPEND and the line written under an exclusive flock, so
// threads and processes never interleave entries. A reader skips a line that
// does not parse (a damaged last line of a writer that died), and stops at a
// last line without its line end.
//
// Records: QVLS_Field is what writers hand over (a text of up to 259
// characters; a longer one is cut). QVLS_ReadField is what the reader hands
// back: the text (up to 255 characters) and, at byte 260 of the 264-byte
// record, the entry's time.
#pragma once

#include <cstddef>
#include <cstdint>

struct QVLS_Field {
    int32_t id;
    char text[260];
};

struct QVLS_ReadField {
    int32_t id;
    char text[256];
    int32_t time;  // seconds since 1970, the entry's time
};
static_assert(sizeof(QVLS_Field) == 264 && sizeof(QVLS_ReadField) == 264, "the records are 264 bytes");

// The caller's block (at most 280 bytes) that an open log lives in.
struct QVLS_LogRecord {
    uint32_t magic;
    void* reader;
    char reserved[264];
};

// Appends one entry of count fields to the log at path (created when
// missing). The first, fourth and sixth arguments are reserved (0). 1 when
// the entry was written, 0 otherwise.
int QVLS_WriteEntryIntoLogStatusFile(int reserved1, const QVLS_Field* fields, int count, int reserved2,
                                     const char* path, int reserved3);

// The clock that stamps written entries (null: the system clock). Tests
// that need entries of fixed times set it; the process's one clock.
using QVLS_Clock = long long (*)();
void QVLS_SetClock(QVLS_Clock clock);

// Opens the log at path for reading into record. 1 when it is open.
int QVLS_LogStatusFileStartup(const char* path, QVLS_LogRecord* record);
// The next entry as an array of *count field records (free it with
// QVLS_FreeMemory), or null at the end of the log. The window, the third and
// fifth arguments, the value behind `out` and the work buffer are not used.
QVLS_ReadField* QVLS_ReadEntryFromLogStatusFile(void* window, QVLS_LogRecord* record, int reserved, uint32_t* out,
                                                int kind, int* count, char* work);
// Passes over, while reading, every entry that has a field of the given id
// whose text is none of texts (count of them); entries without such a field
// are read as usual. Skipped entries are never decoded, so a reader that
// wants one profile's entries of a long log pays little for the others.
// count 0 removes the filter. 1 when set.
int QVLS_SetReadFilter(QVLS_LogRecord* record, int32_t id, const char* const* texts, int count);
// Frees an entry and sets *fields to null.
void QVLS_FreeMemory(QVLS_ReadField** fields, int count);
// Closes the log.
void QVLS_LogStatusFileCleanup(QVLS_LogRecord* record);
