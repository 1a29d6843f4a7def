// A LAN level's particle placements at the level start: the core learns
// each one, another console's switch reaches the placement here with its
// line, and a placement's own switch goes out through the core.

#include "particle_tails_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_library.h"
#include "play_particle_state.h"
#include "lan_net_engine_objects.h"
#include "lan_net_object_manager.h"

namespace particle_tails_report_test {

using tovik::test::error_of;

struct Tails {
    tovik::lan::test::BuiltCore built;
    tovik::play::PlayParticleState particles{{}};
    std::ostringstream out;

    Tails() {
        built.build_with(tovik::lan::lan_translated_routines());
        for (const std::uint32_t id : {0x00050001u, 0x00050002u}) {
            tovik::play::PlrParticleRecord placement;
            placement.id = id;
            placement.asset = tovik::ParticleObject(-1, id);
            particles.plr.push_back(std::move(placement));
        }
        particles.nie_assets.emplace(0x000c0001u, tovik::ParticleObject(-1));
    }
    tovik::lan::LanNetCore& core() { return *built.core; }
};

TEST(ParticleTailsReport, TheCoreLearnsEachPlacementAndTheReportSumsItUp) {
    Tails t;
    t.core().object_manager().register_particle_placement(0x00050009u);  // the last level's
    tovik::play::report_network_particle_tails(t.core(), t.particles, t.out);
    std::vector<std::uint32_t> known;
    for (const auto& [id, block] : t.core().object_manager().placement_blocks) known.push_back(id);
    EXPECT_EQ(known, (std::vector<std::uint32_t>{0x00050001u, 0x00050002u}));
    EXPECT_EQ(t.core().object_manager().placement_blocks.at(0x00050001u), tovik::lan::LanObjectManager::kPlacementBlocksFirst)
        << "the block region starts over";
    EXPECT_EQ(t.out.str(),
              "LAN (134lt6): 001c59d0's network tails: 2 particle placements in the NetMap (003fb650), 1 NIE "
              "particle assets networked (001c5710 / 001c5680 send)\n");
}

// Another console's switches, as the core hands them over: each sets the
// placement's enabled byte and says what it was; a second disable finds it
// off already. A placement this play did not load stops the message.
TEST(ParticleTailsReport, AnotherConsolesSwitchAndActivationReachThePlacement) {
    Tails t;
    tovik::play::report_network_particle_tails(t.core(), t.particles, t.out);
    t.out.str("");
    tovik::ParticleObject& second = t.particles.plr[1].asset;
    t.core().engine_objects().placement_remote_enable(0x00050002u, false);
    t.core().engine_objects().placement_remote_enable(0x00050002u, false);
    t.core().engine_objects().placement_remote_enable(0x00050002u, true);
    EXPECT_TRUE(second.enabled);
    EXPECT_EQ(t.out.str(),
              "LAN (134lt6): cDisableMsg -> particle placement 327682: 001c5660 +2c 1 -> 0\n"
              "LAN (134lt6): cDisableMsg -> particle placement 327682: 001c5660 +2c 0 -> 0\n"
              "LAN (134lt6): cEnableMsg -> particle placement 327682: 001c5650 +2c 0 -> 1\n");
    t.core().engine_objects().placement_activation(0x00050001u, true);
    EXPECT_TRUE(t.particles.plr[0].asset.present);
    EXPECT_FALSE(second.present);
    EXPECT_EQ(error_of([&] { t.core().engine_objects().placement_remote_enable(7, true); }),
              "LAN: a particle message for placement 7 the play did not load");
    EXPECT_EQ(error_of([&] { t.core().engine_objects().placement_activation(7, true); }),
              "LAN: an activation message for particle placement 7 the play did not load");
}

// A placement's or NIE asset's own switch goes out through the core's
// particle message, which refuses while the core loads; once withdrawn
// nothing is sent and the core's receivers are gone.
TEST(ParticleTailsReport, APlacementsOwnSwitchGoesOutThroughTheCore) {
    Tails t;
    tovik::play::report_network_particle_tails(t.core(), t.particles, t.out);
    t.core().start_load_pump();
    const std::string refused = "LAN particle message during the background load pump";
    EXPECT_EQ(error_of([&] { t.particles.plr[0].asset.set_enabled(false); }), refused);
    EXPECT_EQ(error_of([&] { t.particles.nie_assets.at(0x000c0001u).set_enabled(false); }), refused);
    tovik::play::withdraw_network_particle_tails(t.core(), t.particles);
    EXPECT_EQ(error_of([&] { t.particles.plr[0].asset.set_enabled(false); }), "");
    EXPECT_FALSE(t.particles.plr[0].asset.enabled);
    EXPECT_FALSE(t.core().engine_objects().placement_remote_enable);
    EXPECT_FALSE(t.core().engine_objects().placement_activation);
    t.core().stop_load_pump();
}

}  // namespace particle_tails_report_test
