/*
 * Drives the stage that closes a combat frame and checks what it leaves behind: report text,
 * queued sounds, the sense events NPCs hear and the vision flair. One test runs real steps, in
 * which Pilot opens a session frame inside the world step, fires and then runs the stage, and a
 * Listener hears the resulting events before the next step. The others mostly fill a frame by hand
 * and pass it to one function, so expected text can be traced to single fields. In the pilot level
 * an actor goes by index 0 or 1, handle 0x100000 or 0x100001, and object ID 100 or 101 through
 * actor_ids; the frame's lists mix these forms. Report memory and the sound queue outlive a call,
 * so a repeated call can print less than the first.
 */
#include "combat_frame_stage.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "backpack_level.h"
#include "combat_pilot_fixture.h"
#include "combat_play.h"
#include "error_text.h"
#include "game_sound_fake_host.h"
#include "hud_object.h"
#include "npc_host_services.h"
#include "npc_test_fight.h"
#include "real_combat_level.h"
#include "sound_descriptors.h"
#include "thrown_flight.h"
#include "vision_modes.h"

namespace combat_frame_stage_test {

using tovik::CombatActorAction;
using tovik::CombatPlayConfig;
using tovik::CombatPlayFrame;
using tovik::CombatPlaySession;
using tovik::GameSoundMessage;
using tovik::play::CombatFrameStage;
using tovik::play::PlaySenseEvent;
using tovik::test::error_of;

using tovik::test::kNpc;
using tovik::test::PilotLevel;

// A listening NPC of the NPC AI, 10 from the player: its hearing adds what it
// heard to its awareness.
struct Listener {
    tovik::test::Fight fight;
    // Source handles in the order heard, one entry per delivery. Tests count these to learn how
    // many events reached the listener.
    std::vector<std::uint64_t> heard;
    Listener() {
        // Handle 0x100009 belongs to neither actor of the pilot level, so the listener is an extra
        // ear beside the fight. The player is entered under 0x100000, the handle that object_of
        // gives for ID 100, so the source of a heard sound and this sense object are the same
        // thing to the AI.
        fight.sense.self = 0x100009;
        fight.objects[0x100000] = sense_object(100);
    }
    static tovik::NpcSenseObject sense_object(std::int32_t id) {
        tovik::NpcSenseObject o;
        o.id = id;
        o.enabled = o.present = 1;
        o.is_actor = 1;
        o.controller_kind = 1;
        o.team = 0;
        return o;
    }
    // The result keeps a reference to `actors` and the address of this Listener, so both must
    // outlive it and the Listener must not move while it is in use.
    tovik::NpcSoundWorld world(const tovik::ActorWorld& actors) {
        tovik::NpcSoundWorld w;
        w.object_of = [&actors](std::int32_t id) -> std::uint64_t {
            // One unsigned comparison covers both ends of the range: ID 101 gives index 1, while
            // ID 99 gives -1, which becomes a huge index and fails the size test. Either way out
            // of range, the answer is handle 0, no object.
            const auto index = static_cast<std::uint64_t>(id - 100);
            return index < actors.size() ? actors.actor(index).handle() : 0;
        };
        // Every source stands at the origin and the listener at (10, 0, 0), so a sound heard at
        // its source is 10 away. That is inside a radius of 25 and outside one of 5. An event with
        // its own point is measured from that point instead.
        w.position_of = [](std::uint64_t) { return std::array<float, 3>{0, 0, 0}; };
        w.listeners = [this] {
            tovik::NpcSoundListener l;
            l.object = fight.sense.self;
            l.id = 109;
            l.position = {10, 0, 0};
            l.heard = [this](std::uint8_t cause, std::uint64_t source, float distance) {
                // Recorded before the AI gets the sound, so `heard` counts deliveries whatever the
                // AI then makes of them.
                heard.push_back(source);
                fight.npc->hear_landed_projectile(*fight.actor, cause, source, distance);
            };
            return std::vector<tovik::NpcSoundListener>{l};
        };
        return w;
    }
};

struct Pilot {
    // Declaration order matters here: the session is built from the level and the sound manager
    // takes the host's address, so each must be declared after what it uses. They are then
    // destroyed in reverse, users first.
    PilotLevel level;
    CombatPlaySession session{level.world, level.database, level.config()};
    tovik::gsm_test::FakeGameSoundHost sound_host;
    tovik::GameSoundManager sounds{&sound_host};
    CombatFrameStage stage;
    std::vector<tovik::SoloActorFrameInput> inputs;
    std::ostringstream out;

