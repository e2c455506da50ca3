/*
 * Turns a report request into the INI text for the report script and writes it into the cartridge
 * folder. WriteReportControlFile drives the work: it splits the destination, makes sure of the
 * folder, fills the template lines and replaces the control file. The folder comes before the
 * control file, so a refused folder leaves an earlier control file as it was. The request is
 * changed on the way, because splitting rewrites its SaveReportAs.
 */
#include "cartridge/reports/ReportControlFile.h"

#include <strings.h>

#include <cctype>
#include <cstring>

#include "cartridge/reports/ReportFolders.h"
#include "cartridge/reports/ReportMessages.h"
#include "platform/fs/Path.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/text/Ascii.h"

namespace qvm {
namespace {

// [Content] must stay last: the lines of the chosen table follow directly, and their ReportObjects
// and TableOfContents keys belong to that section.
const char* const kHead[] = {"[General]",          "SaveReportAs=|1|", "ReportStyle=|2|", "ReportLanguage=|3|",
                             "TemplateFile=|4|",   "ReportFormat=HTML", "[Content]"};
// ReportObjects equals the number of [ObjectN] sections that follow (2 here, 4 in kComplete, 2 in
// kSummary), so an object added to a table also changes that number.
const char* const kShort[] = {"ReportObjects=2",         "TableOfContents=0", "[Object1]",
                              "Name=GeneralStatsChapter", "Type=SIMPLE",       "Desc=SHORT",
                              "[Object2]",               "Name=GeneralStatsSection", "Type =SIMPLE",
                              "Desc=SHORT"};
// The only table that holds |5|, so the event count reaches the text for type 2 alone.
const char* const kComplete[] = {"ReportObjects=4",         "TableOfContents=1",  "[Object1]",
                                 "Name=GeneralStatsChapter", "Type=SIMPLE",        "Desc=SHORT",
                                 "[Object2]",               "Name=GeneralStatsSection", "Type =SIMPLE",
                                 "Desc=SHORT",              "[Object3]",          "Name=DetailsChapter",
                                 "Type=SIMPLE",             "Desc=SHORT",         "[Object4]",
                                 "Name=DetailsTable1",      "Type=TABLE",         "Desc=SHORT",
                                 "Nested=2",                "TableElements1=|5|", "TableElements2=3"};
const char* const kSummary[] = {"ReportObjects=2",          "TableOfContents=0", "[Object1]",
                                "Name=SummaryReportChapter", "Type=SIMPLE",       "Desc=SHORT",
                                "[Object2]",                "Name=SummaryReportSection", "Type =SIMPLE"};

using qv::text::StartsWithNoCase;

// Cuts at the last separator of either kind. A path that ends with a separator gives an empty file
// name.
std::string FilePart(const std::string& path) {
    size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// Keeps the separator, so folder part and file part joined give the path again. A bare file name
// gives an empty folder.
std::string FolderPart(const std::string& path) {
    size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

// A null out is skipped, so a caller may leave out results it does not want. Otherwise the buffer
// must hold QVUI_MAX_PATH characters.
void Copy(char* out, const std::string& text) {
    if (out) QVUI_BufCopy(out, text.c_str(), QVUI_MAX_PATH);
}

}  // namespace

void SplitReportDestination(MemorizedReport* report, std::string* folder, std::string* file) {
    // strnlen keeps the read inside the field even when its text fills it without a terminator.
    std::string destination(report->SaveReportAs, strnlen(report->SaveReportAs, sizeof report->SaveReportAs));
    // Asked for before the type is known, so the alert folder is made even for a destination that
    // turns out to be absolute.
    const std::string alert = GetAlertReportsFolder();
    switch (report->URLType) {
        case 1:
            if (StartsWithNoCase(destination, "ftp://")) destination.erase(0, 6);
            *file = FilePart(destination);
            *folder = alert;
            break;
        case 3: {
            size_t cut = destination.find('/');
            if (cut == std::string::npos) cut = destination.find('\\');
            // The rest is taken before resize drops it. "mailto:ops/a/r.htm" leaves "mailto:ops"
            // as the destination and "r.htm" as the file; the "a" is lost. Without a separator the
            // file is empty.
            std::string rest = cut == std::string::npos ? std::string() : destination.substr(cut + 1);
            if (cut != std::string::npos) destination.resize(cut);
            *file = FilePart(rest);
            *folder = alert;
            break;
        }
        // Type 2 and any unknown type are treated like a file destination too.
        default: {
            // "file:///C:/x" and "file:///C|/x" name a drive; "file:///tmp/x"
            // names the absolute path /tmp/x.
            if (StartsWithNoCase(destination, "file://")) {
                destination.erase(0, 7);
                if (destination.size() >= 3 && destination[0] == '/' &&
                    std::isalpha(static_cast<unsigned char>(destination[1])) &&
                    (destination[2] == ':' || destination[2] == '|'))
                    destination.erase(0, 1);
            }
            *file = FilePart(destination);
            // A folder that is not absolute ("./x/", "x/", a drive of another
            // system) lies below the alert reports folder, never below the
            // process's current folder.
            std::string part = qv::fs::ToSlashes(FolderPart(destination));
            // ToSlashes has already run, so ".\sub\" arrives as "./sub/" and becomes "sub/" below
            // the alert folder. The destination itself keeps its backslashes.
            if (part.compare(0, 2, "./") == 0) part.erase(0, 2);
            *folder = !part.empty() && part[0] == '/' ? part : alert + part;
            break;
        }
    }
    // For type 3 the file name is gone from the record after this, so a second split of the same
    // record would answer an empty file. Keep the results of the first.
    QVUI_BufCopy(report->SaveReportAs, destination.c_str(), 261);
}

std::string ReportControlText(int reportType, const std::string& reportFile, const std::string& style,
                              const std::string& languageFile, int eventCount) {
    // Type 1 and every number other than 2 and 3 keep these three settings.
    const char* const* lines = kShort;
    size_t count = std::size(kShort);
    const char* var = "SHORT.VAR";
    if (reportType == 2) {
        lines = kComplete;
        count = std::size(kComplete);
        var = "COMPLETE.VAR";
    } else if (reportType == 3) {
        lines = kSummary;
        count = std::size(kSummary);
        var = "SUMMARY.VAR";
    }
    // The order is the placeholder numbering: values[0] replaces |1| and values[4] replaces |5|.
    const std::string values[] = {reportFile, style, languageFile, GetTemplateFolder() + var,
                                  std::to_string(eventCount)};
    std::string text;
    auto put = [&](const char* line) {
        for (const char* p = line; *p; ++p) {
            // For "|5|" the index is '5' - '1' = 4, and p += 2 with the loop's own step passes all
            // three characters. The tests run left to right, so nothing is read beyond the
            // terminator. Inserted values are not scanned again: a style named "|1|" stays as it
            // is.
            if (*p == '|' && p[1] >= '1' && p[1] <= '5' && p[2] == '|') {
                text += values[p[1] - '1'];
                p += 2;
            } else {
                text += *p;
            }
        }
        text += "\r\n";
    };
    for (const char* line : kHead) put(line);
    for (size_t i = 0; i < count; ++i) put(lines[i]);
    return text;
}

int WriteReportControlFile(void* window, int eventCount, int reportType, int logToScheduler,
                           MemorizedReport* report, char* folderOut, char* reportFileOut, char* controlFileOut,
                           const char* schedulerLog, int background) {
    if (!report) return 0;
    std::string folder, file;
    SplitReportDestination(report, &folder, &file);
    if (!EnsureReportFolder(window, folder.c_str(), logToScheduler != 0)) return 0;
    // Resolved only once the folder exists, so the spelling found on disk goes into the report
    // path. The file name is appended directly, hence the check for a closing '/'.
    folder = qv::fs::ResolvePath(folder);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const std::string reportFile = folder + file;
    // These outputs are filled before the control file is written, so they are also set when that
    // write fails. After a refused folder they are untouched.
    Copy(folderOut, folder);
    Copy(reportFileOut, reportFile);

    // Two names keep the automatic report and a requested one from overwriting each other's
    // control file.
    const std::string control = GetCartridgeFolder() + (background ? "BKGND.WCT" : "ALERT.WCT");
    Copy(controlFileOut, control);
    std::string language(report->ReportLanguage, strnlen(report->ReportLanguage, sizeof report->ReportLanguage));
    // The comparison is exact, case included: "(default)" would be taken as the name of a language
    // file.
    if (language.empty() || language == "(Default)") language = DefaultReportLanguage("ENGLISH");
    std::string style(report->ReportStyle, strnlen(report->ReportStyle, sizeof report->ReportStyle));
    const std::string text =
        ReportControlText(reportType, reportFile, style, GetTemplateFolder() + language + ".rpl", eventCount);
    if (!qv::fs::WriteFileAtomic(qv::fs::ResolvePath(control), text)) {
        ShowReportMessageOf(window, logToScheduler, schedulerLog, "Error:Unable to create the Perl control file\r\n%s.",
                            control.c_str());
        return 0;
    }
    return 1;
}

}  // namespace qvm
