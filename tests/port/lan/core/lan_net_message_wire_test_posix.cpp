/*
 * Compares the bytes that nine message classes pack with those a Python script computes for the
 * same messages. The script writes name and hex pairs to a scratch file, which fills one map,
 * while the core's pack routines fill the other under the same names. The field values set here
 * must agree with those the script assumes, so a change on one side needs the same change on the
 * other.
 */
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "net_object_routines.h"

#include "python_reference.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include "tovik_test_paths.h"

namespace lan_net_message_wire_test {

namespace lan = tovik::lan;

constexpr std::uint32_t kBuffer = 0x00650000;
constexpr std::uint32_t kSlot = 0x00660000;

class MessageWire : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override { build_with(lan::net_object_routines()); }
    std::uint32_t call(std::uint32_t address, std::vector<std::uint32_t> args) {
        return core->call(core->memory, address, args);
    }
    void word(std::uint32_t a, std::uint32_t v) { core->memory.write(a, 4, v); }
    void real(std::uint32_t a, float v) { word(a, std::bit_cast<std::uint32_t>(v)); }
    // A message built by the message constructor with a class and priority.
    std::uint32_t message(std::uint32_t at, std::uint32_t type, std::uint32_t cls,
                          std::uint32_t priority) {
        call(0x003C9E30, {at, type});
        // The constructor is given a type but no class, so the class word is put in afterwards.
        // The packing below finds its routine through it.
        word(at, cls);
        word(at + 24, priority);
        return at;
    }
    // Packs through the class's pack virtual and returns the bytes as hex.
    std::string packed(std::uint32_t msg, std::uint32_t key) {
        // Clears what the previous message left in the first 64 bytes, so a byte the pack skips
        // reads as 0 and not as old data.
        for (std::uint32_t i = 0; i < 64; i += 4) word(kBuffer + i, 0);
        // The first word of a message is its class, and the pack routine's address is at class +
        // 16.
        const std::uint32_t pack = core->memory.read(core->memory.read(msg, 4) + 16, 4);
        const std::uint32_t size = call(pack, {msg, key, kSlot, 0, 0, 1024, kBuffer});
        std::string hex;
        char digits[3];
        // 0xFFFFFFFF is the pack's failure answer, not a length. It gives an empty string, which
        // then fails the comparison.
        for (std::uint32_t i = 0; i < size && size != 0xFFFFFFFF; ++i) {
            std::snprintf(digits, sizeof digits, "%02x", core->memory.read(kBuffer + i, 1));
            hex += digits;
        }
        return hex;
    }
};

TEST_F(MessageWire, PackedBytesMatchTheStructModel) {
    // The script gets this value as its first argument, so the model works from the core's own
    // value.
    const std::uint32_t time = call(0x0042B1A0, {0});
    tovik::test::TempDir scratch;
    const std::string out = (scratch.path() / "wire.txt").string();
    // Stops the test here if the script reports an error, since the file could then be absent or
    // incomplete.
    ASSERT_EQ(tovik::test::run_python_reference(TOVIK_NET_WIRE_SCRIPT,
                                                std::to_string(time) + " \"" + out + "\""),
              "");
    std::map<std::string, std::string> expected;
    std::ifstream model(out);
    for (std::string name, hex; model >> name >> hex;) expected[name] = hex;
    // A repeated name would collapse into one entry, so the count catches doubled names as well as
    // missing ones.
    ASSERT_EQ(expected.size(), 9u);

    std::map<std::string, std::string> actual;
    actual["play_game"] = packed(message(0x00640000, 0x00582740, 0x004E0EC0, 0), 0x00050001);

    const std::uint32_t spawn = message(0x00641000, 0x0051F058, 0x004DE240, 2);
    const float rows[3][3] = {{1.5f, -2.25f, 3.0f}, {4.0f, 5.0f, 6.0f}, {7.0f, 8.0f, 9.0f}};
    // Rows lie 16 bytes apart but hold three floats each. The last row's fourth word, at +92, is a
    // field of its own and is set next.
    for (std::uint32_t r = 0; r < 3; ++r)
        for (std::uint32_t c = 0; c < 3; ++c) real(spawn + 48 + 16 * r + 4 * c, rows[r][c]);
    word(spawn + 92, 0x11223344);
    word(spawn + 96, 0x55);
    actual["spawn"] = packed(spawn, 0x00070002);

    const std::uint32_t transfer = message(0x00642000, 0x00583990, 0x004E1160, 5);
    word(transfer + 36, 0xDEADBEEF);
    actual["transfer_recv"] = packed(transfer, 0x0008000A);

    const std::uint32_t flagged = message(0x00643000, 0x004F56D0, 0x004DB640, 1);
    const std::uint32_t object = 0x00644000;
    word(object + 12, 0x000900FF);
    // The message holds the object's address, and the object is given nothing but the word at +12.
    word(flagged + 36, object);
    actual["object_flag"] = packed(flagged, 0x00060003);

    const std::uint32_t flag3 = message(0x00645000, 0x004A4A70, 0x004DB600, 0);
    word(flag3 + 36, object);
    core->memory.write(flag3 + 40, 1, 0x5A);
    actual["object_flag_3"] = packed(flag3, 0x00060003);

    const std::uint32_t damage = message(0x00646000, 0x005716F0, 0x004E08A0, 3);
    word(damage + 36, 0x12345);
    word(damage + 40, object);
    // Three single bytes, so the one at +47 stays as the constructor left it.
    core->memory.write(damage + 44, 1, 0xFE);
    core->memory.write(damage + 45, 1, 0x07);
    core->memory.write(damage + 46, 1, 0x01);
    actual["damage"] = packed(damage, 0x00050001);

    const std::uint32_t action = message(0x00647000, 0x0055D480, 0x004E01E0, 0);
    word(action + 36, 0x125);
    core->memory.write(action + 40, 1, 0x04);
    // A negative value, stored as 0xFFFFFFF9, checks the sign on the wire.
    word(action + 44, static_cast<std::uint32_t>(-7));
    actual["char_action"] = packed(action, 0x00050001);

    const std::uint32_t despawn = message(0x00648000, 0x0051F068, 0x004DE260, 0);
    word(despawn + 44, 0x1111);
    word(despawn + 48, 0x2222);
    actual["despawn"] = packed(despawn, 0x00050001);

    const std::uint32_t generator = message(0x00649000, 0x004A4A78, 0x004DB5E0, 0);
    word(generator + 36, 0x3333);
    core->memory.write(generator + 40, 1, 0x09);
    actual["generator_data"] = packed(generator, 0x00050001);

    // Comparing whole maps catches a missing name, an extra name or a differing byte at once.
    EXPECT_EQ(actual, expected);
}

}  // namespace lan_net_message_wire_test
