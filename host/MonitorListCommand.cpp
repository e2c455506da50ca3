// quorvane monitor list --app DIR [--sort COLUMN]: the host's list of monitor
// profiles. The profiles are enumerated with QVM_FindProfile until it answers
// 5, each row is the text QVM_GetMainListText gives with its display state,
// and --sort orders the rows with QVM_CompareFunc (columns 0 description,
// 1 type, 2 host, 3 status, 4 time of the last status change).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/CartridgeSession.h"
#include "host/MonitorCommand.h"

namespace quorvane {
namespace {

// Size of the one text buffer that RunList hands to the cartridge, with its length, for the
// headings and again for each profile.
constexpr size_t kLineSize = 1024;

// The terminating zero closes a field just as a tab does, so n tabs give n + 1 fields. "a\t\tb"
// gives "a", "" and "b", and an empty text gives one empty field.
std::vector<std::string> SplitTabs(const char* text) {
    std::vector<std::string> fields;
    std::string field;
    for (const char* p = text;; ++p) {
        if (*p == '\t' || *p == '\0') {
            fields.push_back(field);
            field.clear();
            if (!*p) break;
        } else {
            field += *p;
        }
    }
    return fields;
}

// "220,Profile Description" -> "Profile Description".
std::string ColumnName(const std::string& header) {
    // Only the first comma cuts, so a heading may hold further commas; one without a comma is kept
    // whole.
    size_t comma = header.find(',');
    return comma == std::string::npos ? header : header.substr(comma + 1);
}

int RunList(const std::vector<std::string>& arguments) {
    CommandLine given;
    if (!ReadMonitorLine(arguments, {"--app", "--sort"}, &given) || !given.arguments().empty())
        return MonitorUsageError("list");
    const std::string app = given.Value("--app"), sort = given.Value("--sort");
    if (app.empty()) return MonitorUsageError("list");
    // -1 means no --sort was given, and the rows then keep the order of enumeration.
    int column = -1;
    if (!sort.empty()) {
        // Exactly one digit from 0 to 4 passes, so "9" and "10" are refused before the cartridge
        // is opened.
        if (sort.size() != 1 || sort[0] < '0' || sort[0] > '4') return MonitorUsageError("list");
        column = sort[0] - '0';
    }
    auto session = OpenCartridge("list", app);
    if (!session) return 1;
    auto find = session->Operation<decltype(&QVM_FindProfile)>(5);
    auto listText = session->Operation<decltype(&QVM_GetMainListText)>(29);
    auto compare = session->Operation<decltype(&QVM_CompareFunc)>(31);
    if (!find || !listText || !compare) {
        std::fprintf(stderr, "quorvane monitor list: the cartridge does not offer its profile list\n");
        return 1;
    }

    std::vector<PROFILE*> profiles;
    PROFILE* previous = nullptr;
    for (;;) {
        // Each call gets the record found before it, null on the first round. Any answer but 1, or
        // a null record, ends the list.
        PROFILE* record = nullptr;
        if (find(nullptr, previous, nullptr, &record) != 1 || !record) break;
        profiles.push_back(record);
        previous = record;
    }
    // The stable sort keeps profiles that compare equal in the order they were enumerated.
    if (column >= 0)
        std::stable_sort(profiles.begin(), profiles.end(),
                         [&](PROFILE* a, PROFILE* b) { return compare(a, b, column) < 0; });

    char line[kLineSize];
    // A null profile asks for the headings. The same buffer is overwritten for each profile below,
    // so its fields are split off into strings before the next call.
    listText(nullptr, line, sizeof line);
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> header;
    for (const auto& field : SplitTabs(line)) header.push_back(ColumnName(field));
    header.push_back("State");
    header.push_back("File");
    rows.push_back(header);
    for (PROFILE* profile : profiles) {
        uint32_t state = listText(profile, line, sizeof line);
        std::vector<std::string> row = SplitTabs(line);
        // The row is cut or padded to the number of text columns, so the two cells added next fall
        // under State and File. With five text headings the header has seven cells and the row is
        // brought to five.
        row.resize(header.size() - 2);
        row.push_back(std::to_string(state));
        const char* slash = std::strrchr(profile->ProfileFile, '/');
        row.push_back(slash ? slash + 1 : profile->ProfileFile);
        rows.push_back(row);
    }
    // Each row has as many cells as the header, which keeps the index into widths in range.
    std::vector<size_t> widths(header.size(), 0);
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    for (const auto& row : rows) {
        std::string text;
        for (size_t i = 0; i < row.size(); ++i) {
            text += row[i];
            // Each width is the largest size in its column, so the unsigned subtraction cannot
            // wrap. A cell of 4 in a column of 10 gets 8 blanks; the last cell gets none.
            if (i + 1 < row.size()) text += std::string(widths[i] - row[i].size() + 2, ' ');
        }
        std::printf("%s\n", text.c_str());
    }
    std::printf("%zu profile%s\n", profiles.size(), profiles.size() == 1 ? "" : "s");
    return 0;
}

QUORVANE_MONITOR_COMMAND("list", "--app DIR [--sort 0|1|2|3|4]",
                         "list the monitor profiles as the host's list shows them (sorted by a column)", RunList);

}  // namespace
}  // namespace quorvane
