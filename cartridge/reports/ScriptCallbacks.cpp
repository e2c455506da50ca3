// The callbacks of the report script besides the value callbacks: progress
// and stopping (TakeStatus), the files it produced (FileActions), and the
// report error display.
#include <cstdlib>
#include <cstring>
#include <string>

#include "cartridge/reports/ReportContext.h"
#include "cartridge/reports/ReportFolders.h"
#include "cartridge/reports/ReportMessages.h"
#include "platform/qvui/SuiteLibrary.h"
#include "qv/ExportGuard.h"
#include "qvm/Reports.h"

int TakeStatus(void* context, int32_t, int32_t, const char* text, int32_t stop) {
    return qv::Guarded(0, [&] {
        if (!stop) return 1;
        // The script stops with its reason: a report that logs to the
        // scheduler keeps the reason there.
        auto* c = static_cast<qvm::ReportContext*>(context);
        if (c && c->LogToScheduler && text && *text) qvm::ShowReportMessage(nullptr, 1, c->SchedulerLog, text);
        return 0;
    });
}

int FileActions(void* context, int32_t action, const char* file) {
    return qv::Guarded(0, [&] {
        auto* c = static_cast<qvm::ReportContext*>(context);
        if (!c || !file || !*file) return 1;
        std::string path(file);
        size_t slash = path.find_last_of("/\\");
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        std::string target = std::string(c->ReportFolder, strnlen(c->ReportFolder, sizeof c->ReportFolder)) + name;
        if (action == 0) {
            if (target != path) QVUI_MyCopyFile(path.c_str(), target.c_str());
            return 1;
        }
        if (action != 1 || !c->Report || c->Report->URLType == 0) return 1;
        auto** list = static_cast<char**>(std::realloc(c->FileList, sizeof(char*) * (c->FileCount + 1)));
        if (!list) return 0;
        c->FileList = list;
        char* entry = strdup(target.c_str());
        if (!entry) return 0;
        c->FileList[c->FileCount++] = entry;
        return 1;
    });
}

int DisplayReportError(void* owner, const char* title, const char* text, int32_t titleId, int32_t textId,
                       int32_t flag) {
    return qv::Guarded(0, [&] { return qvm::DisplayReportError(owner, title, text, titleId, textId, flag); });
}
