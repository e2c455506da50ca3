/*
 * Tests word lists on the way from text to entries and back. Parse gets a list from the parser and
 * Make builds one entry by entry; Texts flattens either into a vector, so that whole lists compare
 * by value. What the writer produces is fed back through Parse in split mode, which holds reader
 * and writer to the same quoting. The remaining tests replace, classify, search and copy lists,
 * with null arguments among their cases.
 */
#include "profile/FilterString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/StringHelpers.h"

namespace zan {
namespace {
namespace filter_string_test {

std::vector<std::string> Texts(const FilterString* list) {
    std::vector<std::string> texts;
    for (; list; list = list->Next) texts.push_back(list->Text ? list->Text : "(null)");
    return texts;
}

// The words are copied into strings before owner frees the list on return, so the result outlives
// it. The check is an EXPECT because the fatal ASSERT forms work only in functions that return
// void.
std::vector<std::string> Parse(const char* text, int split) {
    FilterString* list = nullptr;
    EXPECT_EQ(1, FilterStringToStruct(text, &list, split));
    FilterStringList owner(list);
    return Texts(list);
}

FilterStringList Make(std::vector<const char*> texts) {
    FilterString* list = nullptr;
    // tail points at the link to fill next: first the head, then the Next of the entry just made.
    // That keeps the order and needs no special case for the first entry; no texts at all leave
    // the list null.
    FilterString** tail = &list;
    for (const char* text : texts) {
        *tail = NewFilterString(text, std::strlen(text));
        tail = &(*tail)->Next;
    }
    return FilterStringList(list);
}

using V = std::vector<std::string>;

// Only the kind of quote that opened a word closes it, so 'x, "y"' stays one word with its comma,
// blank and inner quotes. Empty quotes add no entry, and a quote left open runs to the end of the
// text.
TEST(FilterString, SplitModeWordsQuotesAndSeparators) {
    struct Case {
        const char* text;
        V words;
    } cases[] = {
        {"a, b", {"a", "b"}},
        {"\"a b\" c", {"a b", "c"}},
        {" , ,, ", {}},
        {"", {}},
        {"'x, \"y\"' z", {"x, \"y\"", "z"}},
        {"\"open to the end", {"open to the end"}},
        {"\"\" a '' b", {"a", "b"}},
        {"a\"b c", {"a\"b", "c"}},  // a quote inside a word is kept
        {"\"a\"b", {"a", "b"}},     // the scan resumes after the closing quote
        {"/shop /cart", {"/shop", "/cart"}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.words, Parse(c.text, 1)) << c.text;
}

// With split 0 commas and blanks inside the text do not separate. Leading blanks go, then one
// matching pair of quotes around the rest; if nothing is left, as with '' or a lone quote, the
// list is empty.
TEST(FilterString, WholeTextModeKeepsOneEntry) {
    struct Case {
        const char* text;
        V words;
    } cases[] = {
        {"  (No Referrer)", {"(No Referrer)"}},
        {"\"/ads/view banner\"", {"/ads/view banner"}},
        {"'a, b'", {"a, b"}},
        {"a b  ", {"a b  "}},  // trailing blanks stay
        {"\"a'", {"\"a'"}},    // quotes of two kinds are not a pair
        {"\"", {}},
        {"''", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.words, Parse(c.text, 0)) << c.text;
}

TEST(FilterString, NullTextLeavesTheOutputAlone) {
    // Never dereferenced, only compared. A null start value could not show the difference between
    // an output left alone and one reset to null.
    FilterString* sentinel = reinterpret_cast<FilterString*>(0x1);
    FilterString* out = sentinel;
    EXPECT_EQ(0, FilterStringToStruct(nullptr, &out, 1));
    EXPECT_EQ(sentinel, out);
    EXPECT_EQ(0, FilterStringToStruct("a", nullptr, 1));
}

// Double quotes are the usual wrapping; an entry that holds a double quote gets single ones. A
// leading quote needs wrapping too, even without a blank, or the parser would take it for an
// opening one.
TEST(FilterString, WritingQuotesWhatWouldOtherwiseSplit) {
    struct Case {
        std::vector<const char*> entries;
        const char* text;
    } cases[] = {
        {{"a b", "c"}, "\"a b\" c"},
        {{"x,\"y\""}, "'x,\"y\"'"},
        {{"*"}, "*"},
        {{}, ""},
        {{"\"quoted"}, "'\"quoted'"},
        {{"'single"}, "\"'single\""},
    };
    for (const Case& c : cases) {
        auto list = Make(c.entries);
        char out[400];
        FilterStructToString(list.get(), out, sizeof out);
        EXPECT_STREQ(c.text, out);
        // Reading the text back in split mode gives the same entries.
        std::vector<std::string> expected(c.entries.begin(), c.entries.end());
        EXPECT_EQ(expected, Parse(out, 1)) << out;
    }
}

// The length reached must stay below size - 2, quotes and separating blanks included. A word of
// three letters therefore needs a size of 6, although its text and NUL take four bytes.
TEST(FilterString, WritingStopsAtTheLastWholeEntryThatFits) {
    auto list = Make({"abc", "de", "f g"});
    char out[16];
    // "abc" needs 3 < 10 - 2; "de" then 4 + 2 < 8; "f g" with quotes 7 + 5 is too long.
    FilterStructToString(list.get(), out, 10);
    EXPECT_STREQ("abc de", out);
    FilterStructToString(list.get(), out, 6);  // 3 < 4, then 4 + 2 >= 4
    EXPECT_STREQ("abc", out);
    FilterStructToString(list.get(), out, 5);  // 3 >= 3: nothing fits
    EXPECT_STREQ("", out);
    FilterStructToString(list.get(), out, 16);  // "abc de " + 5 = 12 < 14
    EXPECT_STREQ("abc de \"f g\"", out);
}

TEST(FilterString, SetFilterValueReplacesTheList) {
    // Must start as null, because each call replaces the list it finds in the field. Empty and
    // null texts both succeed and leave null, so nothing remains to be freed at the end.
    FilterString* field = nullptr;
    ASSERT_EQ(1, SetFilterValue(&field, "a b", 1));
    EXPECT_EQ((V{"a", "b"}), Texts(field));
    ASSERT_EQ(1, SetFilterValue(&field, "a b", 0));
    EXPECT_EQ((V{"a b"}), Texts(field));
    EXPECT_EQ(1, SetFilterValue(&field, "", 1));
    EXPECT_EQ(nullptr, field);
    ASSERT_EQ(1, SetFilterValue(&field, "x", 1));
    EXPECT_EQ(1, SetFilterValue(&field, nullptr, 1));
    EXPECT_EQ(nullptr, field);
    EXPECT_EQ(0, SetFilterValue(nullptr, "x", 1));
}

// The first entry decides: "*" gives 0 whatever follows, another text gives 2 even with a "*"
// behind it. No list, or an entry without text, gives 1.
TEST(FilterString, TypeOfAList) {
    EXPECT_EQ(1, FilterType(nullptr));
    // The temporary list lives until the end of the full expression, so the pointer from get() is
    // valid during the call.
    EXPECT_EQ(0, FilterType(Make({"*"}).get()));
    EXPECT_EQ(0, FilterType(Make({"*", "a"}).get()));
    EXPECT_EQ(2, FilterType(Make({"a", "*"}).get()));
    FilterString empty{nullptr, nullptr};
    EXPECT_EQ(1, FilterType(&empty));
}

TEST(FilterString, SearchComparesWithTheCallersFunction) {
    auto list = Make({"Alpha", "beta"});
    auto noCase = [](const char* a, const char* b) { return AsciiCompareNoCase(a, b); };
    EXPECT_EQ(list->Next, SearchFilterStrings(list.get(), "BETA", noCase));
    EXPECT_EQ(nullptr, SearchFilterStrings(list.get(), "gamma", noCase));
    EXPECT_EQ(nullptr, SearchFilterStrings(list.get(), "beta", nullptr));
    EXPECT_EQ(nullptr, SearchFilterStrings(list.get(), nullptr, noCase));
    FilterString hole{nullptr, nullptr};
    list->Next->Next = &hole;
    // A null search text found nothing while both entries had texts; now it finds the entry
    // without one.
    EXPECT_EQ(&hole, SearchFilterStrings(list.get(), nullptr, noCase));
    // hole is on the stack and has to be unhooked before list goes out of scope, or the deleter
    // would try to free it.
    list->Next->Next = nullptr;
}

TEST(FilterString, CopySharesNothing) {
    auto list = Make({"a", "b c"});
    FilterString* copy = nullptr;
    CopyStringStruct(list.get(), &copy);
    FilterStringList owner(copy);
    EXPECT_EQ(Texts(list.get()), Texts(copy));
    // Both sides are char pointers, so this compares addresses, not letters.
    EXPECT_NE(list->Text, copy->Text);
    list->Text[0] = 'z';
    EXPECT_EQ("a", std::string(copy->Text));
    FreeOneFilterString(nullptr);
}

}  // namespace filter_string_test
}  // namespace
}  // namespace zan
