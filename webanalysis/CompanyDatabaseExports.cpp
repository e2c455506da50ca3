// The exported company lookups (include/zanthor/Companies.h): each export
// checks its arguments, builds a context holding only the company file and
// the intranet list of the application folder, and calls the lookup; nothing
// throws past it.
#include "zanthor/Companies.h"

#include <cstring>
#include <memory>

#include "webanalysis/AnalysisContext.h"
#include "analysis/CompanyDatabase.h"
#include "foundation/Engine.h"
#include "platform/qvui/SuiteLibrary.h"
#include "qv/ExportGuard.h"

namespace {

// A context with the company file and the intranet list of the
// application folder; null when memory is short.
std::unique_ptr<zan::AnalysisContext> LookupContext() {
    std::unique_ptr<zan::AnalysisContext> context = zan::AnalysisContext_New();
    if (!context) return nullptr;
    const std::string& folder = zan::TheEngine().EnsureApplicationFolder();
    zan::CompanyFile_Open(folder, context.get());
    zan::Intranet_Load(folder, context.get());
    return context;
}

}  // namespace

int32_t ZAN_CompanyDB_FileInfo(uint32_t* size) {
    return qv::Guarded(int32_t{0}, [&]() -> int32_t {
        std::unique_ptr<zan::AnalysisContext> context = LookupContext();
        if (size) *size = context ? context->companyFileSize : 0;
        if (!context || context->companyFile < 0) return 0;
        return context->companyFileIsBig ? 2 : 1;
    });
}

int32_t ZAN_CompanyDB_Find(const char* domain, ZanCompany* out) {
    if (!domain || !out) return -1;
    return qv::Guarded(int32_t{-1}, [&]() -> int32_t {
        std::unique_ptr<zan::AnalysisContext> context = LookupContext();
        if (!context) return -1;
        zan::CompanyRecord record;
        std::memset(out, 0, sizeof *out);
        if (!zan::CompanyDB_Lookup(context.get(), context->companyFileSize, domain, &record)) return 0;
        QVUI_BufCopy(out->Organisation, record.organisation(), sizeof out->Organisation);
        QVUI_BufCopy(out->City, record.szCity, sizeof out->City);
        QVUI_BufCopy(out->State, record.szState, sizeof out->State);
        QVUI_BufCopy(out->Country, record.szCountry, sizeof out->Country);
        // An intranet answer has no domain before its organisation.
        out->FromIntranet = record.wOrgOffset == 0 ? 1 : 0;
        return 1;
    });
}

int32_t ZAN_CompanyDB_Check(ZAN_CompanyStatusFn status, uint32_t* lines, uint32_t* missing) {
    return qv::Guarded(int32_t{-1}, [&]() -> int32_t {
        std::unique_ptr<zan::AnalysisContext> context = LookupContext();
        if (!context) return -1;
        zan::CompanyCheckCounts counts;
        int result = zan::CompanyDB_SelfCheck(context.get(), status, &counts);
        if (lines) *lines = counts.lines;
        if (missing) *missing = counts.missing;
        return result;
    });
}
