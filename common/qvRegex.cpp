// Program layout: a magic byte, then nodes. A node is one opcode byte, a
// 16-bit offset to the next node (high byte first; 0 for the last node of a
// chain; counted backwards for BACK, forwards otherwise), then its operand:
// EXACTLY a NUL-terminated literal, ANYOF and ANYBUT a NUL-terminated set;
// BRANCH, STAR and PLUS are followed directly by the node they apply to.
//
// Compilation parses the pattern twice: the first pass only counts the
// program size, the second emits into a block of exactly that size.
#include "common/qvRegex.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/text/Ascii.h"

namespace qv {
namespace {

constexpr unsigned char kMagic = 0234;

enum Op : unsigned char {
    END = 0,       // end of the program: match
    BOL = 1,       // beginning of the text
    EOL = 2,       // end of the text
    ANY = 3,       // any one character
    ANYOF = 4,     // one character of the set
    ANYBUT = 5,    // one character not in the set
    BRANCH = 6,    // this alternative, or the next BRANCH
    BACK = 7,      // jump backwards
    EXACTLY = 8,   // the literal
    NOTHING = 9,   // the empty string
    STAR = 10,     // the one-character item zero or more times
    PLUS = 11,     // the one-character item one or more times
    OPEN = 20,     // OPEN + n: start of group n (1..9)
    CLOSE = 30,    // CLOSE + n: end of group n
};

// Flags of a parsed item.
constexpr int kWorst = 0;
constexpr int kHasWidth = 1;  // never matches the empty string
constexpr int kSimple = 2;    // matches exactly one character
constexpr int kSpStart = 4;   // starts with a '*' or '+' repetition

constexpr const char kMeta[] = "^$.[()|?+*\\";
constexpr long kMaxProgram = 32767;
// Deepest recursion of the matcher; deeper matches fail instead of running
// out of stack on very long texts. A frame's size depends on the compiler and
// its instrumentation (a sanitizer's build takes ten times an optimised
// one's), so the stack the matcher takes is bounded too: all of the thread's
// stack but this much, left to its callers.
constexpr int kMaxDepth = 10000;
constexpr uintptr_t kStackKeptForCallers = 1u << 20;

// The stack the matcher may take on the calling thread (asked once a thread).
uintptr_t MatcherStackBudget() {
    static thread_local uintptr_t budget = [] {
        size_t size = 8u << 20;  // the usual default, where the thread cannot say
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &size);
            pthread_attr_destroy(&attributes);
        }
        return size > 2 * kStackKeptForCallers ? size - kStackKeptForCallers : size / 2;
    }();
    return budget;
}

thread_local const char* tLastError = nullptr;

inline bool IsMult(unsigned char c) { return c == '*' || c == '+' || c == '?'; }
using text::AsciiLower;
using text::AsciiUpper;

// ---------------------------------------------------------------- compiler

class Compiler {
public:
    static constexpr long kFail = -1;

    // code null: the sizing pass.
    Compiler(const unsigned char* pattern, unsigned char* code) : parse_(pattern), code_(code) {}

    // Parses the whole pattern; the position of the first node, or kFail.
    long Run(int* flags) {
        Emit(kMagic);
        return Reg(false, flags);
    }
    long size() const { return pos_; }

private:
    long Fail(const char* message) {
        regerror(message);
        return kFail;
    }

    // A parenthesised group (paren) or the whole expression: its branches
    // linked together and ended by CLOSE+n or END.
    long Reg(bool paren, int* flagp) {
        *flagp = kHasWidth;  // tentatively
        long ret = kFail;
        int parno = 0;
        if (paren) {
            if (npar_ >= kRegexpGroups) return Fail("too many ()");
            parno = npar_++;
            ret = Node(static_cast<unsigned char>(OPEN + parno));
        }
        int flags = 0;
        long br = Branch(&flags);
        if (br == kFail) return kFail;
        if (ret != kFail) {
            Tail(ret, br);  // OPEN -> first branch
        } else {
            ret = br;
        }
        if (!(flags & kHasWidth)) *flagp &= ~kHasWidth;
        *flagp |= flags & kSpStart;
        while (*parse_ == '|') {
            ++parse_;
            br = Branch(&flags);
            if (br == kFail) return kFail;
            Tail(ret, br);  // BRANCH -> BRANCH
            if (!(flags & kHasWidth)) *flagp &= ~kHasWidth;
            *flagp |= flags & kSpStart;
        }
        long ender = Node(static_cast<unsigned char>(paren ? CLOSE + parno : END));
        Tail(ret, ender);
        // Every branch ends at the closing node.
        for (long b = ret; b != kFail; b = NextOf(b)) OpTail(b, ender);

        if (paren) {
            if (*parse_ != ')') return Fail("unterminated ()");
            ++parse_;
        } else if (*parse_ != '\0') {
            if (*parse_ == ')') return Fail("unmatched ()");
            return Fail("internal error: junk on end");
        }
        return ret;
    }

