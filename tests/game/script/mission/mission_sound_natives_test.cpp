/*
 * Checks which sound commands a script's native calls put into the sound manager's queue, and
 * which calls go unserved or throw. A Level joins a script host, a real GameSoundManager and a
 * stub sound host; call runs one native and returns whether the host recorded it as served, and
 * queue copies out what the manager now holds. The manager is attached after the script host is
 * built, and served cases are repeated without it to see the call go unserved. Handles belong to
 * one Level's registry, so the case table stores how to get them.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "error_text.h"
#include "game_sound_manager.h"
#include "mission_script_host.h"
#include "recording_mission_world.h"
#include "script_image_writer.h"

namespace mission_sound_natives_test {

using tovik::kTypeInt;
using tovik::kTypeNone;
using tovik::MissionScriptHost;
using tovik::Script;
using tovik::Value;
using tovik::test::error_of;
using tovik::test::RecordingMissionWorld;
using tovik::test::ScriptBuilder;

constexpr std::uint32_t kString = 3;

// A sound host that answers what the manager asks while it queues script
// commands; in a multiplayer game player 1 is the local one and music for
// any other is routed to that player and recorded. Nothing else is expected.
class QuietSoundHost final : public tovik::GameSoundHost {
public:
    bool multiplayer = false;
    std::vector<std::pair<std::uint32_t, std::string>> routed_music;

    std::uint32_t owner_serial(std::uint32_t) override { return 0; }
    bool multiplayer_active() override { return multiplayer; }
    bool multiplayer_authority() override { return true; }
    bool player_is_local(std::uint32_t player) override { return player == 1; }
    tovik::GameSoundOwnerView owner_view(std::uint32_t) override { return fail(); }
    std::uint32_t owner_state(std::uint32_t) override { return fail(); }
    std::uint32_t owner_value(std::uint32_t) override { return fail(); }
    std::uint32_t quip_lip_sync(std::uint32_t, const tovik::GameSoundResource&) override {
        return fail();
    }
    std::optional<std::array<float, 4>> positioned_listener() override { return fail(); }
    std::optional<tovik::GameSoundCamera> positioned_camera() override { return fail(); }
    std::uint8_t hud_object_query() override { return fail(); }
    void show_quip_subtitle(const char*) override { fail(); }
    std::string level_name() override { return fail(); }
    std::uint8_t language() override { return fail(); }
    std::uint8_t sound_mode() override { return fail(); }
    std::uint32_t multiplayer_sound_route(const tovik::GameSoundMessage&) override {
        return fail();
    }
    // The manager comes here for the music of a player that player_is_local denies. The name
    // arrives as a fixed array of 16 characters and is stored as text for comparison.
    std::uint32_t multiplayer_music_route(std::uint32_t player, std::array<char, 16> music,
                                          std::uint8_t) override {
        routed_music.emplace_back(player, std::string(tovik::game_sound_name(music)));
        return 0;
    }
    std::uint32_t initial_play_mode() override { return fail(); }
    tovik::GameSoundHog hog_member_table(tovik::GameSoundHog) override { return fail(); }
    void load_lpd(std::int32_t) override { fail(); }
    void release_lpd(std::int32_t) override { fail(); }
    void script_callback_list(std::int32_t, std::function<void()>) override { fail(); }
    std::uint32_t call_sound_library(std::uint32_t, const std::vector<std::uint32_t>&) override {
        return fail();
    }

private:
    // A result that converts to any type by throwing. An override with a return value can write
    // return fail() whatever its type, and the throw comes from the conversion at that return.
    struct Unexpected {
        template <typename T>
        operator T() const {
            throw std::logic_error("unexpected sound host call");
        }
    };
    static Unexpected fail() { return {}; }
};

// One queued command as the tests compare it: message kind and flags, then
// the request's kind, name, owner and priority.
struct Queued {
    std::uint32_t kind = 0;
    std::uint32_t flags = 0;
    std::int32_t request_kind = 0;
    std::string name;
    std::uint32_t owner = 0;
    std::int32_t priority = 0;
    friend bool operator==(const Queued&, const Queued&) = default;
};
// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it must stay in
// the namespace of Queued.
void PrintTo(const Queued& q, std::ostream* os) {
    *os << "{" << q.kind << " " << q.flags << " " << q.request_kind << " " << q.name << " "
        << q.owner << " " << q.priority << "}";
}

// Declares the native signatures and builds one script from them. Members are initialised from top
// to bottom: the builder must come first, gobj and bank before the natives that take them, and
// script last, since it is built from the declarations above it.
struct Natives {
    ScriptBuilder b;
    std::uint32_t gobj = b.type(tovik::ScriptType{"GOBJ", false, std::nullopt, {}});
    std::uint32_t bank = b.enumeration(tovik::ScriptEnum{"GameSound_SndBank", true, {}});
    std::uint32_t quip = b.native("game::PlayQuip", {kString, kTypeInt}, kTypeNone);
    std::uint32_t quip_from = b.native("game::PlayQuip", {kString, gobj, kTypeInt}, kTypeNone);
    std::uint32_t snd = b.native("game::PlaySnd", {bank, kString}, kTypeNone);
    std::uint32_t snd_from = b.native("game::PlaySnd", {bank, kString, gobj}, kTypeNone);
    std::uint32_t stop = b.native("game::StopSnd", {bank, kString}, kTypeNone);
    std::uint32_t stop_from = b.native("game::StopSnd", {bank, kString, gobj}, kTypeNone);
    std::uint32_t stop_quips = b.native("game::StopAllQuips", {}, kTypeNone);
    std::uint32_t music = b.native("game::PlayMusic", {kString, gobj}, kTypeNone);
    std::uint32_t stop_music = b.native("game::StopMusic", {kString, gobj}, kTypeNone);
    // Takes an int where PlaySnd has its name string; only the refusal test calls it.
    std::uint32_t snd_bad = b.native("game::PlaySnd", {bank, kTypeInt, gobj}, kTypeNone);
    Script script = b.build();
};

// Player 1, NPC 2, object 3, event object 5, sound 6, generator 7.
struct Level {
    RecordingMissionWorld world;
    tovik::Population population;
    QuietSoundHost sound_host;
    // Is given the address of sound_host, which is declared earlier and so is destroyed later. The
    // script host, declared after the manager it points to, goes before both.
    tovik::GameSoundManager manager{&sound_host};
    std::unique_ptr<MissionScriptHost> host;
    Natives natives;

    Level() {
        population.npcs.resize(2);
        population.npcs[0].id = 1;
        population.npcs[1].id = 2;
        population.objects.resize(1);
        population.objects[0].id = 3;
        population.event_objects.resize(1);
        population.event_objects[0].id = 5;
        population.sound_objects.resize(1);
        population.sound_objects[0].id = 6;
        population.generators.resize(1);
        population.generators[0].id = 7;
        host = std::make_unique<MissionScriptHost>(std::map<std::string, Script>{}, population,
                                                   world, tovik::MissionObjectiveInputs{});
        host->sound = &manager;
    }
    // The handle comes from the ID with kProjectionBit set; the remote player test looks its
    // record up by the plain ID instead.
    Value object(std::uint32_t id) const {
        return Value{
            host->objects.registry.lookup(id | tovik::RuntimeObjectRegistry::kProjectionBit)};
    }
    // Relies on the host adding an entry to mission_calls for a native it runs. If the host
    // throws, the flag is not read and the error reaches the caller.
    bool call(std::uint32_t native, std::vector<Value> arguments) {
        host->call(natives.script, natives.script.functions.at(native), arguments);
        return host->mission_calls.back().served;
    }
    std::vector<Queued> queue() const {
        std::vector<Queued> out;
        for (const tovik::GameSoundMessage& m : manager.queue()) {
            out.push_back(Queued{m.kind, m.flags, m.request.kind,
                                 std::string(tovik::game_sound_name(m.request.name)),
                                 m.request.owner, m.request.priority});
        }
        return out;
    }
};

Value word(std::uint32_t w) {
    return Value{w};
}
Value text(const std::string& t) {
    return Value{t};
}

TEST(MissionSoundNatives, CommandsReachTheSoundManager) {
    // The native is a member pointer and the arguments a function, because a row can run on two
    // separate Levels and its handles must come from the registry of the Level that runs it.
    struct Case {
        const char* what;
        std::uint32_t Natives::*native;
        std::function<std::vector<Value>(const Level&)> arguments;
        bool served;
        std::vector<Queued> queued;
    };
    using L = const Level&;
    // An expected command lists message kind, flags, request kind, name, owner and priority. In
    // the first row the quip's second argument, 3, ends up as the priority, and having no speaker
    // gives owner 0.
    const std::vector<Case> cases = {
        {"quip",
         &Natives::quip,
         [](L) {
             return std::vector<Value>{text("Q1"), word(3)};
         },
         true,
         {{1, 5, 4, "Q1", 0, 3}}},
        {"quip from an NPC",
         &Natives::quip_from,
         [](L l) {
             return std::vector<Value>{text("Q2"), l.object(2), word(7)};
         },
         true,
         {{1, 5, 4, "Q2", 2, 7}}},
        {"quip from nobody",
         &Natives::quip_from,
         [](L) {
             return std::vector<Value>{text("Q3"), word(0), word(1)};
         },
         true,
         {{1, 5, 4, "Q3", 0, 1}}},
        {"quip from an event object",
         &Natives::quip_from,
         [](L l) {
             // A live object of the wrong sort is not an error here: the call goes unserved and
             // queues nothing.
             return std::vector<Value>{text("Q4"), l.object(5), word(1)};
         },
         false,
         {}},
        {"sound",
         &Natives::snd,
         [](L) {
             // The request kind comes out as 3, the low byte of 0x103.
             return std::vector<Value>{word(0x103), text("door")};
         },
         true,
         {{0, 5, 3, "door", 0, 0}}},
        {"sound from the player",
         &Natives::snd_from,
         [](L l) {
             return std::vector<Value>{word(2), text("step"), l.object(1)};
         },
         true,
         {{0, 1, 2, "step", 1, 0}}},
        {"bank 3 from an event object",
         &Natives::snd_from,
         [](L l) {
             // Bank and source are judged together: event object 5 may play from bank 3 but not,
             // in the next row, from bank 4.
             return std::vector<Value>{word(3), text("hum"), l.object(5)};
         },
         true,
         {{0, 1, 3, "hum", 5, 0}}},
        {"bank 4 from an event object",
         &Natives::snd_from,
         [](L l) {
             return std::vector<Value>{word(4), text("hum"), l.object(5)};
         },
         false,
         {}},
        {"bank 4 from a sound object",
         &Natives::snd_from,
         [](L l) {
             return std::vector<Value>{word(4), text("hum"), l.object(6)};
         },
         false,
         {}},
        {"from a generator",
         &Natives::snd_from,
         [](L l) {
             return std::vector<Value>{word(1), text("hum"), l.object(7)};
         },
         false,
         {}},
        {"stop",
         &Natives::stop,
         [](L) {
             return std::vector<Value>{word(1), text("alarm")};
         },
         true,
         {{2, 1, 1, "alarm", 0, 0}}},
        {"stop on a sound object",
         &Natives::stop_from,
         [](L l) {
             // Sound object 6 is refused as a source for bank 4 above, yet a stop on it in bank 1
             // is served and keeps 6 as owner.
             return std::vector<Value>{word(1), text("alarm"), l.object(6)};
         },
         true,
         {{2, 1, 1, "alarm", 6, 0}}},
        {"stop all quips",
         &Natives::stop_quips,
         [](L) { return std::vector<Value>{}; },
         true,
         {{2, 5, 4, "", 0, 0}}},
        {"music",
         &Natives::music,
         [](L) {
             return std::vector<Value>{text("theme"), word(0)};
         },
         true,
         {{0, 5, 5, "theme", 0, 0}}},
        {"music from an object",
         &Natives::music,
         [](L l) {
             // Object 3 is accepted but does not become the owner: the queued command is the same
             // as for a zero word.
             return std::vector<Value>{text("theme"), l.object(3)};
         },
         true,
         {{0, 5, 5, "theme", 0, 0}}},
        {"music from a sound object",
         &Natives::music,
         [](L l) {
             return std::vector<Value>{text("theme"), l.object(6)};
         },
         false,
         {}},
        {"stop music",
         &Natives::stop_music,
         [](L) {
             return std::vector<Value>{text("theme"), word(0)};
         },
         true,
         {{2, 5, 5, "theme", 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Level per row keeps the queue free of earlier commands, so the comparison can be
        // exact.
        Level level;
        EXPECT_EQ(level.call(level.natives.*c.native, c.arguments(level)), c.served);
        EXPECT_EQ(level.queue(), c.queued);
        // Without the sound manager nothing plays and the call is not served.
        Level silent;
        silent.host->sound = nullptr;
        if (c.served) {
            EXPECT_FALSE(silent.call(silent.natives.*c.native, c.arguments(silent)));
        }
    }
}

TEST(MissionSoundNatives, MusicOfARemotePlayer) {
    Level level;
    MissionScriptHost& host = *level.host;
    // The script host and the sound manager each learn of multiplayer on their own, so the test
    // sets both: the context here, and the flag that the manager reads through multiplayer_active.
    host.set_network_context(true, true);
    level.sound_host.multiplayer = true;
    host.register_remote_player(40);
    // The remote player's record is no sound source; its music plays for it.
    const Value remote{host.objects.registry.lookup(40)};
    // Player 40 is not the local player 1, so the call counts as served though the local queue
    // stays empty; the name goes through multiplayer_music_route instead.
    EXPECT_TRUE(level.call(level.natives.music, {text("theme"), remote}));
    EXPECT_TRUE(level.queue().empty());
    using Routed = std::vector<std::pair<std::uint32_t, std::string>>;
    EXPECT_EQ(level.sound_host.routed_music, (Routed{{40, "theme"}}));
    // The local player's music is queued here.
    EXPECT_TRUE(level.call(level.natives.music, {text("intro"), level.object(1)}));
    EXPECT_EQ(level.queue(), (std::vector<Queued>{{0, 1, 5, "intro", 0, 0}}));
}

TEST(MissionSoundNatives, Refusals) {
    Level level;
    const Natives& n = level.natives;
    struct Case {
        std::uint32_t native;
        std::vector<Value> arguments;
        std::string error;
    };
    // Arguments of the wrong type throw instead of going unserved. The word 5 is neither a handle
    // nor the accepted zero, and the handle {1, 2, 1} is not live. The last row matches its own
    // declaration, so it is the signature that is refused, and the message spells it out with the
    // int as primitive:1.
    const std::vector<Case> cases = {
        {n.quip, {word(1), word(1)}, "game::PlayQuip without a name string"},
        {n.quip_from,
         {text("Q"), Value{tovik::RuntimeObjectHandle{1, 2, 1}}, word(1)},
         "game::PlayQuip without a live GOBJ"},
        {n.snd_from, {word(1), word(9), level.object(3)}, "game::PlaySnd without a name string"},
        {n.stop_from, {word(1), text("x"), word(5)}, "game::StopSnd without a live GOBJ"},
        {n.music, {word(0), word(0)}, "game::PlayMusic without a name string"},
        {n.snd_bad,
         {word(1), word(1), level.object(3)},
         "Unsupported native parameter: game::PlaySnd(enum:GameSound_SndBank, primitive:1, "
         "object:GOBJ) -> primitive:4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { level.call(c.native, c.arguments); }), c.error);
    }
    // The rows share one Level, so this also shows that none of the refused calls queued anything
    // before it threw.
    EXPECT_TRUE(level.manager.queue().empty());
}

}  // namespace mission_sound_natives_test
