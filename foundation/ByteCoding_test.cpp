/*
 * Pins down the bytes that ByteWriter appends to a vector and the rules by which ByteReader takes
 * them back from a block of known size. The bytes carry no field tags, so a reader has to repeat
 * the order and the widths of the writes. The writer cases compare the vector with a worked-out
 * layout; the reader cases check values, position and ok() around the end of the block, where a
 * refused call must change neither the target nor the position.
 */
#include "foundation/ByteCoding.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

ZAN_NAMESPACE_BEGIN
namespace {

TEST(ByteCoding, WriteStringZKeepsTheZeroAndWritesNothingForNoText) {
    std::vector<uint8_t> bytes;
    ByteWriter out(bytes);
    uint32_t written = 99;
    EXPECT_EQ(1, WriteStringZ(out, "ab", &written));
    EXPECT_EQ(3u, written);
    EXPECT_EQ(1, WriteStringZ(out, "", &written));
    EXPECT_EQ(1u, written);
    // Null differs from "": it still answers 1, but appends no zero and sets the count to 0 over
    // the 1 left by the call before.
    EXPECT_EQ(1, WriteStringZ(out, nullptr, &written));
    EXPECT_EQ(0u, written);
    EXPECT_EQ((std::vector<uint8_t>{'a', 'b', 0, 0}), bytes);
}

TEST(ByteCoding, WriterLaysOutLittleEndianFields) {
    std::vector<uint8_t> bytes = {0xEE};  // a writer appends after what is there
    ByteWriter out(bytes);
    EXPECT_EQ(1u, out.PutU8(0x7F));
    EXPECT_EQ(2u, out.PutU16(0x1234));
    EXPECT_EQ(4u, out.PutU32(0xA1B2C3D4));
    EXPECT_EQ(4u, out.PutI32(-2));
    EXPECT_EQ(8u, out.PutF64(1.5));
    // The last byte of a text field is kept for its zero, so width 6 holds five letters and cuts
    // "fgh".
    EXPECT_EQ(6u, out.PutText("abcdefgh", 6));
    EXPECT_EQ(4u, out.PutText(nullptr, 4));
    // 1 + 2 + 4 + 4 + 8 + 6 + 4 = 29; the 0xEE that was there before does not count, though the
    // vector now holds 30 bytes.
    EXPECT_EQ(29u, out.written());
    const std::vector<uint8_t> expected = {0xEE, 0x7F, 0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1, 0xFE, 0xFF, 0xFF, 0xFF,
                                           0,    0,    0,    0,    0,    0,    0xF8, 0x3F, 'a',  'b',  'c',  'd',
                                           'e',  0,    0,    0,    0,    0};
    EXPECT_EQ(expected, bytes);

    // Patch offsets count from the writer's own first byte, not from the start of the vector:
    // offset 1 is bytes[2], because 0xEE sits in front.
    EXPECT_TRUE(out.PatchU32(1, 0x01020304));
    EXPECT_EQ(0x04, bytes[2]);
    EXPECT_EQ(0x01, bytes[5]);
    EXPECT_FALSE(out.PatchU32(26, 0));  // only 3 bytes left after offset 26
}

TEST(ByteCoding, ReaderReadsBackAndNeverPassesTheEnd) {
    std::vector<uint8_t> bytes;
    ByteWriter out(bytes);
    out.PutU16(0xBEEF);
    out.PutU32(77);
    out.PutF64(-0.25);
    out.PutText("name", 8);
    out.PutU8(9);
    // A heap copy of exactly 23 bytes has no spare capacity behind it, as a vector may have, so a
    // read too far would leave the allocation.
    auto block = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), block.get());

    ByteReader in(block.get(), bytes.size());
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    double f64 = 0;
    // ReadText adds a zero after the field, so the target needs one char more than the width of 8.
    char text[9];
    EXPECT_TRUE(in.ReadU16(&u16));
    EXPECT_TRUE(in.ReadU32(&u32));
    EXPECT_TRUE(in.ReadF64(&f64));
    EXPECT_TRUE(in.ReadText(text, 8));
    EXPECT_EQ(0xBEEF, u16);
    EXPECT_EQ(77u, u32);
    EXPECT_EQ(-0.25, f64);
    EXPECT_STREQ("name", text);
    EXPECT_EQ(1u, in.remaining());

    // One byte left: a 4-byte read fails and moves nothing.
    u32 = 5;
    EXPECT_FALSE(in.ReadU32(&u32));
    EXPECT_EQ(5u, u32);
    EXPECT_EQ(1u, in.remaining());
    EXPECT_FALSE(in.ok());
    uint8_t last = 0;
    // A failed read clears ok() but does not block the reader: a smaller read that fits still
    // succeeds.
    EXPECT_TRUE(in.ReadU8(&last));
    EXPECT_EQ(9, last);
    EXPECT_FALSE(in.Skip(1));
    EXPECT_FALSE(in.Seek(bytes.size() + 1));
    // Offset 2 lies just behind the 16-bit field, so the 77 is read a second time.
    EXPECT_TRUE(in.Seek(2));
    EXPECT_TRUE(in.ReadU32(&u32));
    EXPECT_EQ(77u, u32);
}

