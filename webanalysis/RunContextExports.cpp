// The exported view of a run's analysis context (include/zanthor/RunContext.h).
// The web engine only. No exception leaves an export.
#include "foundation/Flavor.h"

#include <cstring>
#include <string>

#include "webanalysis/AnalysisContext.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/TimeSlots.h"
#include "platform/qvui/SuiteLibrary.h"
#include "qv/ExportGuard.h"
#include "webanalysis/RunContextHandle.h"
#include "zanthor/RunContext.h"

namespace {

// Folds three cases into one null: no handle, a handle without a run, and a run without an
// analysis context. The exports below therefore need a single test before they read the context.
// The pointer is borrowed from the run, so callers must not free it.
const zan::AnalysisContext* ContextOf(const ZanRunContext* handle) {
    return handle && handle->run ? handle->run->analysis : nullptr;
}

// The text is handed over as a C string, so anything behind an embedded NUL is not copied.
void Copy(char* out, const std::string& text, size_t size) { QVUI_BufCopy(out, text.c_str(), size); }

// The separator is added only once the text has something in it: "a" and "b" with '.' give "a.b",
// an empty first word leaves no separator in front, but an empty last word leaves one at the end
// ("a.").
std::string Joined(const std::vector<std::string>& words, char separator) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : std::string(1, separator)) + word;
    return text;
}

// The entry's kind decides which member is read: the subnet, the address range, or, for any other
// kind, the pattern parts joined with dots. The buffer starts empty, so the result is an empty
// text if a formatter writes nothing.
std::string CoversText(const zan::IntranetEntry& entry) {
    char text[ZAN_RC_TEXT_SIZE] = "";
    if (entry.kind == zan::IntranetEntry::kSubnet)
        QVUI_SubnetToString(text, sizeof text, &entry.subnet);
    else if (entry.kind == zan::IntranetEntry::kAddressRange)
        QVUI_AddressRangeToString(text, sizeof text, &entry.range);
    else
        return Joined(entry.patternParts, '.');
    return text;
}

}  // namespace

// Builds the run first, then the report tables, then the analysis context, which is created on the
// finished run. The handle stays in a unique_ptr throughout, so a failed step or an exception
// destroys what was built so far and the caller gets null. A handle that is returned belongs to
// the caller, who gives it back through ZAN_RunContext_Free.
ZanRunContext* ZAN_RunContext_New(AnalysisProfile* profile, const char* profileFile, uint32_t start, uint32_t end,
                                  const ContentListEntry* contentList, uint16_t contentCount, const char* language) {
    if (!profile) return nullptr;
    return qv::Guarded(static_cast<ZanRunContext*>(nullptr), [&]() -> ZanRunContext* {
        auto handle = std::make_unique<ZanRunContext>();
        handle->run.reset(zan::ReportRun_New(profile, profileFile, nullptr, 0, start, end, zan::kRunModeAnalyse,
                                             nullptr, language, contentList, contentCount));
        if (!handle->run) return nullptr;
        // Without a list the count is forced to 0, so a stray contentCount cannot make the
        // preparation read entries through a null pointer.
        zan::PrepareReportTables(contentList, contentList ? contentCount : 0);
        if (!zan::CreateRunAnalysis(handle->run.get(), true)) return nullptr;
        // Ownership leaves the unique_ptr only here, after the last step that can fail.
        return handle.release();
    });
}

// A null context is allowed, since deleting null does nothing. Pointers taken from the handle's
// context must not be used afterwards.
void ZAN_RunContext_Free(ZanRunContext* context) {
    qv::Guarded([&] { delete context; });
}

