/*
 * Keeps the texts of one report language in memory and finds them by name. Both load calls end in
 * Load, which lists candidate files, reads the first that opens, has ParseLanguageFile cut it into
 * pairs and sorts them for Lookup's binary search. The table is kept together with the path it
 * came from, because that path decides whether the next load can be skipped. Lookup hands out
 * copies, so a later load does not disturb a caller's text.
 */
#include "analysis/LanguageVariables.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

#include "foundation/Engine.h"
#include "foundation/EngineEnvironment.h"
#include "foundation/HostTexts.h"
#include "foundation/StringHelpers.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The folder part of a path: up to and including its last '\' or '/'.
std::string FolderPart(const std::string& path) {
    // Without a separator the folder is empty, and the fallbacks are then bare file names.
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The language the module INI names for reports.
std::string ModuleReportLanguage() {
    char language[260];
    // A missing entry gives "english", so the same file may then stand twice among the candidates.
    GetPrivateProfileString("Language", "Report", kFallbackLanguage, language, sizeof language,
                            ModuleIniPath().c_str());
    return language;
}

}  // namespace

bool IsSafeLanguageName(const std::string& language) {
    return !language.empty() && language.find_first_of("\\/") == std::string::npos &&
           language.find("..") == std::string::npos;
}

std::vector<std::pair<std::string, std::string>> ParseLanguageFile(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> entries;
    size_t at = 0;
    for (;;) {
        size_t open = text.find('<', at);
        if (open == std::string::npos) break;
        size_t close = text.find('>', open + 1);
        if (close == std::string::npos) break;
        // No brace after this name: none after a later one either (looking
        // again for each name would cost time quadratic in the text).
        size_t brace = text.find('{', close + 1);
        if (brace == std::string::npos) break;
        // In "<A>{1}<B>{{x}y}}" A gets "1"; B's doubled brace makes the search look for "}}", so
        // its value is "x}y".
        bool doubled = brace + 1 < text.size() && text[brace + 1] == '{';
        size_t start = brace + (doubled ? 2 : 1);
        size_t end = text.find(doubled ? "}}" : "}", start);
        if (end == std::string::npos) break;
        entries.emplace_back(text.substr(open + 1, close - open - 1), text.substr(start, end - start));
        at = end + (doubled ? 2 : 1);
    }
    return entries;
}

bool LanguageVariableStore::LoadPath(const std::string& path, size_t maxPathLength, std::string* loadedPath) {
    return Load(FolderPart(path), &path, maxPathLength, loadedPath);
}

bool LanguageVariableStore::LoadLanguage(const std::string& folder, const std::string& language,
                                         std::string* loadedPath) {
    // A null first path also bypasses the already-loaded test, so a fallback is read from disk
    // again.
    if (!IsSafeLanguageName(language)) return Load(folder, nullptr, std::string::npos, loadedPath);
    std::string path = folder + language + kLanguageFileExtension;
    return Load(folder, &path, std::string::npos, loadedPath);
}

bool LanguageVariableStore::Load(const std::string& folder, const std::string* firstPath, size_t maxPathLength,
                                 std::string* loadedPath) {
    std::unique_lock<std::mutex> lock(mutex_);
    // After a fallback, loadedPath_ names the fallback's file, so asking again for the missing one
    // goes through the candidates again.
    if (firstPath && !loadedPath_.empty() && AsciiCompareNoCase(firstPath->c_str(), loadedPath_.c_str()) == 0) {
        if (loadedPath) *loadedPath = loadedPath_;
        return true;
    }
    // A failed load leaves the table empty and names no file, so that the
    // next load of the old file reads it again.
    entries_.clear();
    loadedPath_.clear();
    if (loadedPath) loadedPath->clear();

    try {
        std::vector<std::string> candidates;
        if (firstPath) candidates.push_back(*firstPath);
        std::string configured = ModuleReportLanguage();
        if (IsSafeLanguageName(configured)) candidates.push_back(folder + configured + kLanguageFileExtension);
        candidates.push_back(folder + kFallbackLanguage + kLanguageFileExtension);

        std::string tried;
        std::string opened;
        std::string bytes;
        int error = ENOENT;
        for (size_t i = 0; i < candidates.size() && opened.empty(); ++i) {
            const std::string& candidate = candidates[i];
            // From LoadPath the first candidate is the caller's own path and is exempt. A skipped
            // fallback does not become tried, so it is not reported back either.
            if (i > 0 && candidate.size() > maxPathLength) continue;
            tried = candidate;
            std::string onDisk = qv::fs::ResolvePath(candidate);
            // Cleared so that an error left by an earlier call is not reported; ENOENT stands in
            // when the read sets none.
            errno = 0;
            if (qv::fs::ReadFile(onDisk, &bytes))
                opened = onDisk;
            else
                error = errno ? errno : ENOENT;
        }
        if (opened.empty()) {
            char message[1200];
            std::snprintf(message, sizeof message, "Can't load file %s  (err = %d)", tried.c_str(), error);
            if (loadedPath) *loadedPath = tried;
            lock.unlock();  // the host's display may look texts up
            ShowReportError("Load", message);
            return false;
        }

        entries_ = ParseLanguageFile(bytes);
        // Pairs sort by name, then value: "<A>{2}<A>{1}" puts ("A", "1") first, and that is the
        // one Lookup finds.
        std::sort(entries_.begin(), entries_.end());
        loadedPath_ = opened;
        if (loadedPath) *loadedPath = opened;
        return true;
    } catch (const std::bad_alloc&) {
        // Memory may run out after the table was filled but before the path was stored; emptying
        // both keeps them in step.
        entries_.clear();
        loadedPath_.clear();
        return false;
    }
}

bool LanguageVariableStore::Lookup(const std::string& name, std::string* value) const {
    std::lock_guard<std::mutex> lock(mutex_);
    value->clear();
    // The search gives the first entry not below name, which can be a different name, hence the
    // comparison after it.
    auto found = std::lower_bound(entries_.begin(), entries_.end(), name,
                                  [](const auto& entry, const std::string& key) { return entry.first < key; });
    if (found == entries_.end() || found->first != name) return false;
    *value = found->second;
    return true;
}

std::string LanguageVariableStore::LoadedPath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return loadedPath_;
}

size_t LanguageVariableStore::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

void LanguageVariableStore::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Forgetting the path as well makes the next load read the file even when it is the same one.
    entries_.clear();
    loadedPath_.clear();
}

LanguageVariableStore& TheLanguageVariables() { return TheEngine().State<LanguageVariableStore>(); }

ZAN_NAMESPACE_END
