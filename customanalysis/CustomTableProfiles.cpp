/*
 * Turns custom-table profiles into INI sections and back, and loads, saves and selects whole lists
 * of them. Loading goes from the default path to the shared named-profile reader, which calls
 * ReadINI for each section; WriteINI is the matching step for saving. Both directions depend on
 * one name table, in which the position of a name is its code. Reading is lenient and drops single
 * columns it cannot use, while writing stops at the first column or key that fails.
 */
#include "customanalysis/CustomTableProfiles.h"

#include <algorithm>
#include <cstring>

#include "foundation/FileUtilities.h"
#include "foundation/qvConfig.h"
#include "profile/NamedProfileFiles.h"
#include "profile/NamedProfileSelection.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kFolder = "customtables";
constexpr const char* kCountKey = "CustomTableProfileCount";
constexpr const char* kNone = "(None)";
constexpr const char* kDimension = "Dimension";
constexpr const char* kData = "Data";

// The position is the code, so the order must agree with the enum in the header: "UserID" at 23 is
// the last dimension and "AdClickCount" at 24 the first measure. A name left out would shift the
// codes after it and leave a null entry at the end, which the strcmp in CustomTableCode_FromName
// would then read.
constexpr const char* kCodeNames[kCustomTableLastCode + 1] = {
    "(None)",
    "AdClicks",
    "AdViews",
    "AdCampaign",
    "Browser",
    "ContentGroups",
    "Directories",
    "Documents",
    "Downloads",
    "EntryPage",
    "ExitPage",
    "Forms",
    "NewUser",
    "Paths",
    "Platform",
    "ProductQualification",
    "Query",
    "Queries",
    "QueryValues",
    "ReferringSite",
    "ReferringPage",
    "SearchKeywords",
    "Uploads",
    "UserID",
    "AdClickCount",
    "AdViewCount",
    "AveragePageViewsPerSession",
    "AverageAdClicksPerSession",
    "AverageAdViewsPerSession",
    "AverageDuration",
    "AverageHitsPerSession",
    "AverageBytesPerSession",
    "ByteCount",
    "FirstTimeVisitorCount",
    "HitCount",
    "PageViewCount",
    "PercentOfSessions",
    "PercentFirstTimeVisitors",
    "PercentReturningVisitors",
    "ReturningVisitorCount",
    "SessionCount",
    "UniqueVisitorCount",
};

std::string SectionOf(int index) { return "CustomTableProfile" + std::to_string(index); }

// Columns named beyond the keys a section has cannot have been written: a
// larger count is not followed.
int BoundedCount(qvConfig* config, const std::string& section, int count) {
    // The count comes from a file and may be anything. With ColumnCount=1000000 in a section of 6
    // keys the reader tries 6 columns; zero, a negative count or a missing section gives 0.
    if (count <= 0) return 0;
    auto it = config->sections().find(section);
    size_t keys = it == config->sections().end() ? 0 : it->second.size();
    return static_cast<int>(std::min<size_t>(static_cast<size_t>(count), keys));
}

}  // namespace

int32_t CustomTableCode_FromName(const char* name) {
    if (!name) return kCustomTableNone;
    // Starts at 1 because 0 is already the answer for a name not found; "(None)" therefore also
    // ends at 0.
    for (int32_t code = 1; code <= kCustomTableLastCode; ++code)
        if (std::strcmp(name, kCodeNames[code]) == 0) return code;
    return kCustomTableNone;
}

const char* CustomTableCode_Name(int32_t code) {
    return code >= 0 && code <= kCustomTableLastCode ? kCodeNames[code] : kNone;
}

const char* qvCustomTableColumn::QueryIDText(char* buffer) const {
    qvProfileHeader id;
    id.SetID(QueryID);
    id.IDToText(buffer);
    return buffer;
}

bool qvCustomTableProfile::SetDescription(const char* text) {
    // The terminator needs a place too: 255 characters are taken, 256 are refused. This test is
    // what keeps the strcpy within the buffer.
    if (!text || std::strlen(text) >= kDescriptionSize) return false;
    std::strcpy(description_, text);
    return true;
}