    // One alternative: a BRANCH node followed by its pieces.
    long Branch(int* flagp) {
        *flagp = kWorst;
        long ret = Node(BRANCH);
        long chain = kFail;
        while (*parse_ != '\0' && *parse_ != '|' && *parse_ != ')') {
            int flags = 0;
            long latest = Piece(&flags);
            if (latest == kFail) return kFail;
            *flagp |= flags & kHasWidth;
            if (chain == kFail) {
                *flagp |= flags & kSpStart;
            } else {
                Tail(chain, latest);
            }
            chain = latest;
        }
        if (chain == kFail) Node(NOTHING);
        return ret;
    }

    // An atom and its repetition, if any. A repetition of a one-character
    // atom is a STAR or PLUS node; any other is built from BRANCH, BACK and
    // NOTHING: x* as (x, back | nothing), x+ as x (back | nothing), x? as
    // (x | nothing).
    long Piece(int* flagp) {
        int flags = 0;
        long ret = Atom(&flags);
        if (ret == kFail) return kFail;
        unsigned char op = *parse_;
        if (!IsMult(op)) {
            *flagp = flags;
            return ret;
        }
        if (!(flags & kHasWidth) && op != '?') return Fail("*+ operand could be empty");
        if (op == '*') {
            *flagp = kWorst | kSpStart;
        } else if (op == '+') {
            *flagp = kWorst | kSpStart | kHasWidth;
        } else {
            *flagp = kWorst;
        }

        if (op == '*' && (flags & kSimple)) {
            Insert(STAR, ret);
        } else if (op == '*') {
            Insert(BRANCH, ret);       // either x
            OpTail(ret, Node(BACK));   // and loop
            OpTail(ret, ret);          // back
            Tail(ret, Node(BRANCH));   // or
            Tail(ret, Node(NOTHING));  // nothing
        } else if (op == '+' && (flags & kSimple)) {
            Insert(PLUS, ret);
        } else if (op == '+') {
            long next = Node(BRANCH);  // either
            Tail(ret, next);
            Tail(Node(BACK), ret);     // loop back
            Tail(next, Node(BRANCH));  // or
            Tail(ret, Node(NOTHING));  // nothing
        } else {
            Insert(BRANCH, ret);  // either x
            Tail(ret, Node(BRANCH));  // or
            long next = Node(NOTHING);  // nothing
            Tail(ret, next);
            OpTail(ret, next);
        }
        ++parse_;
        if (IsMult(*parse_)) return Fail("nested *?+");
        return ret;
    }

