/*
 * Turns a template into an HTML page in two passes: TemplateParser builds a tree of Node values,
 * then Script walks the tree and appends to one page string. Parsing ends before the first value
 * is asked for, so a damaged template is found early. Token answers pass through Script::Value,
 * and a RowState handed down the walk decides whether the row around them is kept. Once stopped_
 * is set the loops wind down, and the page is written only after a walk that ended without it.
 * RunMonitorReportScript wraps all this for callers that pass plain pointers and turns exceptions
 * into an answer.
 */
#include "host/MonitorReportScript.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>

#include "host/ReportPage.h"
#include "platform/fs/Path.h"
#include "platform/ini/Ini.h"

namespace quorvane {
namespace {

using ValueFn = const char* (*)(void*, const char*, int32_t, int32_t, const char*, char*);
using StatusFn = int (*)(void*, int32_t, int32_t, const char*, int32_t);
using FilesFn = int (*)(void*, int32_t, const char*);

constexpr int kWritten = 0, kTemplateProblem = 1, kStopped = 2, kOtherError = 3;
// Bounds that keep a damaged control file or template from running away.
constexpr long kMostRows = 1000000;
// Counts per row, not per page: each row of a block may run through this many sub-rows.
constexpr long kMostSubRows = 10000;

// One node of a parsed template.
struct Node {
    enum Kind { Text, Token, Language, RowNumber, Object, Rows, SubRows } kind = Text;
    std::string text;   // the text, the token's word, the language tag or the object's name
    std::string index;  // a token's bracket: "", a number, "~" (this row) or "^" (the outer row)
    // Filled for Object, Rows and SubRows; the other kinds leave it empty.
    std::vector<Node> children;
};

// The cast matters: isalnum is undefined for a negative char, which bytes above 127 can be.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Splits plain text into text and LANG_STR<Tag> nodes.
void AddText(std::vector<Node>& out, std::string_view text) {
    static constexpr std::string_view kLang = "LANG_STR<";
    while (!text.empty()) {
        // "aLANG_STR<Head>b" gives at 1 and close 14, so the tag is the 4 characters from 10 on,
        // and the nodes are text "a", language "<Head>" and text "b". Without a closing ">" the
        // rest stays plain text.
        size_t at = text.find(kLang);
        size_t close = at == std::string_view::npos ? at : text.find('>', at);
        if (at == std::string_view::npos || close == std::string_view::npos) {
            out.push_back({Node::Text, std::string(text), "", {}});
            return;
        }
        if (at > 0) out.push_back({Node::Text, std::string(text.substr(0, at)), "", {}});
        // The angle brackets are put back because ParseReportLanguage keeps them in its keys.
        out.push_back({Node::Language, "<" + std::string(text.substr(at + kLang.size(), close - at - kLang.size())) + ">",
                       "", {}});
        text.remove_prefix(close + 1);
    }
}

// A token "Word" or "Word[index]"; false for anything else.
bool ParseToken(std::string_view inner, Node* node) {
    size_t n = 0;
    while (n < inner.size() && IsWordChar(inner[n])) ++n;
    if (n == 0) return false;
    std::string index;
    if (n < inner.size()) {
        if (inner[n] != '[' || inner.back() != ']') return false;
        // For "Name[12]" n is 4 and the size 8, so the index is the 2 characters from 5 on.
        // "Name[]" gives an empty index and is refused below.
        index = std::string(inner.substr(n + 1, inner.size() - n - 2));
        // At most nine digits, so the std::stol in Value cannot overflow and the result fits the
        // int32_t passed to the callback.
        bool number = !index.empty() && index.size() < 10 &&
                      std::all_of(index.begin(), index.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!number && index != "~" && index != "^") return false;
    }
    // The node is touched only from here on, so a refused token leaves it as it was.
    node->kind = Node::Token;
    node->text = std::string(inner.substr(0, n));
    node->index = index;
    return true;
}

// Builds the node tree of one template. It keeps a view of the text, not a copy, so the caller's
// string must outlive the parser.
class TemplateParser {
public:
    explicit TemplateParser(std::string_view text) : text_(text) {}

