// A console message the console code queued to a level object (a personal
// timer for a guard another console owns, say) reaches the mission scripts'
// "Message" handler of that object first, as the LAN level's receive pump
// runs it; one no script takes goes on to the object's own handler, which
// for a network body drops it with a line.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lan_frame_exchange.h"
#include "lan_net_received.h"
#include "mission_script_host.h"
#include "npc_binding_fixture.h"
#include "recording_mission_world.h"
#include "remote_humans.h"
#include "script_image_writer.h"
#include "lan_net_c_library.h"
#include "lan_net_object_manager.h"
#include "lan_net_system_messages.h"

namespace script_actor_messages_test {

using tovik::kTypeInt;
using tovik::kTypeNone;
using tovik::MissionScriptHost;
using tovik::ScriptType;
using tovik::lan::LanNetCore;
using tovik::play_lan_test::kGuardKey;
using tovik::play_lan_test::NpcBindingConsole;
namespace netbind = tovik::play::netbind;

constexpr std::uint32_t kLocalTimerClass = 0x004DCB90;
constexpr std::uint32_t kLiveTag = 0xBEBAAFDE;

// Player 1 and the guard; with `handler`, every receiver's OnMessage marks
// the call (game::Mark 7), else only an unrelated message has a handler.
std::map<std::string, tovik::Script> scripts(bool handler) {
    tovik::test::ScriptBuilder init;
    const std::uint32_t mark = init.native("game::Mark", {kTypeInt}, kTypeNone);
    const std::uint32_t message = init.type(ScriptType{"Message", false, std::nullopt, {}});
    const std::uint32_t thing = init.type(ScriptType{"Thing", false, std::nullopt, {}});
    for (const char* receiver : {"Player", "NPC", "GOBJ", "GameGobjController"})
        init.type(ScriptType{receiver, false, std::string("Thing"), {}});
    init.function("init::Init", {}, kTypeInt);
    init.enter(0).push_int(1).ret(0);
    init.function("init::ClientStartLevel", {}, kTypeNone);
    init.enter(0).ret(0);
    init.function("init::StartLevel", {}, kTypeNone);
    init.enter(0).ret(0);
    const std::uint32_t type =
        handler ? message : init.type(ScriptType{"Unrelated", false, std::string("Message"), {}});
    init.function(handler ? "OnMessage" : "OnUnrelated", {thing, type}, kTypeNone);
    init.enter(0).push_int(7).call(mark).ret(2);
    tovik::test::ScriptBuilder utils;
    utils.function("utils::Nothing", {}, kTypeNone);
    utils.enter(0).ret(0);
    return {{"init", tovik::parse_script_image(init.image())},
            {"utils", tovik::parse_script_image(utils.image())}};
}

struct Level {
    tovik::test::RecordingMissionWorld world;
    tovik::Population population;
    std::unique_ptr<MissionScriptHost> host;
    explicit Level(bool handler, bool start) {
        population.npcs.resize(2);
        population.npcs[0].id = 1;
        population.npcs[1].id = kGuardKey;
        host = std::make_unique<MissionScriptHost>(scripts(handler), population, world,
                                                   tovik::MissionObjectiveInputs{});
        if (start) host->start_level();
        host->mission_calls.clear();
    }
};

TEST(ScriptActorMessages, AConsoleMessageQueuedToAnObjectReachesItsScriptsMessageHandlerFirst) {
    struct Case {
        const char* name;
        bool handler;
        bool started;
        bool guard;  // else a block under a key no script object has
        bool consumed;
    };
    const Case cases[] = {
        {"the guard's handler takes it", true, true, true, true},
        {"no Message handler", false, true, true, false},
        {"before the scripts start", true, false, true, false},
        {"an object with no script actor", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NpcBindingConsole console(true);
        LanNetCore& core = console.core();
        Level level(c.handler, c.started);
        std::uint32_t target = core.object_manager().npc_blocks.at(kGuardKey);
        if (!c.guard) {
            target = core.c_library().heap_allocate(0x40);
            core.memory.write(target, 4, core.memory.read(core.object_manager().npc_blocks.at(kGuardKey), 4));
            core.memory.write(target + 4, 4, kLiveTag);
            core.memory.write(target + 0x0C, 4, 0x0B000010u);
        }
        // A personal timer message as the console queues it to the object.
        const std::uint32_t message = core.c_library().heap_allocate(44);
        core.memory.write(message, 4, kLocalTimerClass);
        core.memory.write(message + 8, 4, kLiveTag);
        core.system_messages().queued_console_messages.push_back(
            {message, target, core.memory.read(target + 0x0C, 4), tovik::next_message_sequence(), 0});
        std::vector<std::uint32_t> passed_on;
        netbind::LanReceivePump pump{&core, {}, {}, [](const tovik::lan::GeneratorNotice&) {}};
        // The level's filter, as the LAN level lends its mission scripts.
        const std::map<std::uint32_t, tovik::RuntimeObjectHandle> retained;
        bool asked = false;
        pump.actor_messages = [&](std::uint32_t clone, std::uint32_t to) {
            asked = true;
            EXPECT_EQ(to, target);
            const bool taken = tovik::play::filter_raw_network_message(clone, to, core, *level.host, retained);
            if (!taken) passed_on.push_back(to);
            return taken;
        };
        netbind::run_lan_receive_pump(pump, 15);
        EXPECT_TRUE(asked);
        EXPECT_TRUE(core.system_messages().queued_console_messages.empty());
        if (c.consumed) {
            ASSERT_EQ(level.host->mission_calls.size(), 1u);
            EXPECT_EQ(level.host->mission_calls[0].activity, "Message -> current actor");
            EXPECT_EQ(level.host->mission_calls[0].arguments.at(0), "7");
            EXPECT_TRUE(passed_on.empty());
        } else {
            EXPECT_TRUE(level.host->mission_calls.empty());
            EXPECT_EQ(passed_on, std::vector<std::uint32_t>{target});
            // The body's own handler drops it with its line; the level goes on.
            ASSERT_FALSE(core.log_lines.empty());
            EXPECT_EQ(core.log_lines.back(),
                      "001b3b60: a queued console message (class 0x004dcb90) to +c 0x" +
                          std::string(c.guard ? "00010007" : "0b000010") +
                          ": no script handler (001b3b60 -> 003cea10 -> 003caca0: empty +0x20 "
                          "child list, dropped)");
        }
        EXPECT_FALSE(core.c_library().heap_allocated.contains(message));
    }
}

}  // namespace script_actor_messages_test
