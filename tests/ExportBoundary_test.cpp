// The C boundary of the libraries, checked on the source tree and on the
// built engines: every export runs its work through qv::Guarded
// (include/qv/ExportGuard.h), every export of the engines is bound by the
// host's binding (host/EngineExports.inc), and a library that lacks an
// export is refused by the binding with the export's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "host/EngineLibrary.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The text with comments removed and the contents of string and character
// literals blanked (their quotes stay), so that braces and names in them do
// not count.
std::string CodeOnly(const std::string& text) {
    // Line breaks survive, also those inside block comments, so the line-by-line pass that follows
    // still sees each directive on a line of its own. Blanking turns extern "C" into extern "",
    // the form FindDefinitions looks for.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
            out += '\n';
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            size_t end = text.find("*/", i + 2);
            end = end == std::string::npos ? text.size() : end + 1;
            out.append(static_cast<size_t>(std::count(text.begin() + i, text.begin() + end, '\n')), '\n');
            i = end;
        } else if (c == '"' || c == '\'') {
            out += c;
            // A backslash skips the character after it, so an escaped quote does not end the
            // literal.
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == '\\') ++i;
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

// The text without preprocessor lines.
std::string WithoutDirectives(const std::string& text) {
    // Meant for text that has been through CodeOnly. A macro definition would otherwise add its
    // braces to the scope count, and one that defines ZAN_NAMESPACE_BEGIN would look like a use of
    // it. A dropped line leaves an empty one behind.
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] != '#') out += line;
        out += '\n';
        start = end + 1;
    }
    return out;
}

// Functions and variables are kept apart because both must be bound by the host, but only a
// function has a body that can be guarded.
struct Declared {
    std::set<std::string> functions;  // QV_API
    std::set<std::string> data;       // QV_EXPORT extern
};

// The exports declared by the headers of include/<folder>/.
Declared DeclaredExports(const std::string& folder) {
    // The gap after QV_API may not cross a ';', '{' or '(', so the name taken is the word before
    // the first bracket: "QV_API int Foo(int a);" gives Foo and never something from the
    // parameters. For data it is the last word before the semicolon.
    static const std::regex function(R"(\bQV_API\b[^;{(]*?\b(\w+)\s*\()");
    static const std::regex data(R"(\bQV_EXPORT\s+extern\b[^;]*?\b(\w+)\s*;)");
    Declared declared;
    // Looks only at headers directly in the folder; subfolders are not entered.
    for (const auto& entry : fs::directory_iterator(qvtest::SourceDir() + "/include/" + folder)) {
        if (entry.path().extension() != ".h") continue;
        std::string text = CodeOnly(qvtest::ReadFile(entry.path().string()));
        for (std::sregex_iterator it(text.begin(), text.end(), function), end; it != end; ++it)
            declared.functions.insert((*it)[1]);
        for (std::sregex_iterator it(text.begin(), text.end(), data), end; it != end; ++it)
            declared.data.insert((*it)[1]);
    }
    return declared;
}

// The exports of every library: QV_API in every folder of include/ but qv/.
std::set<std::string> AllDeclaredFunctions() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(qvtest::SourceDir() + "/include")) {
        if (!entry.is_directory() || entry.path().filename() == "qv") continue;
        Declared declared = DeclaredExports(entry.path().filename().string());
        names.insert(declared.functions.begin(), declared.functions.end());
    }
    return names;
}

struct Definition {
    std::string file;
    std::string name;
    bool guarded;
};

