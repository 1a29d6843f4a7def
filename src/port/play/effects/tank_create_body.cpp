/*
 * Packs tank create and update records into byte bodies and unpacks them again with checks.
 * Encoder and decoder take the same fields in the same order, so a change to one needs the other
 * and the size function changed with it. The create decoder reads the flags first, compares the
 * whole length with what they call for, then reads the optional groups and tests the turret's
 * floats. A record is returned only once its checks have passed.
 */
#include "tank_create_body.h"

#include <bit>
#include <cmath>
#include <stdexcept>

namespace tovik::play {
namespace {

void put_tank_word(std::vector<std::uint8_t>& out, std::uint32_t word) {
    // Lowest byte first: 0x11223344 goes out as 44 33 22 11.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(word >> shift));
}

// Floats travel as their bit pattern, so a value arrives exactly as sent, and a NaN or infinity
// would too; the readers therefore test the range.
std::uint32_t word_of(float value) { return std::bit_cast<std::uint32_t>(value); }
std::uint32_t word_of(std::int32_t value) { return static_cast<std::uint32_t>(value); }

// A peer's turret steers with its own numbers, squared each frame: past
// these an angle, a speed or an acceleration overflows the step's floats,
// which would end the receiver's level, so a body that carries one is
// refused. The host sends a maximum speed of 10 and the limits, cone and
// acceleration its scripts set (angles of a turn or two, a few units a
// second).
constexpr float kTankLargestValue = 1000.0f;

// Both bounds are inclusive, so exactly 1000 passes, while NaN and the infinities fail at
// isfinite.
bool tank_value_in_range(float value, float smallest) {
    return std::isfinite(value) && value >= smallest && value <= kTankLargestValue;
}

}  // namespace

std::vector<std::uint8_t> encode_tank_create_body(const TankCreateMessage& m) {
    std::vector<std::uint8_t> out;
    out.reserve(tank_create_body_size(m.both_treads, m.turret));
    put_tank_word(out, m.tank);
    out.push_back(m.both_treads ? 1 : 0);
    out.push_back(m.turret ? 1 : 0);
    out.push_back(m.auto_target ? 1 : 0);
    if (m.both_treads) {
        for (const std::uint32_t word : {m.left_model, word_of(m.left_wheel), m.right_model, word_of(m.right_wheel)}) {
            put_tank_word(out, word);
        }
    }
    if (m.turret) {
        for (const std::uint32_t word :
             {m.yaw, m.pitch, m.flash, word_of(m.pitch_min), word_of(m.pitch_max), word_of(m.rotation_min),
              word_of(m.rotation_max), word_of(m.max_speed), word_of(m.acceleration), word_of(m.firing_cone),
              word_of(m.weapon)}) {
            put_tank_word(out, word);
        }
    }
    return out;
}

std::uint32_t read_tank_create_word(std::span<const std::uint8_t> body, std::size_t& cursor) {
    // The cursor is compared with the size first, because the unsigned subtraction would wrap to a
    // huge count for a cursor past the end.
    if (cursor > body.size() || body.size() - cursor < 4) {
        throw std::runtime_error("002842f0: truncated tank create field");
    }
    // Each byte is widened to 32 unsigned bits before its shift, so a top byte of 0x80 or more
    // doesn't run into an int's sign bit.
    const std::uint32_t word = std::uint32_t{body[cursor]} | std::uint32_t{body[cursor + 1]} << 8 |
                               std::uint32_t{body[cursor + 2]} << 16 | std::uint32_t{body[cursor + 3]} << 24;
    cursor += 4;
    return word;
}

TankCreateMessage decode_tank_create_body(std::span<const std::uint8_t> body) {
    // Seven bytes hold the id and the three flags, which lets the flags be read below without a
    // test for each.
    if (body.size() < 7) throw std::runtime_error("00283e10: truncated tank create body");
    TankCreateMessage m;
    std::size_t cursor = 0;
    m.tank = read_tank_create_word(body, cursor);
    // Any non-zero byte counts as set, so a flag sent as 2 would be encoded again as 1.
    m.both_treads = body[cursor++] != 0;
    m.turret = body[cursor++] != 0;
    m.auto_target = body[cursor++] != 0;
    // The length must match exactly, so extra bytes at the end are refused as well as missing
    // ones. With treads alone it has to be 7 + 16 = 23.
    if (body.size() != tank_create_body_size(m.both_treads, m.turret)) {
        throw std::runtime_error("002842f0: invalid tank create body size");
    }
    // Both readers advance the one shared cursor, so the order of the assignments below is the
    // field order of the body and can't be rearranged.
    const auto next_float = [&] { return std::bit_cast<float>(read_tank_create_word(body, cursor)); };
    const auto next_int = [&] { return static_cast<std::int32_t>(read_tank_create_word(body, cursor)); };
    if (m.both_treads) {
        m.left_model = read_tank_create_word(body, cursor);
        m.left_wheel = next_int();
        m.right_model = read_tank_create_word(body, cursor);
        m.right_wheel = next_int();
    }
    if (m.turret) {
        m.yaw = read_tank_create_word(body, cursor);
        m.pitch = read_tank_create_word(body, cursor);
        m.flash = read_tank_create_word(body, cursor);
        m.pitch_min = next_float();
        m.pitch_max = next_float();
        m.rotation_min = next_float();
        m.rotation_max = next_float();
        m.max_speed = next_float();
        m.acceleration = next_float();
        m.firing_cone = next_float();
        m.weapon = next_int();
        // Angles may be negative, down to -1000; speed and acceleration, tested next, start at 0.
        for (const float angle :
             {m.pitch_min, m.pitch_max, m.rotation_min, m.rotation_max, m.firing_cone}) {
            if (!tank_value_in_range(angle, -kTankLargestValue))
                throw std::runtime_error("002842f0: tank create body with a turret angle out of range");
        }
        if (!tank_value_in_range(m.max_speed, 0.0f) || !tank_value_in_range(m.acceleration, 0.0f)) {
            throw std::runtime_error(
                "002842f0: tank create body with a turret speed or acceleration out of range");
        }
    }
    return m;
}

std::size_t tank_create_body_size(bool both_treads, bool turret) {
    // The 16 is four tread words and the 44 eleven turret words, matching the lists the encoder
    // writes.
    return 7 + (both_treads ? 16 : 0) + (turret ? 44 : 0);
}

std::vector<std::uint8_t> write_tank_update_body(const TankUpdateBody& body) {
    std::vector<std::uint8_t> out;
    out.reserve(9);
    out.push_back(body.subtype);
    put_tank_word(out, body.word);
    put_tank_word(out, word_of(body.value));
    return out;
}

TankUpdateBody read_tank_update_body(std::span<const std::uint8_t> body) {
    // One subtype byte and two words make 9, which puts the word at offset 1 and the value at 5.
    // The test also guarantees that the first byte exists.
    if (body.size() != 9) throw std::runtime_error("00283910: invalid tank update body size");
    TankUpdateBody update;
    update.subtype = body[0];
    std::size_t cursor = 1;
    update.word = read_tank_create_word(body, cursor);
    update.value = std::bit_cast<float>(read_tank_create_word(body, cursor));
    // The value is a move's playback speed (0 for the other kinds), which the
    // body's animation multiplies its time by.
    if (!tank_value_in_range(update.value, -kTankLargestValue))
        throw std::runtime_error("00283910: tank update body with a value out of range");
    return update;
}

NiEventWorld& tank_nie_world(NiEventWorld* world) {
    // Turns a missing world into an error here, so callers can use the reference without a null
    // test.
    if (world == nullptr) {
        throw std::runtime_error("Tank: the NI event objects are not hosted (--objects --mission-scripts)");
    }
    return *world;
}

}  // namespace tovik::play