// Answers 1 when out was filled. Without a context or without out it answers 0 and touches
// nothing.
int32_t ZAN_RunContext_GetInfo(const ZanRunContext* handle, ZanRunContextInfo* out) {
    const zan::AnalysisContext* c = ContextOf(handle);
    if (!c || !out) return 0;
    return qv::Guarded(0, [&] {
        // Zeroing comes first so that a field not written below reads as 0 or empty text;
        // ScaleName stays empty when no interval scale is found for the slot kind.
        std::memset(out, 0, sizeof *out);
        out->SlotCount = c->slotCount;
        out->SlotKind = c->slotKind;
        out->SlotLength = c->slotLength;
        out->RangeStart = c->rangeStart;
        out->FirstSlotStart = c->firstSlotStart;
        out->RangeEnd = c->rangeEnd;
        out->MaxTopCount = c->maxTopCount;
        out->MaxCachedCount = c->maxCachedCount;
        out->CachedTime = c->cachedTime;
        // The list sizes are narrowed to 16 bits, so these counts are exact up to 65535.
        out->OrgTypeCount = static_cast<uint16_t>(c->orgTypes.size());
        out->IntranetCount = static_cast<uint16_t>(c->intranetEntries.size());
        out->AdCount = static_cast<uint16_t>(c->adEntries.size());
        // The default pages are a linked list, so they have no size() and are counted by a helper.
        out->DefaultPageCount = static_cast<uint16_t>(zan::FilterStringCount(c->defaultPages.get()));
        out->DocumentTypeCount = static_cast<uint16_t>(c->documentTypes.size());
        out->DownloadTypeCount = static_cast<uint16_t>(c->downloadTypes.size());
        out->DefaultPageIsPage = c->defaultPageIsPage;
        // Three answers: 0 when companyFile is negative, otherwise 2 when companyFileIsBig is set
        // and 1 when it is not. A companyFile of 0 counts as present.
        out->CompanyFile = c->companyFile < 0 ? 0 : c->companyFileIsBig ? 2 : 1;
        out->Translation = handle->run->translation != 0;
        if (const zan::IntervalScale* scale = zan::IntervalScaleAt(c->reportStrings.get(), c->slotKind))
            Copy(out->ScaleName, scale->name, sizeof out->ScaleName);
        Copy(out->RangeText, c->rangeText, sizeof out->RangeText);
        Copy(out->CreationTimeText, c->creationTimeText, sizeof out->CreationTimeText);
        Copy(out->HomeCountry, c->homeCountry, sizeof out->HomeCountry);
        Copy(out->Description, c->description, sizeof out->Description);
        Copy(out->HomePagePath, c->homePagePath, sizeof out->HomePagePath);
        Copy(out->HomePageURL, c->homePageURL, sizeof out->HomePageURL);
        // The indexes follow CreateRunTempFiles: 0 is the file in the images folder, 1 the one in
        // the template folder. A path is empty when its file could not be made.
        Copy(out->ImageTempFile, c->tempPaths[0], sizeof out->ImageTempFile);
        Copy(out->TemplateTempFile, c->tempPaths[1], sizeof out->TemplateTempFile);
        return 1;
    });
}

// Both suffix and label need room for ZAN_RC_TEXT_SIZE bytes, as no size is passed in. The index
// is tested for negatives before it is cast to size_t, where -1 would become the largest value.
int32_t ZAN_RunContext_GetOrgType(const ZanRunContext* handle, int32_t i, char* suffix, char* label) {
    const zan::AnalysisContext* c = ContextOf(handle);
    if (!c || !suffix || !label || i < 0 || static_cast<size_t>(i) >= c->orgTypes.size()) return 0;
    return qv::Guarded(0, [&] {
        Copy(suffix, c->orgTypes[static_cast<size_t>(i)].suffix, ZAN_RC_TEXT_SIZE);
        QVUI_BufCopy(label, zan::OrgTypeLabel(*c, static_cast<size_t>(i)), ZAN_RC_TEXT_SIZE);
        return 1;
    });
}

// Valid indexes run from 0 to one below the number of intranet entries. Any other index answers 0
// and leaves out as it was, so a caller can count up until it gets 0.
int32_t ZAN_RunContext_GetIntranetEntry(const ZanRunContext* handle, int32_t i, ZanIntranetEntry* out) {
    const zan::AnalysisContext* c = ContextOf(handle);
    if (!c || !out || i < 0 || static_cast<size_t>(i) >= c->intranetEntries.size()) return 0;
    return qv::Guarded(0, [&] {
        const zan::IntranetEntry& entry = c->intranetEntries[static_cast<size_t>(i)];
        std::memset(out, 0, sizeof *out);
        out->Kind = entry.kind;
        Copy(out->Name, entry.domain, sizeof out->Name);
        Copy(out->Company, entry.company, sizeof out->Company);
        Copy(out->City, entry.city, sizeof out->City);
        Copy(out->State, entry.state, sizeof out->State);
        Copy(out->Country, entry.country, sizeof out->Country);
        Copy(out->Covers, CoversText(entry), sizeof out->Covers);
        return 1;
    });
}