    Pilot() {
        tovik::test::install_quiet_tracers(session.combat_world().effect_services);
        tovik::SoloActorSimulation& player = level.world.actor(0);
        // The hook is set before activate so that it is already in place when activation runs, and
        // control is handed to the player only once it is active.
        player.set_activation_hook([] { return std::uint8_t{0}; });
        player.activate(false);
        player.set_controlled(1);
        // The stage holds plain pointers into this same Pilot, so a Pilot must not be copied or
        // moved. actor_ids is looked up by actor index, which makes actor 0 object 100 and actor 1
        // object 101; index 2 has no entry.
        stage.session = &session;
        stage.sounds = &sounds;
        stage.actor_ids = {100, 101};
    }
    // One step: the world step opens the combat frame, the stage closes it.
    void step(std::uint32_t frame, bool fire) {
        level.stand_npc();
        inputs.resize(level.world.size());
        level.world.step_staged(
            inputs,
            [&](tovik::ActorMessagePump& pump, const std::function<void()>& advance) {
                // Current and next are both set again on each step, before the frame opens, so
                // that actor 0 enters every step in the same secondary state whatever the step
                // before left there.
                session.combat_actors().secondary_state(0).current = 2;
                session.combat_actors().secondary_state(0).next = 2;
                tovik::CombatPlayFrameInput in;
                in.dt = 1.0f / 60.0f;
                // The frame must be open before an action runs in it, and the stage after the
                // world step relies on it too: without begin_frame it stops with an error, which
                // Refusals checks. The order is therefore begin, fire, deliver messages, advance,
                // then close.
                session.begin_frame(in);
                if (fire) {
                    CombatActorAction action;
                    action.actor = 0;
                    action.kind = CombatActorAction::kPlayerFire;
                    action.fire.aim_view = 1;
                    session.run_actor_action(action);
                }
                // The largest possible bound leaves no queued message behind for a later step. The
                // fire action comes first, so messages it posts are delivered in the same step,
                // before the actors advance.
                pump.deliver_through(UINT64_MAX);
                advance();
            },
            {});
        tovik::play::run_combat_frame_stage(stage, level.world, frame, out);
    }
};

TEST(CombatFrameStage, APilotFiresUntilTheNpcDiesAndTheNpcHearsEachShotNextStep) {
    Pilot p;
    Listener listener;
    const tovik::NpcSoundWorld hearing = listener.world(p.level.world);
    std::uint32_t frame = 0;
    std::size_t shots = 0;
    // The limit of 40 steps ends the loop if the shots never kill. The life state asserted after
    // it then fails and prints the whole report, instead of the test hanging.
    while (p.level.world.actor(kNpc).life_state() == 0 && frame < 40) {
        // What the last step made audible is heard before this step's combat.
        const std::size_t heard_before = listener.heard.size();
        // The exchange takes the events and leaves the stage's list empty. Without it the events
        // would pile up, the check for exactly one event per shot would fail on the second step,
        // and old shots would be heard again.
        const std::vector<PlaySenseEvent> pending = std::exchange(p.stage.sense_events, {});
        tovik::play::deliver_sense_events(pending, hearing);
        EXPECT_EQ(listener.heard.size() - heard_before, pending.size()) << frame;
        p.step(++frame, true);
        ++shots;
        // Each shot leaves one sense event: heard at its source, 25 far.
        ASSERT_EQ(p.stage.sense_events.size(), 1u) << frame;
        EXPECT_EQ(p.stage.sense_events[0],
                  (PlaySenseEvent{0, 4, 25.0f, 100, 0, {0, 0, 0, 0}}));
    }
    ASSERT_NE(p.level.world.actor(kNpc).life_state(), 0) << p.out.str();
    // The session registers both actors for perception in its first frame;
    // then four shots of 30 on 100 hit points and one kill line; each shot
    // takes a round off the HUD's ammo.
    std::string golden =
        "Combat at frame 1: 0022c650 registered actor 0\n"
        "Combat at frame 1: 0022c650 registered actor 1\n";
    // The expected text follows the report's order within a frame: fire, shot, hit, damage, kill,
    // HUD. Health runs 70, 40, 10 and then 100 - 120 = -20, which is shown as 0, so the kill line
    // belongs to frame 4 alone. Ammo runs 39, 38, 37, 36, and because it changes each time the HUD
    // line appears in all four frames, although it is printed on change only.
    for (int f = 1; f <= 4; ++f) {
        const std::string at = " at frame " + std::to_string(f);
        golden += "Fire" + at + " by 100: fired\n";
        golden += "Shot" + at +
                  " by 100: origin (0, -9, 0) forward (0, 1, 0) range 500, no designated target, "
                  "aim view (aim +20 0, +24 0)\n";
        golden += "Hit" + at + ": 101 category 1 type 0 amount 30\n";
        golden += "Damage" + at + ": 101 health " +
                  std::to_string(100 - 30 * f > 0 ? 100 - 30 * f : 0) + " armor 0\n";
        if (f == 4) golden += "Kill at frame 4: 101 (life state 2)\n";
        golden += "HUD" + at + ": lock none, aim 0 x 0, markers 0 (0 enemies), meter 0, ammo \"" +
                  std::to_string(40 - f) + "/160\", health 0, armor 0\n";
    }
    EXPECT_EQ(p.out.str(), golden);
    // One fire sound per shot, in the order fired, on the shooter.
    ASSERT_EQ(p.sounds.queue().size(), shots);
    // Nothing in these steps drains the queue, so the sounds of all four shots are still in it.
    // The owner is the object ID 100, neither the actor index nor the handle.
    for (const GameSoundMessage& m : p.sounds.queue()) {
        EXPECT_EQ(m.kind, GameSoundMessage::kPlay);
        EXPECT_EQ(std::string(m.request.name.data()), "G");
        EXPECT_EQ(m.request.owner, 100u);
    }
    // The listener heard the player and knows of it.
    tovik::play::deliver_sense_events(p.stage.sense_events, hearing);
    // Inside the loop the events of shots 1 to 3 were delivered before steps 2 to 4. The fourth
    // was still pending when the NPC died, and the delivery just above brings the count level with
    // the shots.
    EXPECT_EQ(listener.heard.size(), shots);
    // find_entry gives an index, and the number of entries stands for "not found", so any other
    // value means the listener now has an entry for the player.
    EXPECT_NE(listener.fight.npc->perception.find_entry(0x100000),
              listener.fight.npc->perception.entries.size());
}

// Each event an NPC takes writes one line naming it, what it heard and from
// whom; an event nobody is near writes none, and a bump names the bumped.
TEST(CombatFrameStage, EachSenseEventAnNpcTakesWritesOneLine) {
    Pilot p;
    Listener listener;
    tovik::NpcSoundWorld hearing = listener.world(p.level.world);
    std::vector<std::uint64_t> bumped;
    // Directed events go through this pair of callbacks instead of the listeners list. The filter
    // lets every target through, so a bump is bound to reach the deliver callback.
    hearing.directed_filter = [](std::uint64_t) { return true; };
    hearing.directed_deliver = [&bumped](std::uint64_t target, std::uint8_t, std::uint64_t, float) {
        bumped.push_back(target);
    };
    // The fields are kind, sense class, radius, source ID, target ID and point. Kind 0 is heard at
    // the source, kind 1 at the point and kind 2 goes straight to the target. The second event is
    // 10 away with radius 5 and is dropped; the third, at x = 8, is 2 away and is heard.
    const std::vector<PlaySenseEvent> events{
        {0, 4, 25.0f, 100, 0, {}},            // a shot, 10 from the listener
        {1, 4, 5.0f, 100, 0, {0, 0, 0, 0}},   // a strike too far to hear
        {1, 4, 5.0f, 100, 0, {8, 0, 0, 0}},   // a strike 2 from it
        {0, 3, 25.0f, 100, 0, {}},            // a class without a name
        {2, 7, 0.0f, 100, 101, {}},           // the player bumps the NPC
    };
    std::ostringstream out;
    // Passing a frame number and a stream adds the lines; the shorter call in the test above
    // delivers without them. Five events give four lines, since the one out of range writes
    // nothing.
    tovik::play::deliver_sense_events(events, hearing, 7, out);
    EXPECT_EQ(out.str(),
              "Sense at frame 7 (port-only): NPC 109 heard a combat noise from 100, 10 away\n"
              "Sense at frame 7 (port-only): NPC 109 heard a combat noise from 100 where it struck, 2 away\n"
              "Sense at frame 7 (port-only): NPC 109 heard a sense of class 3 from 100, 10 away\n"
              "Sense at frame 7 (port-only): NPC 101 heard a bump from 100, 0 away\n");
    // The hearing itself still ran: three sounds heard, one bump delivered.
    EXPECT_EQ(listener.heard.size(), 3u);
    EXPECT_EQ(bumped, (std::vector<std::uint64_t>{p.level.world.actor(1).handle()}));
}

// A frame made by hand over the pilot level's two actors.
tovik::CombatEvent weapon_event(std::uint64_t actor, std::int32_t kind, std::string sound = {},
                                std::int32_t value = 0) {
    tovik::CombatEvent e;
    e.actor = actor;
    // The weapon part starts out empty and has to be created before its fields are written. The
    // bullet part stays empty, which is what marks this as a weapon event. `actor` is an index,
    // turned into an object ID by the functions under test.
    e.weapon.emplace();
    e.weapon->kind = kind;
    e.weapon->sound_name = std::move(sound);
    e.weapon->value = value;
    return e;
}

tovik::CombatEvent bullet_event(std::int32_t kind, std::uint64_t object,
                                tovik::CombatPoint point = {1, 2, 3, 1}) {
    tovik::CombatEvent e;
    e.bullet.emplace();
    e.bullet->kind = kind;
    // The number 7 is what the report prints as "Bullet 7". No actor is set, since `object` says
    // by handle what the bullet met. The default point is the source of the "at 1,2,3" in the
    // expected sounds and the "(1, 2, 3)" in the report lines.
    e.bullet->bullet = 7;
    e.bullet->object = object;
    e.bullet->point = point;
    return e;
}

// Turns a queued message into one short line for comparison. An owner of 0 and an all-zero
// position are left out, so a sound placed exactly at the origin would read like one without a
// place. Coordinates are cut to whole numbers, so use whole values in tests that need to tell
// positions apart.
std::string message_text(const GameSoundMessage& m) {
    std::string text = m.kind == GameSoundMessage::kStop ? "stop " : "play ";
    text += std::to_string(m.request.kind) + " " + std::string(m.request.name.data());
    if (m.request.owner != 0) text += " on " + std::to_string(m.request.owner);
    if (m.request.position != std::array<float, 4>{})
        text += " at " + std::to_string(static_cast<int>(m.request.position[0])) + "," +
                std::to_string(static_cast<int>(m.request.position[1])) + "," +
                std::to_string(static_cast<int>(m.request.position[2]));
    return text;
}

TEST(CombatFrameStage, SoundsFollowTheEventsInOrder) {
    Pilot p;
    CombatPlayFrame frame;
    frame.events.push_back(weapon_event(0, 0, "PISTOL", 1));
    frame.events.push_back(weapon_event(1, 14, "DRY"));  // a dry fire makes no cue here
    frame.events.push_back(bullet_event(3, 0x100001));   // a near miss by the NPC
    // Kind 16 stops the sound that kind 0 started. This event carries value 0 where the start
    // carried 1, yet the expected stop still reads "stop 1", so the two name the same sound.
    frame.events.push_back(weapon_event(0, 16, "PISTOL"));
    frame.events.push_back(bullet_event(11, 0));
    tovik::CombatEvent quiet = bullet_event(4, 0xb0000002);
    quiet.bullet->decal.emplace();  // mode 0: no sound
    frame.events.push_back(quiet);
    // Each variant is a copy of the silent hit, and push_back copies again, so a change made here
    // cannot reach an event already in the frame. State 1 asks for the common B_HIT_CONCRETE
    // without naming it.
    tovik::CombatEvent concrete = quiet;
    concrete.bullet->decal->sound_state = 1;
    frame.events.push_back(concrete);
    tovik::CombatEvent own = quiet;
    // State 2 plays the sound named in the decal, with the decal's own sound kind. That is why
    // this line reads "play 0" where the others read "play 1".
    own.bullet->decal->sound_state = 2;
    own.bullet->decal->sound_kind = 0;
    own.bullet->decal->sound_name = "B_HIT_WOOD";
    frame.events.push_back(own);
    frame.events.push_back(weapon_event(1, 0, ""));  // no name: no cue
    frame.throws_frame.emplace();
    // Star sounds are a list of actor indexes, so 1 means object 101. They are posted after the
    // events: six of the nine events make a sound, and the star comes seventh.
    frame.throws_frame->star_sounds = {1};
    tovik::play::post_combat_frame_sounds(frame, p.level.world, p.stage.actor_ids, p.sounds);
    std::vector<std::string> posted;
    for (const GameSoundMessage& m : p.sounds.queue()) posted.push_back(message_text(m));
    EXPECT_EQ(posted, (std::vector<std::string>{"play 1 PISTOL on 100", "play 1 B_BY_PC_S on 101",
                                                "stop 1 PISTOL on 100", "play 1 G_GRENEXP_INCIN at 1,2,3",
                                                "play 1 B_HIT_CONCRETE at 1,2,3",
                                                "play 0 B_HIT_WOOD at 1,2,3",
                                                "play 1 G_THROWING_STAR on 101"}));
}

// A bullet's splash carries the number of events made before it: it is heard
// before the sounds of that event (0: first of all, 1: between the first and
// the second), one past the last event after every event, and a frame with
// splashes but no events still posts them.
TEST(CombatFrameStage, WaterHitSoundsAreMergedIntoTheEventOrder) {
    const auto splash = [](std::uint64_t event, float x) {
        tovik::BulletWaterHit hit;
        hit.point = {x, 0, 0, 1};
        // The first word is the count of events made before the splash. The x coordinate only
        // tells the splashes apart in the expected text, which matters because the weapon events
        // between them are identical. In the first case, 0 lands before both, 1 between them and
        // 9, past the end, after both.
        hit.cursor.words = {event, 0};
        return hit;
    };
    struct Case {
        const char* name;
        std::size_t events;
        std::vector<tovik::BulletWaterHit> hits;
        std::vector<std::string> posted;
    };
    const Case cases[] = {
        {"between and after the events",
         2,
         {splash(0, 3), splash(1, 4), splash(9, 5)},
         {"play 1 B_HIT_WATER at 3,0,0", "play 1 PISTOL on 100", "play 1 B_HIT_WATER at 4,0,0",
          "play 1 PISTOL on 100", "play 1 B_HIT_WATER at 5,0,0"}},
        {"no events", 0, {splash(0, 4), splash(3, 5)},
         {"play 1 B_HIT_WATER at 4,0,0", "play 1 B_HIT_WATER at 5,0,0"}},
    };
    for (const Case& c : cases) {
        // Each case needs its own Pilot: the queue keeps what was posted, so a shared one would
        // show the first case's sounds again in the second.
        Pilot p;
        CombatPlayFrame frame;
        for (std::size_t i = 0; i < c.events; ++i) frame.events.push_back(weapon_event(0, 0, "PISTOL", 1));
        frame.water_hits = c.hits;
        tovik::play::post_combat_frame_sounds(frame, p.level.world, p.stage.actor_ids, p.sounds);
        std::vector<std::string> posted;
        for (const GameSoundMessage& m : p.sounds.queue()) posted.push_back(message_text(m));
        EXPECT_EQ(posted, c.posted) << c.name;
    }
}

// The zoom sounds come first, one line each with the zooming actor's object
// ID, and each posts E_ZOOM on bank 1 on that actor: played when it starts,
// stopped when it ends; without the sound layer only the lines.
TEST(CombatFrameStage, ZoomSoundsArePrintedAndPostedOnTheZoomingActor) {
    Pilot p;
    CombatPlayFrame frame;
    frame.zoom_sounds = {{0, true, 35.5f}, {1, false, 65.0f}};
    // This shot is a decoy. Only the zoom list may be read here, so PISTOL must not turn up among
    // the posted sounds; it belongs to the function that posts the frame's other sounds.
    frame.events.push_back(weapon_event(0, 0, "PISTOL", 1));
    std::ostringstream lines;
    tovik::play::report_zoom_sounds(frame, p.stage.actor_ids, 12, lines, &p.sounds);
    const std::string golden =
        "Zoom sound start of 100 at frame 12 (00142f20: 0020f990, 004f2170 bank 1 E_ZOOM; zoom "
        "angle +e8 35.5 degrees)\n"
        "Zoom sound stop of 101 at frame 12 (00142f20: 0020eba0, 004f2170 bank 1 E_ZOOM; zoom "
        "angle +e8 65 degrees)\n";
    EXPECT_EQ(lines.str(), golden);
    std::vector<std::string> posted;
    for (const GameSoundMessage& m : p.sounds.queue()) posted.push_back(message_text(m));
    EXPECT_EQ(posted, (std::vector<std::string>{"play 1 E_ZOOM on 100", "stop 1 E_ZOOM on 101"}));

    std::ostringstream silent;
    // A null sound manager is accepted and changes nothing in the text. The queue still holds the
    // two messages from the first call, which shows that this call posted nothing.
    tovik::play::report_zoom_sounds(frame, p.stage.actor_ids, 12, silent, nullptr);
    EXPECT_EQ(silent.str(), golden);
    EXPECT_EQ(p.sounds.queue().size(), 2u);
    // A frame without zoom sounds says nothing.
    std::ostringstream none;
    tovik::play::report_zoom_sounds(CombatPlayFrame{}, p.stage.actor_ids, 12, none, &p.sounds);
    EXPECT_EQ(none.str(), "");
}

// The throw arc's preview line names the arc's first and last points; an
// arc without points is refused.
TEST(CombatFrameStage, TheThrowArcLineNamesItsEnds) {
    tovik::ThrowArc arc;
    // The middle point differs from both ends, so a line built from the wrong point would show. It
    // adds to the count of 3 and is not printed, and neither is the fourth component of a point.
    arc.points = {{1, 2, 1.5f, 1}, {1.5f, 4, 2.25f, 1}, {2, 6, 0.5f, 1}};
    EXPECT_EQ(tovik::play::throw_arc_line(arc, 42),
              "Throw arc preview (0025cdc0) at frame 42: 3 points from (1, 2, 1.5) to (2, 6, 0.5)\n");
    EXPECT_EQ(error_of([] { tovik::play::throw_arc_line(tovik::ThrowArc{}, 1); }),
              "Throw arc preview (0025cdc0): an arc without points");
}

TEST(CombatFrameStage, Refusals) {
    // One Pilot serves all cases and its session never begins a frame. The case of the stage run
    // without begin_frame depends on that, so no case may open one.
    Pilot p;
    struct Case {
        const char* what;
        std::function<void()> run;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"near miss of no actor",
         [&] {
             CombatPlayFrame frame;
             // The handle 0xb0000001 belongs to a population object and not to an actor, so there
             // is nobody for the near-miss sound to play on.
             frame.events.push_back(bullet_event(3, 0xb0000001));
             tovik::play::post_combat_frame_sounds(frame, p.level.world, p.stage.actor_ids, p.sounds);
         },
         "0022ba30: the near-miss candidate is not an actor of the world"},
        {"sound of a long name",
         [&] {
             CombatPlayFrame frame;
             // The name is exactly 16 characters long, the shortest that is refused; 15 is the
             // longest that fits.
             frame.events.push_back(weapon_event(0, 0, "A_NAME_OF_16_CHR", 1));
             tovik::play::post_combat_frame_sounds(frame, p.level.world, p.stage.actor_ids, p.sounds);
         },
         "Game sound: a sound name of 16 or more characters ('A_NAME_OF_16_CHR') (001ca210) is "
         "not hosted"},
        {"the frame not begun",
         [&] { tovik::play::run_combat_frame_stage(p.stage, p.level.world, 1, p.out); },
         "Combat play: end_frame without begin_frame"},
        {"a zoom sound of an actor past the object-ID table",
         [&] {
             CombatPlayFrame frame;
             // The table holds IDs for indexes 0 and 1, so index 2 is the first one past it. The
             // zoom report words this error itself, while the same index in a weapon event further
             // down ends in std::out_of_range.
             frame.zoom_sounds = {{2, true, 40.0f}};
             std::ostringstream lines;
             tovik::play::report_zoom_sounds(frame, p.stage.actor_ids, 3, lines, &p.sounds);
         },
         "Zoom sound of actor 2, which has no object ID"},
        {"a sender of no actor",
         [&] { tovik::play::sender_object_id(p.level.world, p.stage.actor_ids, 0x100005, "00141e20 0016b4f0"); },
         "00141e20 0016b4f0: the sender is not an actor of the world (its +c is not hosted)"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.run), c.error) << c.what;
    EXPECT_EQ(tovik::play::sender_object_id(p.level.world, p.stage.actor_ids, 0x100001, "x"), 101);
    // An actor outside the object-ID table fails its bounds check.
    CombatPlayFrame frame;
    frame.events.push_back(weapon_event(2, 0, "PISTOL", 1));
    EXPECT_THROW(tovik::play::post_combat_frame_sounds(frame, p.level.world, p.stage.actor_ids, p.sounds),
                 std::out_of_range);
}

