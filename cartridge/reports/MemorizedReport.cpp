/*
 * Loads and saves report requests as INI files and classifies their destinations. Read and Write
 * go through the same sections and keys, so a key changed in one must be changed in the other.
 * Numbers are checked on reading only: Write stores what the record holds, and a value out of
 * range is replaced at the next Read. The password alone takes the suite library's enciphering
 * calls.
 */
#include "cartridge/reports/MemorizedReport.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "cartridge/reports/ReportFolders.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"
#include "platform/qvui/SuiteLibrary.h"

namespace qvm {
namespace {

void ReadText(const char* section, const char* key, char* out, size_t size, const char* path) {
    GetPrivateProfileString(section, key, "", out, static_cast<uint32_t>(size), path);
}

int ReadNumber(const char* section, const char* key, int fallback, const char* path) {
    return GetPrivateProfileInt(section, key, fallback, path);
}

}  // namespace

int MemorizedReport::Read(MemorizedReport* report, const char* path) {
    if (!report) return 0;
    std::memset(report, 0, sizeof *report);
    if (!path) path = "";
    // Keeps the path as the caller gave it; the resolved form serves only to open the file.
    QVUI_BufCopy(report->FileName, path, sizeof report->FileName);
    std::string file = qv::fs::ResolvePath(path);
    const bool exists = !file.empty() && qv::fs::Exists(file);
    const char* p = file.c_str();
    // SaveReportAs keeps up to 260 characters of its 516.
    ReadText("SaveAs", "SaveReportAs", report->SaveReportAs, 261, p);
    ReadText("SaveAs", "SaveToUserName", report->SaveToUserName, sizeof report->SaveToUserName, p);
    // Skipped for a missing file; the password then stays empty from the memset above.
    if (exists) QVUI_ReadEncrypt("SaveAs", "SaveToPassword", p, report->SaveToPassword, sizeof report->SaveToPassword);
    ReadText("General", "Description", report->Description, sizeof report->Description, p);
    report->URLType = ReadNumber("SaveAs", "URLType", 0, p);
    // 2, the HTTP type, is turned into 0 like any unknown number.
    if (report->URLType != 0 && report->URLType != 1 && report->URLType != 3) report->URLType = 0;
    ReadText("Style", "ReportStyle", report->ReportStyle, sizeof report->ReportStyle, p);
    ReadText("Style", "ReportLanguage", report->ReportLanguage, sizeof report->ReportLanguage, p);
    ReadText("Content", "ReportTitle", report->ReportTitle, sizeof report->ReportTitle, p);
    report->ReportType = ReadNumber("Content", "ReportType", 1, p);
    if (report->ReportType < 1 || report->ReportType > 3) report->ReportType = 1;
    report->TimeRange = ReadNumber("Content", "TimeRange", 0, p);
    if (report->TimeRange < 0 || report->TimeRange > 5) report->TimeRange = 0;
    return exists ? 1 : 0;
}

int MemorizedReport::Write(const MemorizedReport* report, const char* path) {
    if (!report || !path || !*path) return 0;
    std::string file = qv::fs::ResolvePath(path);
    const char* p = file.c_str();
    // The bound stops at 260 characters even if the field holds more, which matches what Read
    // takes back.
    std::string destination(report->SaveReportAs, strnlen(report->SaveReportAs, 260));
    bool ok = WritePrivateProfileString("SaveAs", "SaveReportAs", destination.c_str(), p) != 0;
    // The call stands before "&& ok" so that it runs even after an earlier failure. A result of 0
    // therefore means that at least one key failed, while the others may already be in the file.
    ok = WritePrivateProfileString("SaveAs", "SaveToUserName", report->SaveToUserName, p) != 0 && ok;
    ok = QVUI_WriteEncrypt("SaveAs", "SaveToPassword", p, report->SaveToPassword) != 0 && ok;
    ok = WritePrivateProfileString("General", "Description", report->Description, p) != 0 && ok;
    ok = QVUI_WritePrivateProfileInt("SaveAs", "URLType", report->URLType, p) != 0 && ok;
    ok = WritePrivateProfileString("Style", "ReportStyle", report->ReportStyle, p) != 0 && ok;
    ok = WritePrivateProfileString("Style", "ReportLanguage", report->ReportLanguage, p) != 0 && ok;
    ok = WritePrivateProfileString("Content", "ReportTitle", report->ReportTitle, p) != 0 && ok;
    ok = QVUI_WritePrivateProfileInt("Content", "ReportType", report->ReportType, p) != 0 && ok;
    ok = QVUI_WritePrivateProfileInt("Content", "TimeRange", report->TimeRange, p) != 0 && ok;
    return ok ? 1 : 0;
}

int GetReportUrlType(const char* destination) {
    static const struct { int type; const char* prefix; } kTypes[] = {
        {2, "http://"}, {1, "ftp://"}, {3, "mailto:"}, {0, "file:///"}};
    if (!destination) return 2;
    for (const auto& t : kTypes)
        if (strncasecmp(destination, t.prefix, std::strlen(t.prefix)) == 0) return t.type;
    return 2;
}

// Each folder is numbered by itself: with ALERT0.AMR in the data folder only, this gives
// ALERT1.AMR while the cartridge folder still offers ALERT0.AMR.
std::string NewMemorizedReportPath() { return FreeAlertFileName(GetDataFolder(), "AMR"); }
std::string NewMemorizedReportFileName(bool claim) { return FreeAlertFileName(GetCartridgeFolder(), "AMR", claim); }

}  // namespace qvm