    long Atom(int* flagp) {
        *flagp = kWorst;
        long ret = kFail;
        unsigned char c = *parse_++;
        switch (c) {
        case '^':
            ret = Node(BOL);
            break;
        case '$':
            ret = Node(EOL);
            break;
        case '.':
            ret = Node(ANY);
            *flagp |= kHasWidth | kSimple;
            break;
        case '[': {
            if (*parse_ == '^') {
                ret = Node(ANYBUT);
                ++parse_;
            } else {
                ret = Node(ANYOF);
            }
            if (*parse_ == ']' || *parse_ == '-') Emit(*parse_++);
            while (*parse_ != '\0' && *parse_ != ']') {
                if (*parse_ == '-') {
                    ++parse_;
                    if (*parse_ == ']' || *parse_ == '\0') {
                        Emit('-');
                    } else {
                        int from = parse_[-2] + 1;  // the member before '-' is already in
                        int to = *parse_;
                        if (from > to + 1) return Fail("invalid [] range");
                        for (; from <= to; ++from) Emit(static_cast<unsigned char>(from));
                        ++parse_;
                    }
                } else {
                    Emit(*parse_++);
                }
            }
            Emit('\0');
            if (*parse_ != ']') return Fail("unmatched []");
            ++parse_;
            *flagp |= kHasWidth | kSimple;
            break;
        }
        case '(': {
            int flags = 0;
            ret = Reg(true, &flags);
            if (ret == kFail) return kFail;
            *flagp |= flags & (kHasWidth | kSpStart);
            break;
        }
        case '\0':
        case '|':
        case ')':
            // The branch loop stops before these; reaching them is a fault.
            return Fail("internal error: \\0|) unexpected");
        case '?':
        case '+':
        case '*':
            return Fail("?+* follows nothing");
        case '\\':
            if (*parse_ == '\0') return Fail("trailing \\");
            ret = Node(EXACTLY);
            Emit(*parse_++);
            Emit('\0');
            *flagp |= kHasWidth | kSimple;
            break;
        default: {
            --parse_;
            size_t len = std::strcspn(reinterpret_cast<const char*>(parse_), kMeta);
            if (len == 0) return Fail("internal error: strcspn 0");
            unsigned char ender = parse_[len];
            if (len > 1 && IsMult(ender)) --len;  // leave the last character to the repetition
            *flagp |= kHasWidth;
            if (len == 1) *flagp |= kSimple;
            ret = Node(EXACTLY);
            while (len-- > 0) Emit(*parse_++);
            Emit('\0');
            break;
        }
        }
        return ret;
    }

    // ---- emitting (no-ops that only count in the sizing pass)

    long Node(unsigned char op) {
        long ret = pos_;
        if (code_) {
            code_[pos_] = op;
            code_[pos_ + 1] = 0;
            code_[pos_ + 2] = 0;
        }
        pos_ += 3;
        return ret;
    }

    void Emit(unsigned char b) {
        if (code_) code_[pos_] = b;
        ++pos_;
    }

    // Inserts a node before the operand at opnd, moving the operand up.
    void Insert(unsigned char op, long opnd) {
        if (code_) {
            std::memmove(code_ + opnd + 3, code_ + opnd, static_cast<size_t>(pos_ - opnd));
            code_[opnd] = op;
            code_[opnd + 1] = 0;
            code_[opnd + 2] = 0;
        }
        pos_ += 3;
    }

    long NextOf(long p) const {
        if (!code_) return kFail;
        int offset = (code_[p + 1] << 8) | code_[p + 2];
        if (offset == 0) return kFail;
        return code_[p] == BACK ? p - offset : p + offset;
    }

    // Sets the next pointer of the last node of the chain at p to val.
    void Tail(long p, long val) {
        if (!code_) return;
        long scan = p;
        for (long next = NextOf(scan); next != kFail; next = NextOf(scan)) scan = next;
        long offset = code_[scan] == BACK ? scan - val : val - scan;
        code_[scan + 1] = static_cast<unsigned char>((offset >> 8) & 0377);
        code_[scan + 2] = static_cast<unsigned char>(offset & 0377);
    }

    // Tail on the operand of a BRANCH; nothing for other nodes.
    void OpTail(long p, long val) {
        if (!code_ || p == kFail || code_[p] != BRANCH) return;
        Tail(p + 3, val);
    }

    const unsigned char* parse_;
    unsigned char* code_;
    long pos_ = 0;
    int npar_ = 1;
};

// ---------------------------------------------------------------- matcher

inline const unsigned char* Next(const unsigned char* p) {
    int offset = (p[1] << 8) | p[2];
    if (offset == 0) return nullptr;
    return *p == BACK ? p - offset : p + offset;
}

// The first character of the literal that the program from p must match
// before anything else (looking through group marks and groups of one
// branch), or -1.
int LeadingLiteral(const unsigned char* p) {
    for (int hops = 0; p && hops < 16; ++hops) {
        unsigned char op = *p;
        if (op == EXACTLY) return p[3];
        if ((op > OPEN && op < OPEN + kRegexpGroups) || (op > CLOSE && op < CLOSE + kRegexpGroups)) {
            p = Next(p);
        } else if (op == BRANCH) {
            const unsigned char* next = Next(p);
            if (next && *next == BRANCH) return -1;  // a choice
            p += 3;
        } else {
            return -1;
        }
    }
    return -1;
}

