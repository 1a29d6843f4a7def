/*
 * Compares the compact appearance message byte for byte with the output of a separate Python
 * script. The packet handler turns each sent message into hex, the script writes its own version
 * for the same compact count to a file, and the two strings must be equal. Only the count and the
 * output path are passed to the script, so the matrix, numbers, key and pattern set up here have
 * to agree with what it assumes.
 */
#include "character_creation.h"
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
#include <string>
#include <vector>
#include "tovik_test_paths.h"

namespace lan_character_creation_wire_test {

using tovik::lan::test::ForwardingHost;
namespace lan = tovik::lan;

constexpr std::uint32_t kMatrix = 0x00640000;
constexpr std::uint32_t kCompact = 0x00642000;
constexpr std::uint32_t kItems = 0x00643000;
constexpr std::uint32_t kFrame = 0x01E00000;

class CompactWire : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override { build_with(lan::net_object_routines()); }
};

TEST_F(CompactWire, SentBytesMatchTheStructModel) {
    ForwardingHost host(*core);
    auto& m = core->memory;
    // Captured by reference: the loop below sets it before each send.
    std::uint32_t count = 0;
    std::string sent;
    host.handlers[0x001BD590] = [&](const std::vector<std::uint32_t>& a) {
        for (std::uint32_t i = 0; i < 3; ++i)
            m.write(a.at(0) + 4 * i, 4,
                    std::bit_cast<std::uint32_t>(0.25f * static_cast<float>(i + 1)));
        return 0u;
    };
    host.handlers[0x004073C0] = [&](const std::vector<std::uint32_t>& a) {
        m.write(a.at(1), 4, count);
        return kCompact;
    };
    host.handlers[0x003FAD50] = [&](const std::vector<std::uint32_t>& a) {
        sent.clear();
        // Two hex digits and the terminator snprintf adds.
        char digits[3];
        for (std::uint32_t i = 0; i < a.at(1); ++i) {
            std::snprintf(digits, sizeof digits, "%02x", m.read(a.at(2) + i, 1));
            sent += digits;
        }
        return 1u;
    };
    for (std::uint32_t i = 0; i < 16; ++i)
        m.write(kMatrix + 4 * i, 4, std::bit_cast<std::uint32_t>(static_cast<float>(i)));
    for (std::uint32_t i = 0; i < 1024; ++i) m.write(kCompact + i, 1, (i * 7 + 3) & 0xFF);
    const std::uint16_t items[] = {5, 0xFFFF, 7, 0xFFFF, 0xFFFF, 9};
    for (std::uint32_t i = 0; i < 6; ++i) m.write(kItems + 2 * i, 2, items[i]);
    m.write(0x0055C780 + 1, 1, 1);
    // Stale frame bytes must not reach the wire.
    for (std::uint32_t i = 0; i < 1200; ++i) m.write(kFrame - 1200 + i, 1, 0xCC);

    tovik::test::TempDir scratch;
    // The full message comes first, so the shorter ones are built over its leftovers and must
    // still clear the unused bytes.
    for (const std::uint32_t n : {1024u, 300u, 0u}) {
        count = n;
        ASSERT_EQ(lan::send_compact_appearance(m, host, 1, 0x00050001, kMatrix, 0x00641000, kItems,
                                               0x77, kFrame),
                  1u);
        const std::string out = (scratch.path() / "compact.txt").string();
        // The path is quoted in case it holds spaces. Stopping on a failed run also keeps the
        // previous count's file from being compared.
        ASSERT_EQ(tovik::test::run_python_reference(TOVIK_COMPACT_WIRE_SCRIPT,
                                                    std::to_string(n) + " \"" + out + "\""),
                  "");
        std::string expected;
        // Reads up to the first whitespace, so a trailing newline does not matter.
        std::ifstream(out) >> expected;
        EXPECT_EQ(sent, expected) << n;
    }
}

}  // namespace lan_character_creation_wire_test