// The throws' own level of a player (object 100) and an NPC (101) with one
// grenade in flight, thrown by `thrower`.
struct ThrownGrenade {
    tovik::test::RealLevel level;
    // The throws are made from the level and `world` is a reference into it, so the level must
    // come first and the whole fixture must stay where it was built.
    std::unique_ptr<tovik::CombatThrows> throws = level.make();
    const tovik::ActorWorld& world = level.w.world;
    // The key launch_item gave the grenade. Thrown-item events refer to the item by this number,
    // and tests add a little to it to get an item the throw world does not hold.
    std::uint64_t key = 0;
    explicit ThrownGrenade(std::uint64_t thrower) {
        // The hand matrix has unrotated axes and its origin 1.5 up. The launch names its source
        // twice, by handle and by object ID, with the ID worked out as 100 plus the thrower's
        // index.
        const tovik::CombatMatrix hand{tovik::CombatPoint{1, 0, 0, 0}, tovik::CombatPoint{0, 1, 0, 0},
                                       tovik::CombatPoint{0, 0, 1, 0},
                                       tovik::CombatPoint{0, 0, 1.5f, 1}};
        key = throws->throw_world().launch_item(
            {world.actor(thrower).handle(), static_cast<std::int32_t>(100 + thrower)}, hand,
            tovik::test::kRealGrenade, {10, 0, 0, 1}, 0.3f);
    }
};

