// Custom-table profiles: report tables built from chosen dimensions (query
// values, entry pages, browsers, ...) and measures (sessions, hits, ...).
// The engine reads and writes them for the settings editors; no run computes
// a table from them yet.
//
// The profiles are named profiles kept in "Default.ini" of the folder
// "customtables" below the analysis profile folder:
//
//   [Default]
//   CustomTableProfileCount = 1
//   [CustomTableProfile0]
//   ProfileID = 5ibZNAcs8V4
//   ProfileName = Orders by browser
//   ProfileDescription = ...      (shorter than 256 characters)
//   ProfileVersion = 1
//   SortType = 1                  (1 when missing)
//   ColumnCount = 2               (0: the profile is skipped)
//   Column0ColumnType = Dimension (or Data; anything else drops the column)
//   Column0DataType = Query       (a name of the code table, exact case;
//                                  an unknown name drops the column)
//   Column0QueryID = yaziyoqmx05  (the query profile of a Query or
//                                  QueryValues dimension)
//
// A profile without a name is skipped; the others keep their file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Flavor.h"
#include "profile/qvProfileHeader.h"
#include "zanthor/Filters.h"

ZAN_NAMESPACE_BEGIN

class qvConfig;

// Codes 1 to 23 are dimensions, 24 to 41 measures; 0 is "(None)".
enum : int32_t {
    kCustomTableNone = 0,
    kCustomTableFirstMeasure = 24,
    kCustomTableLastCode = 41,
};

// The code of a dimension or measure name (compared exactly); 0 for an
// unknown name or null.
int32_t CustomTableCode_FromName(const char* name);
// The name of a code; "(None)" for an unknown code.
const char* CustomTableCode_Name(int32_t code);

struct qvCustomTableColumn {
    enum ColumnKind : int32_t { kNone = -1, kDimension = 0, kData = 1 };

    int32_t ColumnType = kNone;
    int32_t DataType = kCustomTableNone;
    uint64_t QueryID = 0;  // the query profile of a "Query" or "QueryValues" dimension

    // The base-62 text of QueryID into buffer (qvProfileHeader::kIDTextSize
    // bytes); answers buffer.
    const char* QueryIDText(char* buffer) const;
};

class qvCustomTableProfile {
public:
    static constexpr size_t kDescriptionSize = 256;  // a description is shorter than this
    static constexpr int32_t kDefaultSortType = 1;

    qvCustomTableProfile() = default;

    qvProfileHeader& Header() { return header_; }
    const qvProfileHeader& Header() const { return header_; }
    // Takes a text shorter than kDescriptionSize characters; a longer one
    // (or null) is not taken and the description stays.
    bool SetDescription(const char* text);
    const char* Description() const { return description_; }

    std::vector<qvCustomTableColumn> Columns;
    int32_t SortType = kDefaultSortType;

    // Reads section "CustomTableProfile<index>"; false when the profile is
    // to be skipped (no name, no columns).
    bool ReadINI(qvConfig* config, int index);
    // Writes the section; false at the first key that cannot be written and
    // for a column of a type other than dimension or data.
    bool WriteINI(qvConfig* config, int index);

private:
    qvProfileHeader header_;
    char description_[kDescriptionSize] = {};
};

using qvCustomTableProfileList = std::vector<qvCustomTableProfile>;

// The settings file: the analysis profile folder, "customtables/Default.ini";
// empty when the profile folder is not known.
std::string CustomTableProfilesFilePath();

// Stores a new list in *list (a list it held before is freed) and reads the
// settings file into it. 1 when the file was read; 0 when it cannot be (the
// list then stays empty) or list is null.
int CustomTableProfileList_Load(qvCustomTableProfileList** list);
// Writes the list into the settings file, creating its folder when missing.
// 0 for a null list, a column that is neither dimension nor data, a key that
// cannot be written or a failed save: the old file then stays as it was.
int CustomTableProfileList_Save(qvCustomTableProfileList* list);
// Keeps the profiles the include list selects, as query profiles are
// selected (QueryProfiles.h). A null list does nothing.
void CustomTableProfileList_Select(qvCustomTableProfileList* list, const FilterString* include);
// Deletes the list; null is allowed.
void CustomTableProfileList_Free(qvCustomTableProfileList* list);

// The same file operations at any path.
bool CustomTableProfileList_LoadFile(const std::string& path, qvCustomTableProfileList* list);
bool CustomTableProfileList_SaveFile(const std::string& path, qvCustomTableProfileList* list);

ZAN_NAMESPACE_END
