#include "host/LogsProfile.h"

#include <glob.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "host/CommandOptions.h"
#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/LogPath.h"
#include "platform/text/Ascii.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDescriptionPrefix = "Logs: ";

bool HasWildcard(const std::string& word) { return word.find_first_of("*?") != std::string::npos; }

using qv::text::EndsWithNoCase;

// A profile file: the extension of the engine's profiles, or the section a
// profile file begins with.
bool IsProfileFile(const std::string& path) {
    if (EndsWithNoCase(path, ".wlp")) return true;
    std::ifstream in(path, std::ios::binary);
    char head[9] = {};
    in.read(head, sizeof head);
    return in.gcount() == sizeof head && std::memcmp(head, "[Profile]", sizeof head) == 0;
}

// The log word made absolute and tidied ("./a/../b.log" is "/cwd/b.log").
std::string AbsoluteLogPath(const std::string& word) {
    std::error_code error;
    return fs::absolute(word, error).lexically_normal().string();
}

// Says on stderr why a log word cannot be used; false then.
bool CheckLog(const char* command, const std::string& word, const std::string& path) {
    std::error_code error;
    if (HasWildcard(word)) {
        glob_t found{};
        bool any = false;
        if (::glob(path.c_str(), GLOB_NOSORT, nullptr, &found) == 0)
            for (size_t i = 0; i < found.gl_pathc && !any; ++i) any = fs::is_regular_file(found.gl_pathv[i], error);
        ::globfree(&found);
        if (!any) std::fprintf(stderr, "quorvane %s: no log file matches %s\n", command, word.c_str());
        return any;
    }
    if (!fs::exists(path, error)) {
        std::fprintf(stderr, "quorvane %s: no log file %s\n", command, word.c_str());
        return false;
    }
    if (fs::is_directory(path, error)) {
        std::string folder = word;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        std::fprintf(stderr, "quorvane %s: %s is not a log file but a folder (give the files of a folder as %s/*)\n",
                     command, word.c_str(), folder.c_str());
        return false;
    }
    if (!fs::is_regular_file(path, error)) {
        std::fprintf(stderr, "quorvane %s: %s %s\n", command, word.c_str(), UnreadableLogReason(path).c_str());
        return false;
    }
    if (!std::ifstream(path, std::ios::binary)) {
        std::fprintf(stderr, "quorvane %s: cannot read the log %s\n", command, word.c_str());
        return false;
    }
    return true;
}

// ~/.quorvane/app/, made when missing (mode 0700: the profiles name the
// user's logs); empty when there is no home folder.
std::string DefaultApplicationFolder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    std::string top = (fs::path(home) / ".quorvane").lexically_normal().string();
    std::string folder = top + "/app";
    std::error_code error;
    fs::create_directories(folder, error);
    ::chmod(top.c_str(), 0700);
    ::chmod(folder.c_str(), 0700);
    return fs::is_directory(folder, error) ? folder : std::string();
}

std::vector<std::string> SortedPaths(const AnalysisProfile* p) {
    std::vector<std::string> paths;
    for (uint32_t i = 0; i < p->Servers.Count; ++i)
        if (const ServerInfo* s = p->Servers.Items[i]) paths.emplace_back(s->Path, strnlen(s->Path, sizeof s->Path));
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string ProfilePath(const EngineExports& zan, const AnalysisProfile* p) {
    char path[ANALYSISPROFILE_PATH_SIZE] = "";
    zan.ConstructAnalysisProfilePath(path, p);
    return path;
}

// The path of the profile made for exactly these logs (sorted), or empty.
std::string FindLogsProfile(const EngineExports& zan, const std::vector<std::string>& logs) {
    std::string found;
    // The enumeration is run to its end so that the next one starts afresh.
    while (AnalysisProfile* p = zan.LogGetNextProfile(nullptr, nullptr, nullptr)) {
        if (found.empty() && std::strncmp(p->Description, kDescriptionPrefix, std::strlen(kDescriptionPrefix)) == 0 &&
            !p->Servers.IsCluster && p->Servers.Protocol == 0 && SortedPaths(p) == logs)
            found = ProfilePath(zan, p);
        zan.AnalysisProfile_Free(p);
    }
    return found;
}

// "Logs: access.log, access.log.1.gz" (the file names, cut to fit).
std::string Description(const std::vector<std::string>& words) {
    std::string text = kDescriptionPrefix;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i) text += ", ";
        text += fs::path(words[i]).filename().string();
    }
    if (text.size() >= ANALYSISPROFILE_DESCRIPTION_SIZE)
        text = text.substr(0, ANALYSISPROFILE_DESCRIPTION_SIZE - 4) + "...";
    return text;
}

