/*
 * Checks TextBeforeTab and TextAfterTab against a table of texts, then with a buffer too small for
 * the field and with null arguments.
 */
#include "report/ReportText.h"

#include <gtest/gtest.h>

#include <string>

ZAN_NAMESPACE_BEGIN
namespace {

TEST(ReportText, TheTwoFieldsOfATabSeparatedText) {
    struct Case {
        const char* text;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"/index.html\tHome page", "/index.html", "Home page"},
        {"no tab here", "no tab here", ""},  // no tab: the whole text before, nothing after
        {"\tafter only", "", "after only"},
        {"before only\t", "before only", ""},
        {"a\tb\tc", "a", "b\tc"},  // the first tab splits
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting from "junk" makes a call that writes nothing fail, even where the expected
        // field is empty.
        char before[32] = "junk", after[32] = "junk";
        TextBeforeTab(c.text, before, sizeof before);
        TextAfterTab(c.text, after, sizeof after);
        EXPECT_STREQ(c.before, before);
        EXPECT_STREQ(c.after, after);
    }
    // Four bytes hold three characters and the zero, so both six-letter fields are cut.
    char small[4];
    TextBeforeTab("abcdef\tghijkl", small, sizeof small);
    EXPECT_STREQ("abc", small);
    TextAfterTab("abcdef\tghijkl", small, sizeof small);
    EXPECT_STREQ("ghi", small);
    // A null text must leave the buffer as it was, not empty it.
    char untouched[8] = "junk";
    TextBeforeTab(nullptr, untouched, sizeof untouched);
    TextAfterTab(nullptr, untouched, sizeof untouched);
    EXPECT_STREQ("junk", untouched);
    TextAfterTab("a\tb", nullptr, 8);  // no buffer: nothing happens
}

}  // namespace
ZAN_NAMESPACE_END