class Matcher {
public:
    // steps: the budget of the whole search, every attempt included.
    Matcher(regexp* prog, const char* text, const char* end, uint64_t steps)
        : prog_(prog), bol_(text), end_(end), ci_(prog->CaseInsensitive != 0), steps_(steps) {}

    // One attempt at start: true and the whole match recorded on success.
    bool Try(const char* start) {
        for (int i = 0; i < kRegexpGroups; ++i) {
            prog_->MatchStarts[i] = nullptr;
            prog_->MatchEnds[i] = nullptr;
        }
        input_ = start;
        stackBase_ = StackHere();
        stackBudget_ = MatcherStackBudget();
        if (!Match(prog_->Program + 1, 0)) return false;
        prog_->MatchStarts[0] = start;
        prog_->MatchEnds[0] = input_;
        return true;
    }

    bool aborted() const { return aborted_; }

private:
    // Where the stack stands in the calling function (it grows down).
    static uintptr_t StackHere() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

    bool Same(unsigned char text, unsigned char pat) const { return ci_ ? AsciiLower(text) == AsciiLower(pat) : text == pat; }

    static bool Has(const unsigned char* set, unsigned char c) {
        if (c == 0) return false;
        for (; *set; ++set)
            if (*set == c) return true;
        return false;
    }
    bool InSet(const unsigned char* set, unsigned char c) const {
        if (Has(set, c)) return true;
        return ci_ && (Has(set, AsciiLower(c)) || Has(set, AsciiUpper(c)));
    }

    bool Fail(const char* message) {
        regerror(message);
        aborted_ = true;
        return false;
    }

    // Counts one step; false (and the search aborted) once the budget is
    // spent.
    bool Step() {
        if (steps_ > 0) {
            --steps_;
            return true;
        }
        prog_->GaveUp = 1;
        return Fail("regexp match gave up: step budget spent");
    }

    // Runs the program from scan at input_; on success input_ is the end of
    // the match. Allocates nothing; recursion only where a choice is made.
    bool Match(const unsigned char* scan, int depth) {
        if (aborted_) return false;
        if (depth > kMaxDepth || stackBase_ - StackHere() > stackBudget_) return Fail("regexp recursion too deep");
        while (scan) {
            if (!Step()) return false;
            const unsigned char* next = Next(scan);
            unsigned char op = *scan;
            switch (op) {
            case BOL:
                if (input_ != bol_) return false;
                break;
            case EOL:
                if (input_ != end_) return false;
                break;
            case ANY:
                if (input_ == end_) return false;
                ++input_;
                break;
            case EXACTLY: {
                const unsigned char* lit = scan + 3;
                const unsigned char* in = reinterpret_cast<const unsigned char*>(input_);
                const unsigned char* limit = reinterpret_cast<const unsigned char*>(end_);
                for (; *lit; ++lit, ++in) {
                    if (in == limit || !Same(*in, *lit)) return false;
                }
                input_ = reinterpret_cast<const char*>(in);
                break;
            }
            case ANYOF:
                if (input_ == end_ || !InSet(scan + 3, static_cast<unsigned char>(*input_))) return false;
                ++input_;
                break;
            case ANYBUT:
                if (input_ == end_ || InSet(scan + 3, static_cast<unsigned char>(*input_))) return false;
                ++input_;
                break;
            case NOTHING:
            case BACK:
                break;
            case BRANCH:
                if (!next || *next != BRANCH) {
                    next = scan + 3;  // no choice: go straight on
                } else {
                    do {
                        const char* save = input_;
                        if (Match(scan + 3, depth + 1)) return true;
                        if (aborted_) return false;
                        input_ = save;
                        scan = Next(scan);
                    } while (scan && *scan == BRANCH);
                    return false;
                }
                break;
            case STAR:
            case PLUS: {
                // Take the longest run, then give back one character at a
                // time; skip positions where a following literal cannot start.
                int nextch = LeadingLiteral(next);
                size_t min = op == STAR ? 0 : 1;
                const char* save = input_;
                size_t count = Repeat(scan + 3);
                while (count >= min) {
                    if (!Step()) return false;
                    if (nextch < 0 || (input_ != end_ && Same(static_cast<unsigned char>(*input_),
                                                              static_cast<unsigned char>(nextch)))) {
                        if (Match(next, depth + 1)) return true;
                        if (aborted_) return false;
                    }
                    if (count == 0) break;
                    --count;
                    input_ = save + count;
                }
                return false;
            }
            case END:
                return true;
            default:
                if (op > OPEN && op < OPEN + kRegexpGroups) {
                    // The position is recorded on the way back, and only when a
                    // later pass through the same group has not recorded one.
                    int no = op - OPEN;
                    const char* save = input_;
                    if (!Match(next, depth + 1)) return false;
                    if (!prog_->MatchStarts[no]) prog_->MatchStarts[no] = save;
                    return true;
                }
                if (op > CLOSE && op < CLOSE + kRegexpGroups) {
                    int no = op - CLOSE;
                    const char* save = input_;
                    if (!Match(next, depth + 1)) return false;
                    if (!prog_->MatchEnds[no]) prog_->MatchEnds[no] = save;
                    return true;
                }
                return Fail("regexp corruption");
            }
            scan = next;
        }
        return Fail("corrupted pointers");
    }

