// quorvane title: prints the title of a page the way a report shows it
// beside the page's URL (ZAN_GetHTML_Title): the text of its <TITLE>
// element, or of <QVHDR> with --header, for a local file, an ftp:// or an
// http:// URL. The answer is kept in the title cache "title.wdb" of the data
// folder for TitleCacheLifespan seconds (a page without a title too), so a
// second call answers from there.
//
//   title [--app DIR] [--data DIR] [--header] URL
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

namespace quorvane {
namespace {

constexpr const char* kName = "title";

int ShowStatus(void*, const char* text, void*) {
    if (text && *text) std::fprintf(stderr, "%s\n", text);
    return 0;
}

int RunTitle(const std::vector<std::string>& args) {
    EngineSession::Options options;
    std::vector<std::string> words, positional;
    bool header = false;
    for (const std::string& arg : args) {
        if (arg == "--header")
            header = true;
        else
            words.push_back(arg);
    }
    if (!ParseProfileOptions(words, &options, &positional) || positional.size() != 1 || positional[0].empty())
        return UsageError(kName);
    options.dataFolder = KeptDataFolder(options.dataFolder);
    if (options.dataFolder.empty()) {
        std::fprintf(stderr, "quorvane title: no data folder: give --data DIR\n");
        return 1;
    }
    EngineLibrary engine(kWebEngine);
    if (!engine.ok()) {
        std::fprintf(stderr, "quorvane title: cannot use the %s engine: %s\n", kWebEngine, engine.error().c_str());
        return 1;
    }
    EngineSession session(engine, options);
    if (!session.ok()) {
        std::fprintf(stderr, "quorvane title: %s\n", session.error().c_str());
        return 1;
    }
    char title[ZAN_TITLE_SIZE] = "";
    int32_t failed = 0;
    int32_t found = engine->ZAN_GetHTML_Title(header ? 1 : 0, positional[0].c_str(), "", "", title, &ShowStatus,
                                              &failed);
    if (!found) {
        std::fprintf(stderr, "quorvane title: %s\n",
                     failed ? "the server cannot be reached" : "no title (or titles are switched off)");
        return 1;
    }
    std::printf("title: %s\n", title);
    std::printf("cache: %stitle.wdb\n", session.dataFolder().c_str());
    return 0;
}

const std::vector<Option> kOptions = {
    shared::kApp,
    {"--data", "DIR", "the data folder holding the title cache (default ~/.quorvane/data/)"},
    {"--header", nullptr, "the text of the page's <QVHDR> element instead of its <TITLE>"}};

QUORVANE_COMMAND(kName, "[--app DIR] [--data DIR] [--header] URL",
                 "print the title of a page (file, ftp:// or http:// URL), kept in the title cache", RunTitle, kOptions);

}  // namespace
}  // namespace quorvane