// The thrown items' noises follow the throw frame's events: a grenade that
// bounced as it landed is heard at its thrower (which the throws still hold
// in flight), a blast's notice at the blast point from its sender; other
// events are not heard. A source that no longer resolves stops the level.
TEST(CombatFrameStage, TheThrownItemsNoisesBecomeSenseEventsInTheirOrder) {
    const ThrownGrenade grenade(0);
    const std::unique_ptr<tovik::CombatThrows>& throws = grenade.throws;
    const tovik::ActorWorld& world = grenade.world;
    const std::uint64_t key = grenade.key;
    const auto event = [](std::uint64_t item, std::int32_t kind, std::uint64_t object,
                          std::int32_t code, float amount) {
        tovik::ThrowWorldEvent e;
        e.key = item;
        e.event.kind = kind;
        e.event.object = object;
        e.event.code = code;
        e.event.amount = amount;
        e.event.point = {1, 2, 3, 1};
        return e;
    };
    namespace kinds = tovik::thrown_event;
    tovik::CombatThrowFrame frame;
    // For a notice `object` is the sender's handle, and for a bounce it is the item's own key,
    // which has to be traced to the thrower. Code becomes the sense class and amount the radius.
    // So the notice turns into kind 1 from 101 at the event's point, and the bounce noise into
    // kind 0 from 100 with no point. The bounce sound between them is for the ear only and adds
    // nothing.
    frame.throw_world.events = {event(key, kinds::kOwnerNotice, world.actor(1).handle(), 4, 20.0f),
                                event(key, kinds::kBounceSound, key, 0, 0.0f),
                                event(key, kinds::kBounceNoise, key, 5, 15.0f)};
    const std::vector<std::int32_t> ids{100, 101};
    std::vector<PlaySenseEvent> events;
    tovik::play::append_throw_sense_events(frame, throws.get(), world, ids, events);
    EXPECT_EQ(events, (std::vector<PlaySenseEvent>{{1, 4, 20.0f, 101, 0, {1, 2, 3, 1}},
                                                   {0, 5, 15.0f, 100, 0, {0, 0, 0, 0}}}));

    const std::string landed = "0016b4f0: a landed-projectile sound whose source no longer resolves";
    struct Case {
        const char* what;
        tovik::ThrowWorldEvent event;
        const tovik::CombatThrows* throws;
        std::vector<std::int32_t> ids;
        std::string error;
    };
    // The first three cases break the path from item to object ID at different steps: no throws to
    // ask, no such item, no ID for the thrower. All three give the same message, even the empty
    // table, which is not left to a bounds check. The notice never looks at the item, so it fails
    // with the sender's message instead.
    const std::vector<Case> cases = {
        {"no throws", event(key, kinds::kBounceNoise, key, 5, 15.0f), nullptr, ids, landed},
        {"an item no longer in flight", event(key + 7, kinds::kBounceNoise, key + 7, 5, 15.0f),
         throws.get(), ids, landed},
        {"a thrower past the object-ID table", event(key, kinds::kBounceNoise, key, 5, 15.0f),
         throws.get(), {}, landed},
        {"a notice from no actor", event(key, kinds::kOwnerNotice, 0x5000, 4, 20.0f), throws.get(),
         ids, "0025ad80 0016b420: the sender is not an actor of the world (its +c is not hosted)"},
    };
    for (const Case& c : cases) {
        tovik::CombatThrowFrame one;
        one.throw_world.events = {c.event};
        std::vector<PlaySenseEvent> none;
        EXPECT_EQ(error_of([&] { tovik::play::append_throw_sense_events(one, c.throws, world, c.ids, none); }),
                  c.error)
            << c.what;
    }
}

// A thrown item's bounce and end sounds play on its thrower after the
// throwing stars', whether the item still flies or has landed; an item the
// throw world no longer holds (or a level without throws) stops the level.
TEST(CombatFrameStage, AThrownItemsSoundsPlayOnItsThrowerWhileTheThrowWorldHoldsIt) {
    // The NPC throws the grenade and the star sound belongs to the player, so the owners 101 and
    // 100 show that each sound found its own actor.
    const ThrownGrenade grenade(1);
    const std::unique_ptr<tovik::CombatThrows>& throws = grenade.throws;
    const tovik::ActorWorld& world = grenade.world;
    const std::uint64_t key = grenade.key;
    const auto sound = [](std::uint64_t item, std::int32_t kind, std::string name) {
        tovik::ThrowWorldEvent e;
        e.key = item;
        e.event.kind = kind;
        e.event.object = item;
        e.event.name = std::move(name);
        return e;
    };
    namespace kinds = tovik::thrown_event;
    CombatPlayFrame frame;
    frame.throws_frame.emplace();
    frame.throws_frame->star_sounds = {0};
    // The noise event has no name and posts nothing: it is meant for NPC hearing and goes through
    // the sense events. Three thrown events therefore add only two sounds after the star's.
    frame.throws_frame->throw_world.events = {sound(key, kinds::kBounceSound, "G_BOUNCE"),
                                              sound(key, kinds::kBounceNoise, ""),
                                              sound(key, kinds::kEndSound, "G_END")};
    tovik::gsm_test::FakeGameSoundHost host;
    tovik::GameSoundManager sounds{&host};
    const std::vector<std::int32_t> ids{100, 101};
    tovik::play::post_combat_frame_sounds(frame, world, ids, sounds, throws.get());
    std::vector<std::string> posted;
    for (const GameSoundMessage& m : sounds.queue()) posted.push_back(message_text(m));
    EXPECT_EQ(posted, (std::vector<std::string>{"play 1 G_THROWING_STAR on 100", "play 1 G_BOUNCE on 101",
                                                "play 1 G_END on 101"}));

    CombatPlayFrame gone;
    gone.throws_frame.emplace();
    gone.throws_frame->throw_world.events = {sound(key + 5, kinds::kEndSound, "G_END")};
    // Two different failures lead to one message. With throws present the frame names key + 5, an
    // item they do not hold; with none, even the valid key of the first frame cannot be resolved.
    // The expected sounds were copied out earlier, so whatever these calls still queue has no
    // effect on them.
    for (tovik::CombatThrows* with : {throws.get(), static_cast<tovik::CombatThrows*>(nullptr)})
        EXPECT_EQ(error_of([&] {
                      tovik::play::post_combat_frame_sounds(with ? gone : frame, world, ids, sounds, with);
                  }),
                  "0025ad80: projectile sound owner is not retained");
}