    // False, with error_ saying why, for unbalanced blocks.
    bool Parse(std::vector<Node>* nodes) {
        // The last entry is the list that receives new nodes; it has one entry more than open. The
        // pointers lead into vectors of nodes, which is sound because only the innermost list
        // grows while a block is open. Appending to an outer list would move its nodes and leave
        // the inner pointers dangling.
        std::vector<std::vector<Node>*> stack{nodes};
        std::vector<Node::Kind> open;
        size_t pos = 0;
        while (pos < text_.size()) {
            size_t at = text_.find("%%", pos);
            if (at == std::string_view::npos) {
                AddText(*stack.back(), text_.substr(pos));
                break;
            }
            AddText(*stack.back(), text_.substr(pos, at - pos));
            // Tried before the token case, since a directive also begins with "%%".
            if (text_.compare(at, 3, "%%%") == 0) {
                size_t end = text_.find("%%%", at + 3);
                if (end == std::string_view::npos) {
                    AddText(*stack.back(), text_.substr(at));
                    break;
                }
                std::string_view directive = text_.substr(at + 3, end - at - 3);
                pos = end + 3;
                if (!Directive(directive, stack, open)) return false;
                continue;
            }
            size_t end = text_.find("%%", at + 2);
            if (end == std::string_view::npos) {
                AddText(*stack.back(), text_.substr(at));
                break;
            }
            Node token;
            if (ParseToken(text_.substr(at + 2, end - at - 2), &token)) {
                stack.back()->push_back(std::move(token));
                pos = end + 2;
            } else {
                // Not a token ("100%% of"): the first "%%" stays as text.
                AddText(*stack.back(), text_.substr(at, 2));
                // Going on right after the first "%%" lets the second one open a token: in "100%%
                // of %%Name%%" the piece " of " is refused, and Name is then still found.
                pos = at + 2;
            }
        }
        // On failure the caller's list may already hold part of the tree, so it is of use only
        // after true.
        if (!open.empty()) {
            error_ = "a block of the template is not closed";
            return false;
        }
        return true;
    }
    const std::string& error() const { return error_; }

private:
    bool Directive(std::string_view d, std::vector<std::vector<Node>*>& stack, std::vector<Node::Kind>& open) {
        // The node is stored first and the address of its children taken afterwards; the address
        // within a local node would be lost with the move.
        auto begin = [&](Node::Kind kind, std::string name) {
            stack.back()->push_back({kind, std::move(name), "", {}});
            stack.push_back(&stack.back()->back().children);
            open.push_back(kind);
        };
        auto end = [&](Node::Kind kind, const char* what) {
            if (open.empty() || open.back() != kind) {
                error_ = std::string("the template closes ") + what + " that is not open";
                return false;
            }
            // Both stacks shrink together, which keeps stack one entry longer than open.
            open.pop_back();
            stack.pop_back();
            return true;
        };
        // For "BeginObject[Section]" the size is 20, so the name is the 7 characters from 12 on.
        // The first test also keeps back() from being called on an empty directive.
        if (d.substr(0, 12) == "BeginObject[" && d.back() == ']') {
            if (!open.empty()) {
                error_ = "an object of the template begins inside another block";
                return false;
            }
            begin(Node::Object, std::string(d.substr(12, d.size() - 13)));
            return true;
        }
        if (d == "EndObject") return end(Node::Object, "an object");
        if (d == "BeginRows") {
            // Together with the checks on the other two blocks this permits one nesting only:
            // object, rows, sub-rows. Render relies on it, as it passes no outer row to
            // RenderRows.
            if (open.empty() || open.back() != Node::Object) {
                error_ = "rows of the template stand outside an object";
                return false;
            }
            begin(Node::Rows, "");
            return true;
        }
        if (d == "EndRows") return end(Node::Rows, "rows");
        if (d == "BeginSubRows") {
            if (open.empty() || open.back() != Node::Rows) {
                error_ = "sub-rows of the template stand outside rows";
                return false;
            }
            begin(Node::SubRows, "");
            return true;
        }
        if (d == "EndSubRows") return end(Node::SubRows, "sub-rows");
        if (d == "Row") {
            // Accepted at any place; outside rows it prints 1, because Render is started with row
            // 0.
            stack.back()->push_back({Node::RowNumber, "", "", {}});
            return true;
        }
        // An unknown directive returns to the page as text with its percent signs, and a language
        // tag inside it is still replaced.
        AddText(*stack.back(), "%%%" + std::string(d) + "%%%");
        return true;
    }

