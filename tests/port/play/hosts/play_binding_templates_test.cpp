/*
 * Tests the templates that connect an actor and its controller to the mission script host, and the
 * one that passes a remote human's weapon visibility changes to it. The templates accept any type
 * with the right members, so plain structs stand in for actors and keep the installed functions
 * for the test to call. The script host is never started; a call that reaches it therefore fails
 * with a text naming the message, and that error serves as proof of delivery. The network tests
 * add a LAN core whose memory decides whether a change is passed on.
 */
#include "play_binding_templates.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "error_text.h"
#include "hotbox_registry.h"
#include "lan_core_fixture.h"
#include "population.h"
#include "recording_mission_world.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"

namespace play_binding_templates_test {
namespace {

using tovik::test::error_of;

// What the templates install, kept for the test to call.
struct Actor {
    std::function<bool()> script_query;
    std::function<bool(const tovik::HotboxActorEvent&)> hotbox;
    void set_script_query(std::function<bool()> query) { script_query = std::move(query); }
    void set_hotbox_event_receiver(std::function<bool(const tovik::HotboxActorEvent&)> receiver) {
        hotbox = std::move(receiver);
    }
};
// Holds the one setter that the visibility template needs, and keeps the receiver so that the test
// can trigger a change itself.
struct VisibilityActor {
    std::function<bool(std::int32_t)> receiver;
    void set_weapon_visibility_receiver(std::function<bool(std::int32_t)> r) { receiver = std::move(r); }
};
// The nested target type must have this name and these two members, because the template builds
// the target through the controller's own type.
struct Controller {
    struct ControllerMessageTarget {
        std::function<bool()> still_valid;
        std::function<bool()> consumed;
    };
    std::function<ControllerMessageTarget()> message_target;
};

// Offers one key of each sort: 1 is an actor, 5 is a placed object that is no actor, and other
// keys are in neither list. The host is declared last, so it is destroyed before the world and
// population it was built from.
struct Level {
    tovik::test::RecordingMissionWorld world;
    tovik::Population population;
    std::unique_ptr<tovik::MissionScriptHost> host;
    Level() {
        tovik::PopulationNpc player;
        player.id = 1;
        population.npcs = {player};
        tovik::PopulationObject crate;
        crate.kind = 1;
        crate.id = 5;
        population.objects = {crate};
        host = std::make_unique<tovik::MissionScriptHost>(std::map<std::string, tovik::Script>{}, population,
                                                          world, tovik::MissionObjectiveInputs{});
    }
};

// A remote human's actor reaches the host's retained deliveries, which
// refuse before the scripts start; its controller target names the key's
// object, which is not live here.
TEST(BindActorScriptTarget, TheActorsQueriesReachTheKeysRetainedReceiver) {
    Level level;
    Actor actor;
    Controller controller;
    tovik::play::bind_actor_script_target(actor, controller, *level.host, 1, true);
    // Stops the test here if anything was not installed, since calling an empty std::function
    // below would throw std::bad_function_call instead of the host's error.
    ASSERT_TRUE(actor.script_query && actor.hotbox && controller.message_target);
    tovik::HotboxActorEvent event;
    event.action = 2;
    EXPECT_EQ(error_of([&] { actor.hotbox(event); }), "HotboxMsg before the mission scripts started");
    EXPECT_NE(error_of([&] { actor.script_query(); }), "");
    const Controller::ControllerMessageTarget target = controller.message_target();
    // The target is compared with the registry's own answer for key 1, so the test holds whichever
    // way the registry judges that key.
    EXPECT_EQ(target.still_valid(), level.host->objects.registry.is_live(
                                        level.host->objects.registry.lookup(1)));
}

TEST(BindActorScriptTarget, AKeyWhoseRecordIsNoActorIsRefusedBeforeAnythingIsInstalled) {
    // Key 5 exists but is a placed object, and key 99 is not in the population at all; the two
    // failures have different texts.
    const struct {
        std::uint32_t key;
        const char* error;
    } cases[] = {{5, "HotboxMsg to a non-actor record: 5"},
                 {99, "Receiver outside the population: 99"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Level level;
        Actor actor;
        Controller controller;
        EXPECT_EQ(error_of([&] {
                      tovik::play::bind_actor_script_target(actor, controller, *level.host, c.key,
                                                            false);
                  }),
                  c.error);
        // The key has to be checked before the first setter runs, otherwise a refused binding
        // would leave the actor half connected.
        EXPECT_FALSE(actor.script_query || actor.hotbox || controller.message_target);
    }
}

// A LAN core with one remote human, key kHuman at block kBlock, owned by
// another console (its controller word names another block), as the
// session host.
constexpr std::uint32_t kHuman = 0x02000001;
constexpr std::uint32_t kBlock = 0x00700000;

// Sets up the one state in which a change is passed on. The human's block has its signature word
// at 0x04, the controller word at 0x58 names a different block, the session host byte is 1, and
// the token comes from binding the key's incarnation. Each test case then spoils one of these
// conditions.
struct NetworkLevel : Level {
    tovik::lan::test::BuiltCore built;
    std::uint64_t token = 0;
    NetworkLevel() {
        built.build();
        tovik::lan::LanNetCore& core = *built.core;
        core.humans().remote_humans.push_back({kHuman, kBlock});
        token = core.object_manager().bind_incarnation(kHuman);
        core.memory.write(kBlock + 0x04, 4, 0xBEBAAFDE);
        core.memory.write(kBlock + 0x58, 4, 0x00710000);
        core.memory.write(tovik::play::kBindingSessionHost, 1, 1);
    }
};

// The change reaches the scripts (here: a host whose scripts have not
// started, which says so) only on the session host, for the human block the
// key still names, while another console owns it; otherwise it is dropped.
TEST(BindNetworkVisibility, OnlyTheSessionHostPassesAnotherConsolesHumansChange) {
    // The first row changes nothing and is the one that gets through. In the third the memory is
    // intact but the actor is bound with a block 0x1000 further on, which the key does not name;
    // in the fourth the controller word equals the block itself, meaning the human is owned here.
    const struct {
        const char* name;
        std::function<void(NetworkLevel&)> change;
        std::uint32_t raw;
        bool reaches;
    } cases[] = {
        {"host, owned elsewhere", [](NetworkLevel&) {}, kBlock, true},
        {"a client", [](NetworkLevel& l) { l.built.core->memory.write(tovik::play::kBindingSessionHost, 1, 0); },
         kBlock, false},
        {"another block", [](NetworkLevel&) {}, kBlock + 0x1000, false},
        {"owned here", [](NetworkLevel& l) { l.built.core->memory.write(kBlock + 0x58, 4, kBlock); }, kBlock,
         false},
        {"token gone", [](NetworkLevel& l) { l.token = 0; }, kBlock, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh level for each row keeps one row's change to the memory or token from affecting
        // the next.
        NetworkLevel level;
        c.change(level);
        VisibilityActor actor;
        tovik::play::bind_network_visibility(actor, *level.built.core, *level.host, kHuman, c.raw,
                                             [&level] { return level.token; });
        // The receiver is installed in the refused cases too; the conditions show up as the result
        // of calling it, not as a failure to bind.
        ASSERT_TRUE(actor.receiver);
        if (c.reaches) {
            EXPECT_EQ(error_of([&] { actor.receiver(1); }),
                      "WeaponVisChangeMsg before the mission scripts started");
        } else {
            // A dropped change returns false and raises nothing, which shows that the unstarted
            // script host was not reached.
            EXPECT_FALSE(actor.receiver(1));
        }
    }
}

}  // namespace
}  // namespace play_binding_templates_test
