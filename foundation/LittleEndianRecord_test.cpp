/*
 * Writes records with LittleEndianWriter and takes them apart with LittleEndianReader, checking
 * the exact byte layout as well as the round trip. The other cases cover the limits: text that
 * fills its field, reads past the end and a null block.
 */
#include "foundation/LittleEndianRecord.h"

#include <gtest/gtest.h>

#include <vector>

ZAN_NAMESPACE_BEGIN
namespace {

TEST(LittleEndianRecord, FieldsGoOutLowByteFirstAndComeBackAlike) {
    std::vector<uint8_t> bytes{0xEE};  // a writer appends behind what is there
    LittleEndianWriter writer(bytes);
    writer.PutU32(0x0510);
    writer.PutText("38616600.dat", 20);
    writer.PutZeros(3);
    // 4 + 20 + 3 bytes; the 0xEE that was there before the writer is not counted.
    EXPECT_EQ(writer.written(), 27u);
    ASSERT_EQ(bytes.size(), 28u);
    EXPECT_EQ(bytes[1], 0x10);
    EXPECT_EQ(bytes[2], 0x05);
    EXPECT_EQ(bytes[3], 0x00);
    EXPECT_EQ(bytes[5], '3');
    // The text starts at index 5, after the 0xEE and the four number bytes, and is 12 characters
    // long, so index 17 is the first padding byte.
    EXPECT_EQ(bytes[5 + 12], 0) << "the text is followed by zeros up to its width";

    LittleEndianReader reader(bytes.data() + 1, bytes.size() - 1);
    uint32_t version = 0;
    // One byte more than the field's width, since ReadText adds a terminator even when the field
    // has none.
    char name[21];
    ASSERT_TRUE(reader.ReadU32(&version));
    ASSERT_TRUE(reader.ReadText(name, 20));
    EXPECT_EQ(version, 0x0510u);
    EXPECT_STREQ(name, "38616600.dat");
    EXPECT_TRUE(reader.Skip(3));
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_TRUE(reader.ok());
}

TEST(LittleEndianRecord, ATextFillingItsWidthIsCutAndTheReaderTerminatesIt) {
    std::vector<uint8_t> bytes;
    LittleEndianWriter writer(bytes);
    writer.PutText("abcdefgh", 4);
    // A width of 4 leaves room for three characters, because the writer keeps the last byte for a
    // zero.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'a', 'b', 'c', 0}));
    const uint8_t full[4] = {'w', 'x', 'y', 'z'};  // a stored field without its zero
    LittleEndianReader reader(full, sizeof full);
    char out[5];
    ASSERT_TRUE(reader.ReadText(out, 4));
    EXPECT_STREQ(out, "wxyz");
}

TEST(LittleEndianRecord, AReadPastTheEndFailsWithoutMovingOrWriting) {
    const uint8_t block[6] = {1, 0, 0, 0, 2, 0};
    LittleEndianReader reader(block, sizeof block);
    uint32_t value = 0;
    ASSERT_TRUE(reader.ReadU32(&value));
    // A marker value: the failed read below must leave it alone.
    value = 77;
    EXPECT_FALSE(reader.ReadU32(&value));
    EXPECT_EQ(value, 77u);
    EXPECT_EQ(reader.position(), 4u);
    EXPECT_FALSE(reader.ok());
    char text[8] = "keep";
    EXPECT_FALSE(reader.ReadText(text, 3));
    EXPECT_STREQ(text, "keep");
    EXPECT_FALSE(reader.Skip(3));
    // Two bytes are still left after position 4, so this succeeds although earlier reads failed: a
    // failure marks the reader but does not block later reads that fit.
    EXPECT_TRUE(reader.Skip(2));

    // A null block counts as empty whatever size is given with it.
    LittleEndianReader none(nullptr, 100);
    EXPECT_FALSE(none.ReadU32(&value));
}

}  // namespace
ZAN_NAMESPACE_END