    // How many times the one-character item at p matches from input_
    // onwards; input_ moves past them.
    size_t Repeat(const unsigned char* p) {
        const char* scan = input_;
        const unsigned char* opnd = p + 3;
        switch (*p) {
        case ANY:
            scan = end_;
            break;
        case EXACTLY:
            while (scan != end_ && Same(static_cast<unsigned char>(*scan), *opnd)) ++scan;
            break;
        case ANYOF:
            while (scan != end_ && InSet(opnd, static_cast<unsigned char>(*scan))) ++scan;
            break;
        case ANYBUT:
            while (scan != end_ && !InSet(opnd, static_cast<unsigned char>(*scan))) ++scan;
            break;
        default:
            regerror("internal error: bad call of regrepeat");
            break;
        }
        size_t count = static_cast<size_t>(scan - input_);
        input_ = scan;
        return count;
    }

    regexp* prog_;
    const char* bol_;
    const char* end_;
    const char* input_ = nullptr;
    bool ci_;
    bool aborted_ = false;
    uint64_t steps_;
    uintptr_t stackBase_ = 0;
    uintptr_t stackBudget_ = 0;
};

// Whether [text, end) contains the literal must of length len.
bool ContainsLiteral(const char* text, const char* end, const char* must, size_t len, bool ci) {
    if (len == 0) return true;
    if (static_cast<size_t>(end - text) < len) return false;
    const char* last = end - len;
    for (const char* s = text; s <= last; ++s) {
        size_t i = 0;
        if (ci) {
            while (i < len && AsciiLower(s[i]) == AsciiLower(must[i])) ++i;
        } else {
            while (i < len && s[i] == must[i]) ++i;
        }
        if (i == len) return true;
    }
    return false;
}

// The node after a chain of alternatives starting at the BRANCH scan, or
// scan's operand when it has no alternatives (a group of one branch).
const unsigned char* StepOverBranch(const unsigned char* scan) {
    const unsigned char* next = Next(scan);
    if (!next || *next != BRANCH) return scan + 3;
    while (next && *next == BRANCH) next = Next(next);
    return next;
}

void AddStartByte(regexp* r, unsigned char c) {
    r->StartBytes[c >> 5] |= 1u << (c & 31);
    if (r->CaseInsensitive) {
        r->StartBytes[AsciiLower(c) >> 5] |= 1u << (AsciiLower(c) & 31);
        r->StartBytes[AsciiUpper(c) >> 5] |= 1u << (AsciiUpper(c) & 31);
    }
}

// Adds the bytes of the one-character item at p; false for ANY and ANYBUT.
bool AddItemBytes(regexp* r, const unsigned char* p) {
    if (*p == EXACTLY) {
        AddStartByte(r, p[3]);
        return true;
    }
    if (*p == ANYOF) {
        for (const unsigned char* m = p + 3; *m; ++m) AddStartByte(r, *m);
        return true;
    }
    return false;
}

