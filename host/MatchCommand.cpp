// quorvane match: tries a pattern on texts the way the engine matches URLs,
// so users can check a rule before they put it in a profile.
//
//   --wildcard P   wildcard text: only a leading and a trailing '*' are
//                  special, the rest must match exactly (qualification rules)
//   --regex P      regular expression, may match anywhere unless anchored
//   --contains P   text found anywhere, '|' separating alternatives (URL
//                  replacement: gate, first-pattern lead-in, trailer)
//   --last P       as --contains, reporting the last occurrence as group 1
//                  (URL replacement: last-pattern lead-in)
//   --case         compare case as well (the engine ignores case)
//
// For each text: "match" (with the matched stretch and every group, except
// for a wildcard) or "no match" (saying so when the search gave up on its
// step budget). Exit status 0 when every text matches, 1 when one does not,
// 2 for a usage error or a pattern that does not compile.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/qvPattern.h"
#include "common/qvRegex.h"
#include "host/Command.h"
#include "host/SharedOptions.h"

namespace quorvane {
namespace {

enum class Form { kNone, kWildcard, kRegex, kContains, kLast };

void PrintGroup(int i, const char* text, const char* start, const char* end) {
    if (!start || !end) {
        std::printf("  group %d: no part\n", i);
        return;
    }
    std::printf("  group %d: \"%.*s\" at %ld-%ld\n", i, static_cast<int>(end - start), start,
                static_cast<long>(start - text), static_cast<long>(end - text));
}

int RunMatch(const std::vector<std::string>& args) {
    Form form = Form::kNone;
    bool caseSensitive = false;
    std::string pattern;
    CommandLine line;
    if (!ReadCheckedCommandLine("match", args, &line, true)) return UsageError("match");
    for (const auto& [name, value] : line.given()) {
        Form next = name == "--wildcard" ? Form::kWildcard
                    : name == "--regex"  ? Form::kRegex
                    : name == "--contains" ? Form::kContains
                    : name == "--last"   ? Form::kLast
                                         : Form::kNone;
        if (next == Form::kNone) continue;
        if (form != Form::kNone) return UsageError("match");
        form = next;
        pattern = value;
    }
    if (line.Has("--case")) caseSensitive = true;
    const std::vector<std::string>& texts = line.arguments();
    if (form == Form::kNone || texts.empty()) return UsageError("match");

    std::unique_ptr<qv::qvPattern> compiled;
    bool ok = false;
    qv::RegexpClearError();
    if (form == Form::kWildcard || form == Form::kRegex) {
        auto p = std::make_unique<qv::qvWildcardPattern>();
        p->SetOption(form == Form::kWildcard ? 1 : 0);
        if (caseSensitive) p->SetSyntax(p->GetSyntax() & ~qv::kSyntaxIgnoreCase);
        ok = p->Compile(pattern.c_str());
        compiled = std::move(p);
    } else {
        auto p = std::make_unique<qv::qvURLReplacementPattern>();
        if (caseSensitive) p->SetSyntax(p->GetSyntax() & ~qv::kSyntaxIgnoreCase);
        ok = form == Form::kLast ? p->CompileContains(pattern.c_str(), 1) : p->Compile(pattern.c_str());
        compiled = std::move(p);
    }
    if (!ok) {
        size_t limit = form == Form::kLast || form == Form::kContains ? 255 : qv::qvPattern::kMaxText;
        if (pattern.size() > limit) {
            std::fprintf(stderr, "quorvane: pattern is longer than %zu characters\n", limit);
        } else if (const char* why = qv::RegexpLastError()) {
            std::fprintf(stderr, "quorvane: pattern \"%s\" does not compile: %s\n", pattern.c_str(), why);
        } else {
            std::fprintf(stderr, "quorvane: pattern \"%s\" is too long once its special characters are escaped\n",
                         pattern.c_str());
        }
        return 2;
    }

    // A wildcard says only whether the text matches; the other forms show
    // the match, and a regular expression and the last-occurrence form their
    // groups too.
    int groups = form == Form::kWildcard ? -1 : 0;
    if (form == Form::kRegex) {
        qv::RegexpPtr probe(qv::regcomp(pattern.c_str(), 0));
        groups = qv::RegexpGroupCount(probe.get());
    } else if (form == Form::kLast) {
        groups = 1;
    }

    int failures = 0;
    for (const std::string& text : texts) {
        const char* subject = text.c_str();
        if (!compiled->Match(subject)) {
            // A search that spent its step budget counts as no match, as in
            // the engine.
            std::printf("no match: \"%s\"%s\n", subject,
                        compiled->GaveUp() ? " (gave up: too many steps for a text of this length)" : "");
            ++failures;
            continue;
        }
        std::printf("match: \"%s\"\n", subject);
        for (int i = 0; i <= groups; ++i) PrintGroup(i, subject, compiled->MatchStart(i), compiled->MatchEnd(i));
    }
    return failures ? 1 : 0;
}

const std::vector<Option> kMatchOptions = {
    {"--wildcard", "PATTERN", "a wildcard text: only a leading and a trailing * are special, the rest must match exactly"},
    {"--regex", "PATTERN", "a regular expression; it may match anywhere unless anchored"},
    {"--contains", "PATTERN", "a text found anywhere, | separating alternatives"},
    {"--last", "PATTERN", "as --contains, reporting the last occurrence as group 1"},
    {"--case", nullptr, "compare case as well (the engine ignores case)"}};

QUORVANE_COMMAND("match", "--wildcard|--regex|--contains|--last PATTERN [--case] TEXT...",
                 "try a URL pattern on texts (exit 0 when every text matches)", RunMatch, kMatchOptions);

}  // namespace
}  // namespace quorvane