// Makes the profile of these logs; its path, or empty after saying why.
std::string MakeLogsProfile(const char* command, const EngineExports& zan, const std::vector<std::string>& words,
                            const std::vector<std::string>& logs) {
    // The profile folder must exist before a name can be claimed in it.
    char folderPath[ANALYSISPROFILE_PATH_SIZE] = "";
    zan.BuildUniqueZanthFileName(folderPath, nullptr, nullptr);
    std::string folder = fs::path(folderPath).parent_path().string();
    std::error_code error;
    if (!folder.empty()) fs::create_directories(folder, error);

    AnalysisProfile* p = zan.AnalysisProfile_New();
    if (!p) {
        std::fprintf(stderr, "quorvane %s: out of memory\n", command);
        return {};
    }
    std::snprintf(p->Description, sizeof p->Description, "%s", Description(words).c_str());
    for (const std::string& log : logs) {
        if (!zan.ServerList_AddServer(&p->Servers, "LocalMachine", log.c_str(), "", "")) {
            std::fprintf(stderr, "quorvane %s: cannot add the log source %s\n", command, log.c_str());
            zan.AnalysisProfile_Free(p);
            return {};
        }
    }
    std::string path;
    if (zan.ZAN_CreateZanthEntry(p) == ZANTHENTRY_OK)
        path = ProfilePath(zan, p);
    else
        std::fprintf(stderr, "quorvane %s: cannot create a profile in %s\n", command, folder.c_str());
    zan.AnalysisProfile_Free(p);
    return path;
}

// The files a log word names: itself, or the regular files its pattern
// matches.
std::vector<std::string> FilesOf(const std::string& path) {
    if (!HasWildcard(path)) return {path};
    std::vector<std::string> files;
    glob_t found{};
    std::error_code error;
    if (::glob(path.c_str(), 0, nullptr, &found) == 0)
        for (size_t i = 0; i < found.gl_pathc; ++i)
            if (fs::is_regular_file(found.gl_pathv[i], error)) files.emplace_back(found.gl_pathv[i]);
    ::globfree(&found);
    return files;
}

// True when a line of one of the logs is in a log format the engine reads
// (the reading stops at the first record). Otherwise says, for each file,
// that it is empty or that no line of it is, with the count of lines read.
bool AnyLogHasRecords(const char* command, const EngineExports& zan, const std::vector<std::string>& logs) {
    std::vector<std::pair<std::string, uint64_t>> foreign;
    std::vector<std::string> empty;
    std::error_code error;
    for (const std::string& log : logs) {
        for (const std::string& file : FilesOf(log)) {
            void* parse = zan.ZAN_ParseOpen(file.c_str());
            if (!parse) {
                // An archive that cannot be unpacked, a file that cannot be
                // opened: the run says why.
                return true;
            }
            ZanParsedRecord record{};
            bool any = zan.ZAN_ParseNext(parse, &record) == 3;
            ZanParseStats stats{};
            zan.ZAN_ParseGetStats(parse, &stats);
            zan.ZAN_ParseClose(parse);
            if (!any && stats.linesRead == 0 && fs::file_size(file, error) == 0) {
                empty.push_back(file);
                continue;
            }
            if (any || stats.linesRead == 0 || stats.skipped >= stats.linesRead) return true;
            foreign.emplace_back(file, stats.linesRead);
        }
    }
    for (const std::string& file : empty) std::fprintf(stderr, "quorvane %s: the log %s is empty\n", command, file.c_str());
    for (const auto& [file, lines] : foreign)
        std::fprintf(stderr, "quorvane %s: no line of %s is in a known log format (%llu lines read)\n", command,
                     file.c_str(), static_cast<unsigned long long>(lines));
    return false;
}

}  // namespace