TEST(ByteCoding, SubBlocksStayInsideTheirParent) {
    const uint8_t bytes[] = {1, 0, 0, 0, 2, 0, 0, 0};
    ByteReader in(bytes, sizeof bytes);
    ByteReader second = in.Sub(4, 4);
    uint32_t value = 0;
    EXPECT_TRUE(second.ReadU32(&value));
    EXPECT_EQ(2u, value);
    EXPECT_FALSE(second.ReadU8(nullptr));
    // 6 + 4 = 10 passes the parent's 8 bytes. The sub-block is refused whole, not cut to the 2
    // bytes that exist, so even a one-byte read fails.
    ByteReader past = in.Sub(6, 4);
    EXPECT_FALSE(past.ok());
    EXPECT_FALSE(past.ReadU8(nullptr));
    // An empty sub-block may start exactly at the end (8) but not behind it (9).
    EXPECT_FALSE(in.Sub(9, 0).ok());
    EXPECT_TRUE(in.Sub(8, 0).ok());
    EXPECT_EQ(0u, in.position());

    // A null start makes the block empty whatever size is claimed.
    ByteReader none(nullptr, 100);
    EXPECT_EQ(0u, none.size());
    EXPECT_FALSE(none.ReadU32(&value));
}

TEST(ByteCoding, FieldsGoOutLowByteFirstAndComeBackAlike) {
    std::vector<uint8_t> bytes{0xEE};  // a writer appends behind what is there
    ByteWriter writer(bytes);
    writer.PutU32(0x0510);
    writer.PutText("38616600.dat", 20);
    writer.PutZeros(3);
    EXPECT_EQ(writer.written(), 27u);
    ASSERT_EQ(bytes.size(), 28u);
    EXPECT_EQ(bytes[1], 0x10);
    EXPECT_EQ(bytes[2], 0x05);
    EXPECT_EQ(bytes[3], 0x00);
    EXPECT_EQ(bytes[5], '3');
    // The text starts at index 1 + 4 = 5 and has 12 characters, so index 17 is the first padding
    // byte.
    EXPECT_EQ(bytes[5 + 12], 0) << "the text is followed by zeros up to its width";

    ByteReader reader(bytes.data() + 1, bytes.size() - 1);
    uint32_t version = 0;
    char name[21];
    ASSERT_TRUE(reader.ReadU32(&version));
    ASSERT_TRUE(reader.ReadText(name, 20));
    EXPECT_EQ(version, 0x0510u);
    EXPECT_STREQ(name, "38616600.dat");
    EXPECT_TRUE(reader.Skip(3));
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_TRUE(reader.ok());
}

TEST(ByteCoding, ATextFillingItsWidthIsCutAndTheReaderTerminatesIt) {
    std::vector<uint8_t> bytes;
    ByteWriter writer(bytes);
    writer.PutText("abcdefgh", 4);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'a', 'b', 'c', 0}));
    const uint8_t full[4] = {'w', 'x', 'y', 'z'};  // a stored field without its zero
    ByteReader reader(full, sizeof full);
    char out[5];
    ASSERT_TRUE(reader.ReadText(out, 4));
    EXPECT_STREQ(out, "wxyz");
}

TEST(ByteCoding, AReadPastTheEndFailsWithoutMovingOrWriting) {
    const uint8_t block[6] = {1, 0, 0, 0, 2, 0};
    ByteReader reader(block, sizeof block);
    uint32_t value = 0;
    ASSERT_TRUE(reader.ReadU32(&value));
    // 77 differs from the stored bytes, so even a partial write of the two that are left would
    // show.
    value = 77;
    EXPECT_FALSE(reader.ReadU32(&value));
    EXPECT_EQ(value, 77u);
    EXPECT_EQ(reader.position(), 4u);
    EXPECT_FALSE(reader.ok());
    char text[8] = "keep";
    // Two bytes are left for a width of 3; the target must not even receive a terminating zero.
    EXPECT_FALSE(reader.ReadText(text, 3));
    EXPECT_STREQ(text, "keep");
    EXPECT_FALSE(reader.Skip(3));
    // Succeeds because the refused calls left the position at 4, with exactly 2 bytes to go.
    EXPECT_TRUE(reader.Skip(2));

    ByteReader none(nullptr, 100);
    EXPECT_FALSE(none.ReadU32(&value));
}

}  // namespace
ZAN_NAMESPACE_END
