// Pattern objects: a text as the user typed it, a mask of the regular-
// expression operators the text may use, and the compiled expression
// (common/qvRegex.h). Characters whose operator the mask does not allow are
// escaped before compiling, so one class serves plain texts, wildcard texts
// and full regular expressions.
//
//   qvWildcardPattern       wildcard text (only a leading and a trailing '*'
//                           are special, the rest is literal and anchored) or,
//                           with the option off, a full regular expression;
//                           both ignore case
//   qvURLReplacementPattern a text in which only '|' is an operator, matched
//                           without regard to case, with a form that finds
//                           the last occurrence of the text
//
// A wildcard text has no operator left once its stars are taken off: it is
// matched as the plain text it is (the whole subject, its start, its end or
// anywhere in it), without running the expression, with the same answers
// and match positions.
//
// Matching allocates nothing. A match records its positions inside the
// compiled expression, so one object must not be matched from two threads at
// once (copies are independent).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/qvRegex.h"

namespace qv {

// Bits of the Syntax mask; each lets one group of characters keep its
// regular-expression meaning.
enum : int32_t {
    kSyntaxBar = 1,            // |
    kSyntaxRepeat = 2,         // * + ?
    kSyntaxGroup = 4,          // ( )
    kSyntaxDot = 8,            // .
    kSyntaxLeadingCaret = 16,  // ^ as the first character of the text
    kSyntaxDollar = 32,        // $ anywhere
    kSyntaxSet = 64,           // - [ ] and ^ anywhere but first
    kSyntaxBackslash = 128,    // backslash
    kSyntaxIgnoreCase = 256,   // not an operator: compile case-insensitively
    kSyntaxAll = -1,           // every operator, case-insensitive
};

class qvPattern {
public:
    static constexpr int kTextSize = 256;
    // Longest text Compile accepts.
    static constexpr size_t kMaxText = 254;

    virtual ~qvPattern();

    // Takes other's Text and Syntax, then compiles that text in this object's
    // own way (Compile is virtual). On a failed compile Text ends up empty.
    virtual void Copy(const qvPattern& other);
    virtual int GetSyntax() const { return Syntax; }
    // Stores the mask; it applies from the next Compile.
    virtual void SetSyntax(int mask) { Syntax = mask; }
    // Drops the old expression and compiles text, escaped by Syntax. Text is
    // cleared first unless text is this object's own Text; on success it
    // holds text. Fails for a null text, a text longer than 254 characters or
    // a pattern that does not compile. Returns whether an expression is
    // compiled.
    virtual bool Compile(const char* text);
    // Start / end of group i (0 the whole match) of the last successful
    // Match, pointing into the text given to it; null for a group that took
    // no part, an index outside 0..9, or when nothing is compiled.
    virtual const char* MatchStart(int i) const;
    virtual const char* MatchEnd(int i) const;
    // Whether the compiled expression matches somewhere in text (false when
    // nothing is compiled or text is null).
    virtual bool Match(const char* text);
    // The same over the length bytes at text (no copy needed to match part
    // of a buffer; '$' matches at text + length). A match that spends its
    // step budget (common/qvRegex.h) counts as not matching; the first time
    // for a compiled expression, the debug trace says so.
    bool Match(const char* text, size_t length);
    // The same, always through the compiled expression (never the plain-text
    // comparison a wildcard text uses): the reference that comparison must
    // agree with.
    bool MatchExpression(const char* text, size_t length);
    // Whether the last Match gave up on its step budget.
    bool GaveUp() const;

    // Same Syntax and the same Text (compared case-sensitively).
    bool Equals(const qvPattern& other) const;

    // The text of the last successful compile, as passed (no escapes, no
    // anchors).
    const char* GetText() const { return Text; }
    bool IsCompiled() const { return Compiled != nullptr; }

protected:
    qvPattern() = default;
    // A pattern is copied by its derived class (which recompiles); these
    // only exist for it.
    qvPattern(const qvPattern&) = delete;
    qvPattern& operator=(const qvPattern&) = delete;