// The URL lists come out as single texts with a blank between the URLs. ViewCount and ClickCount
// are taken from the lists, not from the joined texts, so they do not depend on how much fits into
// Views and Clicks.
int32_t ZAN_RunContext_GetAdEntry(const ZanRunContext* handle, int32_t i, ZanAdEntry* out) {
    const zan::AnalysisContext* c = ContextOf(handle);
    if (!c || !out || i < 0 || static_cast<size_t>(i) >= c->adEntries.size()) return 0;
    return qv::Guarded(0, [&] {
        const zan::AdViewsEntry& entry = c->adEntries[static_cast<size_t>(i)];
        std::memset(out, 0, sizeof *out);
        Copy(out->Name, entry.name, sizeof out->Name);
        out->ViewCount = static_cast<uint16_t>(entry.viewURLs.size());
        out->ClickCount = static_cast<uint16_t>(entry.clickURLs.size());
        Copy(out->Views, Joined(entry.viewURLs, ' '), sizeof out->Views);
        Copy(out->Clicks, Joined(entry.clickURLs, ' '), sizeof out->Clicks);
        return 1;
    });
}

// The index is resolved by following Next i times. With two entries, i = 1 stops on the second,
// while i = 2 walks off the end and answers 0. The page buffer needs room for ZAN_RC_TEXT_SIZE
// bytes.
int32_t ZAN_RunContext_GetDefaultPage(const ZanRunContext* handle, int32_t i, char* page) {
    const zan::AnalysisContext* c = ContextOf(handle);
    if (!c || !page || i < 0) return 0;
    return qv::Guarded(0, [&] {
        const FilterString* entry = c->defaultPages.get();
        for (int32_t n = 0; entry && n < i; ++n) entry = entry->Next;
        if (!entry) return 0;
        // An entry without text still answers 1, with an empty page, so that a caller does not
        // take it for the end of the list.
        QVUI_BufCopy(page, entry->Text ? entry->Text : "", ZAN_RC_TEXT_SIZE);
        return 1;
    });
}

// Enabled, RowLimit and KeepRows come from the descriptor table, which is reached without the
// handle; only MaxRows is read from this run. A handle with a context is required all the same.
int32_t ZAN_RunContext_GetTable(const ZanRunContext* handle, int32_t table, ZanRunTable* out) {
    const zan::AnalysisContext* c = ContextOf(handle);
    if (!c || !out || table < 0 || table >= zan::kReportTableCount) return 0;
    return qv::Guarded(0, [&] {
        const zan::ReportTableDescriptor& d = zan::TheReportTableDescriptors()[static_cast<size_t>(table)];
        std::memset(out, 0, sizeof *out);
        out->Enabled = d.enabled;
        out->RowLimit = d.rowLimit;
        out->KeepRows = d.keepRows;
        const zan::MaxTableSizes* limits = handle->run->tableLimits.get();
        // A run that carries no limits reports kNoTableLimit.
        out->MaxRows = limits ? limits->limit[static_cast<size_t>(table)] : zan::kNoTableLimit;
        return 1;
    });
}

// Unlike the other getters, this one works without a context: the slots are then chosen with no
// report strings. Only the three result pointers are required, and they are written together after
// the choice has been made.
int32_t ZAN_ChooseTimeSlots(const ZanRunContext* handle, uint32_t start, uint32_t end, uint16_t* count,
                            uint16_t* kind, uint32_t* length) {
    if (!count || !kind || !length) return 0;
    return qv::Guarded(0, [&] {
        const zan::AnalysisContext* c = ContextOf(handle);
        zan::TimeSlotChoice choice = zan::ChooseTimeSlotsFor(start, end, c ? c->reportStrings.get() : nullptr,
                                                             zan::RealtimeMonthMode());
        *count = choice.slotCount;
        *kind = choice.slotKind;
        *length = choice.slotLength;
        return 1;
    });
}
