/*
 * Binds the script callbacks of an actor and a controller to a mission script host and checks what
 * gets installed. Plain structs take the place of the real actor and controller, and Level
 * supplies a small population, a recording world and the host. One test calls the installed
 * functions before any script has started; the other uses keys that name no actor and expects an
 * error with nothing installed.
 */
#include "play_binding_templates.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "error_text.h"
#include "hotbox_registry.h"
#include "population.h"
#include "recording_mission_world.h"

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
// The binding accepts this plain struct because it is a template, so the member names and
// signatures are what it compiles against. An empty message_target shows that nothing was bound.
struct Controller {
    struct ControllerMessageTarget {
        std::function<bool()> still_valid;
        std::function<bool()> consumed;
    };
    std::function<ControllerMessageTarget()> message_target;
};

// The member order matters: host is built from world and population, and being declared last it is
// destroyed before them.
struct Level {
    tovik::test::RecordingMissionWorld world;
    tovik::Population population;
    std::unique_ptr<tovik::MissionScriptHost> host;
    // The population is filled before the host is built from it. Record 1 is an actor and record 5
    // an object, so the tests have one key of each sort, and 99 is a key that matches neither.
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
    // Calling an empty std::function throws bad_function_call, so the test stops here if one of
    // the three was not installed.
    ASSERT_TRUE(actor.script_query && actor.hotbox && controller.message_target);
    tovik::HotboxActorEvent event;
    event.action = 2;
    EXPECT_EQ(error_of([&] { actor.hotbox(event); }), "HotboxMsg before the mission scripts started");
    // Only the presence of an error is required here, not its wording.
    EXPECT_NE(error_of([&] { actor.script_query(); }), "");
    const Controller::ControllerMessageTarget target = controller.message_target();
    // Compared with the registry's own answer instead of a fixed value, so the target has to agree
    // with the registry about key 1.
    EXPECT_EQ(target.still_valid(), level.host->objects.registry.is_live(
                                        level.host->objects.registry.lookup(1)));
}

TEST(BindActorScriptTarget, AKeyWhoseRecordIsNoActorIsRefusedBeforeAnythingIsInstalled) {
    // Key 5 exists but belongs to the object, and 99 is in no record, so the two failures have
    // different texts.
    const struct {
        std::uint32_t key;
        const char* error;
    } cases[] = {{5, "HotboxMsg to a non-actor record: 5"},
                 {99, "Receiver outside the population: 99"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Fresh objects for each key, so a callback left by one case cannot show up in the next.
        Level level;
        Actor actor;
        Controller controller;
        EXPECT_EQ(error_of([&] {
                      tovik::play::bind_actor_script_target(actor, controller, *level.host, c.key,
                                                            false);
                  }),
                  c.error);
        // All three must still be empty, which holds only if the key is checked before the first
        // callback is set.
        EXPECT_FALSE(actor.script_query || actor.hotbox || controller.message_target);
    }
}

}  // namespace
}  // namespace play_binding_templates_test
