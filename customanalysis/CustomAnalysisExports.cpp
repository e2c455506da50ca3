// The exported query-profile, qualification-rule and custom-table lists
// (include/zanthor/CustomAnalyses.h). No exception leaves an export.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "customanalysis/CustomTableProfiles.h"
#include "customanalysis/QualificationExport.h"
#include "customanalysis/QualificationList.h"
#include "customanalysis/QueryProfiles.h"
#include "foundation/qvConfig.h"
#include "logsource/QueryParamMap.h"
#include "platform/qvui/SuiteLibrary.h"
#include "profile/ContentGroups.h"
#include "qv/ExportGuard.h"
#include "zanthor/CustomAnalyses.h"

namespace {

// The rules with the content groups they are bound to (the groups live as
// long as the rules).
struct RuleSet {
    zan::qvQualificationList rules;
    std::unique_ptr<zan::ContentGroupList> groups;
};

// The longest query text a hit keeps of its URL (as the URL normalisation
// of a run).
constexpr size_t kQueryTextLimit = 1023;

// These casts check nothing: a handle must go back only to the functions of the family that made
// it, because a custom-table list passed to a query-profile call would be read as the wrong type.
zan::qvQueryProfileList* QueriesOf(void* list) { return static_cast<zan::qvQueryProfileList*>(list); }
zan::qvCustomTableProfileList* TablesOf(void* list) { return static_cast<zan::qvCustomTableProfileList*>(list); }
RuleSet* RulesOf(void* list) { return static_cast<RuleSet*>(list); }

// Serves for every container with size(). The sign is tested before the cast, as -1 turned into
// size_t would become a huge number. With three entries the indexes 0 to 2 pass, while 3, -1 and a
// null list do not.
template <class List>
bool HasIndex(const List* list, int32_t index) {
    return list && index >= 0 && static_cast<size_t>(index) < list->size();
}

// Gives the same ID as a number and as text. The text buffer needs room for all that IDToText
// writes, since no size is passed along.
void CopyID(const zan::qvProfileHeader& header, uint64_t* id, char* text) {
    *id = header.GetID();
    header.IDToText(text);
}

// A hit record for a URL: the URL text (cut to the record's buffer), its
// lower-case copy, the start of its query text and its query parameters.
// The caller frees the parameters (QueryParams_Free).
void MakeHit(const char* url, ZanRecord* hit) {
    // Zeroing comes first because later steps rely on it: the lower-case copy gets its terminator
    // from here, and a URL without '?' keeps null query pointers and null parameters.
    std::memset(hit, 0, sizeof *hit);
    QVUI_BufCopy(hit->szURL, url, sizeof hit->szURL);
    // Only the letters A to Z change and each byte yields one byte, so an offset in szURL marks
    // the same place in szURLLower. The size test ends the loop at the end of the buffer.
    for (size_t i = 0; i < sizeof hit->szURL && hit->szURL[i]; ++i) {
        char c = hit->szURL[i];
        hit->szURLLower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // The path and query pointers lead into the record's own buffers, so the filled record must
    // stay where it is; a copied record would still point into the first one.
    hit->lpszURLPath = hit->szURL;
    hit->lpszURLLowerPath = hit->szURLLower;
    // For "/a?X=1" the mark is at offset 2, so both query pointers stand at offset 3: one at
    // "X=1", the other at "x=1". The parameters are parsed from the text in its original case.
    if (char* mark = std::strchr(hit->szURL, '?')) {
        hit->lpszURLQuery = mark + 1;
        hit->lpszURLLowerQuery = hit->szURLLower + (mark + 1 - hit->szURL);
        std::string query(mark + 1, std::min(std::strlen(mark + 1), kQueryTextLimit));
        zan::QueryParamMap_Parse(query.c_str(), &hit->lpQueryParams);
    }
}

}  // namespace

// --- Query profiles ----------------------------------------------------------

void* ZAN_QueryProfiles_Load(int32_t* loaded) {
    // Set before the guarded part, so that the caller reads 0 even when loading throws and the
    // null fallback is returned.
    if (loaded) *loaded = 0;
    return qv::Guarded(static_cast<void*>(nullptr), [&]() -> void* {
        zan::qvQueryProfileList* list = nullptr;
        int ok = zan::QueryProfileList_Load(&list);
        if (loaded) *loaded = ok;
        return list;
    });
}

void ZAN_QueryProfiles_Free(void* list) {
    qv::Guarded([&] { zan::QueryProfileList_Free(QueriesOf(list)); });
}

void ZAN_QueryProfiles_Select(void* list, FilterString* include) {
    qv::Guarded([&] { zan::QueryProfileList_Select(QueriesOf(list), include); });
}

int32_t ZAN_QueryProfiles_Save(void* list) {
    if (!list) return 0;
    return qv::Guarded(0, [&] { return zan::QueryProfileList_Save(QueriesOf(list)); });
}

int32_t ZAN_QueryProfiles_Count(void* list) {
    return qv::Guarded(0, [&] { return list ? static_cast<int32_t>(QueriesOf(list)->size()) : 0; });
}

// The checks run before anything is written, so a null list or a wrong index answers 0 and leaves
// the caller's record as it was.
int32_t ZAN_QueryProfiles_Get(void* list, int32_t index, ZanQueryProfile* out) {
    zan::qvQueryProfileList* profiles = QueriesOf(list);
    if (!out || !HasIndex(profiles, index)) return 0;
    return qv::Guarded(0, [&] {
        const zan::qvQueryProfile& p = (*profiles)[static_cast<size_t>(index)];
        std::memset(out, 0, sizeof *out);
        CopyID(p.Header(), &out->ProfileID, out->IDText);
        QVUI_BufCopy(out->ProfileName, p.Header().GetName(), sizeof out->ProfileName);
        QVUI_BufCopy(out->Page, p.Page().c_str(), sizeof out->Page);
        out->URLMatch = p.PageRule().MatchType();
        out->PageUsable = p.PageRule().IsUsable() ? 1 : 0;
        out->IsRegExp = p.IsRegExp;
        out->ParameterCount = static_cast<int32_t>(p.Parameters().size());
        return 1;
    });
}

// The outer index has to be proved first, since the parameter list is reached through the profile;
// only then can j be tested against that profile's own parameters.
int32_t ZAN_QueryProfiles_GetParameter(void* list, int32_t index, int32_t j, ZanQueryParameter* out) {
    zan::qvQueryProfileList* profiles = QueriesOf(list);
    if (!out || !HasIndex(profiles, index)) return 0;
    const auto& parameters = (*profiles)[static_cast<size_t>(index)].Parameters();
    if (!HasIndex(&parameters, j)) return 0;
    return qv::Guarded(0, [&] {
        const zan::qvQueryParameter& p = parameters[static_cast<size_t>(j)];
        std::memset(out, 0, sizeof *out);
        QVUI_BufCopy(out->Name, p.GetName(), sizeof out->Name);
        QVUI_BufCopy(out->MapFile, p.GetMapFile(), sizeof out->MapFile);
        QVUI_BufCopy(out->DisplayParm, p.GetDisplayParm(), sizeof out->DisplayParm);
        return 1;
    });
}

// --- Qualification rules -----------------------------------------------------

void* ZAN_Qualifications_Read(const char* path, const char* section, const char* prefix, int32_t* status) {
    // The -1 stays unless the file was loaded and ReadINI gave its own answer. A file that cannot
    // be loaded still yields a handle, to an empty rule set, so the caller tells this case by the
    // status and not by the handle.
    if (status) *status = -1;
    if (!path || !section) return nullptr;
    return qv::Guarded(static_cast<void*>(nullptr), [&]() -> void* {
        auto set = std::make_unique<RuleSet>();
        zan::qvConfig config;
        if (config.Load(path, zan::qvConfig::kRead)) {
            int read = set->rules.ReadINI(&config, section, prefix ? prefix : "");
            if (status) *status = read;
        }
        // Until here the unique_ptr frees the set if reading throws. From here on the caller owns
        // it and gives it back through ZAN_Qualifications_Free.
        return set.release();
    });
}

void ZAN_Qualifications_Free(void* list) {
    qv::Guarded([&] { delete RulesOf(list); });
}

// Binding may shorten the rule list. Indexes and a count taken earlier no longer hold afterwards
// and have to be asked for again.
int32_t ZAN_Qualifications_BindContentGroups(void* list, int32_t* dropped) {
    if (dropped) *dropped = 0;
    RuleSet* set = RulesOf(list);
    if (!set) return 0;
    return qv::Guarded(0, [&] {
        zan::ContentGroupList* groups = nullptr;
        int loaded = zan::ContentGroups_LoadList(&groups);
        // The set takes ownership of the loaded list. Without one an empty list stands in, because
        // the next call needs a list to refer to.
        set->groups.reset(groups ? groups : new zan::ContentGroupList);
        size_t before = set->rules.size();
        zan::QualificationList_DropUnknownContentGroups(&set->rules, *set->groups);
        // The number dropped is the difference in size: 5 rules before and 3 after report 2. The
        // return value tells only whether the groups were loaded, not whether rules were lost.
        if (dropped) *dropped = static_cast<int32_t>(before - set->rules.size());
        return loaded ? 1 : 0;
    });
}

ZAN_NAMESPACE_BEGIN

void DescribeQualification(const qvQualifyingHit& rule, ZanQualification* out) {
    std::memset(out, 0, sizeof *out);
    out->Kind = rule.Kind();
    rule.Describe(out->Description, sizeof out->Description);
    // Kind() alone decides the cast, and whatever is not a URL rule is treated as a content-group
    // rule. A further kind of rule would need its own branch here.
    if (rule.Kind() == zan::kURLQualification) {
        const auto& url = static_cast<const zan::qvURLQualifyingHit&>(rule);
        out->URLMatch = url.MatchType();
        out->ConditionCount = static_cast<int32_t>(url.Parameters().size());
        // A URL rule counts as usable only when the rule itself and every one of its conditions
        // are; a single unusable condition makes the answer 0. Without conditions the rule's own
        // state decides.
        bool usable = url.IsUsable();
        for (const auto& condition : url.Parameters()) usable = usable && condition.IsUsable();
        out->Usable = usable ? 1 : 0;
    } else {
        const auto& group = static_cast<const zan::qvContentGroupQualifyingHit&>(rule);
        // A temporary header serves only to turn the bare group ID into its text form through
        // CopyID.
        zan::qvProfileHeader id;
        id.SetID(group.GroupID());
        CopyID(id, &out->ContentGroupID, out->ContentGroupIDText);
        // A content-group rule is usable exactly when it holds a group, so Usable repeats Bound.
        out->Bound = group.Group() ? 1 : 0;
        out->Usable = out->Bound;
    }
}

ZAN_NAMESPACE_END

int32_t ZAN_Qualifications_Count(void* list) {
    return qv::Guarded(0, [&] { return list ? static_cast<int32_t>(RulesOf(list)->rules.size()) : 0; });
}

int32_t ZAN_Qualifications_Get(void* list, int32_t index, ZanQualification* out) {
    RuleSet* set = RulesOf(list);
    if (!out || !set || !HasIndex(&set->rules, index)) return 0;
    return qv::Guarded(0, [&] {
        zan::DescribeQualification(set->rules[static_cast<size_t>(index)], out);
        return 1;
    });
}

// Three answers are possible: 1 for a match, 0 for none, and -1 for a null URL, a wrong index or
// an exception, so a caller must not test the result as a plain truth value.
int32_t ZAN_Qualifications_Matches(void* list, int32_t index, const char* url) {
    RuleSet* set = RulesOf(list);
    if (!url || !set || !HasIndex(&set->rules, index)) return -1;
    return qv::Guarded(-1, [&] {
        // The record stays at one heap address from MakeHit to the end of the match, as its inner
        // pointers require.
        auto hit = std::make_unique<ZanRecord>();
        MakeHit(url, hit.get());
        bool matches = set->rules[static_cast<size_t>(index)].Matches(hit.get());
        zan::QueryParams_Free(hit->lpQueryParams);
        return matches ? 1 : 0;
    });
}

// --- Custom tables -----------------------------------------------------------

void* ZAN_CustomTables_Load(int32_t* loaded) {
    if (loaded) *loaded = 0;
    return qv::Guarded(static_cast<void*>(nullptr), [&]() -> void* {
        // Has to start as null, because CustomTableProfileList_Load deletes whatever list it finds
        // here. When the file cannot be read the list is still stored, so the caller may get a
        // valid, empty handle together with loaded 0, and has to free it.
        zan::qvCustomTableProfileList* list = nullptr;
        int ok = zan::CustomTableProfileList_Load(&list);
        if (loaded) *loaded = ok;
        return list;
    });
}

void ZAN_CustomTables_Free(void* list) {
    qv::Guarded([&] { zan::CustomTableProfileList_Free(TablesOf(list)); });
}

int32_t ZAN_CustomTables_Count(void* list) {
    return qv::Guarded(0, [&] { return list ? static_cast<int32_t>(TablesOf(list)->size()) : 0; });
}

int32_t ZAN_CustomTables_Get(void* list, int32_t index, ZanCustomTable* out) {
    zan::qvCustomTableProfileList* tables = TablesOf(list);
    if (!out || !HasIndex(tables, index)) return 0;
    return qv::Guarded(0, [&] {
        const zan::qvCustomTableProfile& t = (*tables)[static_cast<size_t>(index)];
        std::memset(out, 0, sizeof *out);
        CopyID(t.Header(), &out->ProfileID, out->IDText);
        QVUI_BufCopy(out->ProfileName, t.Header().GetName(), sizeof out->ProfileName);
        QVUI_BufCopy(out->Description, t.Description(), sizeof out->Description);
        out->SortType = t.SortType;
        // Counts the columns that were kept. It can be lower than the ColumnCount in the settings
        // file, since reading drops columns with an unknown type or name.
        out->ColumnCount = static_cast<int32_t>(t.Columns.size());
        return 1;
    });
}

// Here c is a position among the kept columns, not the number in the file's key: if Column0 was
// dropped on reading, Column1 is found at 0.
int32_t ZAN_CustomTables_GetColumn(void* list, int32_t index, int32_t c, ZanCustomTableColumn* out) {
    zan::qvCustomTableProfileList* tables = TablesOf(list);
    if (!out || !HasIndex(tables, index)) return 0;
    const auto& columns = (*tables)[static_cast<size_t>(index)].Columns;
    if (!HasIndex(&columns, c)) return 0;
    return qv::Guarded(0, [&] {
        const zan::qvCustomTableColumn& column = columns[static_cast<size_t>(c)];
        std::memset(out, 0, sizeof *out);
        out->ColumnType = column.ColumnType;
        out->DataType = column.DataType;
        // The name lookup never answers null: code 16 gives "Query" and a code outside the table
        // gives "(None)".
        QVUI_BufCopy(out->DataTypeName, zan::CustomTableCode_Name(column.DataType), sizeof out->DataTypeName);
        out->QueryID = column.QueryID;
        column.QueryIDText(out->QueryIDText);
        return 1;
    });
}
