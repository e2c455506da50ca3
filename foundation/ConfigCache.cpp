/*
 * Holds one qvConfig object per file in a map that belongs to the current engine, and lets C
 * callers work on it by path. Each call turns its path into a canonical key first, so different
 * spellings reach the same object. A file has to be opened before getters, setters or a save have
 * anything to work on. Setters change the object in memory; closing or reopening drops what was
 * not saved.
 */
#include "foundation/ConfigCache.h"

#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include "foundation/Engine.h"
#include "foundation/qvConfig.h"
#include "platform/fs/Path.h"
#include "qv/ExportGuard.h"

ZAN_NAMESPACE_BEGIN

namespace {

using HeldMap = std::map<std::string, std::unique_ptr<qvConfig>>;

// A state of the engine: made at its first use, destroyed (without saving)
// with the engine.
HeldMap& HeldFiles() { return TheEngine().State<HeldMap>(); }

}  // namespace

std::string CanonicalConfigPath(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path disk(qv::fs::ResolvePath(path));
    // The error_code overloads report failure without throwing, so each step can fall back to the
    // best path known so far.
    fs::path absolute = fs::absolute(disk, error);
    if (error) absolute = disk;
    // Resolves the part of the path that exists and tidies the rest as text, so a file not yet
    // made gets a key too. The fallback below works on text alone and follows no links.
    fs::path canonical = fs::weakly_canonical(absolute, error);
    if (error) canonical = absolute.lexically_normal();
    return canonical.string();
}

qvConfig* ConfigCache_Find(const char* path) {
    // The exported functions that pass their path on unchecked rely on this test.
    if (!path || !*path) return nullptr;
    HeldMap& files = HeldFiles();
    auto it = files.find(CanonicalConfigPath(path));
    return it == files.end() ? nullptr : it->second.get();
}

namespace {

int OpenHeld(const char* path) {
    std::string key = CanonicalConfigPath(path);
    HeldMap& files = HeldFiles();
    // emplace keeps an entry that is already there, so without the erase a second open would load
    // into the old object. Pointers obtained from ConfigCache_Find for this path end here.
    files.erase(key);
    // The entry goes in before the load and stays when the load fails: the path then counts as
    // open although the open answered 0.
    qvConfig* config = files.emplace(key, std::make_unique<qvConfig>()).first->second.get();
    std::error_code ignored;  // a folder that cannot be made shows as a failed load
    std::filesystem::create_directories(std::filesystem::path(key).parent_path(), ignored);
    // The held path is absolute, so a later change of the working folder
    // cannot send the save elsewhere.
    return config->Load(key.c_str(), qvConfig::kReadWrite);
}

// Drops the object without saving; a path that is not held erases nothing.
void CloseHeld(const char* path) {
    HeldMap& files = HeldFiles();
    files.erase(CanonicalConfigPath(path));
}

void CloseAllHeld() { HeldFiles().clear(); }

}  // namespace

ZAN_NAMESPACE_END

// The exported C layer: check the arguments, call the registry, let no
// exception out (qv::Guarded).

namespace {

using zan::qvConfig;

const char* SectionText(const char* section) { return section ? section : ""; }

}  // namespace

QV_API int ConfigCache_IsOpen(const char* path) {
    return qv::Guarded(0, [&] { return zan::ConfigCache_Find(path) ? 1 : 0; });
}

QV_API int ConfigCache_Open(const char* path) {
    if (!path || !*path) return 0;
    return qv::Guarded(0, [&] { return zan::OpenHeld(path); });
}

// The 0 passed to the object means look up only, so an unknown section answers 0;
// ConfigCache_AddSection passes 1 to have it made.
QV_API int ConfigCache_SelectSection(const char* path, const char* section) {
    if (!section) return 0;
    return qv::Guarded(0, [&] {
        qvConfig* config = zan::ConfigCache_Find(path);
        return config ? config->SelectSection(section, 0) : 0;
    });
}

QV_API void ConfigCache_AddSection(const char* path, const char* section) {
    if (!section) return;
    qv::Guarded([&] {
        if (qvConfig* config = zan::ConfigCache_Find(path)) config->SelectSection(section, 1);
    });
}

// The answer tells whether the file is held, not whether the key exists: a missing key stores 0
// and answers 1, while a file not held leaves the value untouched.
QV_API int ConfigCache_GetInt(const char* path, const char* key, int* value, const char* section) {
    if (!key || !value) return 0;
    return qv::Guarded(0, [&] {
        qvConfig* config = zan::ConfigCache_Find(path);
        if (!config) return 0;
        *value = config->GetInt(key, 0, SectionText(section));
        return 1;
    });
}

// For example 4294967297 (2^32 + 1) is stored as 1, and 4294967295 as -1.
QV_API void ConfigCache_SetInt(const char* path, const char* key, int64_t value, const char* section) {
    if (!key) return;
    qv::Guarded([&] {
        // The low 32 bits, read as a signed number.
        int low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
        if (qvConfig* config = zan::ConfigCache_Find(path)) config->SetInt(key, low, SectionText(section));
    });
}

// Null is the default handed to GetString, so a missing key answers 1 and stores null; callers
// have to test the pointer as well as the answer.
QV_API int ConfigCache_GetString(const char* path, const char* key, const char** value, const char* section) {
    if (!key || !value) return 0;
    return qv::Guarded(0, [&] {
        qvConfig* config = zan::ConfigCache_Find(path);
        if (!config) return 0;
        *value = config->GetString(key, nullptr, SectionText(section));
        return 1;
    });
}

QV_API void ConfigCache_SetString(const char* path, const char* key, const char* value, const char* section) {
    if (!key || !value) return;
    qv::Guarded([&] {
        if (qvConfig* config = zan::ConfigCache_Find(path)) config->SetString(key, value, SectionText(section));
    });
}

// 0 stands both for a path that is not held and for a save that failed; ConfigCache_IsOpen tells
// them apart.
QV_API int ConfigCache_Save(const char* path) {
    return qv::Guarded(0, [&] {
        qvConfig* config = zan::ConfigCache_Find(path);
        return config ? config->Save(0) : 0;
    });
}

QV_API void ConfigCache_Close(const char* path) {
    if (!path || !*path) return;
    qv::Guarded([&] { zan::CloseHeld(path); });
}

QV_API void ConfigCache_CloseAll(void) {
    qv::Guarded(zan::CloseAllHeld);
}

