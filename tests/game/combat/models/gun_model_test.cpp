/*
 * Checks the model record on its own: what init_gun_model stores, which bytes it leaves unwritten,
 * and how the accessors treat them. The record is 1056 bytes, each with a written flag, and a read
 * that touches an unwritten byte throws an error naming the highest such byte. The tests start
 * from fresh() and then store, clear or copy ranges to bring about the state they need. Offsets
 * outside the record throw std::out_of_range instead, so a wrong offset cannot be mistaken for
 * stale data.
 */
#include "gun_model.h"

#include <gtest/gtest.h>

#include <bit>
#include <stdexcept>
#include <string>

#include "error_text.h"

namespace gun_model_test {

using tovik::GunModel;
using tovik::test::error_of;

// The arguments are mostly distinct so that each can be found again in the record: 7 lands at
// 0x40A, 0x21 at 0x40D and 0xFF at 0x40E.
GunModel fresh(std::string_view name = "GEARPACK.SKL",
               std::optional<tovik::GunShellData> shells = std::nullopt) {
    GunModel model;
    tovik::init_gun_model(model, name, 7, 1, 1, 0x21, 0xFF, shells);
    return model;
}

TEST(GunModelTest, InitStoresTheFreshFieldsAndLeavesTheLoaderBytesUnwritten) {
    const GunModel model = fresh();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(model.bytes.data())), "GEARPACK");
    // The whole 32-byte name field counts as written, including the zeros after the name.
    EXPECT_TRUE(tovik::gun_record_written(model, 0, 32));
    EXPECT_EQ(tovik::gun_record_word(model, 0x400), 0u);
    EXPECT_EQ(tovik::gun_record_word(model, 0x404), 0u);
    // Without shell data the word at 0x404 is a written zero, but these two bytes have no value at
    // all.
    EXPECT_FALSE(tovik::gun_record_written(model, 0x408, 2));
    // A word read needs all four bytes written, so this line also proves that 0x40F is.
    EXPECT_EQ(tovik::gun_record_word(model, 0x40C) & 0xFFu, 0u);
    EXPECT_EQ(tovik::model_byte_checked(model, 0x40A, "t"), 7);
    EXPECT_EQ(tovik::model_byte_checked(model, 0x40D, "t"), 0x21);
    EXPECT_EQ(tovik::model_byte_checked(model, 0x40E, "t"), 0xFF);
    for (std::size_t at = 0x410; at <= 0x414; ++at) {
        EXPECT_EQ(tovik::model_byte_checked(model, at, "t"), 0xFF) << at;
    }
    EXPECT_EQ(tovik::model_byte_checked(model, 0x415, "t"), 0);
    EXPECT_EQ(tovik::model_byte_checked(model, 0x416, "t"), 0xFF);
    EXPECT_EQ(tovik::model_byte_checked(model, 0x417, "t"), 0xFF);
    EXPECT_EQ(tovik::model_byte_checked(model, 0x418, "t"), 1);
    EXPECT_EQ(tovik::model_byte_checked(model, 0x419, "t"), 1);
    EXPECT_FALSE(tovik::gun_record_written(model, 0x41A, 1));
    EXPECT_FALSE(tovik::gun_record_written(model, 0x41B, 1));
    EXPECT_EQ(tovik::gun_record_word(model, 0x41C), 0u);
    // The fourth lane of both box corners and of the attach point is 1.0, while the other lanes
    // start at 0.
    EXPECT_EQ(tovik::gun_record_float(model, 0x3EC), 1.0f);
    EXPECT_EQ(tovik::gun_record_float(model, 0x3FC), 1.0f);
    EXPECT_EQ(tovik::gun_record_float(model, 0x3E0), 0.0f);
    EXPECT_EQ(tovik::gun_record_float(model, 0x13C), 1.0f);
    EXPECT_TRUE(tovik::gun_record_written(model, 0x120, 0x2C0 - 0x120));
    // The parts, descriptors and texture ids wait for the loader.
    EXPECT_FALSE(tovik::gun_record_written(model, 0x020, 1));
    EXPECT_FALSE(tovik::gun_record_written(model, 0x2C0, 1));
    EXPECT_FALSE(tovik::gun_record_written(model, 0x3C0, 1));
    EXPECT_EQ(error_of([&] { (void)tovik::gun_record_word(model, 0x3C0); }),
              "gun model: stale byte +3c3");
}

// Whichever limit comes first ends the name. Forty characters are cut to 31, which leaves byte
// 0x1F as the terminator. The explicit length 5 keeps the zero byte inside "AB\0CD"; without it
// the string would end there before the test began.
TEST(GunModelTest, NamesAreCutAtTheDotTheNulAnd31Characters) {
    struct Case {
        std::string name;
        std::string expected;
    };
    const Case cases[] = {
        {"GEARPACK.SKL", "GEARPACK"},
        {std::string(40, 'Q'), std::string(31, 'Q')},
        {std::string("AB\0CD", 5), "AB"},
        {".SKL", ""},
    };
    for (const Case& c : cases) {
        const GunModel model = fresh(c.name);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(model.bytes.data())), c.expected);
        EXPECT_EQ(model.bytes[0x1F], 0);
    }
}

