/*
 * Checks the LAN receive routine against messages written by a Python reference script: what the
 * core records from the bytes must equal the numbers the script expects. A row of the script's
 * output holds a kind name, the whole message in hex and then its expected integers. The test
 * copies the bytes into the core's memory, has the core receive them, and reads the record back
 * through the decoder of that name. SetUp has to run first, because records also carry handles and
 * positions answered by the lookups it installs.
 */
#include "generic_record_fields.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"

#include "python_reference.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include "tovik_test_paths.h"
#include "lan_net_generic_messages.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"

namespace lan_generic_message_wire_test {

using lan_generic_record_fields::Decoded;
using lan_generic_record_fields::Fields;
using tovik::lan::LanNetCore;

constexpr std::uint32_t kWireMessage = 0x01E00000;
constexpr std::uint32_t kWireHuman = 0x02000001;
constexpr std::uint32_t kWireHumanBlock = 0x01D50000;
constexpr std::uint32_t kWireNpc = 0x0A000031;

class GenericMessageWire : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        build(false);
        core->memory.write(0x005721D0, 1, 1);
        // A kick is ignored until this console's own human is bound, so without this flag its row
        // would leave no record to decode.
        core->humans().local_human_bound = true;
        tovik::lan::RemoteHuman human;
        human.key = kWireHuman;
        human.block = kWireHumanBlock;
        core->humans().remote_humans.push_back(human);
        core->object_manager().bind_incarnation(kWireHuman);
        library.netmap[kWireHuman] = {1, kWireHumanBlock};
        // What the play answers: live handles, a SpecFx target and a
        // tank's body; the NPC of the kill statistics.
        core->generic_messages().seen_target_source = [](std::uint32_t key) { return 0x100000000ull | key; };
        // The four lookups put a different number, 1 to 4, above the low 32 bits of the key, so a
        // decoded handle shows which lookup filled it. Key 5 comes back from this one as
        // 0x200000005.
        core->generic_messages().seen_key_source = [](std::uint32_t key) { return 0x200000000ull | key; };
        core->generic_messages().spec_fx_target_of_key = [](std::uint32_t key) {
            return std::optional<tovik::lan::SpecFxTarget>(
                tovik::lan::SpecFxTarget{0x300000000ull | key, {1, 2, 3}, 1});
        };
        core->generic_messages().object_lookup = [](std::uint32_t key, bool) { return 0x400000000ull | key; };
        core->object_manager().register_npc(kWireNpc, -1);
    }
};

TEST_F(GenericMessageWire, EveryKindsRecordCarriesTheFieldsTheStructModelDecodes) {
    tovik::test::TempDir scratch;
    const std::string out = (scratch.path() / "generic.txt").string();
    ASSERT_EQ(tovik::test::run_python_reference(TOVIK_GENERIC_WIRE_SCRIPT, "\"" + out + "\""), "");
    const auto decode = lan_generic_record_fields::decoders();
    std::ifstream model(out);
    std::size_t rows = 0;
    for (std::string line; std::getline(model, line);) {
        std::istringstream in(line);
        std::string name, hex;
        in >> name >> hex;
        Fields expected;
        // The rest of the row is read until the stream runs out, so a kind may have any number of
        // expected values, including none.
        for (std::int64_t v; in >> v;) expected.push_back(v);
        for (std::size_t i = 0; i * 2 < hex.size(); ++i)
            core->memory.write(kWireMessage + static_cast<std::uint32_t>(i), 1,
                               std::stoul(hex.substr(2 * i, 2), nullptr, 16));
        // What only the session host sends comes from client 0.
        const std::uint16_t client =
            name == "atmosphere" || name == "global_timer" || name == "force_holster" ? 0 : 1;
        const std::uint32_t args[] = {0, 0, client, kWireMessage};
        // The routine returns the number of bytes it consumed. That must be the whole message,
        // header and body, which is half the number of hex digits.
        ASSERT_EQ(core->call(core->memory, 0x002822F0, args), hex.size() / 2) << name;
        ASSERT_TRUE(decode.contains(name)) << name;
        const Decoded got = decode.at(name)(*core);
        EXPECT_EQ(got.fields, expected) << name;
        EXPECT_EQ(got.head.client, client) << name;
        EXPECT_EQ(got.head.stamp, 0x1234u) << name;
        // A record that keeps its key keeps the one the message carries.
        const std::uint32_t wire_key = static_cast<std::uint32_t>(std::stoul(hex.substr(8, 2), nullptr, 16)) |
                                       static_cast<std::uint32_t>(std::stoul(hex.substr(10, 2), nullptr, 16)) << 8 |
                                       static_cast<std::uint32_t>(std::stoul(hex.substr(12, 2), nullptr, 16)) << 16 |
                                       static_cast<std::uint32_t>(std::stoul(hex.substr(14, 2), nullptr, 16)) << 24;
        // The hex offsets 8 to 15 above are message bytes 4 to 7, the target key with its lowest
        // byte first. A zero key in the head stands for a record that does not keep it, so only a
        // nonzero one is compared.
        if (got.head.target_key != 0) {
            EXPECT_EQ(got.head.target_key, wire_key) << name;
        }
        ++rows;
    }
    // An unreadable or shortened model file would simply end the loop early. Comparing the row
    // count with the decoder table turns that into a failure.
    EXPECT_EQ(rows, decode.size());
}

}  // namespace lan_generic_message_wire_test
