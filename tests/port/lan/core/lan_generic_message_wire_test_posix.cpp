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

using tovik::lan::LanNetCore;
using Fields = std::vector<std::int64_t>;

constexpr std::uint32_t kWireMessage = 0x01E00000;
constexpr std::uint32_t kWireHuman = 0x02000001;
constexpr std::uint32_t kWireHumanBlock = 0x01D50000;

// The body fields of the newest record of each kind, in record order, and
// the head it must carry.
struct Decoded {
    Fields fields;
    LanNetCore::ReceivedHead head;
};

std::map<std::string, std::function<Decoded(LanNetCore&)>> decoders() {
    using C = LanNetCore;
    auto head_of = [](const auto& r) { return r.head; };
    std::map<std::string, std::function<Decoded(C&)>> d;
    d["agent_update"] = [](C& c) {
        const auto& r = c.received_agent_updates.back();
        Fields f(r.body.begin(), r.body.end());
        return Decoded{f, {r.client, r.stamp, r.target_key}};
    };
    d["goggles"] = [=](C& c) {
        const auto& r = c.received_goggles.back();
        return Decoded{{r.on}, head_of(r)};
    };
    d["set_flag"] = [](C& c) {
        const auto& r = c.received_human_flags.back();
        return Decoded{{r.flag, r.value}, {1, 0x1234, r.target_key}};
    };
    d["star_throw"] = [=](C& c) {
        const auto& r = c.received_star_throws.back();
        return Decoded{{r.star_key, r.words[0], r.words[1], r.words[2]}, head_of(r)};
    };
    d["melee_attack"] = [=](C& c) {
        const auto& r = c.received_melee_attacks.back();
        return Decoded{{r.victim_key, r.flag}, head_of(r)};
    };
    d["force_holster"] = [=](C& c) { return Decoded{{}, head_of(c.received_force_holsters.back())}; };
    d["shock"] = [=](C& c) {
        const auto& r = c.received_shocks.back();
        return Decoded{{r.flag, r.first, r.second}, head_of(r)};
    };
    const auto quip = [=](C& c) {
        const auto& r = c.received_quips.back();
        return Decoded{{r.quip, r.value}, head_of(r)};
    };
    d["stop_quips"] = quip;
    d["play_quip"] = quip;
    d["max_active"] = [=](C& c) {
        const auto& r = c.received_max_active_npc_counts.back();
        return Decoded{{r.count}, head_of(r)};
    };
    d["atmosphere"] = [=](C& c) {
        const auto& r = c.received_atmospheric_effects.back();
        return Decoded{{r.effect}, head_of(r)};
    };
    d["global_timer"] = [](C& c) {
        const auto& r = c.received_global_timers.back();
        return Decoded{{std::bit_cast<std::uint32_t>(r.end), static_cast<std::int64_t>(r.key.size())},
                       {r.client, 0x1234, 0}};
    };
    d["personal_timer"] = [](C& c) {
        const auto& r = c.received_personal_timers.back();
        return Decoded{{std::bit_cast<std::uint32_t>(r.duration), r.text_id},
                       {r.client, 0x1234, r.target_key}};
    };
    d["taser"] = [=](C& c) {
        const auto& r = c.received_tasers.back();
        return Decoded{{r.mode, r.victim_key, r.words[0], r.words[1], r.words[2], r.byte17, r.flag18,
                        r.byte19},
                       head_of(r)};
    };
    d["grenade"] = [=](C& c) {
        const auto& r = c.received_grenades.back();
        return Decoded{{r.grenade_key, r.words[0], r.words[1], r.words[2], r.last}, head_of(r)};
    };
    d["backpack"] = [](C& c) {
        const auto& r = c.received_backpacks.back();
        Fields f{r.type, r.second, r.word};
        f.insert(f.end(), r.contents.begin(), r.contents.end());
        return Decoded{f, {r.client, 0x1234, r.target_key}};
    };
    d["kick"] = [](C& c) {
        const auto& r = c.received_kicks.back();
        return Decoded{{r.kicker, r.victim_client}, {r.client, r.stamp, 0}};
    };
    d["quick_chat"] = [](C& c) {
        const auto& r = c.received_quick_chats.back();
        return Decoded{{r.first, r.second}, {r.client, 0x1234, r.target_key}};
    };
    d["super_jump"] = [=](C& c) {
        const auto& r = c.received_super_jumps.back();
        return Decoded{{r.on}, head_of(r)};
    };
    d["add_objective"] = [=](C& c) {
        const auto& r = c.received_add_objectives.back();
        return Decoded{{r.value}, head_of(r)};
    };
    const auto interact = [](C& c) {
        const auto& r = c.received_client_interacts.back();
        return Decoded{{r.first, r.second}, {r.client, r.stamp, 0}};
    };
    d["display_interact"] = interact;
    d["clear_interact"] = interact;
    d["inventory"] = [=](C& c) {
        const auto& r = c.received_inventories.back();
        return Decoded{{r.first, r.second, r.flag}, head_of(r)};
    };
    d["body_toss"] = [=](C& c) {
        const auto& r = c.received_body_tosses.back();
        return Decoded{{r.on}, head_of(r)};
    };
    return d;
}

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
    const auto decode = decoders();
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
