/*
 * Checks the conversions of status codes, address filters and entry pages between text and
 * structures, in both directions, with GoogleTest. Codes and Texts turn the fixed array and the
 * linked list into vectors, so whole lists can be compared at once. The address and entry page
 * tests pass the same lists through several calls, so the order of their steps matters.
 */
#include "profile/FilterCriteria.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "profile/FilterString.h"
#include "profile/ProfileFilter.h"

namespace zan {
namespace {
namespace filter_criteria_test {

// Stops at the first 0, where the list ends, so a value left behind that 0 does not show up here.
std::vector<int> Codes(const ProfileFilter& filter) {
    std::vector<int> codes;
    for (int i = 0; i < FILTER_RETURN_CODES && filter.ReturnCodes[i] != 0; ++i) codes.push_back(filter.ReturnCodes[i]);
    return codes;
}

// Needs a non-null Text in each node, because a std::string is built from it.
std::vector<std::string> Texts(const FilterString* list) {
    std::vector<std::string> texts;
    for (; list; list = list->Next) texts.push_back(list->Text);
    return texts;
}

TEST(ReturnCodes, TextToCodes) {
    struct Case {
        std::string text;
        std::vector<int> codes;
    } cases[] = {
        {"200 304, 404", {200, 304, 404}},
        {" ,200", {200}},
        {"20*", {-1}},
        {"404 *", {-1}},
        {"200 abc 404", {200}},  // a word that is no number ends the list
        {"", {}},
        // Numbers beyond 32 bits are no codes and are passed over.
        {"200 9999999999999999999 404", {200, 404}},
        {"-9999999999999999999 2147483648 2147483647 -2147483648", {2147483647, -2147483648}},
    };
    for (const Case& c : cases) {
        ProfileFilter filter{};
        filter.ReturnCodes[5] = 77;  // cleared first
        std::string text = c.text;
        // The function takes a non-const char*, so it gets a copy and not the table's own text.
        ReturnCodeStringToStruct(text.data(), &filter);
        EXPECT_EQ(c.codes, Codes(filter)) << c.text;
        EXPECT_EQ(0, filter.ReturnCodes[FILTER_RETURN_CODES - 1]);
        // Codes would miss a leftover 77 behind the first 0, so the slot is read directly.
        EXPECT_EQ(0, filter.ReturnCodes[5]) << c.text;
    }
}

// Of the codes 100 to 129 the first 23, up to 122, are kept. Slot 23 is the last one and stays 0
// to end the list.
TEST(ReturnCodes, ThirtyCodesKeepTheFirstTwentyThree) {
    std::string text;
    std::vector<int> expected;
    for (int i = 0; i < 30; ++i) {
        text += std::to_string(100 + i) + " ";
        if (i < 23) expected.push_back(100 + i);
    }
    ProfileFilter filter{};
    ReturnCodeStringToStruct(text.data(), &filter);
    EXPECT_EQ(expected, Codes(filter));
    EXPECT_EQ(0, filter.ReturnCodes[23]);
}

TEST(ReturnCodes, CodesToText) {
    ProfileFilter filter{};
    char out[400];
    // A zeroed filter holds no code, which reads as empty text and not as "*".
    ReturnCodeStructToString(&filter, out, sizeof out);
    EXPECT_STREQ("", out);
    filter.ReturnCodes[0] = -1;
    ReturnCodeStructToString(&filter, out, sizeof out);
    EXPECT_STREQ("*", out);
    filter.ReturnCodes[0] = 200;
    filter.ReturnCodes[1] = 304;
    filter.ReturnCodes[2] = 404;
    ReturnCodeStructToString(&filter, out, sizeof out);
    EXPECT_STREQ("200 304 404", out);
    ReturnCodeStructToString(&filter, out, 10);  // "200 304 " is 8, not under 8
    EXPECT_STREQ("200", out);
}

TEST(AddressFilters, UsersEntriesMoveToRangesAndSubnets) {
    FilterString* users = nullptr;
    // Mixes a host name, a range, a subnet with a prefix length, a reversed range and a subnet
    // with a mask, to show which words leave Users and that the rest keep their order.
    ASSERT_TRUE(FilterStringToStruct("host.example 10.0.0.0-10.0.0.255 192.168.0.0/16 10.0.0.9-10.0.0.1 "
                                     "172.16.0.0/255.240.0.0",
                                     &users, 1));
    AddressRangeNode* ranges = nullptr;
    SubnetNode* subnets = nullptr;
    AddressFilterStringToStruct(&users, &ranges, &subnets);
    // A reversed range is no range and no subnet: it stays a Users word.
    EXPECT_EQ((std::vector<std::string>{"host.example", "10.0.0.9-10.0.0.1"}), Texts(users));
    EXPECT_EQ("10.0.0.0-10.0.0.255", AddressRangesToText(ranges, 400));
    EXPECT_EQ("192.168.0.0/16 172.16.0.0/12", SubnetsToText(subnets, 400));
    ASSERT_NE(nullptr, ranges);
    EXPECT_EQ(0x0000000Au, ranges->Low);  // network byte order
    // The bytes 10, 0, 0, 255 lie in memory in this order; read as a little-endian number they
    // give 0xFF00000A.
    EXPECT_EQ(0xFF00000Au, ranges->High);

    char out[400];
    // The text lists users, then ranges, then subnets, so the reversed range now stands before the
    // valid one that was typed ahead of it.
    AddressFiltersStructsToString(users, ranges, subnets, out, sizeof out);
    EXPECT_STREQ("host.example 10.0.0.9-10.0.0.1 10.0.0.0-10.0.0.255 192.168.0.0/16 172.16.0.0/12", out);

    // Update re-derives the node lists from Users; with an empty Users list
    // nothing changes.
    FilterString* none = nullptr;
    UpdateAddressFilters(&none, &ranges, &subnets);
    EXPECT_NE(nullptr, ranges);
    SetFilterValue(&users, "10.1.1.1-10.1.1.2", 1);
    UpdateAddressFilters(&users, &ranges, &subnets);
    // The only word was a range, so moving it out leaves Users empty.
    EXPECT_EQ(nullptr, users);
    EXPECT_EQ("10.1.1.1-10.1.1.2", AddressRangesToText(ranges, 400));
    // The earlier subnets are gone because both lists are freed before the words are sorted again.
    // Only ranges is left to free.
    EXPECT_EQ(nullptr, subnets);
    FreeAddressRanges(ranges);
}

TEST(AddressFilters, StarUsersAreNotShownAndLongListsAreCut) {
    FilterString* users = nullptr;
    FilterStringToStruct("*", &users, 1);
    FilterStringList owner(users);
    AddressRangeNode* ranges = nullptr;
    // "junk" does not parse and is dropped, yet the call succeeds.
    ASSERT_TRUE(AppendAddressRanges("10.0.0.1-10.0.0.2 junk 10.0.0.3-10.0.0.4", &ranges));
    char out[400];
    AddressFiltersStructsToString(users, ranges, nullptr, out, sizeof out);
    EXPECT_STREQ("10.0.0.1-10.0.0.2 10.0.0.3-10.0.0.4", out);
    // A range is written only while more than 32 bytes of room are left.
    EXPECT_EQ("10.0.0.1-10.0.0.2", AddressRangesToText(ranges, 40));
    // Exactly 32 is not more than 32, so even a first range of 17 characters is not written.
    EXPECT_EQ("", AddressRangesToText(ranges, 32));
    FreeAddressRanges(ranges);
}

TEST(EntryPages, SplitAndJoinedAgain) {
    EXPECT_EQ(nullptr, EntryPageFilter_New(""));
    EXPECT_EQ(nullptr, EntryPageFilter_New(nullptr));
    // Five words, split at blanks and a comma; the quotes keep the blank inside the last one.
    EntryPageFilter* pages = EntryPageFilter_New("/products/* /index.html, start.asp /docs/.htaccess \"/a b/c.htm\"");
    ASSERT_NE(nullptr, pages);
    // The whole text, star included, lands in Dir. With Name and Ext empty, joining adds no slash
    // behind it.
    EXPECT_STREQ("/products/*", pages->Dir);
    EXPECT_STREQ("", pages->Name);
    EXPECT_STREQ("/", pages->Next->Dir);
    EXPECT_STREQ("index", pages->Next->Name);
    EXPECT_STREQ("html", pages->Next->Ext);
    // The empty Dir is what keeps "start.asp" from coming back as "/start.asp".
    EXPECT_STREQ("", pages->Next->Next->Dir);
    char out[400];
    EntryPageFilter_ToString(pages, out, sizeof out);
    EXPECT_STREQ("/products/* /index.html start.asp /docs/.htaccess \"/a b/c.htm\"", out);
    EntryPageFilter* copy = nullptr;
    ASSERT_TRUE(CopyEntryPages(pages, &copy));
    // Freed before the copy is printed, so the copy has to own its nodes.
    EntryPageFilter_Free(pages);
    EntryPageFilter_ToString(copy, out, sizeof out);
    EXPECT_STREQ("/products/* /index.html start.asp /docs/.htaccess \"/a b/c.htm\"", out);
    EntryPageFilter_Free(copy);
    // out still holds the previous text, so this also shows that a null list clears it.
    EntryPageFilter_ToString(nullptr, out, sizeof out);
    EXPECT_STREQ("", out);
}

}  // namespace filter_criteria_test
}  // namespace
}  // namespace zan
