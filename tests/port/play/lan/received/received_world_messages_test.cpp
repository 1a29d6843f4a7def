#include "received_world_messages.h"
#include "lan_net_received.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "net_hud_sends.h"
#include "ni_event_world.h"
#include "play_gui_overlay.h"
#include "play_lan_fixture.h"
#include "script_tanks.h"
#include "lan_net_generic_messages.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"
#include "lan_net_typed_receives.h"

namespace received_world_messages_test {

using tovik::MissionScriptHost;
using tovik::lan::LanNetCore;
using tovik::play::ReceivedWorldMessages;
using tovik::play_lan_test::le_words;
using tovik::play_lan_test::PeerCores;
using tovik::play_lan_test::ScriptLevel;
using tovik::test::error_of;
using Message = MissionScriptHost::NetHudMessage;

constexpr std::uint32_t kHostPlayerKey = 0x01000001;  // client 0's player
constexpr std::uint32_t kHostFigure = 7;              // its figure's object on client 1
constexpr std::uint32_t kGenericReceive = 0x002822F0;
constexpr std::uint32_t kCalloutReceive = 0x002C50E0;
constexpr std::uint32_t kLabelReceive = 0x002D2650;

bool ticker_shows(const tovik::HudObject& hud, const std::string& text) {
    for (const auto& slot : hud.ticker_slots)
        if (slot.in_use && slot.text == text) return true;
    return false;
}

// The receiving console's steps over its core and mission scripts.
struct Receiving {
    std::ostringstream out;
    ReceivedWorldMessages context;
    std::vector<std::uint32_t> live_remotes;

