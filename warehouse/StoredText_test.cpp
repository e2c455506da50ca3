// Texts that are not UTF-8 stored percent-encoded, so that every database
// takes them and holds the same.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "warehouse/StoredText.h"

namespace {

using warehouse::EncodeNonUtf8;
using warehouse::IsUtf8;

struct TextCase {
    const char* name;
    std::string text;
    size_t width;
    std::string stored;
};

TEST(StoredText, BytesOutsideUtf8ArePercentEncodedAndTheRestStands) {
    const std::vector<TextCase> cases = {
        {"ascii with a percent", "/a%20b?x=%E8", 64, "/a%20b?x=%E8"},
        {"utf-8 of two, three and four bytes", "\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80", 64,
         "\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"a single-byte code page", "/\xe8\xf1\xef.html", 64, "/%E8%F1%EF.html"},
        {"latin-1 beside utf-8", "Jos\xe9 \xc3\xbc", 64, "Jos%E9 \xc3\xbc"},
        {"overlong", "\xc0\x80", 64, "%C0%80"},
        {"surrogate", "\xed\xa0\x80", 64, "%ED%A0%80"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", 64, "%F4%90%80%80"},
        {"sequence cut at the end", "ab\xe2\x82", 64, "ab%E2%82"},
        {"continuation without a lead", "\x80x", 64, "%80x"},
        // Cut to the width before an escape, never inside one.
        {"escape that does not fit", "abcd\xe9", 7, "abcd"},
        {"escapes that fit exactly", "a\xe9\xe9", 8, "a%E9%E9"},
        // A UTF-8 sequence beside an escape is kept whole or left out.
        {"sequence that does not fit after an escape", "\xe9\xc3\xbc", 5, "%E9"},
        {"empty", "", 4, ""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> field(c.width, 'Z');
        std::memcpy(field.data(), c.text.c_str(), std::min(c.text.size() + 1, c.width));
        const size_t length = EncodeNonUtf8(field.data(), field.size());
        EXPECT_EQ(c.stored, std::string(field.data()));
        EXPECT_EQ(c.stored.size(), length);
        EXPECT_TRUE(IsUtf8(field.data()));
    }
}

TEST(StoredText, AFieldWithoutATerminatorIsCutWithinIt) {
    char field[6];
    std::memset(field, '\xe9', sizeof field);
    EXPECT_EQ(3u, EncodeNonUtf8(field, sizeof field));
    EXPECT_STREQ("%E9", field);
}

}  // namespace