TEST(GunModelTest, InitClearsWhatAnEarlierUseWrote) {
    GunModel model = fresh();
    // Marks a loader field as written, so the second init has a flag to clear. If it stayed set, a
    // reused record would pass off the previous gun's descriptor as its own.
    tovik::gun_store_u32(model, 0x2C0, 5);
    tovik::init_gun_model(model, "X", 0, 0, 0, 0, 0, std::nullopt);
    EXPECT_FALSE(tovik::gun_record_written(model, 0x2C0, 1));
}

// The first value fills the word at 0x404, the second the two bytes at 0x408.
TEST(GunModelTest, ShellDataIsStoredWhenGiven) {
    const GunModel model = fresh("A", tovik::GunShellData{0x1234, 9});
    EXPECT_EQ(tovik::gun_record_word(model, 0x404), 0x1234u);
    EXPECT_TRUE(tovik::gun_record_written(model, 0x408, 2));
    EXPECT_EQ(tovik::model_byte_checked(model, 0x408, "t"), 9);
}

TEST(GunModelTest, StaleReadsNameTheHighestUnwrittenByte) {
    GunModel model = fresh();
    tovik::gun_store_byte(model, 0x408, 1);
    tovik::gun_store_byte(model, 0x409, 2);
    tovik::gun_store_byte(model, 0x40A, 3);
    // Now 0x40B is the only stale byte in the word, and both the integer and the float read must
    // name it.
    tovik::gun_clear_written(model, 0x40B, 1);
    EXPECT_EQ(error_of([&] { (void)tovik::gun_record_word(model, 0x408); }),
              "gun model: stale byte +40b");
    EXPECT_EQ(error_of([&] { (void)tovik::gun_record_float(model, 0x408); }),
              "gun model: stale byte +40b");
    // Two bytes are stale from here on, 0x409 and 0x40B. The word read still names 40b, while the
    // single-byte read names its own offset.
    tovik::gun_clear_written(model, 0x409, 1);
    EXPECT_EQ(error_of([&] { (void)tovik::model_word_checked(model, 0x408, "0038d720"); }),
              "0038d720: reads stale model +40b");
    EXPECT_EQ(error_of([&] { (void)tovik::model_byte_checked(model, 0x409, "0038cd90"); }),
              "0038cd90: reads stale model +409");
    // A range counts as written only if every byte in it is: length 1 stops before 0x409, length 2
    // reaches it.
    EXPECT_TRUE(tovik::gun_record_written(model, 0x408, 1));
    EXPECT_FALSE(tovik::gun_record_written(model, 0x408, 2));
}

// The last whole word starts at 1052. One starting at 1053 would need byte 1056, which is past the
// end.
TEST(GunModelTest, OffsetsOutsideTheRecordAreProgrammingErrors) {
    const GunModel model = fresh();
    EXPECT_THROW((void)tovik::gun_record_word(model, 1053), std::out_of_range);
    EXPECT_THROW((void)tovik::model_byte_checked(model, 1056, "t"), std::out_of_range);
    EXPECT_THROW((void)tovik::gun_record_written(model, 1056, 1), std::out_of_range);
    EXPECT_NO_THROW((void)tovik::gun_record_word(model, 1052));
}

// `to` is never initialised, so its only written bytes are the eight copied from 0x400. The byte
// just after them, 0x108, must remain unwritten.
TEST(GunModelTest, CopiesCarryTheFlags) {
    GunModel from = fresh();
    GunModel to;
    tovik::gun_copy_bytes(to, 0x100, from, 0x400, 8);
    EXPECT_TRUE(tovik::gun_record_written(to, 0x100, 8));
    EXPECT_FALSE(tovik::gun_record_written(to, 0x108, 1));
    const GunModel whole = from;  // a copy carries both halves
    EXPECT_EQ(tovik::gun_record_word(whole, 0x41C), 0u);
}

// Lower-case digits with no prefix and no leading zeros; the error messages are compared with
// offsets in this form.
TEST(GunModelTest, HexOffsets) {
    EXPECT_EQ(tovik::hex_offset(0), "0");
    EXPECT_EQ(tovik::hex_offset(0x41C), "41c");
    EXPECT_EQ(tovik::hex_offset(16), "10");
    EXPECT_EQ(tovik::hex_offset(0xFFFFFFFFFFFFFFFFull), "ffffffffffffffff");
}

}  // namespace gun_model_test
