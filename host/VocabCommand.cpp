// quorvane vocab: the report vocabulary of an application folder, loaded by
// the web engine as a report run loads it: report.ini in the main folder with
// the language file of the report language.
//
//   vocab --app DIR [--lang NAME] [--stream]
//       the day and month names, date settings and hour lists, the texts of
//       the return codes and the other report words, the interval scales of
//       the time slots, the countries and the US states
//
// NAME is the report language (default ENGLISH, as a run that names none);
// its texts come from DIR/qvm_log/template/NAME.rpl (with --stream, the
// streaming-media engine's DIR/qvm_stream/REPORT.INI and
// DIR/qvm_stream/Template/NAME.RPL). A language without a
// file, or a name that holds a path, falls back to the module INI's report
// language and then to english.
//
// Exit status: 0 success; 1 when the engine cannot be used; 2 usage error.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/EngineSession.h"
#include "host/EngineLibrary.h"
#include "host/SharedOptions.h"
#include "platform/text/Ascii.h"
#include "zanthor/ReportStrings.h"

namespace quorvane {
namespace {

constexpr const char* kName = "vocab";
constexpr const char* kUsage = "--app DIR [--lang NAME] [--stream]";

// Seconds as people say them: "1 hour", "3 days", "30.4 days", "8 years".
std::string Duration(uint64_t seconds) {
    auto count = [](uint64_t n, const char* unit) {
        return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
    };
    char text[64];
    constexpr double kYear = 31557600;  // 365.25 days
    if (seconds >= 360 * 86400ull) {
        double years = static_cast<double>(seconds) / kYear;
        if (std::fabs(years - std::round(years)) < 0.01) return count(static_cast<uint64_t>(std::round(years)), "year");
        std::snprintf(text, sizeof text, "%.1f years", years);
        return text;
    }
    if (seconds % 604800 == 0 && seconds >= 604800) return count(seconds / 604800, "week");
    if (seconds % 86400 == 0 && seconds >= 86400) return count(seconds / 86400, "day");
    if (seconds >= 86400) {
        std::snprintf(text, sizeof text, "%.1f days", static_cast<double>(seconds) / 86400);
        return text;
    }
    if (seconds % 3600 == 0 && seconds >= 3600) return count(seconds / 3600, "hour");
    if (seconds % 60 == 0 && seconds >= 60) return count(seconds / 60, "minute");
    return count(seconds, "second");
}

class Printer {
public:
    Printer(const EngineExports& fn, void* strings) : fn_(fn), strings_(strings) {}

    ZanReportText Text(int index) const {
        ZanReportText text{};
        fn_.ZAN_ReportStrings_GetText(strings_, index, &text);
        return text;
    }

    // The names of a list in one line.
    void Names(const char* label, int first, int count) const {
        std::string line;
        for (int i = 0; i < count; ++i) line += (i ? " " : "") + Shown(Text(first + i).Text);
        std::printf("%-14s %s\n", label, line.c_str());
    }

    // Key and text of each entry of a group.
    void Keyed(const char* heading, int first, int count) const {
        std::printf("\n%s [%s]\n", heading, Text(first).Section);
        for (int i = 0; i < count; ++i) {
            ZanReportText text = Text(first + i);
            std::printf("  %-26s %s\n", text.Key, Shown(text.Text).c_str());
        }
    }

    void ReturnCodes() const {
        std::printf("\nreturn codes [ReturnCodes]\n");
        for (int i = 0; i < 20; ++i) {
            ZanReportText text = Text(ZAN_RS_RETURN_CODES + i);
            std::printf("  %-5s %s\n", text.Key, Shown(text.Text).c_str());
        }
        char example[ZAN_RS_TEXT_SIZE];
        std::printf("  %-5s %s   (code 299: %s)\n", "UK", Shown(Text(ZAN_RS_RETURN_CODES + 20).Text).c_str(),
                    fn_.ZAN_ReportStrings_ReturnCodeText(strings_, 299, example, sizeof example));
    }

    static void Scale(int index, const ZanIntervalScale& s) {
        std::string label = std::string("\"") + s.LabelFormat + "\"";
        std::string range = std::string("\"") + s.RangeFormat + "\"";
        std::printf("  %2d  %-16s %2u x %-10s covers %-11s label %-14s range %s\n", index, s.Name,
                    static_cast<unsigned>(s.SlotCount), Duration(s.SlotLength).c_str(),
                    Duration(uint64_t{s.SlotCount} * s.SlotLength).c_str(), label.c_str(), range.c_str());
    }