bool NamesLogs(const std::string& word) {
    if (word.empty() || word[0] == '-') return false;
    if (HasWildcard(word)) return true;
    std::error_code error;
    if (fs::is_regular_file(word, error)) return !IsProfileFile(word);
    if (fs::exists(word, error)) return true;  // a folder: said to be no log
    // No such file: a bare name is a profile's name in the profile folder,
    // and a .wlp path a profile file; anything else is a log that is not
    // there.
    if (EndsWithNoCase(word, ".wlp")) return false;
    return word.find('/') != std::string::npos || word.find('.') != std::string::npos;
}

int TakeLogsInPlaceOfProfile(const char* command, std::vector<std::string>* args, std::string* made) {
    std::error_code error;
    // A line the command refuses names no logs: the command says what is
    // wrong with it.
    CommandLine line;
    if (!ReadCheckedCommandLine(command, *args, &line)) return -1;
    // The arguments that may name logs, by their places in the line's words.
    std::vector<std::string> all = line.words();
    std::vector<size_t> positional;
    for (size_t n = 0; n < line.arguments().size(); ++n)
        if (const std::string& a = line.arguments()[n]; !a.empty() && a[0] != '-')
            positional.push_back(line.argumentPlaces()[n]);
    std::string app = line.Value("--app");
    std::vector<std::string> words, logs;
    for (size_t i : positional) words.push_back(all[i]);
    if (std::none_of(words.begin(), words.end(), NamesLogs)) return -1;
    for (const std::string& word : words) {
        if (!NamesLogs(word)) {
            std::fprintf(stderr, "quorvane %s: %s is a profile; give either one profile or log files\n", command,
                         word.c_str());
            return 2;
        }
        std::string path = AbsoluteLogPath(word);
        if (!CheckLog(command, word, path)) return 1;
        if (path.size() >= SERVERINFO_PATH_SIZE) {
            std::fprintf(stderr, "quorvane %s: the log path %s is longer than %d characters\n", command, path.c_str(),
                         SERVERINFO_PATH_SIZE - 1);
            return 1;
        }
        logs.push_back(path);
    }
    std::vector<std::string> sorted = logs;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

    // A new application folder is made for the logs' profile, as the
    // default one is, but only inside a folder that exists: a mistyped path
    // is named, not made.
    if (!app.empty() && !fs::is_directory(app, error)) {
        fs::path folder = fs::absolute(app, error).lexically_normal();
        if (!folder.has_filename()) folder = folder.parent_path();
        if (!fs::is_directory(folder.parent_path(), error) || !fs::create_directory(app, error)) {
            std::fprintf(stderr, "quorvane %s: the application folder %s does not exist\n", command, app.c_str());
            return 1;
        }
    }
    if (app.empty()) {
        app = DefaultApplicationFolder();
        if (app.empty()) {
            std::fprintf(stderr, "quorvane %s: no home folder for ~/.quorvane/app; name an application folder (--app)\n",
                         command);
            return 1;
        }
        all.insert(all.begin(), {"--app", app});
        for (size_t& i : positional) i += 2;
    }

    EngineLibrary engine(kWebEngine);
    const EngineExports& zan = engine.exports();
    EngineSession::Options options;
    options.applicationFolder = app;
    options.network = false;
    auto session = OpenSession(command, engine, options);
    if (!session) return 1;
    std::string profilePath = FindLogsProfile(zan, sorted);
    if (profilePath.empty()) {
        // No profile is made for files that hold no log (a binary or
        // foreign file).
        if (!AnyLogHasRecords(command, zan, sorted)) return 1;
        // The same log named twice is one source.
        std::vector<std::string> unique;
        for (const std::string& log : logs)
            if (std::find(unique.begin(), unique.end(), log) == unique.end()) unique.push_back(log);
        profilePath = MakeLogsProfile(command, zan, words, unique);
        if (profilePath.empty()) return 1;
        std::fprintf(stderr, "quorvane %s: made the profile %s for these logs\n", command, profilePath.c_str());
        if (made) *made = profilePath;
    }

    // The log words become the profile's path.
    for (size_t n = positional.size(); n-- > 1;) all.erase(all.begin() + static_cast<long>(positional[n]));
    all[positional[0]] = profilePath;
    *args = all;
    return 0;
}

}  // namespace quorvane
