// quorvane warehouse read, sources, sets, servers, test and choose: a data
// set read back record by record, and the choosers and checks of the host's
// settings pages, through the web engine's forwarders.
//
//   warehouse read NAME --dsn DSN [--user U] [--password P|-] [--from T --to T]
//                  [--position N] [--count C]
//       opens the data set (Warehouse_OpenLogfile with
//       "DSN:NAME:U:P") and prints C records (default 10) from position N
//       (default 0), one a line: position, local time, host, user, site,
//       method, path, query, protocol, status, size, referrer, agent, cookie
//       and machine, separated by tabs; past the rows "no more rows (110)".
//       --from/--to: the hits of that range of the machine's local wall
//       clock only (a date, or seconds since 1970 of that wall clock).
//   warehouse sources           the ODBC data sources and their drivers
//   warehouse sets --dsn DSN [--user U] [--password P|-]
//                               the data sets of a data source
//   warehouse servers NAME --dsn DSN [--user U] [--password P|-]
//                               the machines whose hits the data set holds
//   warehouse test NAME --dsn DSN [--user U] [--password P|-]
//                               checks the data-set name and the connection
//   warehouse choose --conn CONN|- [--pick NAME]
//                               the data-set chooser: --pick selects NAME and
//                               presses OK as a user would; without it the
//                               names are listed on standard error and a
//                               number or a name is read from standard input
//                               (an empty line cancels)
//
// The password is never printed: "--password -" reads it from standard
// input, and $QUORVANE_DSN_PASSWORD stands for a --password left out.
// Exit status: 0 the library answered as asked, 1 it did not (or the engine
// or the library is missing), 2 usage error.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/EngineLibrary.h"
#include "host/SecretInput.h"
#include "host/TimeText.h"
#include "host/WarehouseBrowse.h"
#include "host/WarehouseOptions.h"
#include "platform/odbc/ConnectionText.h"
#include "platform/ui/Dialog.h"
#include "zanthor/Warehouse.h"