// The functions defined outside every namespace (at file scope, or in an
// extern "C" block) whose names are in `names`, with whether their body calls
// qv::Guarded.
void FindDefinitions(const std::string& file, const std::set<std::string>& names, std::vector<Definition>* out) {
    static const std::regex namedCall(R"(\b(\w+)\s*\()");
    static const std::regex namespaceHead(R"(\bnamespace\b)");
    // Matches extern "C" in the form CodeOnly leaves it, with nothing between the quotes.
    static const std::regex externC(R"(\bextern\s*"")");
    std::string text = WithoutDirectives(CodeOnly(qvtest::ReadFile(file)));
    // Each open brace is pushed with its kind and popped at its '}'. Only kExternC leaves the code
    // inside it at file scope; a namespace, class or other body does not.
    enum class Scope { kNamespace, kExternC, kOther };
    std::vector<Scope> scopes;
    // The macros show no brace in the text scanned, so the stack cannot see the namespaces they
    // open and they are counted apart.
    int macroNamespaces = 0;  // open ZAN_NAMESPACE_BEGIN
    std::string head;         // text since the last ';', '{' or '}'
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == ';') {
            head.clear();
        } else if (c == '}') {
            if (!scopes.empty()) scopes.pop_back();
            head.clear();
        } else if (c == '{') {
            // An empty stack also passes all_of, so plain file scope and nested extern "C" blocks
            // are treated alike.
            bool atFileScope = macroNamespaces == 0 && std::all_of(scopes.begin(), scopes.end(), [](Scope s) {
                                   return s == Scope::kExternC;
                               });
            std::smatch call;
            if (std::regex_search(head, namespaceHead)) {
                scopes.push_back(Scope::kNamespace);
            } else if (std::regex_search(head, externC)) {
                scopes.push_back(Scope::kExternC);
            } else if (atFileScope && std::regex_search(head, call, namedCall) && names.count(call[1])) {
                // The body runs to the matching brace.
                size_t end = i;
                for (int depth = 0; end < text.size(); ++end) {
                    if (text[end] == '{') ++depth;
                    if (text[end] == '}' && --depth == 0) break;
                }
                std::string body = text.substr(i, end - i + 1);
                // A search for this exact text, made after comments and literals were emptied, so
                // a mention in either does not count as a call.
                out->push_back({file, call[1], body.find("qv::Guarded(") != std::string::npos});
                // Jumps to the closing brace, so neither the body's braces nor the one that ends
                // it reach the stack, onto which this function was never pushed.
                i = end;
            } else {
                scopes.push_back(Scope::kOther);
            }
            head.clear();
        } else {
            head += c;
            // Compared as each character arrives, since a macro use needs no ';' or brace behind
            // it to end the head. Clearing the head keeps the macro's name out of the next
            // declaration.
            if (head.size() >= 19 && head.compare(head.size() - 19, 19, "ZAN_NAMESPACE_BEGIN") == 0) {
                ++macroNamespaces;
                head.clear();
            } else if (head.size() >= 17 && head.compare(head.size() - 17, 17, "ZAN_NAMESPACE_END") == 0) {
                --macroNamespaces;
                head.clear();
            }
        }
    }
}

// The library sources: every .cpp outside the host, the tests, the
// benchmarks and the build folders, test files left out.
std::vector<std::string> LibrarySources() {
    static const std::set<std::string> skipped = {"host", "tests", "bench", "include", "docs", "examples",
                                                  "scripts", "cmake"};
    std::vector<std::string> files;
    for (const auto& top : fs::directory_iterator(qvtest::SourceDir())) {
        std::string name = top.path().filename().string();
        // Any top folder whose name starts with "build" is left out, so "build-debug" is too, as
        // are those starting with a dot.
        if (!top.is_directory() || name[0] == '.' || skipped.count(name) || name.rfind("build", 0) == 0) continue;
        for (const auto& entry : fs::recursive_directory_iterator(top.path())) {
            std::string file = entry.path().string();
            if (entry.path().extension() == ".cpp" && file.find("_test.cpp") == std::string::npos)
                files.push_back(file);
        }
    }
    return files;
}

TEST(ExportBoundary, EveryExportRunsItsWorkThroughTheGuard) {
    std::set<std::string> names = AllDeclaredFunctions();
    // Guards against an empty success: if the headers were not found or the pattern matched
    // nothing, the loops below would have nothing to fail on.
    ASSERT_GT(names.size(), 100u);
    std::vector<Definition> definitions;
    for (const std::string& file : LibrarySources()) FindDefinitions(file, names, &definitions);
    std::set<std::string> defined;
    for (const Definition& d : definitions) {
        defined.insert(d.name);
        EXPECT_TRUE(d.guarded) << d.name << " (" << d.file << ") does not run its work through qv::Guarded";
    }
    // The other half of the check: an export whose definition the scan did not find, for example
    // because it stands inside a namespace, fails here instead of going unexamined.
    for (const std::string& name : names) EXPECT_TRUE(defined.count(name)) << "no definition of " << name << " found";
}

// Which engines export a name of host/EngineExports.inc.
enum class Engines { kBoth, kWebOnly, kStreamOnly };