// A flash's white-outs start the one vision flair: no delay, rising over
// 0.3 s, held and faded over the white-out's seconds; the step's last one
// is what stays.
TEST(CombatFrameStage, WhiteOutsStartTheVisionFlairAndTheLastOneStays) {
    tovik::CombatThrowFrame frame;
    tovik::VisionState vision;
    tovik::play::start_white_outs(frame, nullptr);  // nothing to start
    // Each entry is an actor index and a time in seconds. The second replaces the first outright:
    // hold and fade-out both become 4.5, and the times are neither added nor is the longer one
    // chosen. The other fields of the expected timer keep their defaults, so a delay or a leftover
    // from the first entry would fail the comparison.
    frame.blindness = {{0, 2.0f}, {0, 4.5f}};
    tovik::play::start_white_outs(frame, &vision);
    EXPECT_EQ(vision.flair_on, 1);
    tovik::FadeTimer expected;
    expected.fade_in = 0.3f;
    expected.hold = 4.5f;
    expected.fade_out = 4.5f;
    EXPECT_EQ(vision.flair_envelope, expected);
    // A missing vision state is an error only when there is something to start. The call with the
    // empty frame above accepted the same null pointer.
    EXPECT_EQ(error_of([&] { tovik::play::start_white_outs(frame, nullptr); }),
              "Combat: a flash white-out (00260990) before the level's vision flair exists");
}

TEST(CombatFrameStage, ReportSections) {
    Pilot p;
    CombatPlayFrame frame;
    frame.lines = {"00185d40 actor 1: slots off"};
    // A request names its target by handle, so 0 prints as "target none" and 0x100001 as 101. The
    // third field is the subtarget.
    frame.fire_requests.push_back({0, -1, 2, 0, {}, 0.0f});
    frame.fire_requests.push_back({0x100001, 101, 0, 0, {}, 0.0f});
    tovik::CombatEvent notice;
    notice.actor = 1;
    notice.fire_result = 1;
    frame.events.push_back(notice);
    // The top of a handle tells what the bullet hit and the rest is the number to print:
    // 0xb0000010 gives population object 16 and 0xa0000003 gives NIE record 3. A small value such
    // as 12 is a terrain resource.
    frame.events.push_back(bullet_event(4, 0xb0000010));
    frame.events.push_back(bullet_event(4, 0xa0000003));
    tovik::CombatEvent surface = bullet_event(4, 12);
    surface.bullet->decal.emplace();
    // A decal adds a second, indented line under the bullet's end. The property, sound, effect and
    // decal parts each have their own fields, and the values differ so that a mix-up shows.
    surface.bullet->decal->property = 5;
    surface.bullet->decal->sound_state = 2;
    surface.bullet->decal->sound_kind = 0;
    surface.bullet->decal->sound_name = "B_HIT_WOOD";
    surface.bullet->decal->effect_state = 1;
    surface.bullet->decal->decal_state = 2;
    surface.bullet->decal->texture = 9;
    surface.bullet->decal->blend = 8;
    surface.bullet->decal->size = 0.25f;
    frame.events.push_back(surface);
    tovik::CombatEvent blast = bullet_event(13, 0x100000);
    // For a blast the value is the damage. The owner is printed as the raw handle in decimal, so
    // 0x100000 appears as 1048576 and not as object 100.
    blast.bullet->value = 40;
    frame.events.push_back(blast);
    tovik::CombatEvent incendiary = bullet_event(11, 0);
    incendiary.bullet->value = 1;
    frame.events.push_back(incendiary);
    frame.events.push_back(bullet_event(2, 0x100001));  // passing an actor: no line
    // These damage records are made by hand and nobody was really hurt. The report takes health
    // and life state from the world, so it shows 100 and life state 0 even beside the kill line.
    // The damage lines come near the end although this list is filled early: the order belongs to
    // the report, not to the frame.
    frame.hit_effects.push_back({1, tovik::ActorDamageResult{true, std::nullopt}});
    frame.hit_effects.push_back({1, tovik::ActorDamageResult{}});
    // Flashlight notices: a click, the spot registered, the HUD's two
    // gadget icons.
    frame.flashlight_notices = {{0, tovik::GogglesEvent{0, 1}},
                                {0, tovik::GogglesEvent{2, 0}},
                                {1, tovik::GogglesEvent{7, 1}},
                                {0, tovik::GogglesEvent{8, 0x103}}};
    tovik::BulletWaterHit water;
    water.point = {3, 4, -0.5f, 1};
    // Only the last two numbers are printed: 17 as the triangle and 0x10002 as terrain resource
    // 65538.
    water.source = {2, 17, 0x10002};
    frame.water_hits.push_back(water);
    tovik::ReloadRecord reload;
    reload.notices = {"Ammo transferred"};
    frame.reload_records.push_back(reload);
    frame.throws_frame.emplace();
    frame.throws_frame->star_sounds = {0};
    tovik::ActorThrowLaunch launch;
    launch.actor = 1;
    launch.launch.flight.key = 0x5000001;
    launch.launch.flight.weapon_id = 44;
    launch.launch.target = {4, 5, 6, 1};
    frame.throws_frame->launches.push_back(std::move(launch));
    // Melee hits by outcome, on an actor and on an object; a flash's
    // white-out.
    frame.throws_frame->melee_hit_log = {
        {0, p.level.world.actor(kNpc).handle(), {tovik::MeleeOutcome::stunned, false, false}},
        {0, 0xb0000001, {tovik::MeleeOutcome::unhurt, false, false}},
        {1, 0, {tovik::MeleeOutcome::nothing, false, false}}};
    frame.throws_frame->blindness = {{0, 2.5f}};
    tovik::HudObject hud;
    // p.stage.report is the memory shared with the next call and holds what has already been
    // printed. Passing a HUD object also puts the reload notice into its ticker, besides printing
    // the line.
    tovik::play::print_combat_frame_report(frame, p.session, p.level.world, p.stage.actor_ids, {},
                                           p.stage.report, 9, p.out, &hud);
    EXPECT_EQ(hud.ticker_slots[0].text, "Ammo transferred");
    EXPECT_TRUE(hud.ticker_slots[0].in_use);
    // A later frame does not repeat the kill.
    CombatPlayFrame later;
    // The same kill flag for the same actor comes again, but the shared memory drops the line and
    // only the damage is printed. The HUD values have not moved either, so frame 10 has no HUD
    // line.
    later.hit_effects.push_back({1, tovik::ActorDamageResult{true, std::nullopt}});
    // Without a HUD object the gadget icons are named as missing.
    later.flashlight_notices = {{0, tovik::GogglesEvent{7, 0}}, {1, tovik::GogglesEvent{6, 1}}};
    tovik::play::print_combat_frame_report(later, p.session, p.level.world, p.stage.actor_ids, {},
                                           p.stage.report, 10, p.out);
    EXPECT_EQ(p.out.str(),
              "Combat at frame 9: 00185d40 actor 1: slots off\n"
              "Fire request at frame 9: target none subtarget 2\n"
              "Fire request at frame 9: target 101 subtarget 0\n"
              "Fire at frame 9 by 101: not fired\n"
              "Bullet 7 ended on population object 16 at frame 9 (1, 2, 3)\n"
              "Bullet 7 ended on NIE record 3 at frame 9 (1, 2, 3)\n"
              "Bullet 7 ended on terrain resource 12 at frame 9 (1, 2, 3)\n"
              "  surface property 5: sound 0 B_HIT_WOOD, effect 00232120(4), decal 9 mode 8 size "
              "0.250000\n"
              "Bullet 7 explosion at frame 9: blast 0021a200 owner 1048576 damage 40 (1, 2, 3)\n"
              "Bullet 7 hold block at frame 9: sound G_GRENEXP_INCIN at frame +50 (port-only: +100 "
              "is stale stack without a static hit) (1, 2, 3)\n"
              "Flashlight at frame 9 of 100: click sound 004f0c50 E_FLASHLIGHT (0020f860; "
              "gameSound with --mission-scripts) value 1\n"
              "Flashlight at frame 9 of 100: spot registered (0022c650) value 0\n"
              "Flashlight at frame 9 of 101: HUD flashlight 00244a80 value 1\n"
              "Flashlight at frame 9 of 100: HUD goggles 00244b20 value 259\n"
              "Bullet crossed water at frame 9 (3, 4, -0.5) terrain resource 65538 triangle 17: "
              "point splash 002b2b70 radius 1.25 (the world water manager, with the effect "
              "table) and B_HIT_WATER (00278160: 001ca210 -> 0020f860 -> 003c9420(004ffb50, 0), "
              "posted to the sound system)\n"
              "HUD notice at frame 9 (00242b00 ticker): Ammo transferred\n"
              "Star release sound at frame 9 by 100 (G_THROWING_STAR, 0020f990)\n"
              "Melee hit at frame 9 by 100 on 101 (00141880): stunned\n"
              "Melee hit at frame 9 by 100 on object 2952790017 (00141880): refused\n"
              "Melee hit at frame 9 by 101 on none (00141880): no effect\n"
              "Throw launch at frame 9 by 101 (00141e20): projectile 83886081 item 44 toward (4, "
              "5, 6)\n"
              "White-out requested for 100 at frame 9: 00260990(1, 0, 0.3, 2.5, 2.5)\n"
              "Damage at frame 9: 101 health 100 armor 0\n"
              "Kill at frame 9: 101 (life state 0)\n"
              "Damage at frame 9: 101 health 100 armor 0\n"
              "HUD at frame 9: lock none, aim 0 x 0, markers 0 (0 enemies), meter 0, ammo "
              "\"40/160\", health 0, armor 0\n"
              "Flashlight at frame 10 of 100: HUD flashlight 00244a80 value 0 (no HUD object)\n"
              "Flashlight at frame 10 of 101: goggle mode 001992b0 (not native) value 1\n"
              "Damage at frame 10: 101 health 100 armor 0\n");
    CombatPlayFrame odd;
    // Kind 9 is the first one past the known notices. The report stops with an error instead of
    // skipping it, so a new kind must be given a line of its own.
    odd.flashlight_notices = {{0, tovik::GogglesEvent{9, 0}}};
    EXPECT_EQ(error_of([&] {
                  tovik::play::print_combat_frame_report(odd, p.session, p.level.world,
                                                         p.stage.actor_ids, {}, p.stage.report, 11,
                                                         p.out);
              }),
              "Combat report: a flashlight notice of kind 9 outside 0..8");
    // The three forms a target can take: handle 0 is "none", an actor's handle gives its object
    // ID, and everything else prints as "object" with the handle in decimal.
    EXPECT_EQ(tovik::play::combat_target_label(p.level.world, p.stage.actor_ids, 0), "none");
    EXPECT_EQ(tovik::play::combat_target_label(p.level.world, p.stage.actor_ids, 0x100001), "101");
    EXPECT_EQ(tovik::play::combat_target_label(p.level.world, p.stage.actor_ids, 0xb0000001),
              "object 2952790017");
}