    Receiving(LanNetCore& core, MissionScriptHost* scripts) {
        context.core = &core;
        context.scripts = scripts;
        context.live_remote_key = [this](std::uint32_t key) {
            return std::find(live_remotes.begin(), live_remotes.end(), key) != live_remotes.end();
        };
        context.take_hud_removals = [] { return std::vector<tovik::play::ReceivedHudRemoval>{}; };
        context.out = &out;
    }
};

// Client 1's mission scripts put a label, a quick chat and a callout on the
// HUD before the HUD side is ready; once it is, they go out, and the session
// host's HUD shows each in its own texts.
TEST(ReceivedWorldMessages, HudTextsOfAPeerReachTheHud) {
    PeerCores cores;
    ScriptLevel sender_level;
    ScriptLevel receiver_level;
    const tovik::Localization& sender_texts =
        *sender_level.host->objective_natives.inputs().localization;

    std::ostringstream sent_lines;
    bool hud_ready = false;
    std::vector<std::function<void()>> deferred;
    tovik::play::NetHudSends sends;
    sends.core = cores.sender.core.get();
    sends.localization = &sender_texts;
    sends.run_or_defer = tovik::run_or_defer(hud_ready, deferred);
    sends.local_player_object = 1;
    sends.remote_key_of_object = [](std::uint32_t object) {
        return object == kHostFigure ? kHostPlayerKey : 0u;
    };
    sends.out = &sent_lines;

    Message label;
    label.kind = 0;
    label.notice = 0;
    label.id = 4;
    label.label = "docks";
    Message chat;
    chat.kind = 2;
    chat.quick_chat = 2;
    chat.value = 1;
    chat.id = kHostFigure;
    chat.client = 0;
    Message callout;
    callout.kind = 1;
    callout.id = 4;
    callout.label = "gate";
    callout.number = 3.0f;
    callout.second_flag = true;
    for (const Message& m : {label, chat, callout}) tovik::play::receive_net_hud_message(sends, m);
    EXPECT_TRUE(cores.sent.empty());
    EXPECT_EQ(deferred.size(), 3u);
    hud_ready = true;
    for (auto& call : deferred) call();
    EXPECT_EQ(sent_lines.str(),
              "LAN (134on3): NetLabelMsg sent: kind 0 object 4 keys docks = 1, (null) = -1 to -1\n"
              "LAN (134on3): cNetQuickChatMsg sent: {2, 1} key 0x01000001 to 0\n"
              "LAN (134on3): NetCalloutMsg sent: set object 4 key gate = 0\n");
    ASSERT_EQ(cores.sent.size(), 3u);
    EXPECT_EQ(cores.deliver(cores.sent[0].bytes, kLabelReceive), 24u);
    cores.deliver(cores.sent[1].bytes, kGenericReceive);
    EXPECT_EQ(cores.deliver(cores.sent[2].bytes, kCalloutReceive), 32u);

    Receiving host(*cores.receiver.core, receiver_level.host.get());
    tovik::play::apply_received_world_messages(host.context, 7);
    EXPECT_EQ(host.out.str(),
              "LAN (134on3): NetLabelMsg received from client 1: kind 0 object 4 keys 1 (docks), -1 "
              "(null): 00227a90 display label notice: the docks at frame 7\n"
              "LAN (134on3): cNetQuickChatMsg received from client 1: {2, 1} key 0x01000001: "
              "002b1190 ticker \"cover me at the docks\" at frame 7\n"
              "LAN (134on3): NetCalloutMsg received from client 1: set object 4 key 0: 00242e40 "
              "callout set: the gate at frame 7\n");
    const tovik::HudObject& hud = receiver_level.hud;
    EXPECT_TRUE(ticker_shows(hud, "the docks"));
    EXPECT_TRUE(ticker_shows(hud, "cover me at the docks"));
    EXPECT_EQ(receiver_level.host->hud_state.callouts,
              (std::vector<MissionScriptHost::HudState::Callout>{{4, 3.0f, 0, "the gate", true}}));
    // Taken once: a second frame prints nothing.
    tovik::play::apply_received_world_messages(host.context, 8);
    EXPECT_EQ(host.out.str().find("frame 8"), std::string::npos);
}

// A quick chat to an object that is neither the local player nor a remote
// player's figure fails when the deferred send runs, not when the script
// calls.
TEST(ReceivedWorldMessages, AQuickChatToAnObjectWithoutAKeyFailsWhenSent) {
    PeerCores cores;
    bool hud_ready = false;
    std::vector<std::function<void()>> deferred;
    std::ostringstream lines;
    tovik::play::NetHudSends sends;
    sends.core = cores.sender.core.get();
    sends.run_or_defer = tovik::run_or_defer(hud_ready, deferred);
    sends.out = &lines;
    Message chat;
    chat.kind = 2;
    chat.id = 99;
    tovik::play::receive_net_hud_message(sends, chat);
    ASSERT_EQ(deferred.size(), 1u);
    EXPECT_EQ(error_of([&] { deferred[0](); }),
              "unhosted(0x2b0f00): a location update for an object without a NetMap key");
    EXPECT_TRUE(cores.sent.empty());
}

// Without mission scripts (or to a key nobody here has) every HUD record
// still prints its line; weather outside 0 to 4 is not accepted.
TEST(ReceivedWorldMessages, RecordsThatChangeNothingStillPrintTheirLines) {
    PeerCores cores;
    LanNetCore& core = *cores.receiver.core;
    ScriptLevel level;
    struct Case {
        const char* name;
        bool scripts;
        std::string line;
    };
    const auto fill = [&core] {
        core.generic_messages().generic_queues().received_atmospheric_effects.push_back({{1, 0, 0}, 5});
        core.typed_receives().received_labels.push_back({1, 2, 4, 0xFFFFFFFFu, 0xFFFFFFFFu});
        // A remote slot that retired, and the local player.
        core.generic_messages().generic_queues().received_quick_chats.push_back({1, 0x02000001, 2, 1});
        core.generic_messages().generic_queues().received_quick_chats.push_back({1, kHostPlayerKey, 2, 1});
        tovik::lan::RemoteCallout clear;
        clear.client = 1;
        clear.clear = true;
        clear.words = {0xFFFFFFFFu, 4, 0, 0, 0};
        core.typed_receives().received_callouts.push_back(clear);
    };
    const Case cases[] = {
        {"no mission scripts", false,
         "LAN: cAtmosphericEffectMsg kind 5 accepted 0 local effect 0 frame 2\n"
         "LAN: cNetRemoveHudObjectiveMsg from client 1: not applied (no mission scripts) at frame 2\n"
         "LAN (134on3): NetLabelMsg received from client 1: kind 2 object 4 keys -1 (null), -1 "
         "(null): not applied (no mission scripts) at frame 2\n"
         "LAN (134on3): cNetQuickChatMsg received from client 1: {2, 1} key 0x02000001: no object "
         "of the key here (00323ad0: nothing) at frame 2\n"
         "LAN (134on3): cNetQuickChatMsg received from client 1: {2, 1} key 0x01000001: not "
         "applied (no mission scripts) at frame 2\n"
         "LAN (134on3): NetCalloutMsg received from client 1: clear object 4 key -1: not applied "
         "(no mission scripts) at frame 2\n"},
        {"mission scripts", true,
         "LAN: cAtmosphericEffectMsg kind 5 accepted 0 local effect 0 frame 2\n"
         "LAN: cNetRemoveHudObjectiveMsg from client 1: 00275030 HUD objective removed from 4 at "
         "frame 2\n"
         "LAN (134on3): NetLabelMsg received from client 1: kind 2 object 4 keys -1 (null), -1 "
         "(null): 001c6200: a null name, nothing at frame 2\n"
         "LAN (134on3): cNetQuickChatMsg received from client 1: {2, 1} key 0x02000001: no object "
         "of the key here (00323ad0: nothing) at frame 2\n"
         "LAN (134on3): cNetQuickChatMsg received from client 1: {2, 1} key 0x01000001: 002b1190 "
         "ticker \"cover me at the docks\" at frame 2\n"
         "LAN (134on3): NetCalloutMsg received from client 1: clear object 4 key -1: 00242b40 "
         "callout cleared at frame 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill();
        Receiving host(core, c.scripts ? level.host.get() : nullptr);
        host.context.take_hud_removals = [] {
            return std::vector<tovik::play::ReceivedHudRemoval>{{4, 1}};
        };
        tovik::play::apply_received_world_messages(host.context, 2);
        EXPECT_EQ(host.out.str(), c.line);
    }
}

// A label naming a string tag this console's texts do not have is the
// peer's: dropped with its line, the records after it still apply.
TEST(ReceivedWorldMessages, ALabelOfAnUnknownTagIsDropped) {
    PeerCores cores;
    LanNetCore& core = *cores.receiver.core;
    ScriptLevel level;
    core.typed_receives().received_labels.push_back({1, 0, 4, 900, 0xFFFFFFFFu});
    core.typed_receives().received_labels.push_back({1, 0, 4, 0, 0xFFFFFFFFu});
    Receiving host(core, level.host.get());
    tovik::play::apply_received_labels(host.context, 4);
    EXPECT_EQ(host.out.str(),
              "LAN: NetLabelMsg from client 1 dropped: unhosted(0x3fdae0): a string tag id outside "
              "the loaded pools at frame 4\n"
              "LAN (134on3): NetLabelMsg received from client 1: kind 0 object 4 keys 0 (gate), -1 "
              "(null): 00227a90 display label notice: the gate at frame 4\n");
}

// A quick chat's line and argument are the peer's words: a line the level's
// texts lack, or an argument ID past its pools, drops that chat with its
// line, and the chats after it still reach the ticker (the argument of the
// second once ended the host's level).
TEST(ReceivedWorldMessages, AQuickChatOfAnUnknownLineOrArgumentIsDropped) {
    PeerCores cores;
    LanNetCore& core = *cores.receiver.core;
    ScriptLevel level;
    core.generic_messages().generic_queues().received_quick_chats.push_back({1, kHostPlayerKey, 7, 1});
    core.generic_messages().generic_queues().received_quick_chats.push_back({1, kHostPlayerKey, 2, 900});
    core.generic_messages().generic_queues().received_quick_chats.push_back({1, kHostPlayerKey, 2, 1});
    Receiving host(core, level.host.get());
    tovik::play::apply_received_quick_chats(host.context, 5);
    EXPECT_EQ(host.out.str(),
              "LAN: cNetQuickChatMsg from client 1 {7, 1} dropped: unhosted(0x2b1190): quick-chat "
              "string 30_7_1 is NULL (sprintf of NULL) at frame 5\n"
              "LAN: cNetQuickChatMsg from client 1 {2, 900} dropped: Localization text ID outside "
              "loaded pools at frame 5\n"
              "LAN (134on3): cNetQuickChatMsg received from client 1: {2, 1} key 0x01000001: 002b1190 "
              "ticker \"cover me at the docks\" at frame 5\n");
    EXPECT_TRUE(ticker_shows(level.hud, "cover me at the docks"));
}

// Tank records from a peer: a create whose tank ID the level already has is
// dropped with one line and the records after it apply; an update of that
// create's number, of no create in the take, is dropped silently; an update
// matched by its body object applies; the HUD records of the frame follow.
TEST(ReceivedWorldMessages, AFailedTankRecordIsDroppedAndTheFrameGoesOn) {
    PeerCores cores;
    LanNetCore& core = *cores.receiver.core;
    ScriptLevel level;
    core.generic_messages().object_lookup = [](std::uint32_t key, bool create) -> std::uint64_t {
        if (key == 40 && create) return 0x77;
        if (key == 41) return 0x78;
        return 0;
    };
    tovik::ScriptTankList tanks;
    tovik::ScriptTankHost tank_host;
    tank_host.register_body = [](std::uint32_t) {};
    tanks.create(41, 40, 0x78, tank_host);
    level.world.on_tank_list = [&tanks] { return &tanks; };
    level.world.on_tank_services = [&tank_host] { return &tank_host; };

    std::vector<std::uint8_t> create = le_words({4});  // object 4's ID
    create.insert(create.end(), {0, 0, 1});
    cores.deliver_generic(24, 40, create);
    cores.deliver_generic(25, 4, {99, 0, 0, 0, 0, 0, 0, 0, 0});
    cores.deliver_generic(25, 41, {99, 0, 0, 0, 0, 0, 0, 0, 0});
    cores.deliver_generic(12, 0, le_words({2}));
    ASSERT_EQ(core.generic_messages().generic_queues().received_tanks.size(), 3u);
    Receiving host(core, level.host.get());
    tovik::play::apply_received_world_messages(host.context, 3);
    const std::string text = host.out.str();
    EXPECT_EQ(text.substr(0, text.find("LAN: cAtmospheric")),
              "LAN: 00283e10: received tank ID already registered (cNetMsg ID24 for NIE 40 "
              "dropped) at frame 3\n"
              "LAN ID25 tank 41 subtype 99 at frame 3\n");
    EXPECT_NE(text.find("LAN: cAtmosphericEffectMsg kind 2 accepted 1 local effect "),
              std::string::npos)
        << text;
}

// A tank create whose tank ID carries the projection bit names no
// registration a level can have, and one whose body key names an object that
// is no NI event object has no body: each peer's record is dropped with its
// line and the next create applies (both once ended the host's level).
TEST(ReceivedWorldMessages, ATankIdNoRegistrationCanHaveOrABodyThatIsNoNieIsDropped) {
    PeerCores cores;
    LanNetCore& core = *cores.receiver.core;
    ScriptLevel level;
    core.generic_messages().object_lookup = [](std::uint32_t key, bool create) -> std::uint64_t {
        if (key == 4) return 0x104;
        return key == 40 && create ? 0x77 : 0;
    };
    tovik::ScriptTankList tanks;
    tovik::ScriptTankHost tank_host;
    tank_host.register_body = [](std::uint32_t) {};
    level.world.on_tank_list = [&tanks] { return &tanks; };
    level.world.on_tank_services = [&tank_host] { return &tank_host; };
    std::vector<std::uint8_t> projected = le_words({0xCFFE0000u});
    projected.insert(projected.end(), {0, 0, 1});
    cores.deliver_generic(24, 40, projected);
    std::vector<std::uint8_t> create = le_words({9});
    create.insert(create.end(), {0, 0, 1});
    // Object 4 is no NI event object: no tank body.
    cores.deliver_generic(24, 4, create);
    cores.deliver_generic(24, 40, create);
    Receiving host(core, level.host.get());
    tovik::play::apply_received_tanks(host.context, 6);
    EXPECT_EQ(host.out.str(),
              "LAN: 00283e10: received tank ID outside the registration IDs (3489529856) (cNetMsg "
              "ID24 for NIE 40 dropped) at frame 6\n"
              "LAN: 00283e10: received tank body NIE is absent (cNetMsg ID24 for NIE 4 dropped) at "
              "frame 6\n"
              "LAN ID24 tank 9 on NIE 40 at frame 6\n");
    EXPECT_NE(tanks.find(9), nullptr);
}

// What this console lacks still ends the step: a tank create the mission
// host cannot build, a quick chat to a remote key without the roster.
TEST(ReceivedWorldMessages, MissingLocalServicesStillRaise) {
    PeerCores cores;
    LanNetCore& core = *cores.receiver.core;
    ScriptLevel level;
    core.generic_messages().object_lookup = [](std::uint32_t key, bool) -> std::uint64_t { return key == 40 ? 0x77 : 0; };
    std::vector<std::uint8_t> create = le_words({90});
    create.insert(create.end(), {0, 0, 1});
    cores.deliver_generic(24, 40, create);
    Receiving host(core, level.host.get());
    EXPECT_EQ(error_of([&] { tovik::play::apply_received_tanks(host.context, 1); }),
              "00283e10: received tank world is absent");

    core.generic_messages().generic_queues().received_quick_chats.push_back({1, 0x02000001, 2, 1});
    host.context.live_remote_key = nullptr;
    EXPECT_EQ(error_of([&] { tovik::play::apply_received_quick_chats(host.context, 1); }),
              "cNetQuickChatMsg: the play's LAN remote roster (lan_remotes) is not bound");
}

// Sightings and beams of NI event object 40 name whom they saw as a script
// ID of this console, or nobody when the key no longer names the same
// object; a record whose target handle is stale is dropped.
TEST(ReceivedWorldMessages, SightingsAndBeamsNameWhatTheKeyNamesHere) {
    PeerCores cores;
    LanNetCore& core = *cores.receiver.core;
    ScriptLevel level;
    MissionScriptHost& scripts = *level.host;
    const tovik::NiEventWorld ni(level.population, tovik::NiEventWorldHost{});
    constexpr std::uint32_t kRemote = 0x02000001;
    constexpr std::uint32_t kNpc = 0x0A000002;
    tovik::lan::RemoteHuman remote;
    remote.key = kRemote;
    remote.block = 0x01D50000;
    core.humans().remote_humans.push_back(remote);
    const std::uint64_t remote_token = core.object_manager().bind_incarnation(kRemote);
    const std::uint64_t npc_token = core.object_manager().bind_incarnation(kNpc);
    const std::uint64_t player_token = core.object_manager().bind_incarnation(kHostPlayerKey);
    scripts.set_network_context(true, true);
    scripts.register_remote_player(kRemote);
    bool roster_current = false;

    const std::uint64_t nie = scripts.projected_actor_handle(40).generation;
    const auto generation = [&scripts](std::uint32_t id) {
        return scripts.projected_actor_handle(id).generation;
    };
    ASSERT_NE(nie, 0u);
    const auto seen = [nie](std::int32_t key, std::uint64_t token, std::uint64_t handle) {
        return tovik::lan::RemoteHumanSeen{{1, 0, 40}, key, nie, token, handle};
    };
    struct Queued {
        std::uint32_t object;
        std::uint64_t target;
        std::optional<std::uint32_t> id;
        std::uint64_t generation;
        bool operator==(const Queued&) const = default;
    };
    std::vector<Queued> sightings;
    std::vector<Queued> beams;
    Receiving host(core, &scripts);
    host.context.ni_events = &ni;
    host.context.actor_of_key = [](std::uint32_t key) -> std::optional<std::uint64_t> {
        if (key == kRemote) return 6;
        if (key == kNpc) return 9;
        return std::nullopt;
    };
    host.context.spawned_npc_id = [](std::uint64_t actor) -> std::optional<std::uint32_t> {
        if (actor == 9) return 2;
        return std::nullopt;
    };
    host.context.remote_human_current = [&roster_current](std::uint32_t, std::uint64_t) {
        return roster_current;
    };
    host.context.queue_human_seen = [&sightings](std::uint32_t o, std::uint64_t t,
                                                 std::optional<std::uint32_t> id, std::uint64_t g) {
        sightings.push_back({o, t, id, g});
    };
    host.context.queue_beam = [&beams](std::uint32_t o, std::uint64_t t,
                                       std::optional<std::uint32_t> id, std::uint64_t g) {
        beams.push_back({o, t, id, g});
    };
    core.generic_messages().generic_queues().received_human_seen = {
        seen(-1, 0, 0),
        seen(static_cast<std::int32_t>(kHostPlayerKey), player_token, 0),
        seen(static_cast<std::int32_t>(kNpc), npc_token, 0),
        // A remote human whose token the roster no longer has, while the key
        // is still a remote human with a block here.
        seen(static_cast<std::int32_t>(kRemote), remote_token, 0),
        // A replaced incarnation.
        seen(static_cast<std::int32_t>(kNpc), npc_token + 100, 0),
        // The NI object's projection changed since it was sent.
        tovik::lan::RemoteHumanSeen{{1, 0, 40}, -1, nie + 1, 0, 0},
        // An object that is not an NI event object.
        tovik::lan::RemoteHumanSeen{{1, 0, 4}, -1, generation(4), 0, 0},
    };
    core.generic_messages().generic_queues().received_beams = {
        {{1, 0, 40}, 3, nie, 0, generation(3)},
        {{1, 0, 40}, 3, nie, 0, generation(3) + 1},
    };
    tovik::play::apply_received_sightings_and_beams(host.context, 5);
    EXPECT_EQ(sightings, (std::vector<Queued>{{40, nie, std::nullopt, 0},
                                             {40, nie, scripts.objects.player_id,
                                              generation(scripts.objects.player_id)},
                                             {40, nie, 2, generation(2)},
                                             {40, nie, std::nullopt, 0},
                                             {40, nie, std::nullopt, 0}}));
    EXPECT_EQ(beams, (std::vector<Queued>{{40, nie, 3, generation(3)}, {40, nie, std::nullopt, 0}}));
    EXPECT_EQ(host.out.str(), "");

    // The roster still has the human under that token: the key itself.
    sightings.clear();
    roster_current = true;
    core.generic_messages().generic_queues().received_human_seen = {seen(static_cast<std::int32_t>(kRemote), remote_token, 0)};
    tovik::play::apply_received_sightings_and_beams(host.context, 6);
    ASSERT_EQ(sightings.size(), 1u);
    EXPECT_EQ(sightings[0].id, std::optional<std::uint32_t>(kRemote));
    EXPECT_EQ(sightings[0].generation, generation(kRemote));
    EXPECT_NE(sightings[0].generation, 0u);
}

TEST(ReceivedWorldMessages, TankUpdateBodiesAreExactlyNineBytes) {
    const std::vector<std::uint8_t> bytes{3, 0x44, 0x33, 0x22, 0x11, 0, 0, 0x80, 0x3F};
    const auto body = tovik::play::read_tank_update_body(bytes);
    EXPECT_EQ(body.subtype, 3u);
    EXPECT_EQ(body.word, 0x11223344u);
    EXPECT_EQ(body.value, 1.0f);
    for (const std::size_t n : {0u, 8u, 10u})
        EXPECT_EQ(error_of([&] { tovik::play::read_tank_update_body(std::vector<std::uint8_t>(n)); }),
                  "00283910: invalid tank update body size");
}

}  // namespace received_world_messages_test
