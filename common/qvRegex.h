// Regular expressions: a small compiler and backtracking matcher for the
// patterns users type (URL-replacement rules, qualification rules, wildcard
// texts). The pattern classes in common/qvPattern.h are its only callers.
//
// Syntax, from low to high precedence:
//   expression  branches separated by '|'
//   branch      zero or more pieces
//   piece       an atom, optionally followed by '*' (zero or more),
//               '+' (one or more) or '?' (zero or one)
//   atom        '(' expression ')'  a numbered group, 1 to 9 by the position
//                                   of its '('
//               '.'                 any one character
//               '^' / '$'           beginning / end of the text (anchors
//                                   wherever they stand)
//               '[' set ']'         one character of the set; "[^" set "]"
//                                   one character not in it. A ']' or '-'
//                                   right after the '[' (or "[^") and a '-'
//                                   before the closing ']' are members; "a-z"
//                                   adds a range
//               '\' c               the character c itself
//               other characters    a literal run; a run followed by a
//                                   repetition gives up its last character
//                                   to it ("ab*" repeats only the b)
//
// A case-insensitive expression is compiled from the lower-cased pattern and
// every character comparison of the matcher ignores ASCII case. No locale is
// consulted anywhere.
//
// The names live in namespace qv and never clash with the C library's
// <regex.h> functions of the same names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv {

// Positions recorded by a match: 0 the whole match, 1 to 9 the groups.
inline constexpr int kRegexpGroups = 10;

// One compiled expression. regcomp allocates it as one block (these fields,
// then the program bytes) and the caller releases it with regfree (std::free
// does the same). MustText and Program point into the block, so the struct is
// never copied.
//
// A match writes MatchStarts and MatchEnds, so one compiled expression must
// not be matched from two threads at once.
struct regexp {
    regexp() = default;
    regexp(const regexp&) = delete;
    regexp& operator=(const regexp&) = delete;

    // Into the text of the last successful match: element 0 the whole match,
    // 1 to 9 the groups (null for a group that took no part). The ends point
    // one past the last matched character.
    const char* MatchStarts[kRegexpGroups] = {};
    const char* MatchEnds[kRegexpGroups] = {};
    char FirstChar = 0;           // every match begins with this character, or 0
    char Anchored = 0;            // 1 when a match can only start at the beginning
    const char* MustText = nullptr;  // a literal every match contains, or null
    int32_t MustLength = 0;          // its length
    int32_t CaseInsensitive = 0;     // non-zero: comparisons ignore ASCII case
    unsigned char* Program = nullptr;  // magic byte 0x9C, then the nodes

    // Further search hints; like the ones above they only shorten the search.
    // LeadingAny: the expression begins with ".*" or ".+", so if it matches
    // at all it matches at the beginning of the text. UseStartBytes: every
    // match begins with a byte whose bit is set in StartBytes.
    char LeadingAny = 0;
    char UseStartBytes = 0;
    uint32_t StartBytes[8] = {};

    // 1 when the last regexec gave up because it spent its step budget (its
    // answer was then 0). GaveUpTraced is the caller's note that it said so.
    char GaveUp = 0;
    char GaveUpTraced = 0;
};

// The step budget of one regexec: a fixed allowance plus so many steps per
// byte of text. A backtracking search can take time exponential in the text
// ("^(a+)+$" on "aaa...!"); past its budget a search stops and answers no
// match. Searches within the budget answer as they always did.
inline constexpr uint64_t kRegexpStepAllowance = 1000000;
inline constexpr uint64_t kRegexpStepsPerByte = 500;

// Compiles pattern. With caseInsensitive non-zero the pattern is lower-cased
// before it is compiled and the match ignores case. Returns null on any error;
// the error text goes to regerror (see RegexpLastError).
regexp* regcomp(const char* pattern, int caseInsensitive);

// Searches text (NUL-terminated) for the leftmost match. Returns 1 and fills
// MatchStarts/MatchEnds on a match, 0 when there is none, on error, or when
// the search spent its step budget (GaveUp is then 1). Allocates nothing.
int regexec(regexp* prog, const char* text);

// The same over the length bytes at text ('$' matches at text + length; a NUL
// byte inside is an ordinary character). Lets a caller match part of a
// buffer without copying it.
int regexec(regexp* prog, const char* text, size_t length);

// Builds a substitution text from the last match of prog: "&" is the whole
// match, "\n" (n a digit) group n's match (nothing for a group that took no
// part), "\\" and "\&" the character alone; other characters are copied.
// Writes at most destSize bytes including the terminating NUL. Returns false
// (dest empty when destSize > 0) on error or when the result does not fit.
bool regsub(const regexp* prog, const char* source, char* dest, size_t destSize);

// Receives every error text of the functions above. The texts are never
// shown to users; the last one of the calling thread is kept for
// RegexpLastError.
void regerror(const char* message);

// The last error text passed to regerror on this thread, or null. Texts are
// static; the pointer stays valid.
const char* RegexpLastError();
// Forgets the last error text of this thread.
void RegexpClearError();

// Releases an expression from regcomp (null is allowed).
void regfree(regexp* prog);

// The highest group number used in the expression (0 when it has no groups).
int RegexpGroupCount(const regexp* prog);

struct RegexpFree {
    void operator()(regexp* prog) const { regfree(prog); }
};
using RegexpPtr = std::unique_ptr<regexp, RegexpFree>;

}  // namespace qv