// The throws' sections between the HUD notices and the damage, in their
// order, each over its list: throw starts by what the start routine
// answered, melee starts, stunned actions, the air taser's events by name
// (its line-effect bookkeeping unprinted), one-shot ends, model slot
// resets, the thrown items' bounces, blasts, areas and ends, their areas'
// flashes and blindings, white-outs and the IR switch's commands. An empty
// throws frame prints none of them.
TEST(CombatFrameStage, TheThrowsSectionsPrintInTheirOrder) {
    Pilot p;
    const auto report = [&p](const CombatPlayFrame& frame) {
        // Clearing the stream makes each result hold one call's text only. The report memory is
        // kept on purpose, so the second empty frame prints nothing and the large frame after it
        // has no HUD line.
        p.out.str("");
        tovik::play::print_combat_frame_report(frame, p.session, p.level.world, p.stage.actor_ids,
                                               {}, p.stage.report, 9, p.out);
        return p.out.str();
    };
    CombatPlayFrame empty;
    empty.throws_frame.emplace();
    EXPECT_EQ(report(empty),
              "HUD at frame 9: lock none, aim 0 x 0, markers 0 (0 enemies), meter 0, ammo "
              "\"40/160\", health 0, armor 0\n");
    EXPECT_EQ(report(empty), "");

    const std::uint64_t npc = p.level.world.actor(kNpc).handle();
    // The taser events carry seconds and radii in integer fields, so the float's bits are stored
    // unchanged. A plain conversion would turn 0.5 into 0.
    const auto bits = [](float f) { return std::bit_cast<std::int32_t>(f); };
    CombatPlayFrame frame;
    frame.reload_records.push_back({1, 0, {}, {"Ammo transferred"}});
    frame.hit_effects.push_back({1, tovik::ActorDamageResult{}});
    tovik::CombatThrowFrame& t = frame.throws_frame.emplace();
    // The answer holds two bytes. With 0x0101 the start is accepted, 0x0001 has the low byte only
    // and is refused because the state was already requested, and 0 means no secondary component
    // or no armed action. The last field separates a star's start from an ordinary one and counts
    // only when accepted.
    t.throw_starts = {{0, 0x0101, 1}, {0, 0x0101, 0}, {1, 0x0001, 0}, {1, 0, 0}};
    t.star_sounds = {0};
    tovik::MeleeAttackLogEntry takedown;
    takedown.attacker = 0;
    takedown.target = {npc, true};
    // The third flag decides between the accepted and the refused one-shot: it is all that differs
    // in the results of `swing` and `refused`. An entry with no flag set prints "not started".
    // `refused` sets no attacker and so prints as 100, index 0.
    takedown.result = {true, true, false, false, false};
    takedown.camera.emplace();
    tovik::MeleeAttackLogEntry swing;
    swing.attacker = 1;
    swing.result = {true, false, true, false, true};
    tovik::MeleeAttackLogEntry refused;
    refused.target = {0xb0000001, false};
    refused.result = {true, false, false, false, true};
    t.melee_log = {takedown, swing, refused, tovik::MeleeAttackLogEntry{}};
    t.melee_hit_log = {{0, npc, {tovik::MeleeOutcome::damaged, false, false}}};
    // The three answers are read in order. None set means ignored; the first alone means handled;
    // the second adds the tased_loop, and the third the queued motion.
    t.stunned_actions = {{1, 1, {1, 1, 0}}, {1, 0, {1, 0, 1}}, {1, 1, {1, 0, 0}}, {0, 0, {}}};
    // The fields mean different things by event name. In "state" and "release" the fourth is the
    // new state and the last the old one, so 2 and 1 print as "1 -> 2". In "damage" the amount is
    // the first component of the point, and in "noise" the radius is the last field. A sound with
    // no target prints as positional. Creating and destroying the effect print nothing, so 18
    // events give 16 lines.
    t.taser_events = {{0, "create effect", 1, 0, {}, 667, 0},
                      {0, "fire", npc, 0, {1, 2, 3, 1}, 0, 5},
                      {0, "fire busy", 0, 1, {0, 12, 1, 1}, 0, 0},
                      {0, "state", npc, 2, {}, bits(0.5f), 1},
                      {0, "release", npc, 3, {}, bits(2.25f), 2},
                      {0, "sound", npc, 0, {}, 0x4f12d0, 0},
                      {0, "sound", 0, 0, {4, 5, 6, 1}, 0x4f1470, 0},
                      {0, "stop sound", npc, 0, {}, 0x4f12d0, 0},
                      {0, "effect", npc, 0, {1, 0, 0, 0}, 2, 1},
                      {0, "effect", npc, 0, {1, 0, 0, 0}, 1, 0},
                      {0, "damage", npc, 0, {10000, 0, 0, 0}, 1, 4},
                      {0, "camera", npc, 0, {}, 0, 0},
                      {0, "camera release", 0, 0, {}, 0, 0},
                      {0, "flak", npc, 0, {}, 0, 0},
                      {0, "noise", 0, 0, {7, 8, 9, 1}, 100, bits(12.5f)},
                      {0, "burn", 0, 0, {1, 1, 0, 1}, 0, 0},
                      {0, "statistic", 0, 6, {}, 0, 0},
                      {0, "destroy effect", 1, 0, {}, 667, 0}};
    tovik::ActorThrowLaunch launch;
    launch.actor = 1;
    launch.launch.flight.key = 0x5000001;
    launch.launch.flight.weapon_id = 44;
    launch.launch.target = {4, 5, 6, 1};
    t.launches.push_back(std::move(launch));
    t.secondary_events = {{0, {1, 7, 4, 0x100000, 0.1f}}};
    t.releases = {1};
    namespace kinds = tovik::thrown_event;
    const auto thrown = [](std::int32_t kind, std::int32_t code, std::string name) {
        tovik::ThrowWorldEvent e;
        e.key = 0x5000001;
        e.event.kind = kind;
        e.event.code = code;
        e.event.name = std::move(name);
        return e;
    };
    // The bounce noise and the removal print nothing here. For a blast the code is the damage,
    // 150. The "detonated" line comes from the ended_items list and not from these events.
    t.throw_world.events = {thrown(kinds::kBounceNoise, 0, ""),
                            thrown(kinds::kBounceSound, 0, "G_BOUNCE"),
                            thrown(kinds::kBlast, 150, ""), thrown(kinds::kArea, 0, ""),
                            thrown(kinds::kRemoval, 0, "")};
    t.throw_world.ended_items = {0x5000001};
    const auto area = [](std::uint32_t kind, std::uint64_t actor, float amount) {
        tovik::ThrowAreaOutput o;
        o.area = 7;
        o.output.kind = kind;
        o.output.actor = actor;
        o.output.amount = amount;
        return o;
    };
    // Output kind 1 prints nothing, 4 is a flash and 5 a blinding, with the amount as seconds. The
    // actor is given by handle, so 0x100000 reads 100. The new_areas list has no line either,
    // since the area event already reports it.
    t.throw_world.area_outputs = {area(1, npc, 0), area(4, npc, 30), area(5, 0x100000, 1.5f)};
    t.throw_world.new_areas = {7};
    t.throw_world.ended_areas = {7};
    t.blindness = {{0, 1.5f}};
    // The first inner number selects the command: 1 sets the render byte, 0 calls the HUD and 2
    // plays a sound. They print in list order, not sorted by that number.
    t.ir_events = {{0, {1, 6, 1, {}}}, {0, {0, 2, 1, {}}}, {0, {2, 0x4F0DF0, 0, {}}}};
    EXPECT_EQ(
        report(frame),
        "HUD notice at frame 9 (00242b00 ticker): Ammo transferred\n"
        "Throw start at frame 9 by 100: accepted (00197140: one-shot 0x16; star message "
        "004eeed0, a replication, not delivered locally)\n"
        "Throw start at frame 9 by 100: accepted (00197560: one-shot 0x16)\n"
        "Throw start at frame 9 by 101: refused (state 0x16 already requested)\n"
        "Throw start at frame 9 by 101: no secondary component or action 24 armed\n"
        "Star release sound at frame 9 by 100 (G_THROWING_STAR, 0020f990)\n"
        "Melee start at frame 9 by 100: target 101 (takedown), takedown ran, takedown camera\n"
        "Melee start at frame 9 by 101: target none, swing started, one-shot accepted\n"
        "Melee start at frame 9 by 100: target object 2952790017, swing started, one-shot "
        "refused\n"
        "Melee start at frame 9 by 100: target none, not started\n"
        "Melee hit at frame 9 by 100 on 101 (00141880): damaged\n"
        "Stunned action at frame 9 on 101 code 1 (001a9bc8): tased_loop installed\n"
        "Stunned action at frame 9 on 101 code 0 (001a9bc8): retained motion queued\n"
        "Stunned action at frame 9 on 101 code 1 (001a9bc8): handled\n"
        "Stunned action at frame 9 on 100 code 0 (001a9bc8): ignored\n"
        "Air taser at frame 9 by 100: fire (00266200) target 101 subtarget 5 from state 0, "
        "aim (1, 2, 3)\n"
        "Air taser at frame 9 by 100: fire busy (00266200) target none subtarget 0 from "
        "state 1, aim (0, 12, 1)\n"
        "Air taser at frame 9 by 100: state 1 -> 2 (00262d90), shock 0.5s, victim 101\n"
        "Air taser at frame 9 by 100: release 2 -> 3 (00263080), shock 2.25s, victim 101\n"
        "Air taser at frame 9 by 100: sound 0x4f12d0 on 101 (to 004ffb50)\n"
        "Air taser at frame 9 by 100: sound 0x4f1470 positional (to 004ffb50)\n"
        "Air taser at frame 9 by 100: stop sound\n"
        "Air taser at frame 9 by 100: effect kind 2 on on 101 (00185d40)\n"
        "Air taser at frame 9 by 100: effect kind 1 off on 101 (00185d40)\n"
        "Air taser at frame 9 by 100: damage 10000 type 4 category 1 to 101 (vcall +100)\n"
        "Air taser at frame 9 by 100: camera target 101 (00131540)\n"
        "Air taser at frame 9 by 100: camera release\n"
        "Air taser at frame 9 by 100: flak jacket stopped it on 101 (00242fa0)\n"
        "Air taser at frame 9 by 100: noise radius 12.5 at (7, 8, 9) (0016b420, not "
        "delivered)\n"
        "Air taser at frame 9 by 100: burn at (1, 1, 0) (00232120)\n"
        "Air taser at frame 9 by 100: statistic knockout (00333f10 id 6)\n"
        "Throw launch at frame 9 by 101 (00141e20): projectile 83886081 item 44 toward (4, "
        "5, 6)\n"
        "Throw one-shot end at frame 9 for 100: embedded code 7 (action 4)\n"
        "Model slot 0 of 101 set to the item's null part at frame 9 (00141cd0)\n"
        "Projectile 83886081 bounced at frame 9 (sound \"G_BOUNCE\")\n"
        "Projectile 83886081 exploded at frame 9 (damage 150)\n"
        "Projectile 83886081 made an area at frame 9\n"
        "Projectile 83886081 detonated at frame 9\n"
        "Area 7 flashed 101 for 30 s at frame 9 (+33ac)\n"
        "Area 7 blinded 100 for 1.5 s at frame 9 (+33a8)\n"
        "Area 7 done at frame 9\n"
        "White-out requested for 100 at frame 9: 00260990(1, 0, 0.3, 1.5, 1.5)\n"
        "IR switch of 100 at frame 9: slot-6 render byte 1 (00142e00, +24a2; 003855d0 draws "
        "the light part while it is set)\n"
        "IR switch of 100 at frame 9: HUD 00244a80(2, 1) (no HUD object)\n"
        "IR switch of 100 at frame 9: sound 0x4f0df0 (0020f860); +346f 0\n"
        "Damage at frame 9: 101 health 100 armor 0\n");
    // An event of an actor past the object-ID table fails its bounds check.
    CombatPlayFrame odd;
    odd.throws_frame.emplace().stunned_actions = {{2, 1, {}}};
    EXPECT_THROW(report(odd), std::out_of_range);
}

