/*
 * Builds, prints, copies, searches and frees linked lists of text entries held in malloc memory.
 * FilterStringToStruct reads a text either as separate words or as one whole entry, and
 * FilterStructToString writes a list back in the quoted form that split mode reads. Lists grow
 * through a pointer to the last link, so a failure midway leaves the nodes made so far in *out for
 * the caller to free.
 */
#include "profile/FilterString.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "qv/ExportGuard.h"

ZAN_NAMESPACE_BEGIN

namespace {

bool IsSeparator(char c) { return c == ' ' || c == ','; }

// Appends a node for [text, text + length) after *tail and moves *tail to
// it. False when memory is short.
bool Append(FilterString*** tail, const char* text, size_t length) {
    FilterString* node = NewFilterString(text, length);
    if (!node) return false;
    **tail = node;
    *tail = &node->Next;
    return true;
}

// A quote counts only at the start of a word, and it protects blanks and commas up to the same
// quote. For example a, "b c"d gives three entries: a, b c and d.
bool ParseSplit(const char* text, FilterString** out) {
    FilterString** tail = out;
    const char* p = text;
    while (*p) {
        while (IsSeparator(*p)) ++p;
        if (!*p) break;
        const char* start;
        const char* end;
        if (*p == '"' || *p == '\'') {
            start = p + 1;
            end = std::strchr(start, *p);
            // Without a closing quote the entry runs to the end of the text.
            if (!end) end = start + std::strlen(start);
        } else {
            start = p;
            end = p;
            while (*end && !IsSeparator(*end)) ++end;
        }
        // An empty pair of quotes adds no node.
        if (end > start && !Append(&tail, start, static_cast<size_t>(end - start))) return false;
        // Steps over the closing quote or separator, but never past the terminator.
        p = *end ? end + 1 : end;
    }
    return true;
}

// Leading blanks are dropped, trailing ones kept, and commas are ordinary text. Outer quotes go
// only when the first and last characters are the same quote: '/a b' gives /a b.
bool ParseWhole(const char* text, FilterString** out) {
    while (*text == ' ') ++text;
    size_t length = std::strlen(text);
    if (length == 1 && (*text == '"' || *text == '\'')) return true;
    if (length >= 2 && (text[0] == '"' || text[0] == '\'') && text[length - 1] == text[0]) {
        ++text;
        length -= 2;
    }
    if (length == 0) return true;
    FilterString** tail = out;
    return Append(&tail, text, length);
}

}  // namespace

// The text needs no terminator, as length decides what is copied. Answers null with nothing left
// allocated when either allocation fails.
FilterString* NewFilterString(const char* text, size_t length) {
    auto* node = static_cast<FilterString*>(std::calloc(1, sizeof(FilterString)));
    if (!node) return nullptr;
    node->Text = static_cast<char*>(std::malloc(length + 1));
    if (!node->Text) {
        std::free(node);
        return nullptr;
    }
    if (length) std::memcpy(node->Text, text, length);
    node->Text[length] = '\0';
    return node;
}

bool CopyFilterStrings(const FilterString* list, FilterString** out) {
    *out = nullptr;
    FilterString** tail = out;
    for (const FilterString* node = list; node; node = node->Next) {
        FilterString* copy;
        if (node->Text) {
            copy = NewFilterString(node->Text, std::strlen(node->Text));
        } else {
            // A node without Text is copied as such and does not become an empty string.
            copy = static_cast<FilterString*>(std::calloc(1, sizeof(FilterString)));
        }
        if (!copy) return false;
        *tail = copy;
        tail = &copy->Next;
    }
    return true;
}

bool IsSingleEntry(const FilterString* list, const char* text) {
    return list && !list->Next && list->Text && std::strcmp(list->Text, text) == 0;
}

std::string FilterStringsToText(FilterString* list, unsigned size) {
    // At least one byte, so that a size of 0 still yields a valid empty string.
    std::vector<char> buffer(size ? size : 1, '\0');
    FilterStructToString(list, buffer.data(), size);
    return buffer.data();
}

size_t FilterStringCount(const FilterString* list) {
    size_t count = 0;
    for (; list; list = list->Next) ++count;
    return count;
}

ZAN_NAMESPACE_END

int FilterStringToStruct(const char* text, FilterString** out, int split) {
    // Any list already in *out is dropped without being freed; SetFilterValue frees it first.
    if (!text || !out) return 0;
    *out = nullptr;
    return qv::Guarded(0, [&] { return (split ? zan::ParseSplit(text, out) : zan::ParseWhole(text, out)) ? 1 : 0; });
}

void FilterStructToString(FilterString* list, char* out, unsigned size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    qv::Guarded([&] {
        size_t length = 0;
        for (FilterString* node = list; node; node = node->Next) {
            const char* text = node->Text;
            if (!text || !*text) continue;
            size_t textLength = std::strlen(text);
            bool hasDouble = std::strchr(text, '"') != nullptr;
            // A text beginning with a quote is quoted too, so that reading it
            // back in split mode keeps the quote.
            bool quoted = std::strpbrk(text, " ,") != nullptr || text[0] == '"' || text[0] == '\'';
            size_t needed = length + textLength + (quoted ? 2 : 0);
            // Keeps two bytes for the blank and the terminator: with size 10 an entry of 7
            // characters fits and one of 8 ends the output. The first test stops size - 2 from
            // wrapping for size 1.
            if (size < 3 || needed >= size - 2) break;
            char quote = hasDouble ? '\'' : '"';
            if (quoted) out[length++] = quote;
            std::memcpy(out + length, text, textLength);
            length += textLength;
            if (quoted) out[length++] = quote;
            out[length++] = ' ';
            out[length] = '\0';
        }
        if (length > 0 && out[length - 1] == ' ') out[--length] = '\0';
    });
}

int SetFilterValue(FilterString** field, const char* text, int split) {
    if (!field) return 0;
    return qv::Guarded(0, [&] {
        // The old list goes first, even when the new text is empty, so text must not point into
        // it.
        FreeFilterStrings(*field);
        *field = nullptr;
        if (!text || !*text) return 1;
        return FilterStringToStruct(text, field, split);
    });
}

void CopyStringStruct(FilterString* list, FilterString** out) {
    qv::Guarded([&] { if (out) zan::CopyFilterStrings(list, out); });
}

void FreeFilterStrings(FilterString* list) {
    qv::Guarded([&] {
        while (list) {
            // Next has to be read before the node is freed.
            FilterString* next = list->Next;
            std::free(list->Text);
            std::free(list);
            list = next;
        }
    });
}

// Does not follow Next, so the caller must have unlinked the node from its list.
void FreeOneFilterString(FilterString* node) {
    if (!node) return;
    qv::Guarded([&] {
        std::free(node->Text);
        std::free(node);
    });
}

// A null text looks for a node without Text. The result still belongs to the list.
FilterString* SearchFilterStrings(FilterString* list, const char* text, int (*compare)(const char*, const char*)) {
    return qv::Guarded(nullptr, [&]() -> FilterString* {
        for (FilterString* node = list; node; node = node->Next) {
            if (!text) {
                if (!node->Text) return node;
            } else if (node->Text && compare && compare(node->Text, text) == 0) {
                return node;
            }
        }
        return nullptr;
    });
}

// 1 for no list or no text, 0 for "*", otherwise 2. Only the first entry is looked at.
int FilterType(FilterString* list) {
    if (!list || !list->Text) return 1;
    return qv::Guarded(1, [&] { return std::strcmp(list->Text, "*") == 0 ? 0 : 2; });
}
