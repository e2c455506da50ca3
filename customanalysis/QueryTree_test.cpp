/*
 * Checks what lookups and titles come out of a tree built from a list of query profiles. Most
 * tests go through Build, whose TreePtr frees the tree even when a failed ASSERT leaves the test
 * early. Plain profiles are then looked up with Find by page and two parameter names, while
 * pattern profiles are read from the patterns vector. The last test handles a raw pointer, because
 * it builds twice into the same one.
 */
#include "customanalysis/QueryTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "customanalysis/QueryTestProfiles.h"

ZAN_NAMESPACE_BEGIN
namespace {

struct TreeDeleter {
    void operator()(QueryTree* tree) const { QueryTree_Free(tree); }
};
using TreePtr = std::unique_ptr<QueryTree, TreeDeleter>;

TreePtr Build(const qvQueryProfileList& profiles) {
    QueryTree* tree = nullptr;
    // EXPECT rather than ASSERT, since ASSERT macros return without a value and so cannot stand in
    // a function that returns one.
    EXPECT_EQ(1, QueryTree_Build(&profiles, &tree));
    return TreePtr(tree);
}

TEST(QueryTree, TheFirstOneParameterProfileKeepsItsNode) {
    TreePtr tree = Build({QueryTestProfile("First", "/a.asp", {{"id", "first.map"}}),
                          QueryTestProfile("Second", "/a.asp", {{"id", "second.map"}})});
    // A profile with one parameter sits where both names are equal, so id is passed twice.
    const QueryTreeEntry* node = tree->Find("/a.asp", "id", "id");
    ASSERT_NE(nullptr, node);
    EXPECT_EQ("First", node->profileName);
    EXPECT_EQ("first.map", node->mapFile);
    // Second has index 1, so a 0 here shows that it did not overwrite the node.
    EXPECT_EQ(0, node->profileIndex);
    EXPECT_EQ(1, node->singleParameter);
    EXPECT_EQ(-1, node->tableVisitId);
    EXPECT_EQ(-1, node->tableVisitorId);
}

TEST(QueryTree, AOneParameterProfileTakesOverOnlyItsOwnNodeFromATwoParameterProfile) {
    TreePtr tree = Build({QueryTestProfile("Pairs", "/a.asp", {{"x", "x.map"}, {"y", "y.map"}}),
                          QueryTestProfile("Empty", "/a.asp", {}),
                          QueryTestProfile("Single", "/a.asp", {{"x", "single.map"}})});
    // Pairs and Single both start with x. Single claims x/x alone, and x/y must still belong to
    // Pairs.
    const QueryTreeEntry* xx = tree->Find("/a.asp", "x", "x");
    const QueryTreeEntry* xy = tree->Find("/a.asp", "x", "y");
    ASSERT_NE(nullptr, xx);
    ASSERT_NE(nullptr, xy);
    EXPECT_EQ("Single", xx->profileName);
    EXPECT_EQ(2, xx->profileIndex) << "a profile without parameters still takes an index";
    EXPECT_EQ(1, xx->singleParameter);
    EXPECT_EQ("single.map", xx->mapFile);
    EXPECT_EQ("Pairs", xy->profileName);
    EXPECT_EQ(0, xy->profileIndex);
    EXPECT_EQ(0, xy->singleParameter);
    EXPECT_EQ("y.map", xy->mapFile);
    EXPECT_EQ(nullptr, tree->Find("/a.asp", "y", "y")) << "only the first parameter opens a level";
}

TEST(QueryTree, PatternProfilesAreKeptInProfileOrder) {
    TreePtr tree = Build({QueryTestProfile("Shop", "/shop/*", {{"a", ""}, {"b", ""}}, true),
                          QueryTestProfile("Plain", "/a.asp", {{"id", ""}}),
                          QueryTestProfile("Cart", "/cart/*", {{"c", ""}}, true)});
    ASSERT_EQ(2u, tree->patterns.size());
    EXPECT_EQ("/shop/*", tree->patterns[0].Pattern());
    EXPECT_EQ(0, tree->patterns[0].profileIndex);
    EXPECT_EQ(2u, tree->patterns[0].parameters.size());
    // Place in the vector and profileIndex differ: Plain takes index 1 but goes to plain, so Cart
    // is patterns[1] with index 2.
    EXPECT_EQ("Cart", tree->patterns[1].profileName);
    EXPECT_EQ(2, tree->patterns[1].profileIndex);
    EXPECT_EQ(1u, tree->plain.size());
}

TEST(QueryTree, KeysDifferingOnlyInCaseFindTheSameNode) {
    TreePtr tree = Build({QueryTestProfile("Orders", "/a.asp", {{"id", ""}})});
    EXPECT_EQ(tree->Find("/a.asp", "id", "id"), tree->Find("/A.ASP", "ID", "Id"));
    // Two null results would also pass the comparison above; this line proves that a node was
    // found.
    EXPECT_NE(nullptr, tree->Find("/A.ASP", "ID", "ID"));
}

TEST(QueryTree, DisplayNames) {
    TreePtr tree = Build({QueryTestProfile("Orders", "/a.asp", {{"id", ""}}),
                          QueryTestProfile("Shop pages", "/shop/*", {{"a", ""}}, true)});
    // Each key is a page and a parameter joined by '?'. Without a match the title is the page part
    // in the key's own spelling.
    struct Case {
        const char* key;
        const char* title;
    } cases[] = {
        {"/a.asp?id", "Orders"},
        {"/A.ASP?ID", "Orders"},
        {"/b.asp?id", "/b.asp"},
        {"/a.asp?other", "/a.asp"},
        {"/shop/*?a", "Shop pages"},
        {"/SHOP/*?a", "/SHOP/*"},  // pattern texts are compared exactly
        {"/a.asp", "/a.asp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.title, QueryTree_DisplayName(tree.get(), c.key));
    }
    EXPECT_EQ(nullptr, tree->Find("/a.asp", "other", "other")) << "asking for a title makes no node";
    // With no tree nothing can match, so a key that has a title above falls back to its page.
    EXPECT_EQ("/a.asp", QueryTree_DisplayName(nullptr, "/a.asp?id"));
    EXPECT_EQ("id", QueryName_ParameterPart("/a.asp?id"));
    EXPECT_EQ("", QueryName_ParameterPart("/a.asp"));
}

TEST(QueryTree, BuildReplacesTheTreeAndANullListLeavesItEmpty) {
    qvQueryProfileList profiles{QueryTestProfile("Orders", "/a.asp", {{"id", ""}})};
    QueryTree* tree = nullptr;
    QueryTree_Build(&profiles, &tree);
    ASSERT_NE(nullptr, tree);
    // The pointer goes in non-null, and a null list must still give a tree, now without the Orders
    // entry.
    EXPECT_EQ(1, QueryTree_Build(nullptr, &tree));
    ASSERT_NE(nullptr, tree);
    EXPECT_TRUE(tree->plain.empty());
    EXPECT_EQ(1, QueryTree_Build(&profiles, nullptr));
    QueryTree_Free(tree);
    // unique_ptr skips its deleter for null, so the other tests cannot reach this case.
    QueryTree_Free(nullptr);
}

}  // namespace
ZAN_NAMESPACE_END