// A backpack made in the frame names its owner, what was put in it, its
// contents stream slot by slot and its place in the world, before the
// throws' sections.
TEST(CombatFrameStage, ABackpackMadeInTheFrameIsPrintedWithItsContentsAndPlace) {
    tovik::test::backpack_level::Level v;
    // make_backpack answers with an address, while the session's calls and the frame's lists use
    // the number counted from the base, so the base is taken off once here.
    const std::uint64_t n = v.s.make_backpack(1, false) - tovik::kBackpackAddressBase;
    v.s.run_backpack(n, [](tovik::WeaponBackpackOps& ops) {
        ops.add(tovik::test::linked_level::kRifle, 5, 3, 0);
    });
    CombatPlayFrame frame;
    // The frame holds only the backpack's number. Contents, object and place are looked up in the
    // session when the report runs, so the rifle has to be added before that.
    frame.created_backpacks = {n};
    frame.throws_frame.emplace().star_sounds = {0};
    tovik::play::CombatReportMemory memory;
    // The HUD line prints when its text differs from this remembered one. A text that no HUD line
    // can equal makes sure it appears, which shows the backpack and the throws' section both
    // coming before it.
    memory.hud_text = "unchanged";
    std::ostringstream out;
    tovik::play::print_combat_frame_report(frame, v.s, v.l.world, {100, 101}, {}, memory, 4, out);
    // Object 1 of the level's first category, in region 7 with the run-time
    // box rule's pickup box around the NPC (the model is smaller).
    EXPECT_EQ(out.str(),
              "Backpack at frame 4 from 101 (001a3520):; contents [slot 0 item 1 x1]; object "
              "1000001 at (0, 0, 0) region +2f8 7 +2f4 0; hotbox 0 (-2.5, -2.5, -4) .. (2.5, 2.5, "
              "4)\n"
              "Star release sound at frame 4 by 100 (G_THROWING_STAR, 0020f990)\n"
              "HUD at frame 4: lock none, aim 0 x 0, markers 0 (0 enemies), meter 0, ammo "
              "\"5/20\", health 0, armor 0\n");
    // A backpack number past the table fails its bounds check.
    frame.created_backpacks = {n + 1};
    EXPECT_THROW(tovik::play::print_combat_frame_report(frame, v.s, v.l.world, {100, 101}, {},
                                                        memory, 5, out),
                 std::out_of_range);
}