namespace quorvane {
namespace {

constexpr const char* kName = "warehouse";
constexpr int kUsage = 2;

struct Options {
    std::string action, name, dsn, user, password, connection, pick;
    std::string fromText, toText;
    bool haveName = false, haveDsn = false, havePassword = false, haveConnection = false, havePick = false;
    bool haveFrom = false, haveTo = false;
    uint64_t position = 0;
    uint64_t count = 10;
};

bool ReadNumber(const std::string& text, uint64_t* out) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19) return false;
    *out = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

bool ReadOptions(const std::vector<std::string>& args, Options* o) {
    o->action = args[0];
    CommandLine line;
    if (!ReadWarehouseOptions(args,
                              {"--dsn", "--user", "--password", "--conn", "--pick", "--from", "--to", "--position",
                               "--count"},
                              &line) ||
        line.arguments().size() > 1)
        return false;
    o->haveName = !line.arguments().empty();
    if (o->haveName) o->name = line.arguments()[0];
    o->haveDsn = line.Has("--dsn");
    o->dsn = line.Value("--dsn");
    o->user = line.Value("--user");
    o->havePassword = line.Has("--password");
    o->password = line.Value("--password");
    o->haveConnection = line.Has("--conn");
    o->connection = line.Value("--conn");
    o->havePick = line.Has("--pick");
    o->pick = line.Value("--pick");
    o->haveFrom = line.Has("--from");
    o->fromText = line.Value("--from");
    o->haveTo = line.Has("--to");
    o->toText = line.Value("--to");
    for (const std::string& value : line.Values("--position"))
        if (!ReadNumber(value, &o->position)) return false;
    for (const std::string& value : line.Values("--count"))
        if (!ReadNumber(value, &o->count)) return false;
    const std::string& c = o->action;
    const bool needsName = c == "read" || c == "servers" || c == "test";
    const bool needsDsn = needsName || c == "sets";
    if (needsName != o->haveName || needsDsn != o->haveDsn || (needsDsn && o->dsn.empty())) return false;
    if ((c == "choose") != o->haveConnection || (o->havePick && c != "choose")) return false;
    if ((o->haveFrom || o->haveTo || o->position || o->count != 10) && c != "read") return false;
    return o->haveFrom == o->haveTo;
}

// The password: --password (or "-": standard input), else the environment.
bool ReadPassword(Options* o) {
    const char* env = std::getenv("QUORVANE_DSN_PASSWORD");
    if (!o->havePassword && !(env && *env)) return true;
    std::optional<std::string> read =
        ReadSecret(o->havePassword ? &o->password : nullptr, "QUORVANE_DSN_PASSWORD", "the password");
    if (!read) return false;
    o->password = *read;
    return true;
}

// The key=value pairs of a reply, decoded, in order.
std::vector<std::pair<std::string, std::string>> Pairs(const std::string& reply) {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t start = 0;
    while (start < reply.size()) {
        size_t end = reply.find('&', start);
        if (end == std::string::npos) end = reply.size();
        const std::string pair = reply.substr(start, end - start);
        const size_t equals = pair.find('=');
        if (equals != std::string::npos)
            pairs.emplace_back(pair.substr(0, equals), DecodeReplyValue(pair.substr(equals + 1)));
        start = end + 1;
    }
    return pairs;
}

std::string Field(const char* text, size_t width) { return std::string(text, strnlen(text, width)); }

int Read(const EngineExports& fn, const Options& o) {
    uint32_t from = 0, to = 0;
    if (o.haveFrom) {
        // The reader counts times as the engines do: the wall clock of the
        // machine's zone taken as UTC.
        if (!ParseUtcTime(o.fromText, &from) || !ParseUtcTime(o.toText, &to) || to < from) {
            std::fprintf(stderr, "quorvane warehouse: --from and --to must be times, the end not before the start\n");
            return kUsage;
        }
    }
    const std::string openText = o.dsn + ":" + o.name + ":" + o.user + ":" + o.password;
    WarehouseReader* reader = fn.Warehouse_OpenLogfile(openText.c_str(), from, to);
    if (!reader) {
        // The reader passes the password even without a user name.
        std::string connection = "DSN=" + qv::odbc::ConnectionValue(o.dsn) + ";";
        if (!o.user.empty()) connection += "UID=" + qv::odbc::ConnectionValue(o.user) + ";";
        if (!o.password.empty()) connection += "PWD=" + qv::odbc::ConnectionValue(o.password) + ";";
        if (SayConnectionFailure(connection, "data source " + o.dsn)) return 1;
        std::fprintf(stderr,
                     "quorvane warehouse: data set %s of data source %s cannot be opened (QUORVANE_TRACE=stderr "
                     "tells more)\n",
                     o.name.c_str(), o.dsn.c_str());
        return 1;
    }
    for (uint64_t i = 0; i < o.count; ++i) {
        const uint64_t position = o.position + i;
        WarehouseRecord r;
        const int32_t answer = fn.Warehouse_ReadRecord(reader, static_cast<uint32_t>(position),
                                                       static_cast<uint32_t>(position >> 32), &r);
        if (answer == 110) {
            std::printf("%llu\tno more rows (110)\n", static_cast<unsigned long long>(position));
            break;
        }
        if (answer != 10) {
            std::printf("%llu\tanswer %d\n", static_cast<unsigned long long>(position), answer);
            break;
        }
        std::printf("%llu\t%s", static_cast<unsigned long long>(position), UtcTimeText(r.time).c_str());
        for (const std::string& f :
             {Field(r.host, sizeof r.host), Field(r.user, sizeof r.user), Field(r.server, sizeof r.server),
              Field(r.method, sizeof r.method), Field(r.url, sizeof r.url), Field(r.query, sizeof r.query),
              Field(r.protocol, sizeof r.protocol), Field(r.status, sizeof r.status), Field(r.size, sizeof r.size),
              Field(r.referer, sizeof r.referer), Field(r.agent, sizeof r.agent), Field(r.cookie, sizeof r.cookie),
              Field(r.machine, sizeof r.machine)})
            std::printf("\t%s", f.c_str());
        std::printf("\n");
    }
    fn.Warehouse_CloseLogfile(reader);
    return 0;
}

int Choose(const EngineExports& fn, const Options& o) {
    std::string connection = o.connection;
    std::optional<std::string> read = ReadConnectionText(kName, &connection);
    if (!read || read->empty()) return UsageError(kName);
    connection = *read;
    bool picked = true;
    qv::ui::Window window([&](qv::ui::Dialog& dialog) {
        qv::ui::ListView* list = dialog.listView(1000);
        if (!list) {
            dialog.Press(qv::ui::IDCANCEL);
            return;
        }
        if (o.havePick) {
            const int index = list->Find(o.pick);
            if (index < 0) {
                picked = false;
                dialog.Press(qv::ui::IDCANCEL);
                return;
            }
            list->Select(index);
            dialog.Press(qv::ui::IDOK);
            return;
        }
        while (!dialog.ended()) {
            for (size_t i = 0; i < list->items().size(); ++i)
                std::fprintf(stderr, "%zu. %s\n", i + 1, list->items()[i].c_str());
            std::fprintf(stderr, "%s (number or name, empty to cancel): ", dialog.caption().c_str());
            std::string line;
            if (!std::getline(std::cin, line) || line.empty()) {
                dialog.Press(qv::ui::IDCANCEL);
                return;
            }
            uint64_t number = 0;
            int index = list->Find(line);
            if (index < 0 && ReadNumber(line, &number) && number >= 1 && number <= list->items().size())
                index = static_cast<int>(number - 1);
            list->Select(index);
            dialog.Press(qv::ui::IDOK);
        }
    });
    char chosen[261] = {};
    const int32_t answer = fn.Warehouse_BrowseTable(&window, connection.c_str(), chosen, sizeof chosen);
    if (answer == 0) {
        std::printf("%s\n", chosen);
        return 0;
    }
    if (answer == 100)
        std::fprintf(stderr, "quorvane warehouse: the data source holds no data set, or cannot be reached (100)\n");
    else if (!picked)
        std::fprintf(stderr, "quorvane warehouse: no data set %s to pick\n", o.pick.c_str());
    else
        std::fprintf(stderr, "quorvane warehouse: no data set chosen (%d)\n", answer);
    return 1;
}

}  // namespace

