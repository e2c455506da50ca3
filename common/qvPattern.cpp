/*
 * Turns a typed text into a compiled expression and matches subjects against it. Compiling runs in
 * a fixed order: Reset drops the old expression, Escape puts backslashes before the operators that
 * Syntax forbids, and CompileExpression compiles the result and only then stores the text. A
 * wildcard text may add a plain-text note, which Match uses to compare bytes directly instead of
 * running the expression. Both ways record positions in the compiled object, where MatchStart and
 * MatchEnd read them. The derived classes choose Syntax, anchors and grouping, and their copies
 * compile again while their moves hand the compiled object over.
 */
#include "common/qvPattern.h"

#include <cstring>

#include "platform/text/Ascii.h"
#include "platform/trace/Trace.h"

namespace qv {
namespace {

// Room for an escaped text: every character of a 255-character text may
// need a backslash.
constexpr int kExpressionSize = 512;

// The Syntax bit that lets c keep its operator meaning, or 0 when c is an
// ordinary character. first: c is the first character of the text.
int32_t GroupOf(unsigned char c, bool first) {
    // The answer is tested against Syntax by Escape. With Syntax 257 a bar gives bit 1, which is
    // set, so it stays an operator; a dot gives 8, which is not, so it is escaped.
    switch (c) {
    case '|':
        return kSyntaxBar;
    case '*':
    case '+':
    case '?':
        return kSyntaxRepeat;
    case '(':
    case ')':
        return kSyntaxGroup;
    case '.':
        return kSyntaxDot;
    case '^':
        // A caret anchors only at the start of the text; further on it belongs with the set
        // characters, so the two places have separate bits.
        return first ? kSyntaxLeadingCaret : kSyntaxSet;
    case '$':
        return kSyntaxDollar;
    case '-':
    case '[':
    case ']':
        return kSyntaxSet;
    case '\\':
        return kSyntaxBackslash;
    default:
        return 0;
    }
}

}  // namespace

// ---------------------------------------------------------------- qvPattern

qvPattern::~qvPattern() { FreeCompiled(); }

void qvPattern::FreeCompiled() {
    regfree(Compiled);
    Compiled = nullptr;
    // The plain form must go together with the expression. CompileExpression does not touch it, so
    // a form left here would make the next expression be matched as the old text.
    Plain = PlainForm::kNone;
}

bool qvPattern::Reset(const char* text) {
    FreeCompiled();
    // Callers such as SetOption pass Text itself to compile it again. Clearing it then would
    // destroy the input, so the address decides, not the content.
    bool own = text == Text;
    if (!own) Text[0] = '\0';
    return own;
}

void qvPattern::TakeFrom(qvPattern& other) noexcept {
    // Without this test a self-move would free the expression and then keep the dangling pointer.
    if (this == &other) return;
    FreeCompiled();
    std::memcpy(Text, other.Text, sizeof Text);
    Syntax = other.Syntax;
    Compiled = other.Compiled;
    Plain = other.Plain;
    PlainIgnoreCase = other.PlainIgnoreCase;
    PlainLength = other.PlainLength;
    std::memcpy(PlainText, other.PlainText, PlainLength);
    // The compiled object now has a new owner; clearing the pointer keeps two destructors from
    // freeing it. The source keeps its Syntax and can be compiled again.
    other.Compiled = nullptr;
    other.Plain = PlainForm::kNone;
    other.Text[0] = '\0';
}

void qvPattern::SetPlainText(PlainForm form, const char* text, size_t length) {
    // Starting from kNone means that each early return leaves matching to the expression, so a
    // text that is too long costs speed but not correctness.
    Plain = PlainForm::kNone;
    if (form == PlainForm::kNone || !Compiled || length >= sizeof PlainText) return;
    PlainIgnoreCase = (Syntax & kSyntaxIgnoreCase) != 0;
    for (size_t i = 0; i < length; ++i) PlainText[i] = PlainIgnoreCase ? text::AsciiLower(text[i]) : text[i];
    PlainLength = static_cast<uint16_t>(length);
    Plain = form;
}

bool qvPattern::Escape(const char* text, char* out, int size) const {
    if (size <= 0) return false;
    out[0] = '\0';
    if (!text || size < 2) return false;
    // One place is for the NUL and one stays spare. At size 512 the limit is 510, exactly 255
    // characters with a backslash each.
    const int limit = size - 2;
    int n = 0;
    for (int i = 0; text[i] != '\0'; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int32_t group = GroupOf(c, i == 0);
        bool escape = group != 0 && (Syntax & group) == 0;
        // The room for the backslash and its character is checked together, before either is
        // written, so a pair is never split.
        if (n + (escape ? 2 : 1) > limit) {
            out[0] = '\0';
            return false;
        }
        if (escape) out[n++] = '\\';
        out[n++] = static_cast<char>(c);
    }
    out[n] = '\0';
    return true;
}

bool qvPattern::CompileExpression(const char* expression, const char* text) {
    Compiled = regcomp(expression, Syntax & kSyntaxIgnoreCase);
    if (!Compiled) return false;
    // The text is stored only after regcomp succeeds. It may point into Text, so the ranges can
    // overlap and memmove is needed.
    if (text != Text) std::memmove(Text, text, std::strlen(text) + 1);
    return true;
}

void qvPattern::Copy(const qvPattern& other) {
    if (this == &other) {
        Compile(Text);
        return;
    }
    std::memcpy(Text, other.Text, sizeof Text);
    Syntax = other.Syntax;
    // Passing other's buffer instead of Text makes Reset clear Text, so nothing remains after a
    // failure. For a URL replacement pattern this call also sets Option to 0; an exact copy needs
    // the copy constructor or assignment.
    Compile(other.Text);
}

bool qvPattern::Compile(const char* text) {
    Reset(text);
    if (!text || std::strlen(text) > kMaxText) return false;
    char expression[kExpressionSize];
    if (!Escape(text, expression, kExpressionSize)) return false;
    return CompileExpression(expression, text);
}

const char* qvPattern::MatchStart(int i) const {
    if (!Compiled || i < 0 || i >= kRegexpGroups) return nullptr;
    return Compiled->MatchStarts[i];
}

const char* qvPattern::MatchEnd(int i) const {
    if (!Compiled || i < 0 || i >= kRegexpGroups) return nullptr;
    return Compiled->MatchEnds[i];
}

bool qvPattern::Match(const char* text) { return text && Match(text, std::strlen(text)); }

bool qvPattern::Match(const char* text, size_t length) {
    if (!Compiled || !text) return false;
    if (Plain != PlainForm::kNone) return MatchPlain(text, length);
    return MatchExpression(text, length);
}

bool qvPattern::MatchPlain(const char* text, size_t length) {
    const size_t n = PlainLength;
    // Reads n bytes at the given place, so each caller first makes sure that many remain.
    // PlainText is already lower-cased when case is ignored, so only the subject is folded here.
    auto same = [this, n](const char* at) {
        if (!PlainIgnoreCase) return std::memcmp(at, PlainText, n) == 0;
        for (size_t i = 0; i < n; ++i)
            if (text::AsciiLower(at[i]) != PlainText[i]) return false;
        return true;
    };
    const char* start = nullptr;
    switch (Plain) {
    case PlainForm::kWhole:
        if (length == n && same(text)) start = text;
        break;
    case PlainForm::kStart:
        if (length >= n && same(text)) start = text;
        break;
    case PlainForm::kEnd:
        if (length >= n && same(text + (length - n))) start = text + (length - n);
        break;
    // The test n <= length comes before the subtraction, which would wrap round for a subject
    // shorter than the text. For "ab" in "xxabab" the places 0 to 4 are possible and the search
    // stops at 2.
    case PlainForm::kAnywhere:
        // The leftmost place, as the expression's search finds it.
        for (size_t i = 0; n <= length && i <= length - n; ++i) {
            const char c = PlainIgnoreCase ? text::AsciiLower(text[i]) : text[i];
            if ((n == 0 || c == PlainText[0]) && same(text + i)) {
                start = text + i;
                break;
            }
        }
        break;
    case PlainForm::kNone:
        break;
    }
    // An earlier MatchExpression on the same object may have left this set, and a plain comparison
    // cannot run out of steps.
    Compiled->GaveUp = 0;
    if (!start) return false;
    // Only group 0 is recorded, as a text whose operators are all escaped has no other groups.
    Compiled->MatchStarts[0] = start;
    Compiled->MatchEnds[0] = start + n;
    return true;
}

bool qvPattern::MatchExpression(const char* text, size_t length) {
    if (!Compiled || !text) return false;
    if (regexec(Compiled, text, length) == 1) return true;
    if (Compiled->GaveUp && !Compiled->GaveUpTraced) {
        // The flag lives in the compiled object, so it lasts exactly as long as that expression
        // does.
        Compiled->GaveUpTraced = 1;
        qvTrace("pattern \"%s\" gave up on a text of %zu bytes (too many steps): counted as not matching", Text,
                length);
    }
    return false;
}

bool qvPattern::GaveUp() const { return Compiled && Compiled->GaveUp; }

bool qvPattern::Equals(const qvPattern& other) const {
    return Syntax == other.Syntax && std::strcmp(Text, other.Text) == 0;
}

// ---------------------------------------------------------------- qvWildcardPattern

qvWildcardPattern::qvWildcardPattern() { Syntax = kSyntaxIgnoreCase; }

// The base copy constructor is deleted, so the base starts empty and the assignment does the
// copying.
qvWildcardPattern::qvWildcardPattern(const qvWildcardPattern& other) : qvPattern() { *this = other; }

qvWildcardPattern& qvWildcardPattern::operator=(const qvWildcardPattern& other) {
    if (this == &other) return *this;
    FreeCompiled();
    Option = other.Option;
    Syntax = other.Syntax;
    std::memcpy(Text, other.Text, sizeof Text);
    // Compile reads Option and Syntax, so both are set before it. If other has no expression, its
    // text is still taken over but not compiled.
    if (other.Compiled) Compile(Text);
    return *this;
}

qvWildcardPattern::qvWildcardPattern(qvWildcardPattern&& other) noexcept : qvPattern() {
    Option = other.Option;
    TakeFrom(other);
}

qvWildcardPattern& qvWildcardPattern::operator=(qvWildcardPattern&& other) noexcept {
    Option = other.Option;
    TakeFrom(other);
    return *this;
}

// With Option on, "*.txt" has the core ".txt" and becomes \.txt$ in the form kEnd. "a*b*" becomes
// ^a\*b in the form kStart, its inner star escaped. "abc" becomes ^abc$ and must be the whole
// subject.
bool qvWildcardPattern::Compile(const char* text) {
    if (!Option) return qvPattern::Compile(text);
    Reset(text);
    if (!text) return false;
    size_t length = std::strlen(text);
    if (length > kMaxText) return false;

    // Only a leading and a trailing star are wildcards; "*" alone is both.
    const char* core = text;
    size_t coreLength = length;
    bool leading = false;
    bool trailing = false;
    if (coreLength > 0 && core[0] == '*') {
        leading = true;
        ++core;
        --coreLength;
        // The single star has been used up as the leading one, so the test below finds no
        // characters left and cannot see it as trailing.
        if (coreLength == 0) trailing = true;
    }
    if (coreLength > 0 && core[coreLength - 1] == '*') {
        trailing = true;
        --coreLength;
    }
    // Escape stops at a NUL, so the core needs one where a trailing star stood. The caller's text
    // may be Text itself and must keep its stars, hence the copy.
    char coreText[kTextSize];
    std::memcpy(coreText, core, coreLength);
    coreText[coreLength] = '\0';

    char expression[kExpressionSize];
    int at = 0;
    if (!leading) expression[at++] = '^';
    // The sizes leave room for the anchors in the 512 bytes: at most 507 escaped characters after
    // a caret, or 508 without one, then a dollar and the NUL.
    if (!Escape(coreText, expression + at, leading ? 510 : 509)) return false;
    at += static_cast<int>(std::strlen(expression + at));
    if (!trailing) expression[at++] = '$';
    expression[at] = '\0';
    if (!CompileExpression(expression, text)) return false;
    // Every operator character was escaped: the expression is the core as
    // plain text.
    if ((Syntax & ~kSyntaxIgnoreCase) == 0) {
        const PlainForm form = leading ? (trailing ? PlainForm::kAnywhere : PlainForm::kEnd)
                                       : (trailing ? PlainForm::kStart : PlainForm::kWhole);
        // This must follow CompileExpression, because the form is refused while nothing is
        // compiled. If SetSyntax has allowed an operator, the core is no longer plain and the
        // expression is run instead.
        SetPlainText(form, coreText, coreLength);
    }
    return true;
}

// The text is compiled twice: Copy uses this object's present option, then SetOption applies
// other's and decides the result. SetOption also replaces the copied Syntax with its own value, so
// a mask set by hand is not carried over.
void qvWildcardPattern::CopyFrom(const qvWildcardPattern& other) {
    Copy(other);
    SetOption(other.Option);
}

void qvWildcardPattern::SetOption(uint8_t on) {
    Option = on;
    Syntax = on ? kSyntaxIgnoreCase : kSyntaxAll;
    Compile(Text);
}

bool qvWildcardPattern::Equals(const qvWildcardPattern& other) const {
    return Option == other.Option && qvPattern::Equals(other);
}

// ---------------------------------------------------------------- qvURLReplacementPattern

qvURLReplacementPattern::qvURLReplacementPattern() { Syntax = kSyntaxIgnoreCase | kSyntaxBar; }

qvURLReplacementPattern::qvURLReplacementPattern(const qvURLReplacementPattern& other) : qvPattern() {
    CopyExact(other);
}

qvURLReplacementPattern& qvURLReplacementPattern::operator=(const qvURLReplacementPattern& other) {
    if (this != &other) CopyExact(other);
    return *this;
}

qvURLReplacementPattern::qvURLReplacementPattern(qvURLReplacementPattern&& other) noexcept : qvPattern() {
    Option = other.Option;
    TakeFrom(other);
}

qvURLReplacementPattern& qvURLReplacementPattern::operator=(qvURLReplacementPattern&& other) noexcept {
    Option = other.Option;
    TakeFrom(other);
    return *this;
}

void qvURLReplacementPattern::CopyExact(const qvURLReplacementPattern& other) {
    FreeCompiled();
    Option = other.Option;
    Syntax = other.Syntax;
    std::memcpy(Text, other.Text, sizeof Text);
    if (!other.Compiled) return;
    // Compile would reset Option to 0, so the last-occurrence form has to be built again through
    // CompileContains.
    if (Option) {
        CompileContains(Text, Option);
    } else {
        Compile(Text);
    }
}

// A text such as "cat|dog" keeps its bar as an operator and matches either word.
bool qvURLReplacementPattern::Compile(const char* text) {
    Option = 0;
    return qvPattern::Compile(text);
}

bool qvURLReplacementPattern::CompileContains(const char* text, uint8_t lastOccurrence) {
    Option = lastOccurrence;
    Reset(text);
    // The limit here is 255 characters, one more than kMaxText, which with the NUL fills Text
    // exactly.
    if (!text || std::strlen(text) > kTextSize - 1) return false;
    char expression[kExpressionSize];
    if (lastOccurrence) {
        // The leading ".*" takes as much as it can, so group 1 is the last
        // occurrence.
        std::memcpy(expression, ".*(", 3);
        // The prefix takes 3 bytes and Escape writes at most 505 more, leaving room for the
        // closing bracket and the NUL. For "ab" the result is .*(ab); on "ab-ab" group 0 starts at
        // offset 0 and group 1 at offset 3. The brackets also keep a bar in the text from
        // splitting off the leading part.
        if (!Escape(text, expression + 3, 507)) return false;
        std::strcat(expression, ")");
    } else if (!Escape(text, expression, kExpressionSize)) {
        return false;
    }
    return CompileExpression(expression, text);
}

}  // namespace qv
