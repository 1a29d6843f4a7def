// The play session's wiring: the host set built once over the level disc has
// every slot the session needs filled, and the router holds every area's host
// table, refusing two that claim one console address.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "actors_addresses.h"
#include "actors_host_table.h"
#include "console_address.h"
#include "error_text.h"
#include "net_addresses.h"
#include "net_host_table.h"
#include "play_host_router.h"
#include "play_hosts.h"
#include "play_sound_requests.h"
#include "render_addresses.h"
#include "render_host_table.h"
#include "sound_host_disc.h"
#include "sound_owners.h"
#include "stub_host.h"
#include "world_addresses.h"
#include "world_host_table.h"

namespace play_wiring_test {

using tovik::test::error_of;
using namespace tovik;
using namespace tovik::play;

// Holds what a PlayHosts is built over. The hosts work on these very objects, writing their
// manager into sound_world and reading its LAN pointer later, so the fixture's members must
// outlive each PlayHosts a test creates.
class PlayWiring : public shost_test::SoundHostDisc {
protected:
    SoundOwnerWorld owners;
    PlaySoundWorld sound_world;
    std::int32_t frame = 1;
    std::ostringstream log;

    // Bundles the fixture's members afresh at each call. Values that construction should find,
    // such as the player key, can therefore be set by a test before it calls this.
    PlayHostInputs inputs() {
        return {image_->image,
                SoundHostSettings{"TEST", 0, 15, 0},
                mixer_,
                owners,
                sound_world,
                frame,
                log};
    }
};

TEST_F(PlayWiring, AssembledSetHasEveryMandatorySlotFilled) {
    PlayHosts hosts(inputs());
    EXPECT_EQ(hosts.unfilled_slots(), std::vector<std::string>{});
    // Building the hosts also publishes their sound manager through the shared sound world, with
    // no separate step by the caller.
    EXPECT_EQ(sound_world.manager, &hosts.sound_manager());

    // The check sees a slot the session left empty.
    hosts.sound_host().on_owner_view = nullptr;
    hosts.sound_host().on_multiplayer_music_route = nullptr;
    // The whole list is compared, so a slot wrongly reported, a missing name or a change in the
    // reported order fails as well.
    EXPECT_EQ(hosts.unfilled_slots(),
              (std::vector<std::string>{"SoundTrmHost.on_owner_view",
                                        "SoundTrmHost.on_multiplayer_music_route"}));
}

// A LAN core that only has to exist.
struct SilentLan final : LanSoundCore {
    void broadcast_sound(bool, bool, std::int32_t, const std::string&, std::int32_t,
                         std::uint32_t, std::uint8_t) override {}
    void send_player_sound(std::uint16_t, bool, std::int32_t, const std::string&, std::int32_t,
                           std::uint32_t, std::uint8_t) override {}
    std::uint32_t local_player_key() const override { return 0x01000001; }
    void send_npc_message(std::uint32_t, std::uint8_t, std::uint8_t,
                          const std::vector<std::uint32_t>&) override {}
};

// Locality is a comparison with the owners' player key: 0x01000010 matches and 0x01000011 does
// not. Whether a network game is active depends on the LAN pointer in the sound world, which is
// looked at on each call; a value remembered from construction would still answer false after the
// core joins.
TEST_F(PlayWiring, NetworkGameAndPlayerObjectAnswerFromTheSession) {
    owners.player_key = 0x01000010;
    PlayHosts hosts(inputs());
    SoundTrmHost& host = hosts.sound_host();
    EXPECT_TRUE(host.player_is_local(0x01000010));
    EXPECT_FALSE(host.player_is_local(0x01000011));
    EXPECT_FALSE(host.multiplayer_active());
    EXPECT_TRUE(host.multiplayer_authority()) << "a single-player game is connected";
    // The LAN core joins after the hosts are built.
    SilentLan lan;
    sound_world.lan = &lan;
    EXPECT_TRUE(host.multiplayer_active());
}

// Checks the lookup from three sides: chosen addresses reach the expected table, the tables
// together hold as many routines as the areas list, and dispatch passes a call on or names the
// address it cannot serve.
TEST(PlayHostRouter, EveryAreaTableAnswersForItsOwnAddresses) {
    const PlayHostRouter router(play_host_tables());
    struct Case {
        std::uint32_t address;
        const char* table;  // null: no table serves it
    };
    // The table that lists an address decides its area, not the header that defines the constant:
    // render::kRendererTeardown answers from "Actor flow", while render::kInitRenderer answers
    // from "Render". World addresses are likewise split between the level load table and its frame
    // calls.
    const Case cases[] = {
        {net::kDestroyMessage, "Network"},      {net::kTreeIteratorNext, "Network"},
        {world::kSetLevel, "Level load"},       {world::kAppTeardown, "Level load (frame calls)"},
        {net::kSharedListPair, "Network"},      {actors::kGameplayBlock, "Actor flow"},
        {actors::kFaderWaitTest, "Actor flow"}, {render::kRendererTeardown, "Actor flow"},
        {render::kInitRenderer, "Render"},      {render::kVideoFrame, "Render"},
        {render::kPumpDeferredFrees, "Render"}, {0x00123456, nullptr},
    };
    for (const Case& c : cases) {
        const AreaHostTable* table = router.table_for(c.address);
        if (c.table == nullptr) {
            EXPECT_EQ(table, nullptr);
            EXPECT_FALSE(router.serves(c.address));
        } else {
            // Has to stop the test on null, since the next line reads the label through the
            // pointer.
            ASSERT_NE(table, nullptr) << c.table;
            EXPECT_STREQ(table->label, c.table);
        }
    }
    // The total over the router's tables must equal the sum of the five area lists. Leaving out a
    // table, or adding one that is not counted here, breaks the equality even when the sample
    // addresses above still resolve.
    std::size_t routines = 0;
    for (const AreaHostTable& table : router.tables()) routines += table.routines.size();
    EXPECT_EQ(routines, net::net_host_routines().size() + world::world_host_routines().size() +
                            world::world_frame_host_routines().size() +
                            actors::actors_host_routines().size() +
                            render::render_host_routines().size());

    // A call goes to its area's dispatcher (whose own argument check answers)
    // and an address nobody serves is named.
    test::StubHost host;
    LevelLoadMemory memory;
    const std::uint32_t one[] = {1};
    EXPECT_EQ(error_of([&] { router.dispatch(host, memory, net::kWriteMessageHeader, one, 0); }),
              "message header arguments");
    EXPECT_EQ(error_of([&] { router.dispatch(host, memory, 0x00123456, one, 0); }),
              "Play hosts: unhosted ZH service at 00123456");
}

TEST(PlayHostRouter, AnUnhostedAddressIsNamedByTheOneTableLookedIn) {
    // Each area's dispatcher names its own table; the router names itself,
    // the one place the play session looks.
    test::StubHost host;
    LevelLoadMemory memory;
    const std::uint32_t none[] = {0};
    // These calls go straight to each table's dispatcher, bypassing the router, so the prefix of
    // the text is that table's own label.
    for (const AreaHostTable& table : play_host_tables())
        EXPECT_EQ(error_of([&] {
                      table.dispatch(host, memory, 0x00123456, std::span<const std::uint32_t>(none),
                                     0);
                  }),
                  std::string(table.label) + ": unhosted ZH service at 00123456");
    EXPECT_EQ(error_of([&] { play_host_router().dispatch(host, memory, 0x00123456, none, 0); }),
              "Play hosts: unhosted ZH service at 00123456");
}

TEST(PlayHostRouter, TheSessionsHostsShareOneRouter) {
    // Compares addresses, not contents: two calls must return the same object, so the tables are
    // not checked and indexed again for each host.
    EXPECT_EQ(&play_host_router(), &play_host_router());
    EXPECT_EQ(play_host_router().tables().size(), play_host_tables().size());
}

TEST(PlayHostRouter, AnAddressListedTwiceInOneTableStopsStartUp) {
    // A local list, so the duplicate planted below does not reach the shared router or other
    // tests.
    std::vector<AreaHostTable> tables = play_host_tables();
    std::vector<HostRoutine> doubled(actors::actors_host_routines().begin(),
                                     actors::actors_host_routines().end());
    // Repeats the first routine at the end of the list, away from its twin when the list is longer
    // than two. Passing an element of the vector to its own push_back is allowed, even when the
    // storage has to grow.
    doubled.push_back(doubled.front());
    // The table is found by its label. If none matched, the tables would stay valid and the
    // expected error would not appear.
    for (AreaHostTable& table : tables)
        if (std::string(table.label) == actors::kActorsHostLabel) table.routines = doubled;
    // The constructor itself does the check, so a bad set of tables gives no router at all. The
    // text carries the repeated address and the one table that holds it.
    EXPECT_EQ(error_of([&] { PlayHostRouter router(tables); }),
              "Play hosts: console routine " + hex8(doubled.front().address) +
                  " is listed twice in the Actor flow host table.");
}

TEST(PlayHostRouter, TwoTablesClaimingOneAddressStopStartUp) {
    std::vector<AreaHostTable> tables = play_host_tables();
    // Claims every routine of the level load table under a second label. The dispatcher is
    // borrowed only to complete the entry; construction fails before it could be called.
    const AreaHostTable stray{"Stray area", world::world_host_routines(), tables[1].dispatch};
    tables.push_back(stray);
    // Although all the addresses clash, the error reports the first of them, and names the earlier
    // table before the later one.
    EXPECT_EQ(error_of([&] { PlayHostRouter router(tables); }),
              "Play hosts: console routine " + hex8(world::world_host_routines()[0].address) +
                  " is served by two host tables, Level load and Stray area.");
}

}  // namespace play_wiring_test