bool qvCustomTableProfile::ReadINI(qvConfig* config, int index) {
    if (!config) return false;
    const std::string section = SectionOf(index);
    // The result is ignored on purpose of the flow: a description that is too long does not cause
    // the profile to be skipped, it only leaves the former text, which is empty in a new profile.
    SetDescription(config->GetString("ProfileDescription", std::string(), section).c_str());
    if (!header_.ReadINI(config, section)) return false;
    config->GetInt("ProfileVersion", 0, section);
    SortType = config->GetInt("SortType", kDefaultSortType, section);
    int count = config->GetInt("ColumnCount", 0, section);
    // Tests the count as written in the file. A profile that announces columns but loses all of
    // them below is still kept, with an empty list.
    if (count <= 0) return false;
    count = BoundedCount(config, section, count);
    Columns.clear();
    for (int c = 0; c < count; ++c) {
        const std::string number = "Column" + std::to_string(c);
        qvCustomTableColumn column;
        std::string type = config->GetString(number + "ColumnType", kNone, section);
        // The comparison is exact, so "data" becomes kNone and the column is dropped further down.
        column.ColumnType = type == kData        ? qvCustomTableColumn::kData
                            : type == kDimension ? qvCustomTableColumn::kDimension
                                                 : qvCustomTableColumn::kNone;
        column.DataType = CustomTableCode_FromName(config->GetString(number + "DataType", kNone, section).c_str());
        column.QueryID = qvProfileHeader::IDOfText(config->GetString(number + "QueryID", std::string(), section).c_str());
        // Kept columns close up. If only Column2 survives it becomes Columns[0], and the next save
        // writes it as Column0.
        if (column.ColumnType != qvCustomTableColumn::kNone && column.DataType != kCustomTableNone)
            Columns.push_back(column);
    }
    return true;
}

bool qvCustomTableProfile::WriteINI(qvConfig* config, int index) {
    if (!config) return false;
    const std::string section = SectionOf(index);
    // The || chain stops at the first key that fails. Keys set before that remain in config, so
    // after false the caller should not save it.
    if (!header_.WriteINI(config, section) || !config->SetString("ProfileDescription", description_, section) ||
        !config->SetInt("ProfileVersion", 1, section) || !config->SetInt("SortType", SortType, section) ||
        !config->SetInt("ColumnCount", static_cast<int>(Columns.size()), section))
        return false;
    for (size_t c = 0; c < Columns.size(); ++c) {
        const qvCustomTableColumn& column = Columns[c];
        const std::string number = "Column" + std::to_string(c);
        // A column without a type would be dropped on the next read, so the whole profile is
        // refused instead of being written with a gap.
        if (column.ColumnType != qvCustomTableColumn::kDimension && column.ColumnType != qvCustomTableColumn::kData)
            return false;
        char id[qvProfileHeader::kIDTextSize];
        if (!config->SetString(number + "DataType", CustomTableCode_Name(column.DataType), section) ||
            !config->SetString(number + "ColumnType",
                               column.ColumnType == qvCustomTableColumn::kData ? kData : kDimension, section) ||
            !config->SetString(number + "QueryID", column.QueryIDText(id), section))
            return false;
    }
    return true;
}

std::string CustomTableProfilesFilePath() { return NamedProfilesFilePath(kFolder); }

bool CustomTableProfileList_LoadFile(const std::string& path, qvCustomTableProfileList* list) {
    // A false answer from the callback leaves the section out of the list, and the sections after
    // it are still read.
    return LoadNamedProfileFile(path, kCountKey, list, [](qvConfig* config, int index, qvCustomTableProfile* profile) {
        return profile->ReadINI(config, index);
    });
}

bool CustomTableProfileList_SaveFile(const std::string& path, qvCustomTableProfileList* list) {
    if (!list) return false;
    return SaveNamedProfileFile(path, kCountKey, *list);
}

int CustomTableProfileList_Load(qvCustomTableProfileList** list) {
    if (!list) return 0;
    // *list must be null or a list made with new, never an uninitialised pointer. It is cleared
    // before the allocation, so that a failed new leaves null and not a pointer to the freed list.
    delete *list;
    *list = nullptr;
    try {
        *list = new qvCustomTableProfileList;
    } catch (...) {
        return 0;
    }
    std::string path = CustomTableProfilesFilePath();
    // An unknown profile folder gives an empty path and thus 0, with the new list stored and
    // empty. A caller tells this from a failed allocation by *list, which is null only in the
    // latter case.
    return !path.empty() && CustomTableProfileList_LoadFile(path, *list) ? 1 : 0;
}

int CustomTableProfileList_Save(qvCustomTableProfileList* list) {
    if (!list) return 0;
    return SaveNamedProfilesOf(kFolder, kCountKey, *list) ? 1 : 0;
}

// The include list is matched against the profile IDs, and of several profiles with one ID the
// first in the list stays. The list is changed in place, so earlier indexes lose their meaning.
void CustomTableProfileList_Select(qvCustomTableProfileList* list, const FilterString* include) {
    SelectNamedProfiles(list, include, [](const qvCustomTableProfile& p) { return p.Header().GetID(); },
                        RepeatedIDs::kKeepFirst);
}

void CustomTableProfileList_Free(qvCustomTableProfileList* list) { delete list; }

ZAN_NAMESPACE_END