// Adds to StartBytes every byte a match can begin with when the program runs
// from scan. False when some way through can begin with any byte or match
// without consuming one (or the walk grows too long to be worth it).
bool CollectStartBytes(regexp* r, const unsigned char* scan, int* budget) {
    while (scan) {
        if (--*budget < 0) return false;
        const unsigned char op = *scan;
        switch (op) {
        case EXACTLY:
        case ANYOF:
            return AddItemBytes(r, scan);
        case PLUS:
            return AddItemBytes(r, scan + 3);
        case STAR:
            if (!AddItemBytes(r, scan + 3)) return false;
            scan = Next(scan);  // zero times: whatever follows begins the match
            break;
        case BRANCH: {
            const unsigned char* next = Next(scan);
            if (!next || *next != BRANCH) {
                scan += 3;
                break;
            }
            for (const unsigned char* b = scan; b && *b == BRANCH; b = Next(b))
                if (!CollectStartBytes(r, b + 3, budget)) return false;
            return true;
        }
        case NOTHING:
            scan = Next(scan);
            break;
        default:
            if ((op > OPEN && op < OPEN + kRegexpGroups) || (op > CLOSE && op < CLOSE + kRegexpGroups)) {
                scan = Next(scan);
                break;
            }
            return false;  // END, BOL, EOL, ANY, ANYBUT, BACK
        }
    }
    return false;
}

inline bool HasStartByte(const regexp* r, unsigned char c) { return (r->StartBytes[c >> 5] >> (c & 31)) & 1u; }

}  // namespace

void regerror(const char* message) { tLastError = message; }
const char* RegexpLastError() { return tLastError; }
void RegexpClearError() { tLastError = nullptr; }

void regfree(regexp* prog) { std::free(prog); }

regexp* regcomp(const char* pattern, int caseInsensitive) {
    if (!pattern) {
        regerror("NULL argument to regcomp");
        return nullptr;
    }
    // A case-insensitive expression is compiled from the lower-cased pattern.
    std::unique_ptr<unsigned char, decltype(&std::free)> lowered(nullptr, &std::free);
    const unsigned char* source = reinterpret_cast<const unsigned char*>(pattern);
    if (caseInsensitive) {
        size_t n = std::strlen(pattern);
        lowered.reset(static_cast<unsigned char*>(std::malloc(n + 1)));
        if (!lowered) {
            regerror("out of space");
            return nullptr;
        }
        for (size_t i = 0; i <= n; ++i) lowered.get()[i] = AsciiLower(source[i]);
        source = lowered.get();
    }

    int flags = 0;
    Compiler sizing(source, nullptr);
    if (sizing.Run(&flags) == Compiler::kFail) return nullptr;
    if (sizing.size() >= kMaxProgram) {
        regerror("regexp too big");
        return nullptr;
    }

    void* block = std::malloc(sizeof(regexp) + static_cast<size_t>(sizing.size()));
    if (!block) {
        regerror("out of space");
        return nullptr;
    }
    RegexpPtr r(new (block) regexp());
    r->Program = static_cast<unsigned char*>(block) + sizeof(regexp);
    r->CaseInsensitive = caseInsensitive ? 1 : 0;
    Compiler emitter(source, r->Program);
    if (emitter.Run(&flags) == Compiler::kFail) return nullptr;

    // Search hints: they only shorten the search, never change a result.
    const unsigned char* scan = r->Program + 1;  // the first BRANCH
    const unsigned char* after = Next(scan);
    if (after && *after == END) {  // only one top-level alternative
        scan += 3;
        if (*scan == EXACTLY) {
            r->FirstChar = static_cast<char>(scan[3]);
        } else if (*scan == BOL) {
            r->Anchored = 1;
        } else if ((*scan == STAR || *scan == PLUS) && scan[3] == ANY) {
            r->LeadingAny = 1;
        }
        // With a leading repetition, a literal that every match must contain
        // lets most texts fail without running the program. The literals on
        // the main line count, those inside a group of one branch too; ties
        // go to the later literal.
        if (flags & kSpStart) {
            const char* longest = nullptr;
            size_t len = 0;
            while (scan) {
                if (*scan == BRANCH) {
                    scan = StepOverBranch(scan);
                    continue;
                }
                if (*scan == EXACTLY) {
                    const char* lit = reinterpret_cast<const char*>(scan + 3);
                    size_t n = std::strlen(lit);
                    if (n >= len) {
                        longest = lit;
                        len = n;
                    }
                }
                scan = Next(scan);
            }
            r->MustText = longest;
            r->MustLength = static_cast<int32_t>(len);
        }
    }
    if (!r->Anchored && !r->LeadingAny && !r->FirstChar) {
        int budget = 1000;
        if (CollectStartBytes(r.get(), r->Program + 1, &budget)) {
            r->UseStartBytes = 1;
        } else {
            std::memset(r->StartBytes, 0, sizeof r->StartBytes);
        }
    }
    return r.release();
}

