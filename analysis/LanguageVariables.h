// Language variables: the texts of one report language, from a language file
// "<language>.rpl" in the template folder. Report texts stay language-neutral:
// templates name a text as LANG_STR<name> and report.ini values as <name>; the
// language file gives each name its text in this language.
//
// Language file (8-bit text, read whole): entries of a name between '<' and
// '>' and then a value between '{' and '}', or between "{{" and "}}" when the
// value itself holds braces (it ends at the first "}}", so it cannot end with
// a '}'):
//
//   <LongJanuary>{January}
//   <TitleLine>{{Report for {site} today}}
//
// Text between entries, and between a name's '>' and its '{', is ignored; a
// value may hold '<' and line breaks. A name followed by another name before
// any '{' takes the next value and the second name is lost. Names compare
// exactly (case matters). Reading stops at a '<' without its '>' or a '{'
// without its closing brace; the entries before it are kept.
//
// Each engine keeps one table (TheLanguageVariables()): loading a file
// replaces the table, loading the file already loaded (its path compared
// without regard to case) does nothing. The exports fetchvar_ReadVarData and
// fetchvar_GetVarData (include/zanthor/LanguageVariables.h) work on it, so the
// host reads the same texts as the engine.
//
// Fallbacks: when a language file cannot be opened, the language named by
// [Language] Report of the module INI (default "english") is tried in the same
// folder, then "english.rpl". A language name holding '/', '\' or ".." never
// names a file: it counts as a missing file, so a language chosen by a host or
// a profile cannot make the engine read a file outside the template folder.
// When no file opens, the user is shown "Can't load file <last path tried>
// (err = <system error>)" titled "Load" and the table stays empty.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// The language every installation carries, tried last.
inline constexpr const char* kFallbackLanguage = "english";
// The extension of language files.
inline constexpr const char* kLanguageFileExtension = ".rpl";

// True when a language name may become part of a file name: not empty, no
// path separator and no "..".
bool IsSafeLanguageName(const std::string& language);

// The (name, value) entries of a language file's text, in file order.
std::vector<std::pair<std::string, std::string>> ParseLanguageFile(const std::string& text);

class LanguageVariableStore {
public:
    // Loads a language file given by its path (the host's form). A path equal
    // to the loaded file's is not read again. When it cannot be opened, the
    // module INI's language and then "english" are tried in the path's folder;
    // a fallback whose path would be longer than maxPathLength characters is
    // not tried (the caller's buffer must be able to name it). *loadedPath
    // receives the path of the file loaded as it is spelled on disk (or, when
    // none opened, the last path tried). False when no file opened (the user is told) or memory ran
    // out; the table is then empty and no file counts as loaded.
    bool LoadPath(const std::string& path, size_t maxPathLength, std::string* loadedPath);

    // Loads the file of a language in folder (ending with a separator): the
    // language's file when the name is safe (IsSafeLanguageName), else the
    // fallbacks as above. Same answers as LoadPath.
    bool LoadLanguage(const std::string& folder, const std::string& language, std::string* loadedPath);

    // The value of name into *value: true when defined; false and the empty
    // text when not. Of a name defined twice, the smaller value (in byte
    // order) is found.
    bool Lookup(const std::string& name, std::string* value) const;

    // The path of the loaded file; empty when none is loaded.
    std::string LoadedPath() const;
    // The number of entries of the table.
    size_t size() const;
    // Empties the table and forgets the loaded path.
    void Clear();

private:
    // Tries firstPath (when given), then the fallbacks in folder.
    bool Load(const std::string& folder, const std::string* firstPath, size_t maxPathLength,
              std::string* loadedPath);

    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> entries_;  // sorted by name, then value
    std::string loadedPath_;
};

// The table of the engine.
LanguageVariableStore& TheLanguageVariables();

ZAN_NAMESPACE_END