// The names of host/EngineExports.inc and their engines.
std::map<std::string, Engines> BoundExports() {
    static const std::regex line(R"((QV_ENGINE_EXPORT|QV_WEB_ENGINE_EXPORT|QV_STREAM_ENGINE_EXPORT)\((\w+)\))");
    std::string text = CodeOnly(qvtest::ReadFile(qvtest::SourceDir() + "/host/EngineExports.inc"));
    std::map<std::string, Engines> bound;
    // The kind is taken from the macro's name, and the plain one means both engines. A name listed
    // twice keeps the kind of its last line.
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
        bound[(*it)[2]] = (*it)[1] == "QV_WEB_ENGINE_EXPORT"      ? Engines::kWebOnly
                          : (*it)[1] == "QV_STREAM_ENGINE_EXPORT" ? Engines::kStreamOnly
                                                                  : Engines::kBoth;
    return bound;
}

TEST(ExportBoundary, TheEngineBindingListsEveryExportOfTheEngineHeaders) {
    Declared declared = DeclaredExports("zanthor");
    std::map<std::string, Engines> bound = BoundExports();
    // Checks both directions: a declared name missing from the list could not be called by the
    // host, and a listed name without a declaration is one the headers do not offer.
    for (const auto& names : {declared.functions, declared.data})
        for (const std::string& name : names) EXPECT_TRUE(bound.count(name)) << name << " is not in EngineExports.inc";
    for (const auto& [name, engines] : bound)
        EXPECT_TRUE(declared.functions.count(name) || declared.data.count(name))
            << name << " is bound but no header of include/zanthor/ declares it";
}

TEST(ExportBoundary, BothEnginesBindAndEachHasOnlyItsOwnExports) {
    quorvane::EngineLibrary web(quorvane::kWebEngine, qvtest::LibraryDir());
    quorvane::EngineLibrary stream(quorvane::kStreamEngine, qvtest::LibraryDir());
    ASSERT_TRUE(web.ok()) << web.error();
    ASSERT_TRUE(stream.ok()) << stream.error();
    // Opened again as plain libraries to ask for single symbols, including those an engine is
    // expected not to have.
    quorvane::Library webLibrary(quorvane::kWebEngine, qvtest::LibraryDir());
    quorvane::Library streamLibrary(quorvane::kStreamEngine, qvtest::LibraryDir());
    ASSERT_TRUE(webLibrary.ok());
    ASSERT_TRUE(streamLibrary.ok());
    for (const auto& [name, engines] : BoundExports()) {
        // One comparison covers both mistakes: a web-only name must be absent here, and any other
        // name must be present. The web engine is checked the same way with stream-only names.
        EXPECT_EQ(engines == Engines::kWebOnly, streamLibrary.Symbol(name.c_str()) == nullptr)
            << name << (engines == Engines::kWebOnly ? " is marked web-only but the streaming-media engine exports it"
                                                     : " is missing from the streaming-media engine");
        EXPECT_EQ(engines == Engines::kStreamOnly, webLibrary.Symbol(name.c_str()) == nullptr)
            << name << (engines == Engines::kStreamOnly ? " is marked stream-only but the web engine exports it"
                                                        : " is missing from the web engine");
    }
}

TEST(ExportBoundary, ALibraryLackingExportsIsRefusedWithTheirNames) {
    // A translation plug-in is a library of ours that exports none of the
    // engine's functions.
    quorvane::EngineLibrary plugin("zan_xlt_test", qvtest::TestPluginDir());
    EXPECT_FALSE(plugin.ok());
    // The message starts with the file and the first missing name, goes on with further names and
    // closes with a count of the rest, so the checks pick out its beginning, one later name and
    // its ending.
    EXPECT_NE(std::string::npos, plugin.error().find("libzan_xlt_test.so lacks glpfnDisplayReportError, "))
        << plugin.error();
    EXPECT_NE(std::string::npos, plugin.error().find(", ZAN_Register,")) << plugin.error();
    EXPECT_NE(std::string::npos, plugin.error().find(" more exports")) << plugin.error();
    // A library that cannot be found is also refused through ok() and error(). The short name is
    // turned into a file name with "lib" before it and ".so" behind it, and that is what the
    // message shows.
    quorvane::EngineLibrary absent("no_such_engine", qvtest::LibraryDir());
    EXPECT_FALSE(absent.ok());
    EXPECT_NE(std::string::npos, absent.error().find("libno_such_engine.so")) << absent.error();
}

}  // namespace
