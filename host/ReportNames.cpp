/*
 * Checks a requested report language and style against the names that the engine's own files
 * offer. Languages come from the .rpl files in the template folder, styles from the section
 * headings of style.ini. A name that is not found, compared without regard to case, is reported
 * together with the known ones.
 */
#include "host/ReportNames.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <strings.h>
#include <system_error>

namespace quorvane {
namespace {

bool SameNoCase(const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) == 0; }

bool Listed(const std::vector<std::string>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return SameNoCase(n, name); });
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text.empty() ? "none" : text;
}

// A language file holds report texts ("<Name>{text}" entries); a template
// is a page with tokens.
bool IsLanguageFile(const std::filesystem::path& path) {
    // Only the first 8192 bytes are searched, so the marker must lie wholly within them. Cutting
    // the buffer to the count read drops the padding of a short file; a file that cannot be opened
    // leaves it empty and is no language file.
    std::ifstream in(path, std::ios::binary);
    std::string head(8192, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    return head.find("<Weekday_Sun>{") != std::string::npos;
}

}  // namespace

std::vector<std::string> ReportLanguages(const std::string& templateFolder) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(templateFolder, error)) {
        const std::filesystem::path& path = entry.path();
        if (!SameNoCase(path.extension().string(), ".rpl") || !entry.is_regular_file(error)) continue;
        if (IsLanguageFile(path)) names.push_back(path.stem().string());
    }
    // Directory order is unspecified; sorting keeps the list in the error message steady.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> ReportStyles(const std::string& styleFile) {
    std::vector<std::string> names;
    std::ifstream in(styleFile);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] != '[') continue;
        size_t end = line.find(']', start);
        // " [Blue]" gives "Blue", and text behind the bracket is ignored. "[]" has its end at
        // start + 1 and is skipped.
        if (end != std::string::npos && end > start + 1) names.push_back(line.substr(start + 1, end - start - 1));
    }
    return names;
}

// Returns 0 when both names pass, else 2. The language is checked first, so with two unknown names
// only the language is reported. Empty names pass, as does ENGLISH, which needs no file.
int CheckReportNames(const EngineExports& fn, const char* command, const std::string& language,
                     const std::string& style) {
    char folder[512] = "";
    if (!language.empty() && !SameNoCase(language, "ENGLISH")) {
        std::vector<std::string> known = ReportLanguages(fn.ZAN_GetTemplatePath(folder));
        // A name with a slash or backslash is refused even if a file's stem matches it, so a path
        // cannot pass as a language.
        if (language.find_first_of("/\\") != std::string::npos || !Listed(known, language)) {
            std::fprintf(stderr, "quorvane %s: no report language is named '%s' (the languages: %s)\n", command,
                         language.c_str(), Joined(known).c_str());
            return 2;
        }
    }
    // A characterization run names its kind in the style; it needs no
    // section of the style file.
    if (!style.empty() && style.find("CharacterizeAnalysis") == std::string::npos &&
        style.find("CharacterizeAndAnalyze") == std::string::npos) {
        // The file name is appended without a separator, so the engine's path has to end in one.
        std::vector<std::string> known = ReportStyles(std::string(fn.ZAN_GetExePath(folder)) + "style.ini");
        if (!Listed(known, style)) {
            std::fprintf(stderr, "quorvane %s: no report style is named '%s' (the styles: %s)\n", command,
                         style.c_str(), Joined(known).c_str());
            return 2;
        }
    }
    return 0;
}

}  // namespace quorvane