    static std::string Shown(const char* text) { return text[0] ? text : "(empty)"; }

private:
    const EngineExports& fn_;
    void* strings_;
};

std::string HourList(const uint16_t* hours, uint16_t count) {
    std::string line;
    for (uint16_t i = 0; i < count; ++i) line += (i ? " " : "") + std::to_string(hours[i]);
    return line.empty() ? "(none)" : line;
}

const char* DateOrderText(int16_t order) {
    switch (order) {
        case 0: return "month-day-year";
        case 1: return "day-month-year";
        case 2: return "year-month-day";
        default: return "unknown (dates are left out)";
    }
}

// The file name of a path without folder and extension.
std::string BaseName(const std::string& path) {
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    return name.substr(0, name.rfind('.'));
}

int RunVocab(const std::vector<std::string>& args) {
    CommandLine line;
    if (!ReadCheckedCommandLine(kName, args, &line) || !line.arguments().empty()) return UsageError(kName);
    const std::string app = line.Value("--app");
    const std::string language = line.Value("--lang", "ENGLISH");
    if (app.empty()) return UsageError(kName);

    const bool stream = line.Has("--stream");
    EngineLibrary engine(stream ? kStreamEngine : kWebEngine);
    const EngineExports& fn = engine.exports();
    EngineSession::Options options;
    options.applicationFolder = app;
    options.network = false;
    options.installAppData = true;
    auto session = OpenSession("vocab", engine, options);
    if (!session) return 1;

    int32_t complete = 0;
    void* strings = fn.ZAN_ReportStrings_Load(language.c_str(), &complete);
    if (!strings || !complete) {
        std::fprintf(stderr, "quorvane vocab: out of memory\n");
        fn.ZAN_ReportStrings_Free(strings);
        return 1;
    }
    ZanReportStringsInfo info{};
    fn.ZAN_ReportStrings_GetInfo(strings, &info);
    Printer print(fn, strings);

    std::printf("vocabulary of a report in %s\n", language.c_str());
    std::printf("  %-14s %s\n", stream ? "REPORT.INI" : "report.ini", info.ReportIniPath);
    std::string file = info.LanguageFile;
    if (file.empty())
        std::printf("  %-14s (none could be loaded: the words are those of report.ini as it stands)\n",
                    "language file");
    else if (!qv::text::EqualsNoCase(BaseName(file), language))
        std::printf("  %-14s %s (no usable language file \"%s\": the fallback)\n", "language file", file.c_str(),
                    language.c_str());
    else
        std::printf("  %-14s %s\n", "language file", file.c_str());

    std::printf("\n");
    print.Names("weekdays", ZAN_RS_SHORT_WEEKDAYS, 7);
    print.Names("", ZAN_RS_LONG_WEEKDAYS, 7);
    print.Names("months", ZAN_RS_SHORT_MONTHS, 12);
    print.Names("", ZAN_RS_LONG_MONTHS, 12);
    std::printf("%-14s %s, \"%s\" between date parts, \"%s\" between time parts\n", "dates",
                DateOrderText(info.DateOrder), print.Text(ZAN_RS_INTL).Text, print.Text(ZAN_RS_INTL + 1).Text);
    std::printf("%-14s %s\n", "work hours", HourList(info.WorkHours, info.WorkHourCount).c_str());
    std::printf("%-14s %s\n", "after hours", HourList(info.AfterHours, info.AfterHourCount).c_str());

    print.ReturnCodes();
    if (stream) {
        print.Keyed("generic texts", ZAN_RS_STREAM_GENERIC, 5);
        print.Keyed("address types", ZAN_RS_STREAM_IP_TYPES, 4);
        print.Keyed("domain suffixes", ZAN_RS_STREAM_SUFFIXES, 9);
        print.Keyed("legends", ZAN_RS_STREAM_LEGENDS, 17);
        print.Keyed("formats", ZAN_RS_STREAM_INTL, 4);
    } else {
        print.Keyed("generic texts", ZAN_RS_GENERIC, 12);
        print.Keyed("address types", ZAN_RS_IP_TYPES, 4);
        print.Keyed("domain suffixes", ZAN_RS_SUFFIXES, 9);
        print.Keyed("legends", ZAN_RS_LEGENDS, 10);
        print.Keyed("formats", ZAN_RS_INTL, 4);
        print.Keyed("regions", ZAN_RS_REGIONS, 16);
    }

    ZanIntervalScale scale;
    if (info.ScaleCount) {
        std::printf("\ninterval scales [Interval]: %u\n", static_cast<unsigned>(info.ScaleCount));
        for (int i = 0; fn.ZAN_ReportStrings_GetScale(strings, i, &scale); ++i) Printer::Scale(i, scale);
    } else {
        std::printf("\ninterval scales [Interval]: none; a run uses the built-in scales:\n");
        for (int i = 0; fn.ZAN_GetBuiltInIntervalScale(i, &scale); ++i) Printer::Scale(i, scale);
    }

    ZanCodedName entry;
    std::printf("\ncountries [Countries]: %u\n", static_cast<unsigned>(info.CountryCount));
    for (int i = 0; fn.ZAN_ReportStrings_GetCountry(strings, i, &entry); ++i) std::printf("  %-9s %s\n", entry.Code, entry.Name);
    std::printf("\nUS states [US States]: %u\n", static_cast<unsigned>(info.StateCount));
    for (int i = 0; fn.ZAN_ReportStrings_GetState(strings, i, &entry); ++i) std::printf("  %-9s %s\n", entry.Code, entry.Name);
    fn.ZAN_ReportStrings_Free(strings);
    return 0;
}

}  // namespace

const std::vector<Option> kVocabOptions = {
    shared::kApp,
    shared::kLang,
    shared::kStream};

QUORVANE_COMMAND("vocab", kUsage,
                 "show the report vocabulary (day and month names, return-code texts, time scales, countries, "
                 "states) a run of an application folder uses",
                 RunVocab, kVocabOptions);

}  // namespace quorvane
