// The exported view of a streaming-media run's analysis set-up
// (include/zanthor/StreamRunContext.h). No exception leaves an export.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/ReportRun.h"
#include "analysis/StreamReportTables.h"
#include "logsource/LogSourcePath.h"
#include "platform/qvui/SuiteLibrary.h"
#include "qv/ExportGuard.h"
#include "streamanalysis/StreamRunAnalysis.h"
#include "streamanalysis/StreamTemplatePrescan.h"
#include "zanthor/StreamRunContext.h"

// Owns the run. The destructor body goes first, so the analysis is destroyed while the ReportRun
// it belongs to still exists; the unique_ptr frees the run afterwards.
struct ZanStreamRunContext {
    std::unique_ptr<zan::ReportRun> run;
    ~ZanStreamRunContext() {
        if (run) zan::ReportRun_DestroyAnalysis(run.get());
    }
};

namespace {

// The separator goes in front of a word once the text has something in it, so empty words at the
// start leave no trace: "", "a", "b" with "." gives "a.b", while "a", "", "b" gives "a..b".
std::string Joined(const std::vector<std::string>& words, const char* separator) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : separator) + word;
    return text;
}

std::string TypesText(const std::vector<FileType>& types) {
    std::string text;
    for (const FileType& type : types)
        text += (text.empty() ? "" : " ") + std::string(type.Name) + "," + std::to_string(type.Type);
    return text;
}

// Subnets and address ranges are formatted into the buffer, which starts as an empty string; every
// other kind is shown as its pattern parts joined with dots.
std::string CoversText(const zan::IntranetEntry& entry) {
    char text[300] = "";
    if (entry.kind == zan::IntranetEntry::kSubnet)
        QVUI_SubnetToString(text, sizeof text, &entry.subnet);
    else if (entry.kind == zan::IntranetEntry::kAddressRange)
        QVUI_AddressRangeToString(text, sizeof text, &entry.range);
    else
        return Joined(entry.patternParts, ".");
    return text;
}

// The default matches the last branch of CoversText, so a kind unknown to both is called a host
// pattern and printed from its pattern parts. A new kind needs a case in each.
const char* KindText(int32_t kind) {
    switch (kind) {
        case zan::IntranetEntry::kSubnet: return "subnet";
        case zan::IntranetEntry::kAddressRange: return "address range";
        default: return "host pattern";
    }
}

// Dereferences run.analysis without a test, so the caller must have checked that it exists.
std::string Describe(const zan::ReportRun& run) {
    const zan::AnalysisContext& c = *run.analysis;
    std::string out;
    auto line = [&](const std::string& text) { out += text + "\n"; };
    line("report kind: " + std::to_string(c.reportKind));
    line("slots: " + std::to_string(c.slotCount) + " x " + std::to_string(c.slotLength) + " seconds, kind " +
         std::to_string(c.slotKind) + ", from " + std::to_string(c.startTime));
    line("range: " + c.rangeText);
    line("created: " + c.creationTimeText);
    line("document types: " + TypesText(c.documentTypes));
    line("download types: " + TypesText(c.downloadTypes));
    line("US domains: " + Joined(c.usDomains, " "));
    line("title types: " + Joined(c.fetchTitleTypes, " "));
    line("organisation types: " + std::to_string(c.orgTypes.size()));
    for (size_t i = 0; i < c.orgTypes.size(); ++i)
        line("  " + c.orgTypes[i].suffix + " " + zan::OrgTypeLabel(c, i));
    line("country: " + c.homeCountry);
    line("limits: MaxTopCount " + std::to_string(c.maxTopCount) + ", MaxCachedCount " +
         std::to_string(c.maxCachedCount) + ", CachedTime " + std::to_string(c.cachedTime));
    // A negative companyFile means there is no file, and then the size is dropped as well. A small
    // file of 1200 bytes reads "COMPANY.SML (small), 1200 bytes".
    line(std::string("company file: ") +
         (c.companyFile < 0 ? "none" : c.companyFileIsBig ? "COMPANY.BIG (big)" : "COMPANY.SML (small)") +
         (c.companyFile < 0 ? "" : ", " + std::to_string(c.companyFileSize) + " bytes"));
    line("advertising entries: " + std::to_string(c.adEntries.size()));
    // The separator closes one bracket and opens the next: URLs a and b give "[a] [b]", and an
    // empty list gives "[]".
    for (const zan::AdViewsEntry& ad : c.adEntries)
        line("  " + ad.name + ": views [" + Joined(ad.viewURLs, "] [") + "] clicks [" + Joined(ad.clickURLs, "] [") +
             "]");
    line("intranet entries: " + std::to_string(c.intranetEntries.size()));
    for (const zan::IntranetEntry& e : c.intranetEntries)
        line("  " + e.domain + ": " + e.company + ", " + e.city + ", " + e.state + ", " + e.country + "; " +
             KindText(e.kind) + " " + CoversText(e));
    line("description: " + c.description);
    line("home page: " + c.homePagePath + " (URL " + c.homePageURL + ")");
    // Nodes without text are skipped, so a list made up of such nodes is also reported as
    // "(none)".
    std::string pages;
    for (const FilterString* page = c.defaultPages.get(); page; page = page->Next)
        if (page->Text) pages += std::string(pages.empty() ? "" : " ") + page->Text;
    line("default documents: " + (pages.empty() ? std::string("(none)") : pages) +
         (c.defaultPageIsPage ? " (a page type)" : ""));
    line("images path: " + c.tempPaths[0]);
    line("working template: " + c.tempPaths[1]);
    line("output path: " + c.tempPaths[2]);
    // The rows are collected apart from the output because the line with their number has to come
    // before them.
    std::string tables;
    unsigned enabled = 0;
    // This list is fetched without reference to the run, so the text shows the table states at the
    // time of the call, not a copy stored with the context.
    const zan::StreamTableList& list = zan::TheStreamTables();
    for (uint32_t t = 0; t < zan::StreamTable::kCount; ++t) {
        if (!list[t].enabled) continue;
        ++enabled;
        tables += "  " + std::to_string(t) + " " + zan::StreamTableName(t) + " rows to " +
                  std::to_string(list[t].highestRow) + "\n";
    }
    line("tables enabled: " + std::to_string(enabled) + " of 66");
    out += tables;
    return out;
}

}  // namespace