    std::string_view text_;
    std::string error_;
};

// What the tokens of one row answered.
struct RowState {
    // Set when a token has no record for its index. Sub-rows use a RowState of their own, so a
    // failure there does not drop the row around them.
    bool retrievalError = false;
    bool anyValue = false;
};

// Serves a single run: stopped_ is not reset, and control_ points at a local of Run.
class Script {
public:
    Script(void* context, ValueFn value, StatusFn status, FilesFn files)
        : context_(context), value_(value), status_(status), files_(files) {}

    int Run(const char* controlPath) {
        MonitorReportControl control;
        if (!controlPath || !ReadMonitorReportControl(controlPath, &control))
            return Fail(kOtherError, std::string("The report control file ") + (controlPath ? controlPath : "(none)") +
                                         " cannot be read.");
        if (control.saveReportAs.empty())
            return Fail(kOtherError, std::string("The report control file ") + controlPath + " names no page.");
        std::string templateText, languageText;
        const std::string templatePath = qv::fs::ResolvePath(control.templateFile);
        // The ENOENT fallback keeps the message from ending in a "Success" text when errno is 0,
        // as it can be for an empty file name.
        if (control.templateFile.empty() || !qv::fs::ReadFile(templatePath, &templateText))
            return Fail(kTemplateProblem, "The report template " + control.templateFile + " cannot be read: " +
                                              std::strerror(errno ? errno : ENOENT) + ".");
        const std::string languagePath = qv::fs::ResolvePath(control.reportLanguage);
        if (control.reportLanguage.empty() || !qv::fs::ReadFile(languagePath, &languageText))
            return Fail(kTemplateProblem, "The report language " + control.reportLanguage + " cannot be read: " +
                                              std::strerror(errno ? errno : ENOENT) + ".");
        language_ = ParseReportLanguage(languageText);
        std::vector<Node> nodes;
        TemplateParser parser(templateText);
        if (!parser.Parse(&nodes))
            return Fail(kTemplateProblem, "The report template " + control.templateFile + " is damaged: " +
                                              parser.error() + ".");
        control_ = &control;

        std::string page;
        // Tokens outside rows need a RowState as well, but nothing reads this one: a retrieval
        // error there drops no text.
        RowState top;
        int objectsDone = 0;
        const int objects = static_cast<int>(control.objects.size());
        for (const Node& node : nodes) {
            if (node.kind == Node::Object) {
                const MonitorReportObject* object = Find(node.text);
                // An object the control file does not list vanishes with its whole content and is
                // not counted as progress. The page follows the order of the template, not that of
                // the control file.
                if (!object) continue;
                object_ = object;
                Render(node.children, 0, 0, page, top);
                // Cleared so that IsTable is false outside an object.
                object_ = nullptr;
                if (stopped_) break;
                // A 0 after the last object still counts as a stop, so even a completely rendered
                // page is then not written.
                if (!status_(context_, ++objectsDone, objects, ("Object " + object->name + " written").c_str(), 0))
                    stopped_ = true;
            } else {
                Render({node}, 0, 0, page, top);
            }
            if (stopped_) break;
        }
        if (stopped_) return kStopped;
        const std::string pagePath = qv::fs::ResolvePath(control.saveReportAs);
        // The first point at which the disk is touched, so an earlier failure or stop leaves an
        // existing page as it was.
        if (!qv::fs::WriteFileAtomic(pagePath, page))
            return Fail(kOtherError, "Cannot write the report " + pagePath + ": " + std::strerror(errno ? errno : EIO) +
                                         ".");
        files_(context_, 1, pagePath.c_str());
        // The answer is not looked at, as the page is already in place and there is nothing left
        // to stop.
        status_(context_, objects, objects, ("Report written to " + pagePath).c_str(), 0);
        return kWritten;
    }

private:
    // Reports the failure with stop set to 1 and passes the answer through, so callers can do both
    // in one return.
    int Fail(int answer, const std::string& text) {
        status_(context_, 0, 0, text.c_str(), 1);
        return answer;
    }

    // Ignores case, and the first of several objects with the same name wins. The pointer leads
    // into control_->objects, which must not change during the run.
    const MonitorReportObject* Find(const std::string& name) const {
        for (const MonitorReportObject& object : control_->objects)
            if (strcasecmp(object.name.c_str(), name.c_str()) == 0) return &object;
        return nullptr;
    }

