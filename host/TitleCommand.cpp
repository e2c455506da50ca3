// quorvane title: prints the title of a page the way a report shows it
// beside the page's URL (ZAN_GetHTML_Title): the text of its <TITLE>
// element, or of <QVHDR> with --header, for a local file, an ftp:// or an
// http:// URL. The answer is kept in the title cache "title.wdb" of the data
// folder for TitleCacheLifespan seconds (a page without a title too; a
// server that cannot be reached for a few minutes only), so a second call
// answers from there. With --stream the streaming-media engine
// fetches the page (its hidden window reads an http:// page 1,023 bytes at a
// time; the progress of the fetch shows on stderr).
//
//   title [--app DIR] [--data DIR] [--header] [--stream] URL
//
// The data folder is kept between runs: DIR, else ~/.quorvane/data/.
// Exit status: 0 a title was found, 1 none, 2 usage error.
#include <cstdio>
#include <string>
#include <vector>

#include "host/Command.h"
#include "host/DataFolder.h"
#include "host/ScanCommand.h"
#include "host/SharedOptions.h"
#include "platform/fs/Path.h"

namespace quorvane {
namespace {

constexpr const char* kName = "title";

int ShowStatus(void*, const char* text, void*) {
    if (text && *text) std::fprintf(stderr, "%s\n", text);
    return 0;
}

// The file a local page's URL names (a path, or a file:// URL), or empty for
// a remote URL.
std::string LocalFileOf(const std::string& url) {
    const std::string scheme = "file://";
    if (url.compare(0, scheme.size(), scheme) == 0) return url.substr(scheme.size());
    if (url.find("://") != std::string::npos) return {};
    return url;
}

int RunTitle(const std::vector<std::string>& args) {
    CommandLine line;
    if (!ReadCommandLineOrSayWhy(kName, args, &line)) return kExitUsage;
    const std::vector<std::string>& positional = line.arguments();
    if (positional.size() != 1 || positional[0].empty() || positional[0][0] == '-') return UsageError(kName);
    const bool header = line.Has("--header");
    EngineSession::Options options;
    options.applicationFolder = line.Value("--app");
    options.dataFolder = line.Value("--data");
    if (std::string file = LocalFileOf(positional[0]); !file.empty() && !qv::fs::Exists(qv::fs::ResolvePath(file))) {
        std::fprintf(stderr, "quorvane title: no file %s\n", file.c_str());
        return kExitFailed;
    }
    options.dataFolder = KeptDataFolder(options.dataFolder);
    if (options.dataFolder.empty()) {
        std::fprintf(stderr, "quorvane title: no data folder: give --data DIR\n");
        return 1;
    }
    EngineLibrary engine(line.Has("--stream") ? kStreamEngine : kWebEngine);
    auto session = OpenSession("title", engine, options);
    if (!session) return 1;
    char title[ZAN_TITLE_SIZE] = "";
    int32_t failed = 0;
    int32_t found = engine->ZAN_GetHTML_Title(header ? 1 : 0, positional[0].c_str(), "", "", title, &ShowStatus,
                                              &failed);
    // A page cached without a title (or whose server failed a moment ago)
    // answers with an empty one: that is no title either.
    if (!found || !title[0]) {
        std::fprintf(stderr, "quorvane title: %s\n",
                     failed ? "the server cannot be reached"
                     : found ? "no title (the title cache holds none for this page)"
                             : "no title (or titles are switched off)");
        return 1;
    }
    std::printf("title: %s\n", title);
    std::printf("cache: %stitle.wdb\n", session->dataFolder().c_str());
    return 0;
}

const std::vector<Option> kOptions = {
    shared::kApp,
    {"--data", "DIR", "the data folder holding the title cache (default ~/.quorvane/data/)"},
    {"--header", nullptr, "the text of the page's <QVHDR> element instead of its <TITLE>"},
    shared::kStream};

QUORVANE_COMMAND(kName, "[--app DIR] [--data DIR] [--header] [--stream] URL",
                 "print the title of a page (file, ftp:// or http:// URL), kept in the title cache", RunTitle, kOptions);

}  // namespace
}  // namespace quorvane