    // Copies text into out, a backslash before every character whose group
    // Syntax does not allow. Fails (out empty, false) as soon as the result
    // would exceed size - 2 characters.
    bool Escape(const char* text, char* out, int size) const;
    // Drops the compiled expression.
    void FreeCompiled();
    // Drops the expression and, unless text is Text itself, clears Text.
    // Returns whether text is Text.
    bool Reset(const char* text);
    // Compiles expression with the case bit of Syntax; on success Text
    // becomes text (unless it already is). text may point into Text.
    bool CompileExpression(const char* expression, const char* text);
    // Move support for the derived classes: takes other's state.
    void TakeFrom(qvPattern& other) noexcept;

    // How a compiled expression that is a plain text may be matched without
    // it: the text is the whole subject, its start, its end, or found
    // anywhere (the empty text then matches every subject).
    enum class PlainForm : uint8_t { kNone, kWhole, kStart, kEnd, kAnywhere };
    // Notes that the expression just compiled is the plain text of length
    // bytes at text in the given form; kNone drops the note. The text is kept
    // lower-cased when Syntax ignores case.
    void SetPlainText(PlainForm form, const char* text, size_t length);

    char Text[kTextSize] = {};
    regexp* Compiled = nullptr;
    int32_t Syntax = kSyntaxAll;

private:
    bool MatchPlain(const char* text, size_t length);

    PlainForm Plain = PlainForm::kNone;
    bool PlainIgnoreCase = false;
    uint16_t PlainLength = 0;
    char PlainText[kTextSize] = {};
};

// A wildcard text (Option 1, the default: Syntax 256, only a leading and a
// trailing '*' are special, everything else including an inner '*' matches
// itself, the rest of the text anchored at both ends) or a full regular
// expression (Option 0: Syntax -1, may match anywhere unless it anchors
// itself). Both ignore case.
class qvWildcardPattern : public qvPattern {
public:
    qvWildcardPattern();
    // Copies are exact (text, option, syntax) and compiled anew.
    qvWildcardPattern(const qvWildcardPattern& other);
    qvWildcardPattern& operator=(const qvWildcardPattern& other);
    qvWildcardPattern(qvWildcardPattern&& other) noexcept;
    qvWildcardPattern& operator=(qvWildcardPattern&& other) noexcept;

    // Option 0: as qvPattern::Compile. Option 1: a leading and a trailing '*'
    // are removed, the rest is escaped and anchored ("^" unless there was a
    // leading '*', "$" unless a trailing one); a text of one '*' matches
    // everything. On success Text is the text as passed, stars included.
    bool Compile(const char* text) override;
    // Copy(other), then SetOption(other's option).
    virtual void CopyFrom(const qvWildcardPattern& other);
    virtual uint8_t GetOption() const { return Option; }
    // Stores the form, sets Syntax to 256 (on) or -1 (off) and compiles the
    // kept text again.
    virtual void SetOption(uint8_t on);

    // Same Option and qvPattern::Equals.
    bool Equals(const qvWildcardPattern& other) const;

protected:
    uint8_t Option = 1;
};

// A URL-replacement text: Syntax 257 ('|' is an operator, case ignored).
// Option notes the last-occurrence form of CompileContains.
class qvURLReplacementPattern : public qvPattern {
public:
    qvURLReplacementPattern();
    // Copies are exact (text, syntax, form) and compiled anew.
    qvURLReplacementPattern(const qvURLReplacementPattern& other);
    qvURLReplacementPattern& operator=(const qvURLReplacementPattern& other);
    qvURLReplacementPattern(qvURLReplacementPattern&& other) noexcept;
    qvURLReplacementPattern& operator=(qvURLReplacementPattern&& other) noexcept;

    // Sets Option to 0, then qvPattern::Compile.
    bool Compile(const char* text) override;
    // With lastOccurrence set, compiles ".*(" text ")" so that group 1 of a
    // match is the last occurrence of the text in the subject; otherwise the
    // text alone (as Compile). Texts of up to 255 characters. Stores
    // lastOccurrence in Option. Returns whether an expression is compiled.
    virtual bool CompileContains(const char* text, uint8_t lastOccurrence);
    virtual uint8_t GetOption() const { return Option; }
    // Stores the byte only.
    virtual void SetOption(uint8_t option) { Option = option; }

protected:
    uint8_t Option = 0;

private:
    void CopyExact(const qvURLReplacementPattern& other);
};

}  // namespace qv
