// A peer's generator messages reaching the generator world through the LAN
// core's cells, with their lines, and the refusals.

#include "generator_network_receivers.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "generator_world.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "population.h"

namespace generator_network_receivers_test {

using tovik::GeneratorNetHost;
using tovik::GeneratorWorld;
using tovik::test::error_of;

// Generators 5 and 6 exist, so the tests can use 9 as one the level lacks.
tovik::Population two_generators() {
    tovik::Population p;
    p.generators.resize(2);
    p.generators[0].id = 5;
    p.generators[1].id = 6;
    return p;
}

// A joining console's network host: client 0 here, the calls it makes noted.
GeneratorNetHost joiner_host(std::vector<std::string>& calls) {
    // The callbacks write into the caller's list by reference, so it has to outlive the host. The
    // information call is a no-op here; a test that cares about it replaces it.
    GeneratorNetHost h;
    h.network_game = 1;
    h.hosting = 0;
    h.local_slot = [] { return 0; };
    h.geninfo_43b190 = [] {};
    h.set_owner_439d00 = [&calls](std::uint32_t id, std::int32_t slot) {
        calls.push_back("owner " + std::to_string(id) + " " + std::to_string(slot));
    };
    h.set_interest_43a420 = [&calls](std::uint32_t id) { calls.push_back("interest " + std::to_string(id)); };
    h.clear_interest_43a030 = [&calls](std::uint32_t id) { calls.push_back("clear " + std::to_string(id)); };
    return h;
}

TEST(GeneratorReceivers, APeersEnableAndDisableReachTheGeneratorThroughTheCore) {
    const tovik::Population population = two_generators();
    GeneratorWorld world(population);
    std::vector<std::string> calls;
    // The world holds a function that makes a host, not a host, so every host it makes notes its
    // calls in the same list.
    world.net_host = [&calls] { return joiner_host(calls); };
    world.find(5)->present = 1;
    tovik::lan::test::BuiltCore built;
    built.build(false);
    std::ostringstream out;
    tovik::play::install_generator_receivers(*built.core, world, out);
    auto& m = built.core->memory;
    // The receiver reads the generator's ID at offset 0x0C of the message object; the 5 written
    // there is the generator named in the lines.
    constexpr std::uint32_t kObject = 0x00E40000;
    m.write(kObject + 0x0C, 4, 5);
    const std::uint32_t from_client_1[] = {kObject, 1};
    // The receivers are called through the addresses they were installed at, enable here and
    // disable four bytes further, so install_generator_receivers has to come first.
    built.core->call(m, 0x01D38F10, from_client_1);
    EXPECT_EQ(world.find(5)->enabled, 1u);
    built.core->call(m, 0x01D38F14, from_client_1);
    // The last number of each line is a mask of interested clients. Enabling from client 1 sets
    // bit 1, giving 0x2; disabling clears it, and with the mask at 0x0 the generator turns off.
    EXPECT_EQ(world.find(5)->enabled, 0u) << "no other client is interested";
    EXPECT_EQ(out.str(), "LAN (132ln5h11): cEnableMsg -> generator 5 from client 1: 00220e60 +2c 0 -> 1, +cc 0x2\n"
                         "LAN (132ln5h11): cDisableMsg -> generator 5 from client 1: 00220d00 +2c 1 -> 0, +cc 0x0\n");
    EXPECT_EQ(calls, (std::vector<std::string>{"interest 5", "clear 5"}));
    // A disable of a generator already disabled prints 0 -> 0.
    out.str("");
    // Called directly, past the core. Generator 6 was never enabled, so its mask stays 0x0 and the
    // line is still printed.
    tovik::play::receive_generator_switch(world, out, 6, 2, false);
    EXPECT_EQ(out.str(), "LAN (132ln5h11): cDisableMsg -> generator 6 from client 2: 00220d00 +2c 0 -> 0, +cc 0x0\n");
}

// A peer's activation message: with enable the generator is present;
// without, its information goes out while it is still
// present, its interest is cleared, and only then is it absent.
TEST(GeneratorReceivers, AnActivationWithoutEnableSendsTheGeneratorsInformationBeforeItLeaves) {
    const tovik::Population population = two_generators();
    GeneratorWorld world(population);
    std::vector<std::string> calls;
    // The information callback notes the generator's present value at the moment it runs, which is
    // how the test sees that the information goes out before the generator leaves.
    world.net_host = [&] {
        GeneratorNetHost h = joiner_host(calls);
        h.claimed_43ab20 = [](std::uint32_t) { return false; };
        h.geninfo_43b190 = [&] { calls.push_back("geninfo, present " + std::to_string(world.find(5)->present)); };
        return h;
    };
    tovik::play::receive_generator_activation(world, 5, true);
    EXPECT_EQ(world.find(5)->present, 1);
    // Drops whatever the activation noted, so the list below holds the calls of the deactivation
    // alone.
    calls.clear();
    tovik::play::receive_generator_activation(world, 5, false);
    EXPECT_EQ(calls, (std::vector<std::string>{"geninfo, present 1", "clear 5"}));
    EXPECT_EQ(world.find(5)->present, 0);
}

// No network host is set in this world, yet generator 9 raises the error about the generator, so
// the lookup comes before the host is asked for. Generator 5 exists and gets as far as the missing
// host.
TEST(GeneratorReceivers, AGeneratorTheLevelLacksOrAWorldWithoutANetworkHostRaises) {
    const tovik::Population population = two_generators();
    GeneratorWorld world(population);
    std::ostringstream out;
    EXPECT_EQ(error_of([&] { tovik::play::receive_generator_switch(world, out, 9, 1, true); }),
              "LAN: a generator message for generator 9 the world does not host");
    EXPECT_EQ(error_of([&] { tovik::play::receive_generator_activation(world, 9, true); }),
              "LAN: an activation message for generator 9 the world does not host");
    EXPECT_EQ(error_of([&] { tovik::play::receive_generator_switch(world, out, 5, 1, true); }),
              "receive_generator_switch: the generator world has no network host (LanNetCore::generator_net_host)");
    // The refusal comes before any change: the generator stays disabled and no line is printed.
    EXPECT_EQ(world.find(5)->enabled, 0u);
    EXPECT_EQ(out.str(), "");
}

}  // namespace generator_network_receivers_test
