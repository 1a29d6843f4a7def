/*
 * Runs the HUD-related script natives through a MissionScriptHost and compares what they leave
 * behind: callouts, locations, markers, menus, weather, tickers and prompts. A test builds a
 * Level, which couples a host with a recording world and a small population, then calls a native
 * by its index in Natives and reads the host's state or last_served(). Outcomes come in three
 * kinds: served, quietly not served, or refused with an error text that error_of captures. Joined
 * connects two Levels so that a message sent by one is received by the other during the same call.
 * Sinks, HUD objects and network hooks start out absent, and several tests call a native before
 * installing them to pin down that state too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "error_text.h"
#include "localization.h"
#include "mission_script_host.h"
#include "recording_mission_world.h"
#include "script_image_writer.h"

namespace mission_hud_natives_test {

using tovik::Function;
using tovik::kTypeInt;
using tovik::kTypeNone;
using tovik::MissionScriptHost;
using tovik::Script;
using tovik::Value;
using tovik::test::error_of;
using tovik::test::RecordingMissionWorld;
using tovik::test::ScriptBuilder;
using Callout = MissionScriptHost::HudState::Callout;
using Location = MissionScriptHost::HudState::ClientLocation;
using Message = MissionScriptHost::NetHudMessage;

// Type ids for native parameters. Both kinds of argument are passed as string values, so the
// declared id alone separates a key to be looked up from literal text. The id also appears in
// refusal texts, as in primitive:7.
constexpr std::uint32_t kKey = 7;
constexpr std::uint32_t kString = 3;

// Wraps a raw 32-bit argument. Signed numbers are cast and floats are passed as their bits, so the
// native's declared signature decides how the word is read.
Value word(std::uint32_t w) {
    return Value{w};
}
Value text(const std::string& t) {
    return Value{t};
}

// The HUD natives as scripts declare them.
struct Natives {
    // Must stay the first member: members are initialised in declaration order, and the
    // initialisers below register their types and natives through this builder.
    ScriptBuilder b;
    std::uint32_t gobj = b.type(tovik::ScriptType{"GOBJ", false, std::nullopt, {}});
    std::uint32_t npc = b.type(tovik::ScriptType{"NPC", false, std::nullopt, {}});
    // Overloads share one script name and differ in their parameter types, so a test picks an
    // overload by its index here and never by name.
    std::uint32_t callout = b.native("game::SetCallout", {gobj, kString, kTypeInt}, kTypeNone);
    std::uint32_t callout_flag =
        b.native("game::SetCallout", {gobj, kString, kTypeInt, kTypeInt}, kTypeNone);
    // Two parameters are not a callout form; the host leaves such a call unserved instead of
    // raising an error.
    std::uint32_t callout_two = b.native("game::SetCallout", {gobj, kString}, kTypeNone);
    std::uint32_t callout_npc = b.native("game::SetCallout", {npc, kString, kTypeInt}, kTypeNone);
    std::uint32_t callout_key =
        b.native("game::SetCalloutLabel", {gobj, kKey, kTypeInt, kTypeInt}, kTypeNone);
    // Has the name and parameter count of a real callout, but a key where the text belongs. Unlike
    // the two-parameter form, this one is refused with an error that prints the whole signature.
    std::uint32_t callout_bad = b.native("game::SetCallout", {gobj, kKey, kTypeInt}, kTypeNone);
    std::uint32_t clear = b.native("game::ClearCallout", {gobj}, kTypeNone);
    std::uint32_t clear_npc = b.native("game::ClearCallout", {npc}, kTypeNone);
    std::uint32_t location = b.native("game::SetLocation", {gobj, kString}, kTypeNone);
    std::uint32_t player = b.type(tovik::ScriptType{"Player", false, std::nullopt, {}});
    std::uint32_t mode = b.enumeration(tovik::ScriptEnum{"VisionFxMan_Mode", true, {}});
    std::uint32_t fx_light = b.native("game::setFxLightDist", {mode, tovik::kTypeFloat}, kTypeNone);
    std::uint32_t menu_receiver = b.native("SetMenuReceiver", {player, gobj}, kTypeNone);
    std::uint32_t menu_title = b.native("SetMenuTitle", {player, kString}, kTypeNone);
    std::uint32_t menu_choice = b.native("AddMenuChoice", {player, kString}, kTypeNone);
    std::uint32_t menu_launch = b.native("LaunchChooseMenu", {player}, kTypeNone);
    std::uint32_t menu_npc = b.native("LaunchChooseMenu", {npc}, kTypeNone);
    std::uint32_t camera = b.type(tovik::ScriptType{"GameCamera", false, std::nullopt, {}});
    std::uint32_t push = b.native("PushCurrent", {camera}, kTypeNone);
    std::uint32_t pop = b.native("PopCurrent", {camera}, kTypeNone);
    std::uint32_t smoke = b.native("game::SmokeToronto3", {}, kTypeNone);
    std::uint32_t rain_tokyo = b.native("game::RainTokyo", {}, kTypeNone);
    std::uint32_t rain_lorelei = b.native("game::RainLorelei", {}, kTypeNone);
    std::uint32_t snow = b.native("game::SnowBelarus2", {}, kTypeNone);
    std::uint32_t fog = b.native("game::FogMyanmar", {}, kTypeNone);
    std::uint32_t xa = b.native("game::PlayXA", {kKey}, kTypeNone);
    std::uint32_t xa_two = b.native("game::PlayXA", {kKey, kString}, kTypeNone);
    std::uint32_t pda = b.native("game::AddPDAQuip", {kString, kString}, kTypeNone);
    std::uint32_t button = b.enumeration(tovik::ScriptEnum{"JoystickButton", true, {}});
    std::uint32_t interact_text = b.native("game::DisplayInteract", {kString}, kTypeNone);
    std::uint32_t interact_button = b.native("game::DisplayInteract", {kString, button}, kTypeNone);
    std::uint32_t interact_key = b.native("game::DisplayInteract", {gobj, kKey, button}, kTypeNone);
    // Declared without parameters so that a test can reach the refusal of an unsupported
    // signature.
    std::uint32_t interact_none = b.native("game::DisplayInteract", {}, kTypeNone);
    std::uint32_t clear_interact = b.native("game::ClearInteract", {}, kTypeNone);
    std::uint32_t clear_interact_object = b.native("game::ClearInteract", {gobj}, kTypeNone);
    // Has to come after the declarations above, because build() turns what the builder has
    // gathered so far into the script that the indices refer to.
    Script script = b.build();
    // The bounds-checked at() makes a wrong index throw instead of reading past the function
    // table.
    const Function& operator[](std::uint32_t i) const { return script.functions.at(i); }
};

// Writes the key over the entry's own key storage without a length check, so a key must fit in
// that storage.
tovik::StringPoolEntry entry(const std::string& key, const std::string& value) {
    tovik::StringPoolEntry e;
    std::copy(key.begin(), key.end(), e.key.begin());
    e.text = value;
    return e;
}

// Each machine has its own texts for the same keys.
tovik::Localization texts(const std::string& language) {
    tovik::StringPool pool;
    pool.entries.push_back(entry("gate", language + " gate"));
    pool.entries.push_back(entry("docks", language + " docks"));
    pool.entries.push_back(entry("30_2_1", language + " cover me"));
    pool.entries.push_back(
        entry("pdamsg", language + " new message"));  // keys are stored lower case
    return tovik::Localization(pool);
}

// Player 1, NPCs 2 and 3, objects 4 and 5.
struct Level {
    // Declared before the host so that it outlives it. The host works on this very object: tests
    // set its hooks after construction and read back the calls it recorded.
    RecordingMissionWorld world;
    tovik::Population population;
    std::unique_ptr<MissionScriptHost> host;
    Natives natives;
    // Installed by the tests that need them.
    tovik::HudObject hud;
    tovik::GameScreenInteract prompt;

    explicit Level(std::optional<std::string> language) {
        population.npcs.resize(3);
        // Ids start at 1 and run on into the objects, so an id names one thing across both lists:
        // NPC entries get 1 to 3, objects 4 and 5.
        for (std::uint32_t i = 0; i < 3; ++i) population.npcs[i].id = i + 1;
        population.objects.resize(2);
        population.objects[0].id = 4;
        population.objects[1].id = 5;
        tovik::MissionObjectiveInputs inputs;
        // With no language the inputs keep an empty localization, which is how tests reach the
        // paths that have no text lookup.
        if (language) inputs.localization = texts(*language);
        host = std::make_unique<MissionScriptHost>(std::map<std::string, Script>{}, population,
                                                   world, std::move(inputs));
    }
    // Gives the world-object handle for an id by setting the projection bit before the lookup. It
    // works for characters as well: object(2) is NPC 2 seen as a world object, which natives
    // taking an NPC refuse.
    Value object(std::uint32_t id) const {
        return Value{
            host->objects.registry.lookup(id | tovik::RuntimeObjectRegistry::kProjectionBit)};
    }
    // Gives the controller handle, using the plain id. Natives taking a GOBJ refuse it even though
    // it belongs to a live character.
    Value controller(std::uint32_t id) const { return Value{host->objects.registry.lookup(id)}; }
    // Goes through the host's general call path, so argument checks run as they would for a
    // script. A refusal leaves here as an error, which callers expecting one wrap in error_of.
    void call(std::uint32_t native, std::vector<Value> arguments) {
        host->call(natives.script, natives[native], arguments);
    }
    // Reads the record of the latest call, so at least one call must have been made first; back()
    // has no meaning on an empty list.
    bool last_served() const { return host->mission_calls.back().served; }
};

// Follows one callout list through setting, setting again, label lookup and clearing. Entries are
// keyed by target and keep the order in which they were first set.
TEST(MissionHudNatives, CalloutsInTheHudState) {
    Level level("en");
    const Natives& n = level.natives;
    MissionScriptHost& host = *level.host;
    host.add_spawned_npc(40, 77);  // a spawned NPC whose actor is 77
    // The later label call on object 4 replaces this number with 8, so the -3 only shows that a
    // negative argument is accepted.
    level.call(n.callout, {level.object(4), text("Open me"), word(static_cast<std::uint32_t>(-3))});
    level.call(n.callout_flag, {level.object(5), text("Crate"), word(2), word(1)});
    level.call(n.callout_npc, {level.controller(2), text("Guard"), word(9)});
    // The callout is stored under the actor id 77 and not under the controller id 40, as the
    // expected list shows.
    level.call(n.callout_npc, {level.controller(40), text("Spawned"), word(1)});
    // Setting again keeps the place and the flag.
    level.call(n.callout, {level.object(5), text("Crate again"), word(6)});
    // Object 4 was first set without a flag, so the 1 passed here does not stick: text and number
    // change, while the entry stays first with its flag false.
    level.call(n.callout_key, {level.object(4), text("gate"), word(8), word(1)});
    level.call(n.callout_key, {level.object(3), text("nowhere"), word(1), word(0)});
    EXPECT_TRUE(level.last_served());  // an unknown key changes nothing
    level.call(n.callout_two, {level.object(4), text("Two")});
    EXPECT_FALSE(level.last_served());  // two parameters: not a callout native
    const std::vector<Callout> expected = {
        {4, 8.0f, 0, "en gate", false},
        {5, 6.0f, 0, "Crate again", true},
        {2, 9.0f, 0, "Guard", false},
        {77, 1.0f, 0, "Spawned", false},
    };
    EXPECT_EQ(host.hud_state.callouts, expected);
    level.call(n.clear, {level.object(5)});
    // The controller has to be translated to actor 77 here as well, otherwise the entry stored
    // under 77 would survive the clear.
    level.call(n.clear_npc, {level.controller(40)});
    ASSERT_EQ(host.hud_state.callouts.size(), 2u);
    EXPECT_EQ(host.hud_state.callouts[0].target, 4u);
    EXPECT_EQ(host.hud_state.callouts[1].target, 2u);
}

// Pairs bad arguments with exact error texts. Handles of the wrong sort are live ones, so these
// cases test the kind of handle and not just whether it exists.
TEST(MissionHudNatives, Refusals) {
    Level level("en");
    const Natives& n = level.natives;
    struct Case {
        std::uint32_t native;
        std::vector<Value> arguments;
        std::string error;
    };
    const std::vector<Case> cases = {
        {n.callout, {word(4), text("x"), word(1)}, "game::SetCallout without a live object"},
        {n.callout,
         {level.controller(2), text("x"), word(1)},
         "game::SetCallout(GOBJ) without a world object"},
        {n.callout_npc,
         {level.object(2), text("x"), word(1)},
         "game::SetCallout(NPC) without an AI controller handle"},
        {n.callout, {level.object(4), word(1), word(1)}, "game::SetCallout without a string"},
        {n.callout_bad,
         {level.object(4), text("x"), word(1)},
         "Unsupported native parameter: game::SetCallout(object:GOBJ, primitive:7, primitive:1) "
         "-> primitive:4"},
        {n.location,
         {level.controller(2), text("docks")},
         "game::SetLocation without a live world object"},
        {n.location, {level.object(4), word(2)}, "game::SetLocation without a string"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { level.call(c.native, c.arguments); }), c.error) << c.error;
    }
    // Shows that the checks run before anything is stored: no refused call leaves a partial
    // callout.
    EXPECT_TRUE(level.host->hud_state.callouts.empty());
}

// Separates the natives that need the text lookup from those that do not. A missing lookup is a
// quiet refusal to serve, not an error.
TEST(MissionHudNatives, WithoutTheLocalization) {
    Level level(std::nullopt);
    const Natives& n = level.natives;
    level.call(n.callout_key, {level.object(4), text("gate"), word(1), word(0)});
    EXPECT_FALSE(level.last_served());
    level.call(n.location, {level.object(4), text("docks")});
    EXPECT_FALSE(level.last_served());
    // Literal text needs no lookup, so this form is served on the same host where the label form
    // was not.
    level.call(n.callout, {level.object(4), text("Plain"), word(1)});
    EXPECT_TRUE(level.last_served());
    EXPECT_EQ(level.host->hud_state.callouts.size(), 1u);
    EXPECT_EQ(level.host->hud_state.client_locations[0], Location{});
    // A received message is answered with a log line even when it cannot be applied, so the
    // network side gets no error to handle.
    EXPECT_EQ(level.host->receive_net_hud(Message{}), "not applied (no localization)");
}

// Without a network link the location goes to client slot 0, whichever object is named.
TEST(MissionHudNatives, SinglePlayerLocation) {
    Level level("en");
    level.call(level.natives.location, {level.object(4), text("docks")});
    EXPECT_EQ(level.host->hud_state.client_locations[0], (Location{1, true}));
    level.call(level.natives.location, {level.object(4), text("unknown")});
    // An unknown key still counts as setting the location: the index becomes 0xFFFFFFFF and the
    // set flag stays true, replacing the earlier docks.
    EXPECT_EQ(level.host->hud_state.client_locations[0], (Location{0xFFFFFFFFu, true}));
}

// Two machines whose links hand every message to the other machine, the way
// the network binding does: a location's client index travels in `id`.
struct Joined {
    Level server{"en"};
    Level client{"fr"};
    std::vector<std::string> server_lines;  // lines the server logged
    std::vector<std::string> client_lines;
    // Holds what either side sent, in order and as the host produced it, before the carrying step
    // changes anything.
    std::vector<Message> sent;

    Joined() {
        // The log passed in belongs to the receiver: what the server sends is answered by the
        // client, so the answers go to client_lines.
        join(server, client, client_lines, 0);
        join(client, server, server_lines, 1);
    }
    // Installs the link on one side. Its lambda keeps this pointer and references to the other
    // Level and its log, so a Joined must stay where it was constructed and must not be copied or
    // moved.
    void join(Level& from, Level& to, std::vector<std::string>& lines, std::int32_t local) {
        MissionScriptHost::NetHudLink link;
        link.local_client = local;
        link.client_of = [](const tovik::RuntimeObjectHandle& h) -> std::optional<std::uint32_t> {
            // Ownership is fixed by object id to give three outcomes: a client within the table,
            // an index beyond it, and no client at all for other ids.
            if (h.id == 4) return 1;  // object 4 is client 1's
            if (h.id == 5) return 7;  // outside the table
            return std::nullopt;
        };
        link.send = [this, &to, &lines](const Message& message) {
            // Recorded before the id is rewritten below, so expectations on sent still see the
            // object's id.
            sent.push_back(message);
            Message carried = message;
            // Picks out location messages: kind 2 with no quick chat. A location on object 4
            // leaves the host with id 4 and client 1, and arrives with id 1, which the receiver
            // reads as the client index.
            if (carried.kind == 2 && carried.quick_chat == -1) {
                carried.id = static_cast<std::uint32_t>(carried.client);
            }
            // Delivery happens inside send, so when a native returns the other machine has already
            // applied the message.
            lines.push_back(to.host->receive_net_hud(carried));
        };
        from.host->net_hud = link;
    }
};

// Checks which calls cross the link and what they carry. Of the six calls made, three are sent:
// the label callout, the location and the clear.
TEST(MissionHudNatives, JoinedHostsShowTheSameTexts) {
    Joined joined;
    Level& server = joined.server;
    // What travels is the key and not the finished text, which lets the client show its own
    // wording, fr gate.
    server.call(server.natives.callout_key, {server.object(4), text("gate"), word(3), word(1)});
    server.call(server.natives.location, {server.object(4), text("docks")});
    // A plain text callout stays on its machine.
    server.call(server.natives.callout, {server.object(5), text("Plain"), word(1)});
    // The client's own location is not sent; one outside the table does nothing.
    joined.client.call(joined.client.natives.location, {joined.client.object(4), text("gate")});
    // Object 5 maps to client 7, outside the table, so the call stores nothing and sends nothing.
    server.call(server.natives.location, {server.object(5), text("docks")});
    server.call(server.natives.clear, {server.object(4)});
    const std::vector<std::string> client_lines = {
        "00242e40 callout set: fr gate",
        "0012f5c0 location of client 1 = 1",
        "00242b40 callout cleared",
    };
    EXPECT_EQ(joined.client_lines, client_lines);
    EXPECT_TRUE(joined.server_lines.empty());
    ASSERT_EQ(joined.sent.size(), 3u);
    Message callout;
    callout.kind = 1;
    callout.id = 4;
    callout.label = "gate";
    callout.number = 3.0f;
    callout.second_flag = true;
    EXPECT_EQ(joined.sent[0], callout);
    Message location;
    location.kind = 2;
    // Still the object's id, because sent is filled before the link swaps in the client index.
    location.id = 4;
    location.client = 1;
    location.value = 1;
    EXPECT_EQ(joined.sent[1], location);
    Message clear;
    clear.kind = 1;
    clear.id = 4;
    clear.clear = true;
    EXPECT_EQ(joined.sent[2], clear);
    // Both machines showed the callout in their own language until it was cleared.
    EXPECT_EQ(server.host->hud_state.callouts,
              (std::vector<Callout>{{5, 1.0f, 0, "Plain", false}}));
    EXPECT_TRUE(joined.client.host->hud_state.callouts.empty());
    EXPECT_EQ(server.host->hud_state.client_locations[1], (Location{1, true}));
    // The server's message had put docks, index 1, into this slot; the client's own later call
    // then replaced it with gate, index 0. The server keeps 1 because the client's call was not
    // sent.
    EXPECT_EQ(joined.client.host->hud_state.client_locations[1], (Location{0, true}));
}

// Feeds the receiver messages that must leave callouts, locations and markers untouched, and
// checks the line that explains each. They share one host, so any leftover would show in the
// checks after the loop.
TEST(MissionHudNatives, ReceivedMessagesThatChangeNothing) {
    Level level("en");
    MissionScriptHost& host = *level.host;
    // Builds a message from the fields the cases vary. The rest keep their defaults, including the
    // quick_chat value that makes kind 2 a location.
    const auto make = [](std::uint32_t kind, std::uint8_t notice, std::uint32_t id,
                         std::optional<std::string> label, std::optional<std::string> text) {
        Message m;
        m.kind = kind;
        m.notice = notice;
        m.id = id;
        m.label = std::move(label);
        m.text = std::move(text);
        return m;
    };
    struct Case {
        Message message;
        std::string line;
    };
    // For locations the id is a client index, and 0xFFFFFFFF is printed as -1. For kinds 0 and 7
    // the notice number chooses the handling, which is why the message of kind 7 is reported as
    // kind 5.
    const std::vector<Case> cases = {
        {make(2, 0, 4, std::nullopt, std::nullopt), "0012f5c0: client index 4 outside the table"},
        {make(2, 0, 0xFFFFFFFFu, std::nullopt, std::nullopt),
         "0012f5c0: client index -1 outside the table"},
        {make(1, 0, 4, "unknown", std::nullopt), "00242e40: no text for the tag, nothing"},
        {make(1, 0, 4, std::nullopt, std::nullopt), "00242e40: no text for the tag, nothing"},
        {make(0, 0, 4, "gate", std::nullopt), "00227a90 display label notice: en gate"},
        {make(0, 0, 4, "unknown", std::nullopt), "00227a90 display label notice: (null)"},
        {make(0, 1, 99, "gate", std::nullopt), "0040c540: no object 99, nothing"},
        {make(0, 1, 4, std::nullopt, std::nullopt), "002750e0: a null label, nothing"},
        {make(0, 1, 4, "unknown", std::nullopt), "002750e0: no text for the label, nothing"},
        {make(0, 2, 4, std::nullopt, "hi"), "001c6200: a null name, nothing"},
        {make(0, 2, 4, "Kerr", std::nullopt), "001c6200: not applied (no HUD object)"},
        {make(7, 5, 4, std::nullopt, std::nullopt), "002d2650: kind 5 does nothing"},
        {make(3, 0, 99, std::nullopt, std::nullopt), "0040c540: no object 99, nothing"},
    };
    for (const Case& c : cases) EXPECT_EQ(host.receive_net_hud(c.message), c.line);
    EXPECT_TRUE(host.hud_state.callouts.empty());
    for (const Location& location : host.hud_state.client_locations) EXPECT_FALSE(location.set);

    Message chat = make(2, 0, 0, std::nullopt, std::nullopt);
    // Setting quick_chat turns kind 2 from a location into a chat line. The value is again a pool
    // position, so 1 adds docks after the chat text.
    chat.quick_chat = 2;
    chat.value = 1;
    EXPECT_EQ(host.receive_net_hud(chat), "002b1190 ticker \"en cover me en docks\"");
    // Removing the marker of a live object that has none logs the removal.
    EXPECT_EQ(host.receive_net_hud(make(3, 0, 4, std::nullopt, std::nullopt)),
              "00275030 HUD objective removed from 4");
    EXPECT_TRUE(host.objective_natives.markers().markers().empty());
}

// Plays both halves of placing a marker by hand, the local change and then the message, and
// compares the two machines' lists.
TEST(MissionHudNatives, ObjectiveMarkersShownOnBothMachines) {
    Joined joined;
    MissionScriptHost& server = *joined.server.host;
    MissionScriptHost& client = *joined.client.host;
    // What the objective natives do on the machine whose script placed it.
    Message added;
    added.notice = 1;
    added.id = 5;
    added.label = "gate";
    added.text = "cue";
    // This changes the local list alone. Had it also sent a message, the client would have logged
    // more than the three lines expected below.
    EXPECT_TRUE(server.objective_natives.add_object_marker(5, "gate", std::string("cue")));
    server.net_hud->send(added);
    // A second marker on the same object adds nothing, on either side.
    Message again = added;
    again.label = "docks";
    // Reports success although object 5 already has a marker; the first one, with its text and
    // cue, is kept.
    EXPECT_TRUE(server.objective_natives.add_object_marker(5, "docks", std::nullopt));
    server.net_hud->send(again);
    using tovik::ObjectiveMarker;
    EXPECT_EQ(server.objective_natives.markers().markers(),
              (std::vector<ObjectiveMarker>{{5, 2, "en gate", "cue", 0}}));
    EXPECT_EQ(client.objective_natives.markers().markers(),
              (std::vector<ObjectiveMarker>{{5, 2, "fr gate", "cue", 0}}));
    Message removed;
    removed.kind = 3;
    removed.id = 5;
    // Removal is local too, so the message sent next is what empties the client's list.
    server.objective_natives.markers().remove_marker(5);
    server.net_hud->send(removed);
    EXPECT_TRUE(client.objective_natives.markers().markers().empty());
    // The second line shows that the receiver logs a repeated marker as placed even though its
    // list did not change.
    EXPECT_EQ(joined.client_lines,
              (std::vector<std::string>{"002750e0 HUD objective on 5: fr gate",
                                        "002750e0 HUD objective on 5: fr docks",
                                        "00275030 HUD objective removed from 5"}));
    // Without a text lookup the objectives place no marker.
    Level plain(std::nullopt);
    EXPECT_FALSE(plain.host->objective_natives.add_object_marker(4, "gate", std::nullopt));
    EXPECT_TRUE(plain.host->objective_natives.markers().markers().empty());
}

// Menu natives hand their calls to a sink. The test checks that the sink gets one record per
// accepted call, in script order, and none for a refused one.
TEST(MissionHudNatives, ChooseMenu) {
    Level level("en");
    const Natives& n = level.natives;
    std::vector<MissionScriptHost::ChooseMenuCall> calls;
    level.call(n.menu_launch, {level.controller(1)});
    EXPECT_FALSE(level.last_served());  // no menu sink
    level.host->menu_sink = [&](const MissionScriptHost::ChooseMenuCall& c) { calls.push_back(c); };
    level.call(n.menu_receiver, {level.controller(1), level.object(5)});
    level.call(n.menu_title, {level.controller(1), text("Which way?")});
    level.call(n.menu_choice, {level.controller(1), text("North")});
    level.call(n.menu_launch, {level.controller(1)});
    // The NPC overload is left unserved without an error, whereas passing an NPC to the Player
    // overload is refused below. The declared type and the actual argument are thus checked
    // separately.
    level.call(n.menu_npc, {level.controller(2)});
    EXPECT_FALSE(level.last_served());  // not the player's: no choose-menu native
    ASSERT_EQ(calls.size(), 4u);
    // Kinds 0 to 3 stand for receiver, title, choice and launch. Only the receiver call fills in
    // an object id, and the others leave it at 0.
    const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> expected = {
        {0, 5, ""}, {1, 0, "Which way?"}, {2, 0, "North"}, {3, 0, ""}};
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(std::tie(calls[i].kind, calls[i].receiver, calls[i].text), expected[i]) << i;
    }
    struct Case {
        std::uint32_t native;
        std::vector<Value> arguments;
        std::string error;
    };
    // The second case passes id 1 as a world object: the right character, but the wrong sort of
    // handle for the local player's component.
    const std::vector<Case> cases = {
        {n.menu_launch,
         {level.controller(2)},
         "LaunchChooseMenu is hosted only for the local player's component"},
        {n.menu_launch,
         {level.object(1)},
         "LaunchChooseMenu is hosted only for the local player's component"},
        {n.menu_receiver,
         {level.controller(1), level.controller(2)},
         "SetMenuReceiver without a live GOBJ"},
        {n.menu_title, {level.controller(1), word(3)}, "SetMenuTitle without a string"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { level.call(c.native, c.arguments); }), c.error) << c.error;
    }
    // Still the four accepted calls, so the refusals came before the sink was reached.
    EXPECT_EQ(calls.size(), 4u);
}

// Distances are kept as raw float bits per mode, so the comparison is exact. An unknown mode is
// ignored without an error and must not mark any slot as set.
TEST(MissionHudNatives, FxLightDistances) {
    Level level("en");
    level.call(level.natives.fx_light, {word(2), word(tovik::test::float_bits(12.5f))});
    level.call(level.natives.fx_light, {word(5), word(7)});  // no such mode: nothing
    const auto& distances = level.host->fx_light_distances;
    for (std::uint32_t mode = 0; mode < distances.size(); ++mode) {
        EXPECT_EQ(distances[mode].set, mode == 2) << mode;
    }
    EXPECT_EQ(distances[2].distance, tovik::test::float_bits(12.5f));
}

TEST(MissionHudNatives, CameraStack) {
    Level level("en");
    const Natives& n = level.natives;
    // A push depends on the object's kind. Object 5 is marked as a camera here while object 4 is
    // not, which is what the refusal below relies on.
    level.host->objects.kinds[5] = "camera";
    // The world's answer becomes the served result of a push. No such hook is set for the pop,
    // which comes back unserved though the world did record it.
    level.world.on_push_current = [](std::uint32_t camera) { return camera == 5; };
    level.call(n.push, {level.object(5)});
    EXPECT_TRUE(level.last_served());
    level.call(n.pop, {word(0)});       // the argument is not read
    EXPECT_FALSE(level.last_served());  // the world's answer
    EXPECT_EQ(level.world.calls_among({"push_current", "pop_current"}),
              (std::vector<std::string>{"push_current(5)", "pop_current()"}));
    EXPECT_EQ(error_of([&] { level.call(n.push, {level.object(4)}); }),
              "PushCurrent: the object is not a CAM: camera: 4");
    EXPECT_EQ(error_of([&] { level.call(n.push, {word(5)}); }),
              "PushCurrent: 00131320 without a live GameCamera (the original calls its virtual "
              "+5c)");
}

// Ties each weather native to the effect passed to the world and to the kind number sent over the
// network, then checks when sending is allowed.
TEST(MissionHudNatives, WeatherPresets) {
    using Effect = tovik::MissionScriptWorld::AtmosphereEffect;
    struct Case {
        std::uint32_t kind;
        Effect effect;
    };
    // Used here just for its indices. They also hold for the Natives inside each Level, since both
    // register the same natives in the same order.
    const Natives natives;
    const std::vector<std::pair<std::uint32_t, Case>> cases = {
        {natives.smoke, {0, {21, -1, {20.0f, 0.0f, 40.0f, 0.4f}, {0.0f, 0.0f, 0.0f}}}},
        {natives.rain_tokyo, {1, {23, 300, {0.0f, 25.0f, 45.0f, 1.0f}, {10.0f, 20.0f, 0.5f}}}},
        {natives.rain_lorelei, {2, {24, 500, {0.0f, 25.0f, 45.0f, 1.0f}, {20.0f, 40.0f, 1.0f}}}},
        {natives.snow, {3, {22, 1200, {0.0f, 15.0f, 45.0f, 0.4f}, {10.0f, 20.0f, 0.5f}}}},
        {natives.fog, {4, {20, -1, {20.0f, 0.0f, 40.0f, 0.4f}, {0.0f, 0.0f, 0.0f}}}},
    };
    for (const auto& [native, c] : cases) {
        // A fresh Level per preset keeps one preset's effects and messages out of the next one's
        // counts.
        Level level("en");
        std::vector<Effect> started;
        std::vector<std::uint32_t> sent;
        level.world.on_atmosphere_effect = [&](const Effect& e) {
            started.push_back(e);
            // The world turns down kind 4, so fog is not served, yet the kind is still expected
            // among those sent: sending does not wait for the world's answer.
            return c.kind != 4;
        };
        level.host->send_atmosphere = [&](std::uint32_t kind) { sent.push_back(kind); };
        level.host->set_network_context(true, true);
        level.call(native, {});
        EXPECT_EQ(level.last_served(), c.kind != 4) << c.kind;
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].type, c.effect.type);
        EXPECT_EQ(started[0].count, c.effect.count);
        EXPECT_EQ(started[0].values, c.effect.values);
        EXPECT_EQ(started[0].extra, c.effect.extra);
        EXPECT_EQ(sent, std::vector<std::uint32_t>{c.kind});
    }
    // A client without an authority query sends nothing; the query decides
    // where it is installed; a single-player game never sends.
    Level level("en");
    std::vector<std::uint32_t> sent;
    level.host->send_atmosphere = [&](std::uint32_t kind) { sent.push_back(kind); };
    level.host->set_network_context(true, false);
    level.call(natives.fog, {});
    // From here the query's answer outweighs the false given in the network context, so snow, kind
    // 3, is sent where fog was not.
    level.host->authority_query = [] { return true; };
    level.call(natives.snow, {});
    // Outside a network game nothing is sent, although the query still answers true.
    level.host->set_network_context(false, true);
    level.call(natives.smoke, {});
    EXPECT_EQ(sent, std::vector<std::uint32_t>{3});
    // The presets run from 0 to 4, so 5 is rejected before the world is asked. The count of three
    // below covers fog, snow and smoke, which were started whether or not they were sent.
    EXPECT_FALSE(level.host->start_atmosphere_effect(5));
    EXPECT_EQ(level.world.calls_of("atmosphere_effect").size(), 3u);
}

// Playback goes to an installed callback. The one-parameter form passes no second string at all,
// which the callback can tell apart from a string.
TEST(MissionHudNatives, PlayXa) {
    Level level("en");
    const Natives& n = level.natives;
    level.call(n.xa, {text("intro")});
    EXPECT_FALSE(level.last_served());  // no XA player
    std::vector<std::pair<std::string, std::optional<std::string>>> played;
    level.host->xa_player = [&](const std::string& track, const std::optional<std::string>& s) {
        played.emplace_back(track, s);
    };
    level.call(n.xa, {text("intro")});
    level.call(n.xa_two, {text("radio"), text("static")});
    const std::vector<std::pair<std::string, std::optional<std::string>>> expected = {
        {"intro", std::nullopt}, {"radio", "static"}};
    EXPECT_EQ(played, expected);
    EXPECT_EQ(error_of([&] { level.call(n.xa, {word(1)}); }), "game::PlayXA without a string");
    // The error names the second string specifically, and the track is not played when that
    // argument is bad.
    EXPECT_EQ(error_of([&] {
                  level.call(n.xa_two, {text("radio"), word(1)});
              }),
              "game::PlayXA without its second string");
    EXPECT_EQ(played.size(), 2u);
}

}  // namespace mission_hud_natives_test

namespace mission_hud_natives_test {

TEST(MissionHudNatives, PdaQuipsOnBothMachines) {
    Joined joined;
    Level& server = joined.server;
    Level& client = joined.client;
    // Without a HUD object the quip is neither shown nor sent, so the other machine cannot show
    // one that this machine lacks.
    server.call(server.natives.pda, {text("Kerr"), text("Meet me")});
    EXPECT_FALSE(server.last_served());  // no HUD object yet
    EXPECT_TRUE(joined.sent.empty());
    // Both sides need their own HUD object, because the client applies the received quip to the
    // one installed on its host.
    server.host->hud = &server.hud;
    client.host->hud = &client.hud;
    server.call(server.natives.pda, {text("Kerr"), text("Meet me")});
    EXPECT_TRUE(server.last_served());
    Message quip;
    quip.notice = 2;
    quip.label = "Kerr";
    quip.text = "Meet me";
    EXPECT_EQ(joined.sent, std::vector<Message>{quip});
    using Pda = tovik::HudObject::PdaRecord;
    // The record holds the text before the name, the reverse of the order in which the script
    // passes them.
    EXPECT_EQ(server.hud.pda_messages, (std::vector<Pda>{{false, "Meet me", "Kerr"}}));
    EXPECT_EQ(client.hud.pda_messages, (std::vector<Pda>{{false, "Meet me", "Kerr"}}));
    // Each machine announces it in its own language; the client sends nothing back.
    EXPECT_EQ(server.hud.ticker_slots[0].text, "en new message");
    EXPECT_EQ(client.hud.ticker_slots[0].text, "fr new message");
    EXPECT_EQ(joined.client_lines, std::vector<std::string>{"001c6200 PDA quip Kerr / Meet me"});
    EXPECT_TRUE(joined.server_lines.empty());

    // A single-player quip is not offered to anyone.
    Level single("en");
    single.host->hud = &single.hud;
    single.call(single.natives.pda, {text("Kerr"), text("")});
    EXPECT_EQ(single.hud.pda_messages, (std::vector<Pda>{{false, "PDAMsg", "Kerr"}}));
    EXPECT_EQ(error_of([&] {
                  single.call(single.natives.pda, {text("Kerr"), word(0)});
              }),
              "game::AddPDAQuip without name and text strings");
    // Without the text lookup the quip is not served.
    Level unlocalized(std::nullopt);
    unlocalized.host->hud = &unlocalized.hud;
    unlocalized.call(unlocalized.natives.pda, {text("Kerr"), text("Hi")});
    EXPECT_FALSE(unlocalized.last_served());
    EXPECT_TRUE(unlocalized.hud.pda_messages.empty());
}

// Sends the three texts that end up in the ticker to a host that has a HUD object. Two of the log
// lines match those from the test without one, so only the HUD contents show the difference.
TEST(MissionHudNatives, ReceivedTextsReachTheHud) {
    Level level("en");
    level.host->hud = &level.hud;
    Message quip;
    quip.notice = 2;
    quip.label = "Kerr";
    // The log prints the null text as (null), while the stored record gets PDAMsg in its place, as
    // checked below.
    EXPECT_EQ(level.host->receive_net_hud(quip), "001c6200 PDA quip Kerr / (null)");
    Message notice;
    notice.label = "gate";
    EXPECT_EQ(level.host->receive_net_hud(notice), "00227a90 display label notice: en gate");
    Message chat;
    chat.kind = 2;
    chat.quick_chat = 2;
    chat.value = 1;
    EXPECT_EQ(level.host->receive_net_hud(chat), "002b1190 ticker \"en cover me en docks\"");
    EXPECT_EQ(level.hud.pda_messages.size(), 1u);
    EXPECT_EQ(level.hud.pda_messages[0].text, "PDAMsg");
    // Collects the slots in use in slot order, which here is also the order of arrival. The quip
    // adds the general new-message line, not its own text.
    std::vector<std::string> ticker;
    for (const auto& slot : level.hud.ticker_slots) {
        if (slot.in_use) ticker.push_back(slot.text);
    }
    EXPECT_EQ(ticker,
              (std::vector<std::string>{"en new message", "en gate", "en cover me en docks"}));
}

// What the network filter of object-bound prompts was asked.
struct Filtered {
    // Empty when the call named no object, as the key is for a clear. The defaulted comparison
    // lets whole lists of questions be compared at once.
    std::optional<std::uint32_t> object;
    std::optional<std::string> key;
    std::uint8_t button = 0;
    friend bool operator==(const Filtered&, const Filtered&) = default;
};

// Runs each prompt native twice, first without and then with a HUD object, over a prompt that is
// already showing. That way a refusal, a replacement and a clear give different results.
TEST(MissionHudNatives, InteractPrompt) {
    struct Case {
        const char* what;
        // A pointer to a member, because the index is read from the Level that the loop creates
        // for each case.
        std::uint32_t Natives::*native;
        // A function and not a ready list: handles come from a Level's registry, and no Level
        // exists yet when this table is built.
        std::function<std::vector<Value>(const Level&)> arguments;
        bool filter_answer;
        bool served;
        std::vector<std::string> lines;  // the prompt's new command lines
        std::vector<Filtered> filtered;  // what the network filter was asked
    };
    using L = const Level&;
    // The lines added by a key prompt: the first holds the looked-up text and the second ends in
    // the button, 2 in these cases.
    const std::vector<std::string> shown_key = {"41beb0 en gate", "41e0f0 10 2",
                                                "41db80 textbackground", "41e0f0 5"};
    const std::vector<Case> cases = {
        {"one parameter: button 1",
         &Natives::interact_text,
         [](L) { return std::vector<Value>{text("Press")}; },
         true,
         true,
         {"41beb0 Press", "41e0f0 10 1", "41db80 textbackground", "41e0f0 5"},
         {}},
        {"text and button",
         &Natives::interact_button,
         [](L) {
             // The button is cut to its low byte: 0x105 is 261, and the prompt is shown with
             // button 5.
             return std::vector<Value>{text("Press"), word(0x105)};
         },
         true,
         true,
         {"41beb0 Press", "41e0f0 10 5", "41db80 textbackground", "41e0f0 5"},
         {}},
        {"key on an object",
         &Natives::interact_key,
         [](L l) {
             return std::vector<Value>{l.object(4), text("gate"), word(2)};
         },
         true,
         true,
         shown_key,
         {{4, "gate", 2}}},
        {"key on no object",
         &Natives::interact_key,
         [](L) {
             // A zero word is accepted as no object. The filter is still asked, with the object
             // left empty, and its answer still counts.
             return std::vector<Value>{word(0), text("gate"), word(2)};
         },
         true,
         true,
         shown_key,
         {{std::nullopt, "gate", 2}}},
        {"refused by the network filter",
         &Natives::interact_key,
         [](L l) {
             // The filter's no counts as a completed call: it is served, but adds no lines and
             // leaves the earlier prompt showing.
             return std::vector<Value>{l.object(4), text("gate"), word(2)};
         },
         false,
         true,
         {},
         {{4, "gate", 2}}},
        {"clear",
         &Natives::clear_interact,
         [](L) { return std::vector<Value>{}; },
         true,
         true,
         {},
         {}},
        {"clear on an object",
         &Natives::clear_interact_object,
         [](L l) { return std::vector<Value>{l.object(5)}; },
         true,
         true,
         {},
         {{5, std::nullopt, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Level level("en");
        level.prompt.present = true;
        // Gives the clear cases something to remove. The lines this produces are dropped next, so
        // later comparisons see just what the native adds.
        level.prompt.show(std::string("Scripted"), 3, true);
        level.prompt.command_lines.clear();
        std::vector<Filtered> filtered;
        level.host->interact_filter = [&](std::optional<std::uint32_t> object,
                                          const std::optional<std::string>& key,
                                          std::uint8_t button) {
            filtered.push_back(Filtered{object, key, button});
            return c.filter_answer;
        };
        // No HUD object: nothing shown, not served (unless the filter ended it).
        level.call(level.natives.*c.native, c.arguments(level));
        // A filter that says no ends the call as served even without a HUD. In the other cases the
        // call gets as far as needing the HUD and is left unserved.
        EXPECT_EQ(level.last_served(), !c.filter_answer);
        level.host->hud = &level.hud;
        level.host->interact_prompt = &level.prompt;
        // The first call may already have asked the filter, so its record is emptied to keep the
        // second call's questions apart.
        filtered.clear();
        level.call(level.natives.*c.native, c.arguments(level));
        EXPECT_EQ(level.last_served(), c.served);
        EXPECT_EQ(level.prompt.command_lines, c.lines);
        EXPECT_EQ(filtered, c.filtered);
        const bool cleared =
            c.native == &Natives::clear_interact || c.native == &Natives::clear_interact_object;
        // Without a clear a script prompt must remain, either the new one or, after a filter
        // refusal, the one shown during setup.
        EXPECT_EQ(level.prompt.script_prompt, !cleared);
        EXPECT_EQ(level.prompt.shown(), !cleared);
    }
}

TEST(MissionHudNatives, InteractPromptRefusals) {
    Level level("en");
    level.host->hud = &level.hud;
    level.host->interact_prompt = &level.prompt;
    level.prompt.present = true;
    const Natives& n = level.natives;
    struct Case {
        std::uint32_t native;
        std::vector<Value> arguments;
        std::string error;
    };
    // The second case uses a handle built by hand instead of one from the registry. It is refused
    // as not live, unlike the zero word, which means no object.
    const std::vector<Case> cases = {
        {n.interact_text, {word(3)}, "game::DisplayInteract without a text string"},
        {n.interact_key,
         {Value{tovik::RuntimeObjectHandle{0, 4, 99}}, text("gate"), word(1)},
         "game::DisplayInteract without a live GOBJ"},
        {n.interact_key,
         {level.object(4), word(7), word(1)},
         "game::DisplayInteract without a key string"},
        {n.clear_interact_object, {text("x")}, "game::ClearInteract without a live GOBJ"},
        {n.interact_none,
         {},
         "Unsupported native signature: game::DisplayInteract() -> primitive:4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { level.call(c.native, c.arguments); }), c.error);
    }
    // The prompt was installed and present throughout, so the empty list shows that the refusals
    // came before any drawing.
    EXPECT_TRUE(level.prompt.command_lines.empty());
    // A key on an object needs the text lookup.
    Level unlocalized(std::nullopt);
    unlocalized.host->hud = &unlocalized.hud;
    unlocalized.host->interact_prompt = &unlocalized.prompt;
    unlocalized.prompt.present = true;
    unlocalized.call(unlocalized.natives.interact_key,
                     {unlocalized.object(4), text("gate"), word(1)});
    EXPECT_FALSE(unlocalized.last_served());
    // The same host serves literal text, so it was the missing lookup that stopped the key form
    // and not the prompt setup.
    unlocalized.call(unlocalized.natives.interact_text, {text("Plain")});
    EXPECT_TRUE(unlocalized.last_served());
    EXPECT_TRUE(unlocalized.prompt.shown());
}

}  // namespace mission_hud_natives_test
