/*
 * Checks that join tables start blank, are copied deeply and are compared by their settings alone.
 * SampleJoin fills the text fields of a table and gives it three columns; the tests then change a
 * copy or a second sample and see whether SameJoinwell notices. JoinwellPtr frees each table
 * together with the columns appended to it, so only a column that never joined a table is freed by
 * hand.
 */
#include "profile/Joinwell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

ZAN_NAMESPACE_BEGIN
namespace {
namespace joinwell_test {

// Fields of the packed records are read by value: a reference to a
// misaligned field (as the comparison macros take) is undefined.
template <typename T>
T Val(T value) {
    return value;
}

// The caller owns the column until it is appended. The name must fit DataColumn with its NUL,
// since strcpy does not check; the value buffer and length stay zero from the allocation.
JoinwellColumn* Column(int32_t type, int32_t number, const char* name, int32_t sequence) {
    JoinwellColumn* column = AllocJoinwellData();
    column->DataType = type;
    column->ColumnNumber = number;
    std::strcpy(column->DataColumn, name);
    column->ReportSequence = sequence;
    return column;
}

// Three columns give a copy a first, a middle and a last link to get right.
JoinwellPtr SampleJoin() {
    JoinwellPtr table(AllocJoinwell());
    table->Enabled = 1;
    std::strcpy(table->DSN, "DSN=people;UID=reader");
    std::strcpy(table->TableName, "Staff");
    std::strcpy(table->KeyColumn, "Address");
    std::strcpy(table->ReportTitle, "Who");
    std::strcpy(table->SpareText, "kept");
    table->ShowOnlyJoinwell = 1;
    AppendJoinwellColumn(table.get(), Column(12, 1, "FullName", 0));
    AppendJoinwellColumn(table.get(), Column(4, 2, "Room", 1));
    AppendJoinwellColumn(table.get(), Column(12, 3, "Team", 2));
    return table;
}

TEST(Joinwell, NewRecordsAreZeroFilled) {
    JoinwellPtr table(AllocJoinwell());
    ASSERT_TRUE(table);
    JoinwellTable zero{};
    // Comparing raw bytes works because the records have no padding, which the size checks in
    // Joinwell.cpp enforce.
    EXPECT_EQ(0, std::memcmp(table.get(), &zero, sizeof zero));
    JoinwellColumn* column = AllocJoinwellData();
    ASSERT_TRUE(column);
    JoinwellColumn zeroColumn{};
    EXPECT_EQ(0, std::memcmp(column, &zeroColumn, sizeof zeroColumn));
    FreeJoinwellColumns(column);
    FreeJoinwell(nullptr);
    FreeJoinwellColumns(nullptr);
}

TEST(Joinwell, CopyOfNoTableIsAnEmptyTable) {
    JoinwellPtr copy(MakeCopyOfJoinwell(nullptr));
    ASSERT_TRUE(copy);
    EXPECT_EQ(Val(copy->Enabled), 0);
    EXPECT_STREQ(copy->DSN, "");
    EXPECT_STREQ(copy->TableName, "");
    EXPECT_STREQ(copy->KeyColumn, "");
    EXPECT_EQ(Val(copy->Columns), nullptr);
}

TEST(Joinwell, CopySharesNothingWithItsSource) {
    JoinwellPtr source = SampleJoin();
    // A stack buffer will do, because freeing a column leaves its ValueBuffer alone.
    char buffer[JOINWELL_VALUE_SIZE] = "bound";
    source->Columns->ValueBuffer = buffer;  // as a report run binds it
    source->Columns->ValueLength = 5;

    JoinwellPtr copy(MakeCopyOfJoinwell(source.get()));
    ASSERT_TRUE(copy);
    // Equal although the source's first column has a buffer and a length of 5 and the copy's has
    // neither: the comparison skips both.
    EXPECT_TRUE(SameJoinwell(copy.get(), source.get()));
    EXPECT_EQ(JoinwellColumnCount(copy.get()), 3u);
    EXPECT_STREQ(copy->SpareText, "kept");
    // The copy's columns are its own, in order, and carry no value buffer.
    const JoinwellColumn* a = source->Columns;
    const JoinwellColumn* b = copy->Columns;
    // Compares the addresses of the records. The loop would also end quietly on a short copy,
    // which the count of 3 above rules out.
    for (; a && b; a = a->Next, b = b->Next) EXPECT_NE(a, b);
    EXPECT_EQ(Val(copy->Columns->ValueBuffer), nullptr);
    EXPECT_EQ(Val(copy->Columns->ValueLength), 0);
    EXPECT_STREQ(copy->Columns->Next->Next->DataColumn, "Team");

    // Changing or freeing the source leaves the copy as it was.
    std::strcpy(source->Columns->Next->DataColumn, "Desk");
    EXPECT_FALSE(SameJoinwell(copy.get(), source.get()));
    // Freed early on purpose: the copy is read afterwards and must still say "Room", not the
    // "Desk" written into the source.
    source.reset();
    EXPECT_STREQ(copy->Columns->Next->DataColumn, "Room");
}

TEST(Joinwell, SameJoinwellComparesSettingsAndColumnOrder) {
    JoinwellPtr a = SampleJoin();
    JoinwellPtr b = SampleJoin();
    EXPECT_TRUE(SameJoinwell(a.get(), b.get()));
    EXPECT_TRUE(SameJoinwell(nullptr, nullptr));
    EXPECT_FALSE(SameJoinwell(a.get(), nullptr));
    b->Columns->Next->ValueLength = 9;  // run time only
    EXPECT_TRUE(SameJoinwell(a.get(), b.get()));
    AppendJoinwellColumn(b.get(), Column(1, 4, "Extra", 3));
    EXPECT_FALSE(SameJoinwell(a.get(), b.get()));
    // A fresh sample is needed, since b already differs by its fourth column and would hide
    // whether the flag counts.
    JoinwellPtr c = SampleJoin();
    c->ShowOnlyJoinwell = 0;
    EXPECT_FALSE(SameJoinwell(a.get(), c.get()));
}

}  // namespace joinwell_test
}  // namespace
ZAN_NAMESPACE_END