std::string DecodeReplyValue(const std::string& value) {
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size() && hex(value[i + 1]) >= 0 && hex(value[i + 2]) >= 0) {
            out += static_cast<char>(hex(value[i + 1]) * 16 + hex(value[i + 2]));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

int RunWarehouseBrowse(const std::vector<std::string>& args) {
    Options o;
    if (!ReadOptions(args, &o)) return UsageError(kName);
    if (!ReadPassword(&o)) return UsageError(kName);
    EngineLibrary engine(kWebEngine);
    if (!WarehouseEngineReady(engine)) return 1;
    const EngineExports& fn = engine.exports();
    if (o.action == "read") return Read(fn, o);
    if (o.action == "choose") return Choose(fn, o);
    std::vector<char> reply(64 * 1024);
    const int32_t size = static_cast<int32_t>(reply.size());
    if (o.action == "sources") {
        fn.Warehouse_EnumDataSource(reply.data(), size);
        const auto pairs = Pairs(reply.data());
        for (size_t i = 0; i + 1 < pairs.size(); i += 2)
            std::printf("%s\t%s\n", pairs[i].second.c_str(), pairs[i + 1].second.c_str());
        return 0;
    }
    if (o.action == "sets") {
        fn.Warehouse_EnumSetname(o.dsn.c_str(), o.user.c_str(), o.password.c_str(), reply.data(), size);
        const auto pairs = Pairs(reply.data());
        // An empty list is a data source without data sets, or one that
        // cannot be reached: only the first is an answer.
        if (pairs.empty() && SayConnectionFailure(qv::odbc::BuildConnectionText(o.dsn.c_str(), o.user.c_str(),
                                                                                 o.password.c_str()),
                                                  "data source " + o.dsn))
            return 1;
        for (const auto& [key, value] : pairs) std::printf("%s\n", value.c_str());
        return 0;
    }
    if (o.action == "servers") {
        const int32_t answer =
            fn.Warehouse_EnumServers(o.dsn.c_str(), o.name.c_str(), o.user.c_str(), o.password.c_str(), reply.data(), size);
        if (answer != 0) {
            if (SayConnectionFailure(qv::odbc::BuildConnectionText(o.dsn.c_str(), o.user.c_str(), o.password.c_str()),
                                     "data source " + o.dsn))
                return 1;
            std::fprintf(stderr, "quorvane warehouse: the servers of data set %s cannot be listed (%d)\n",
                         o.name.c_str(), answer);
            return 1;
        }
        const std::string list = reply.data();
        size_t start = 0;
        for (size_t end = list.find(';'); end != std::string::npos; start = end + 1, end = list.find(';', start))
            std::printf("%s\n", DecodeReplyValue(list.substr(start, end - start)).c_str());
        return 0;
    }
    // test
    const int32_t answer =
        fn.Warehouse_TestDataSource(o.dsn.c_str(), o.name.c_str(), o.user.c_str(), o.password.c_str(), reply.data(), size);
    for (const auto& [key, value] : Pairs(reply.data())) std::printf("%s=%s\n", key.c_str(), value.c_str());
    std::printf("warehouse test: %d\n", answer);
    return answer == 0 ? 0 : 1;
}

}  // namespace quorvane