// Returns null for a null profile, a failed analysis or an exception. Otherwise the caller owns
// the handle and gives it back to ZAN_StreamRunContext_Free. The profile and content list are
// handed to the run as pointers, with no copy made here.
ZanStreamRunContext* ZAN_StreamRunContext_New(AnalysisProfile* profile, const char* profileFile, uint32_t start,
                                              uint32_t end, const StreamContentListEntry* contentList,
                                              uint16_t contentCount, const char* language, const char* styleName) {
    if (!profile) return nullptr;
    return qv::Guarded(static_cast<ZanStreamRunContext*>(nullptr), [&]() -> ZanStreamRunContext* {
        // Until release() the unique_ptr owns the handle, so a failure or exception further down
        // also runs the handle's destructor. ReportRun_DestroyAnalysis can therefore receive a run
        // whose analysis was never completed.
        auto handle = std::make_unique<ZanStreamRunContext>();
        handle->run = std::make_unique<zan::ReportRun>();
        zan::ReportRun& run = *handle->run;
        run.profile = profile;
        run.dnsLookup = profile->DNSLookup;
        run.streamContentList = contentList;
        // Without a list the count is forced to 0, so that no reader of the run steps through a
        // null pointer.
        run.contentCount = contentList ? contentCount : 0;
        run.mode = zan::kRunModeAnalyse;
        run.startTime = start;
        run.endTime = end;
        // A null or empty language keeps the run's own default. The style name and profile file
        // differ: an empty string is stored, and just null is passed over.
        if (language && *language) run.language = language;
        if (styleName) run.styleName = styleName;
        if (profileFile) run.profileFile = profileFile;
        // Both calls get their input through the run, so the fields above have to be set by now.
        zan::FillEnginePaths(&run);
        if (!zan::CreateRunAnalysis(&run, true)) return nullptr;
        return handle.release();
    });
}

void ZAN_StreamRunContext_Free(ZanStreamRunContext* context) {
    qv::Guarded([&] { delete context; });
}

// The pointer is borrowed: it stays owned by the context and is dead after
// ZAN_StreamRunContext_Free. It is a zan::ReportRun under an opaque type and must be cast back
// before use.
ZanReportRun* ZAN_StreamRunContext_Run(ZanStreamRunContext* context) {
    return qv::Guarded(static_cast<ZanReportRun*>(nullptr), [&]() -> ZanReportRun* {
        return context && context->run ? reinterpret_cast<ZanReportRun*>(context->run.get()) : nullptr;
    });
}

// Returns the length of the whole text without its terminator, whatever size is. A caller can pass
// a null out first and then allocate one byte more than the answer: 901 for a result of 900. 0
// means there is no analysis or an exception was caught.
uint32_t ZAN_StreamRunContext_Describe(const ZanStreamRunContext* context, char* out, uint32_t size) {
    if (!context || !context->run || !context->run->analysis) return 0;
    return qv::Guarded(0u, [&] {
        std::string text = Describe(*context->run);
        if (out && size) QVUI_BufCopy(out, text.c_str(), size);
        return static_cast<uint32_t>(text.size());
    });
}

// Returns 1 with out filled in. A bad table number gives 0 and leaves out as it was; the range is
// tested before the cast, which would turn a negative number into a huge index.
int32_t ZAN_GetStreamTableState(int32_t table, ZanStreamTableState* out) {
    if (table < 0 || table >= static_cast<int32_t>(zan::StreamTable::kCount) || !out) return 0;
    return qv::Guarded(0, [&] {
        const zan::StreamTableState& entry = zan::TheStreamTables()[static_cast<size_t>(table)];
        out->Enabled = entry.enabled;
        out->Untouched = entry.untouched;
        out->HighestRow = entry.highestRow;
        return 1;
    });
}

// Negative numbers are stopped here because the cast would make -1 into 4294967295. Numbers that
// are too high are left to StreamTableName.
const char* ZAN_GetStreamTableName(int32_t table) {
    return qv::Guarded(static_cast<const char*>(nullptr), [&]() -> const char* {
        return table < 0 ? nullptr : zan::StreamTableName(static_cast<uint32_t>(table));
    });
}

// With no return value, the caller does not learn of an exception that was caught during the scan.
void ZAN_PrescanTemplateTables(const char* path) {
    qv::Guarded([&] { zan::PrescanTemplateTables(path); });
}