int regexec(regexp* prog, const char* text) {
    if (!prog || !text) {
        regerror("NULL argument to regexec");
        return 0;
    }
    return regexec(prog, text, std::strlen(text));
}

int regexec(regexp* prog, const char* text, size_t length) {
    if (!prog || !text) {
        regerror("NULL argument to regexec");
        return 0;
    }
    if (!prog->Program || prog->Program[0] != kMagic) {
        regerror("corrupted regexp");
        return 0;
    }
    prog->GaveUp = 0;
    const bool ci = prog->CaseInsensitive != 0;
    const char* end = text + length;
    if (prog->MustText && !ContainsLiteral(text, end, prog->MustText, static_cast<size_t>(prog->MustLength), ci))
        return 0;

    Matcher matcher(prog, text, end, kRegexpStepAllowance + kRegexpStepsPerByte * static_cast<uint64_t>(length));
    if (prog->Anchored || prog->LeadingAny) return matcher.Try(text) ? 1 : 0;

    if (prog->FirstChar != 0) {
        const unsigned char first = static_cast<unsigned char>(prog->FirstChar);
        for (const char* s = text; s != end; ++s) {
            unsigned char c = static_cast<unsigned char>(*s);
            if (c != first && !(ci && AsciiLower(c) == AsciiLower(first))) continue;
            if (matcher.Try(s)) return 1;
            if (matcher.aborted()) return 0;
        }
        return 0;
    }
    if (prog->UseStartBytes) {
        for (const char* s = text; s != end; ++s) {
            if (!HasStartByte(prog, static_cast<unsigned char>(*s))) continue;
            if (matcher.Try(s)) return 1;
            if (matcher.aborted()) return 0;
        }
        return 0;
    }
    for (const char* s = text;; ++s) {
        if (matcher.Try(s)) return 1;
        if (matcher.aborted() || s == end) return 0;
    }
}

bool regsub(const regexp* prog, const char* source, char* dest, size_t destSize) {
    if (!prog || !source || !dest || destSize == 0) {
        regerror("NULL parameter to regsub");
        return false;
    }
    dest[0] = '\0';
    if (!prog->Program || prog->Program[0] != kMagic) {
        regerror("damaged regexp");
        return false;
    }
    size_t out = 0;
    auto fail = [&](const char* message) {
        regerror(message);
        dest[0] = '\0';
        return false;
    };
    for (const char* src = source; *src;) {
        char c = *src++;
        int no = -1;
        if (c == '&') {
            no = 0;
        } else if (c == '\\' && *src >= '0' && *src <= '9') {
            no = *src++ - '0';
        }
        if (no < 0) {
            if (c == '\\' && (*src == '\\' || *src == '&')) c = *src++;
            if (out + 1 >= destSize) return fail("regsub result too long");
            dest[out++] = c;
            continue;
        }
        const char* start = prog->MatchStarts[no];
        const char* stop = prog->MatchEnds[no];
        if (!start || !stop) continue;
        for (const char* p = start; p < stop; ++p) {
            if (*p == '\0') return fail("damaged match string");
            if (out + 1 >= destSize) return fail("regsub result too long");
            dest[out++] = *p;
        }
    }
    dest[out] = '\0';
    return true;
}

int RegexpGroupCount(const regexp* prog) {
    if (!prog || !prog->Program || prog->Program[0] != kMagic) return 0;
    // The nodes lie one after another and END is the last one emitted.
    int highest = 0;
    const unsigned char* p = prog->Program + 1;
    while (*p != END) {
        unsigned char op = *p;
        p += 3;
        if (op == EXACTLY || op == ANYOF || op == ANYBUT) p += std::strlen(reinterpret_cast<const char*>(p)) + 1;
        if (op > OPEN && op < OPEN + kRegexpGroups && op - OPEN > highest) highest = op - OPEN;
    }
    return highest;
}

}  // namespace qv