    bool IsTable() const { return object_ && strcasecmp(object_->type.c_str(), "TABLE") == 0; }

    // Appends the nodes to out, calling itself through RenderRows and RenderSubRows. Row is the
    // index behind "~" and outer the one behind "^"; state gathers what the tokens at this level
    // answered.
    void Render(const std::vector<Node>& nodes, long row, long outer, std::string& out, RowState& state) {
        for (const Node& node : nodes) {
            if (stopped_) return;
            switch (node.kind) {
                case Node::Text: out += node.text; break;
                case Node::Language: {
                    auto it = language_.find(node.text);
                    // A tag the language file lacks adds nothing to the page.
                    if (it != language_.end()) out += it->second;
                    break;
                }
                case Node::RowNumber: out += std::to_string(row + 1); break;
                case Node::Token: out += Value(node, row, outer, state); break;
                case Node::Object: break;  // objects stand at the top only
                case Node::Rows: RenderRows(node, out); break;
                case Node::SubRows: RenderSubRows(node, row, out); break;
            }
        }
    }

    // A table's rows are its TableElements1; other rows go on until a token
    // of the row has no record for it.
    void RenderRows(const Node& node, std::string& out) {
        const bool table = IsTable();
        // A negative TableElements1 counts as 0. For other types the bound also ends a block in
        // which no token ever fails.
        const long count = table ? std::min(std::max(object_->elements1, 0L), kMostRows) : kMostRows;
        for (long r = 0; r < count && !stopped_; ++r) {
            std::string text;
            RowState state;
            // Rendered into a string of its own, so a row that fails halfway leaves nothing in the
            // page. Row and outer are both r, so "~" and "^" mean the same here.
            Render(node.children, r, r, text, state);
            if (state.retrievalError) {
                // A table may have gaps, so the next element is tried; elsewhere the first missing
                // record marks the end.
                if (table) continue;
                break;
            }
            out += text;
            // A total of 0 is sent when the number of rows is not known beforehand. A skipped
            // table row sends no report, even if it is a hundredth one.
            if ((r + 1) % 100 == 0 &&
                !status_(context_, static_cast<int32_t>(r + 1), static_cast<int32_t>(table ? count : 0),
                         ("Row " + std::to_string(r + 1)).c_str(), 0))
                stopped_ = true;
        }
    }

    // Sub-rows of a row: TableElements2 of a table, a sub-row kept when one
    // of its tokens answered a value.
    void RenderSubRows(const Node& node, long outer, std::string& out) {
        // A table with no positive TableElements2 is handled like the other types: its sub-rows
        // end at the first missing record.
        const bool table = IsTable() && object_->elements2 > 0;
        const long count = table ? std::min(object_->elements2, kMostSubRows) : kMostSubRows;
        for (long s = 0; s < count && !stopped_; ++s) {
            std::string text;
            RowState state;
            // The sub-row number takes the place of row: in row 1, sub-row 0, "[~]" asks for index
            // 0 and "[^]" for index 1.
            Render(node.children, s, outer, text, state);
            if (state.retrievalError && !table) break;
            // A sub-row of plain text alone is left out too, since only a token with a non-empty
            // answer sets anyValue.
            if (state.retrievalError || !state.anyValue) continue;
            out += text;
        }
    }

    std::string Value(const Node& node, long row, long outer, RowState& state) {
        long index = node.index.empty() ? 0 : node.index == "~" ? row : node.index == "^" ? outer
                                                                                            : std::stol(node.index);
        // Starts empty, so a callback that leaves it alone is not taken for a retrieval error.
        char status[256] = "";
        const char* answer =
            value_(context_, node.text.c_str(), static_cast<int32_t>(index), 0, "", status);
        // Only this exact text marks a missing record; after another status the row is kept with
        // whatever was answered.
        if (std::strcmp(status, "TOKEN RETRIEVAL ERROR") == 0) state.retrievalError = true;
        // Copied at once, so the text no longer depends on the callback's buffer when the next
        // token is asked for. A null answer counts as empty.
        std::string text = answer ? answer : "";
        if (!text.empty()) state.anyValue = true;
        // Host names, status texts and messages of monitored devices are
        // outside input.
        return EscapeHtml(text);
    }

