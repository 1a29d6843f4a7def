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
#include <sstream>
#include <string>
#include <vector>

namespace lan_generic_message_wire_test {

using lan_generic_record_fields::Decoded;
using lan_generic_record_fields::Fields;
using tovik::lan::LanNetCore;

constexpr std::uint32_t kWireMessage = 0x01E00000;
constexpr std::uint32_t kWireHuman = 0x02000001;
constexpr std::uint32_t kWireHumanBlock = 0x01D50000;

class GenericMessageWire : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        build(false);
        core->memory.write(0x005721D0, 1, 1);
        core->local_human_bound = true;
        LanNetCore::RemoteHuman human;
        human.key = kWireHuman;
        human.block = kWireHumanBlock;
        core->remote_humans.push_back(human);
        core->bind_incarnation(kWireHuman);
        library.netmap[kWireHuman] = {1, kWireHumanBlock};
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
        for (std::int64_t v; in >> v;) expected.push_back(v);
        for (std::size_t i = 0; i * 2 < hex.size(); ++i)
            core->memory.write(kWireMessage + static_cast<std::uint32_t>(i), 1,
                               std::stoul(hex.substr(2 * i, 2), nullptr, 16));
        const std::uint32_t args[] = {0, 0, 1, kWireMessage};
        ASSERT_EQ(core->call(core->memory, 0x002822F0, args), hex.size() / 2) << name;
        ASSERT_TRUE(decode.contains(name)) << name;
        const Decoded got = decode.at(name)(*core);
        EXPECT_EQ(got.fields, expected) << name;
        EXPECT_EQ(got.head.client, 1u) << name;
        EXPECT_EQ(got.head.stamp, 0x1234u) << name;
        if (got.head.target_key != 0) {
            EXPECT_EQ(got.head.target_key, kWireHuman) << name;
        }
        ++rows;
    }
    EXPECT_EQ(rows, decode.size());
}

}  // namespace lan_generic_message_wire_test
