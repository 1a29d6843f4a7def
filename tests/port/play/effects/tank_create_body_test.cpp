/*
 * Checks the byte layout and the refusals of the tank create and tank update bodies by encoding a
 * record, altering the record or its bytes, and decoding the result. Numbers are little-endian in
 * both; a create body has a fixed head of 7 bytes and two optional groups chosen by flags, while
 * an update body is 9 bytes long. Decoding reports a bad body by throwing, and error_of turns that
 * into text, with an empty string when nothing was thrown.
 */
#include "tank_create_body.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>

#include "error_text.h"
#include "tank_body_fixture.h"

namespace tank_create_body_test {
namespace {

using namespace tovik;
using tovik::test::error_of;

// Both groups are filled in, so a test that clears a flag shows that the flag, and not an empty
// value, keeps a group out.
TankCreateMessage full_tank() {
    return tank_body_fixture::reference_tank(true, true);
}

TEST(TankCreateBody, GroupsOnlyWithTheirFlags) {
    struct Case {
        bool treads;
        bool turret;
        std::size_t bytes;
    };
    // The head is a 4-byte tank number and 3 flag bytes. Treads add 4 words (7 + 16 = 23), the
    // turret 11 (7 + 44 = 51), and both together give 67.
    const Case cases[] = {
        {false, false, 7}, {true, false, 23}, {false, true, 51}, {true, true, 67}};
    for (const Case& c : cases) {
        TankCreateMessage m = full_tank();
        m.both_treads = c.treads;
        m.turret = c.turret;
        const std::vector<std::uint8_t> body = play::encode_tank_create_body(m);
        EXPECT_EQ(body.size(), c.bytes);
        const TankCreateMessage back = play::decode_tank_create_body(body);
        EXPECT_EQ(back.tank, m.tank);
        EXPECT_EQ(back.both_treads, c.treads);
        EXPECT_EQ(back.turret, c.turret);
        // m keeps the values of a group whose flag is off while the body does not carry them, so
        // whole records are compared only with both flags set.
        if (c.treads && c.turret) {
            EXPECT_EQ(back, m);
        }
    }
    const std::vector<std::uint8_t> body = play::encode_tank_create_body(full_tank());
    // Tank 0x01020304 low byte first, the flags 1 1 0 with auto-target off, then the treads group
    // starting with left model 11.
    EXPECT_EQ(std::vector<std::uint8_t>(body.begin(), body.begin() + 11),
              (std::vector<std::uint8_t>{4, 3, 2, 1, 1, 1, 0, 11, 0, 0, 0}));
}

TEST(TankCreateBody, TruncatedBodiesAndWords) {
    const std::vector<std::uint8_t> word{1, 2, 3, 4};
    std::size_t cursor = 0;
    EXPECT_EQ(play::read_tank_create_word(word, cursor), 0x04030201u);  // exactly four left
    EXPECT_EQ(cursor, 4u);
    // From 1 only three bytes are left, one short of a word.
    cursor = 1;
    EXPECT_EQ(error_of([&] { play::read_tank_create_word(word, cursor); }),
              "002842f0: truncated tank create field");
    EXPECT_EQ(error_of([&] { play::decode_tank_create_body(std::vector<std::uint8_t>(6, 0)); }),
              "00283e10: truncated tank create body");
    // A body cut anywhere past its flags, or one byte long, no longer has the
    // length its flags give, which is checked before any group is read.
    const std::vector<std::uint8_t> full = play::encode_tank_create_body(full_tank());
    ASSERT_EQ(full.size(), 67u);
    // Runs from 0 to 68 and skips the right length, 67. Sizes 23 and 51 are refused too: they
    // would suit a body with one group, but the flags in these bytes still name both.
    for (std::size_t size = 0; size <= full.size() + 1; ++size) {
        if (size == full.size()) continue;
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> cut = full;
        cut.resize(size, 0);
        EXPECT_EQ(error_of([&] { play::decode_tank_create_body(cut); }),
                  size < 7 ? "00283e10: truncated tank create body"
                           : "002842f0: invalid tank create body size");
    }
    EXPECT_EQ(error_of([] { play::tank_nie_world(nullptr); }),
              "Tank: the NI event objects are not hosted (--objects --mission-scripts)");
}

// Each flag combination has one length; a byte more or less is refused.
TEST(TankCreateBody, EachFlagCombinationHasOneLength) {
    for (const bool treads : {false, true}) {
        for (const bool turret : {false, true}) {
            SCOPED_TRACE(std::to_string(treads) + std::to_string(turret));
            TankCreateMessage m = full_tank();
            m.both_treads = treads;
            m.turret = turret;
            const std::vector<std::uint8_t> body = play::encode_tank_create_body(m);
            EXPECT_EQ(body.size(), play::tank_create_body_size(treads, turret));
            // For the bare body of 7 the shorter size is 6, which no longer holds the head and so
            // gets the other message.
            for (const std::size_t size : {body.size() - 1, body.size() + 1}) {
                std::vector<std::uint8_t> other = body;
                other.resize(size, 0);
                EXPECT_EQ(error_of([&] { play::decode_tank_create_body(other); }),
                          size < 7 ? "00283e10: truncated tank create body"
                                   : "002842f0: invalid tank create body size");
            }
        }
    }
    EXPECT_EQ(play::tank_create_body_size(true, false), 23u);
    EXPECT_EQ(play::tank_create_body_size(false, true), 51u);
}

TEST(TankUpdateBody, NineBytesRoundTripAndOtherLengthsAreRefused) {
    const play::TankUpdateBody update{7, 0x01020304u, -2.5f};
    const std::vector<std::uint8_t> body = play::write_tank_update_body(update);
    // One byte 7, the number 0x01020304 low byte first, then -2.5f, whose bits are 0xC0200000, as
    // 00 00 20 c0: 1 + 4 + 4 = 9.
    EXPECT_EQ(body, (std::vector<std::uint8_t>{7, 4, 3, 2, 1, 0, 0, 0x20, 0xc0}));
    EXPECT_EQ(play::read_tank_update_body(body), update);
    for (std::size_t size = 0; size <= 10; ++size) {
        if (size == 9) continue;
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> other = body;
        other.resize(size, 0);
        EXPECT_EQ(error_of([&] { play::read_tank_update_body(other); }),
                  "00283910: invalid tank update body size");
    }
}

// A peer's turret numbers that would overflow the receiver's steering (no
// number, or past 1000; a speed or acceleration below 0) refuse the body,
// which the receiver drops; the edges of the range are taken.
TEST(TankCreateBody, TurretNumbersThatWouldOverflowTheSteeringAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::string angle = "002842f0: tank create body with a turret angle out of range";
    const std::string rate =
        "002842f0: tank create body with a turret speed or acceleration out of range";
    using Field = float TankCreateMessage::*;
    struct Case {
        Field field;
        float value;
        std::string error;  // "" when taken
    };
    // Angles are taken from -1000 to 1000 and rates from 0 to 1000, ends included; 1000.5 and
    // -0.25 lie just outside. NaN needs cases of its own because every ordering comparison with it
    // is false, so a test for value > 1000 alone would let it through.
    const Case cases[] = {
        {&TankCreateMessage::pitch_min, nan, angle},
        {&TankCreateMessage::pitch_max, inf, angle},
        {&TankCreateMessage::rotation_min, -1000.5f, angle},
        {&TankCreateMessage::rotation_max, 2.5e17f, angle},
        {&TankCreateMessage::firing_cone, -inf, angle},
        {&TankCreateMessage::rotation_min, -1000.0f, ""},
        {&TankCreateMessage::rotation_max, 1000.0f, ""},
        {&TankCreateMessage::max_speed, 4.9e32f, rate},
        {&TankCreateMessage::max_speed, -71.5f, rate},
        {&TankCreateMessage::max_speed, nan, rate},
        {&TankCreateMessage::acceleration, -0.25f, rate},
        {&TankCreateMessage::acceleration, 1000.5f, rate},
        {&TankCreateMessage::max_speed, 0.0f, ""},
        {&TankCreateMessage::acceleration, 1000.0f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " " + c.error);
        TankCreateMessage m = full_tank();
        m.*c.field = c.value;
        // Encoding stands outside error_of: the writer has to accept these values, and the refusal
        // belongs to the reader.
        const std::vector<std::uint8_t> body = play::encode_tank_create_body(m);
        EXPECT_EQ(error_of([&] { play::decode_tank_create_body(body); }), c.error);
    }
    // Without the turret group the numbers are not carried.
    TankCreateMessage bare = full_tank();
    bare.turret = false;
    bare.max_speed = nan;
    EXPECT_EQ(error_of([&] { play::decode_tank_create_body(play::encode_tank_create_body(bare)); }),
              "");
}

TEST(TankUpdateBody, AValueThatIsNoNumberOrPastAThousandIsRefused) {
    const std::string refused = "00283910: tank update body with a value out of range";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, std::string> cases[] = {
        {nan, refused},      {inf, refused}, {-inf, refused}, {1000.5f, refused},
        {-3.0e38f, refused}, {1000.0f, ""},  {-1000.0f, ""},  {0.0f, ""}};
    for (const auto& [value, error] : cases) {
        SCOPED_TRACE(value);
        // The writer takes out-of-range values here as well. The number 0xFFFFFFFF is the same in
        // the taken and the refused cases, so only the value decides.
        const std::vector<std::uint8_t> body =
            play::write_tank_update_body({1, 0xFFFFFFFFu, value});
        EXPECT_EQ(error_of([&] { play::read_tank_update_body(body); }), error);
    }
}

}  // namespace
}  // namespace tank_create_body_test