    void* context_;
    ValueFn value_;
    StatusFn status_;
    FilesFn files_;
    const MonitorReportControl* control_ = nullptr;
    // The object being rendered, null between objects; IsTable reads it to choose the row rules.
    const MonitorReportObject* object_ = nullptr;
    std::map<std::string, std::string> language_;
    bool stopped_ = false;
};

// A missing key and an empty value look the same to the callers.
std::string IniText(const std::string& file, const char* section, const char* key) {
    return qv::ini::Read(file, section, key).value_or("");
}

}  // namespace

bool ReadMonitorReportControl(const std::string& path, MonitorReportControl* control) {
    const std::string file = qv::fs::ResolvePath(path);
    std::string bytes;
    // The bytes are not used: this read tells an unreadable file, which IniText would show as
    // empty values. On false the control is unchanged.
    if (path.empty() || !qv::fs::ReadFile(file, &bytes)) return false;
    control->saveReportAs = IniText(file, "General", "SaveReportAs");
    control->reportStyle = IniText(file, "General", "ReportStyle");
    control->reportLanguage = IniText(file, "General", "ReportLanguage");
    control->templateFile = IniText(file, "General", "TemplateFile");
    control->objects.clear();
    const long objects = qv::ini::ParseInt(IniText(file, "Content", "ReportObjects"));
    // Sections count from Object1, and at most 256 are taken. A number without a section still
    // adds an object, with an empty name.
    for (long n = 1; n <= objects && n <= 256; ++n) {
        const std::string section = "Object" + std::to_string(n);
        MonitorReportObject object;
        object.name = IniText(file, section.c_str(), "Name");
        object.type = IniText(file, section.c_str(), "Type");
        object.elements1 = qv::ini::ParseInt(IniText(file, section.c_str(), "TableElements1"));
        object.elements2 = qv::ini::ParseInt(IniText(file, section.c_str(), "TableElements2"));
        control->objects.push_back(std::move(object));
    }
    return true;
}

std::map<std::string, std::string> ParseReportLanguage(const std::string& text) {
    std::map<std::string, std::string> entries;
    size_t pos = 0;
    while ((pos = text.find('<', pos)) != std::string::npos) {
        size_t close = text.find('>', pos);
        if (close == std::string::npos) break;
        size_t open = text.find('{', close);
        size_t end = open == std::string::npos ? open : text.find('}', open);
        // Giving up is right here: a later tag would need a "{" and "}" even further on. Entries
        // found so far are kept.
        if (end == std::string::npos) break;
        // A tag is one word: "<" and ">" within an entry's text are not tags.
        const std::string tag = text.substr(pos, close - pos + 1);
        // The first test refuses "<>", which has no word between its brackets.
        bool word = close > pos + 1 &&
                    std::all_of(tag.begin() + 1, tag.end() - 1, [](char c) { return IsWordChar(c) || c == '.'; });
        if (!word) {
            // Moves one character, not past the ">", because a real tag may start inside: in "<x
            // <A>{one}" the next "<" opens <A>.
            pos = pos + 1;
            continue;
        }
        // With a repeated tag the first text stays, as emplace does not overwrite.
        entries.emplace(tag, text.substr(open + 1, end - open - 1));
        // Continuing behind the "}" keeps a "<" within the text from being read as a tag.
        pos = end + 1;
    }
    return entries;
}

int RunMonitorReportScript(const char*, const char*, const char*, const char*, const char* controlFile, void* context,
                           void* valueCallback, void* statusCallback, void* fileCallback) {
    // Answered without a report, since the status callback may be the one that is null.
    if (!valueCallback || !statusCallback || !fileCallback) return kOtherError;
    // Converted outside the try block, because the handlers below report through it.
    auto status = reinterpret_cast<StatusFn>(statusCallback);
    Script script(context, reinterpret_cast<ValueFn>(valueCallback), status, reinterpret_cast<FilesFn>(fileCallback));
    // Called through the cartridge: nothing may leave as an exception.
    try {
        return script.Run(controlFile);
    } catch (const std::exception& e) {
        status(context, 0, 0, (std::string("The report script failed: ") + e.what()).c_str(), 1);
    } catch (...) {
        status(context, 0, 0, "The report script failed.", 1);
    }
    return kOtherError;
}

}  // namespace quorvane