// A pickup from a backpack names where it came from, its sounds, what the
// taker holds after it and whether the backpack went; its notices follow,
// the player's on the HUD ticker, the co-op partner's (actor 1, which holds
// only the rifle) on its own.
TEST(CombatFrameStage, ABackpackPickupIsPrintedWithItsNotices) {
    struct Case {
        const char* routine;
        std::optional<std::uint64_t> partner;
        const char* expected;
    };
    const Case cases[] = {
        {"00251920", std::nullopt,
         "Backpack pickup at frame 4 (pickup menu 00251920) of 1000001: sound 4f1af0 (0020f860; "
         "gameSound with --mission-scripts) armor 30/100; inventory [slot 0 item 0 5/20] [slot 5 item 103 0/0] "
         "current 0; backpack kept\n"
         "HUD notice at frame 4 (00242b00 ticker): Keycard Pick up\n"},
        {"001762c0", 1,
         "Coop partner (port-only) Backpack pickup at frame 4 (001774c8 -> 00254600 -> 00254da0) "
         "of 1000001: sound 4f1af0 (0020f860; gameSound with --mission-scripts) armor 30/100; "
         "inventory [slot 0 item 0 5/20] current 0; backpack kept\n"
         "Coop partner (port-only) notice at frame 4 (its own 00242b00 ticker, not drawn): "
         "Keycard Pick up\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        tovik::test::backpack_level::Level v;
        const std::uint64_t n = v.s.make_backpack(1, false) - tovik::kBackpackAddressBase;
        CombatPlayFrame frame;
        tovik::BackpackTransaction t;
        t.backpack = n;
        t.routine = c.routine;
        // Event 15 brings the sound printed in the pickup line. The transaction also carries the
        // armour after the pickup, while the inventory is that of the actor named in `actor`, or
        // the player's when there is none. That is why the partner's line lacks slot 5.
        t.events = {{15, 0x4f1af0, 0, 0, {}}, {14, 0, 0, 0, {}}};
        t.strings = {"Keycard Pick up"};
        t.armour = 30;
        t.armour_maximum = 100;
        t.actor = c.partner;
        frame.backpack_transactions = {t};
        tovik::play::CombatReportMemory memory;
        std::ostringstream out;
        tovik::play::print_combat_frame_report(frame, v.s, v.l.world, {100, 101}, {}, memory, 4, out);
        const std::string text = out.str();
        // Keeps the text before the HUD values line, which prints because the memory is new. The
        // cut does not hit the notice line, since "HUD notice at frame" does not contain "HUD at
        // frame".
        EXPECT_EQ(text.substr(0, text.find("HUD at frame")), c.expected);
        // A transaction of a backpack past the table fails its bounds check.
        frame.backpack_transactions[0].backpack = n + 1;
        EXPECT_THROW(tovik::play::print_combat_frame_report(frame, v.s, v.l.world, {100, 101}, {},
                                                            memory, 5, out),
                     std::out_of_range);
    }
}

// The report's last two sections print on change only: the HUD's values
// the first time and again when one of them moves (the lock, the threat
// meter, a shot's ammo, the meters once a HUD shows them), and an actor's
// burning byte going 0, 1, 1, 0 gives two lines.
TEST(CombatFrameStage, BurningAndTheHudValuesPrintWhenTheyChange) {
    Pilot p;
    const auto report = [&p](const CombatPlayFrame& frame, std::uint32_t f,
                             tovik::HudObject* hud = nullptr) {
        p.out.str("");
        tovik::play::print_combat_frame_report(frame, p.session, p.level.world, p.stage.actor_ids,
                                               {}, p.stage.report, f, p.out, hud);
        return p.out.str();
    };
    EXPECT_EQ(report({}, 1),
              "HUD at frame 1: lock none, aim 0 x 0, markers 0 (0 enemies), meter 0, "
              "ammo \"40/160\", health 0, armor 0\n");
    EXPECT_EQ(report({}, 2), "");
    tovik::SoloActorSimulation& npc = p.level.world.actor(kNpc);
    npc.set_burning(1);
    // The fire damage is shown for reference and does not trigger a line by itself. It stays 12
    // after the burning byte is cleared, so both lines carry it.
    npc.health().fire_damage = 12;
    EXPECT_EQ(report({}, 3), "Burning at frame 3: 101 +326a 1 (+33b0 12)\n");
    EXPECT_EQ(report({}, 4), "");
    npc.set_burning(0);
    EXPECT_EQ(report({}, 5), "Burning at frame 5: 101 +326a 0 (+33b0 12)\n");
    // The lock and the meter, at three significant digits.
    p.session.lock_state().lock = {npc.handle(), 101};
    CombatPlayFrame threat;
    threat.hud_targets_result = 0.123456f;
    EXPECT_EQ(report(threat, 6),
              "HUD at frame 6: lock 101, aim 0 x 0, markers 0 (0 enemies), "
              "meter 0.123, ammo \"40/160\", health 0, armor 0\n");
    // A HUD with both meters shows the player's health and armour.
    tovik::HudObject hud;
    hud.health_meter = 0;
    hud.armour_meter = 1;
    tovik::SoloActorSimulation& player = p.level.world.actor(0);
    player.health().hit_points = 50.0f;
    player.set_armour(50, 200);
    // The same threat frame is passed again so that the meter stays at 0.123 and only health and
    // armour move; an empty frame would set the meter back to 0. The printed 22.5 and 33.8 are
    // meter readings, not the raw 50 hit points and 50 armour. Without a HUD object both were 0.
    EXPECT_EQ(report(threat, 7, &hud),
              "HUD at frame 7: lock 101, aim 0 x 0, markers 0 (0 enemies), "
              "meter 0.123, ammo \"40/160\", health 22.5, armor 33.8\n");
    EXPECT_EQ(report(threat, 8, &hud), "");
}

}  // namespace combat_frame_stage_test
