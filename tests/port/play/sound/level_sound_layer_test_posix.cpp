// The level's sound layer on the sound host's level disc: its lines, its
// refusals, and a sound object triggered at a frame that the WAV capture
// holds from that frame on, read back with Python's wave and numpy.

#include "level_sound_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "actor_animation_receivers.h"
#include "actor_fixtures.h"
#include "actor_world.h"
#include "disc_test_support.h"
#include "error_text.h"
#include "iso_fixture.h"
#include "level_frame_loop.h"
#include "plain_iso_writer.h"
#include "play_hosts.h"
#include "play_options.h"
#include "play_sound_frame.h"
#include "play_sound_requests.h"
#include "player_camera.h"
#include "sound_host_fixture.h"
#include "temp_dir.h"
// A build without the tools these tests need gives none of their paths.
#if __has_include("tovik_test_paths.h")
#include "tovik_test_paths.h"
#endif

namespace level_sound_layer_test {
namespace {

using tovik::test::error_of;
namespace play = tovik::play;

constexpr std::uint32_t kPlayer = 0x00030000;
constexpr std::uint32_t kTone = 0x00080001;  // SND: the bank's TONE, played when triggered
constexpr std::uint32_t kHum = 0x00080002;   // SND: autostarted, owning its sound

tovik::PopulationSoundObject sound_object(std::uint32_t id, std::string name, std::uint32_t kind,
                                          std::uint8_t owns) {
    tovik::PopulationSoundObject record;
    record.id = id;
    record.label = std::move(name);
    record.value_a = kind;
    record.byte_a = owns;
    record.position = {1, 2, 0};
    return record;
}

struct SoundLevel {
    tovik::test::TempDir dir;
    std::unique_ptr<tovik::disc_test::OpenImage> open;
    tovik::ActorWorld actors{tovik::SoloCollisionWorld{}};
    std::uint64_t player = actors.add_player({}, nullptr, std::nullopt, {}, true);
    play::PlayOptions options;
    tovik::Population population;
    std::vector<tovik::NpcRosterEntry> roster;
    tovik::GameSoundManager* slot = nullptr;
    std::ostringstream out;

    // `quips`: the level's SNDQSN.HOG members in place of the sound tests'.
    explicit SoundLevel(
        const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>* quips = nullptr) {
        std::vector<tovik::disc_test::FixtureFile> files;
        for (const auto& [path, bytes] : tovik::shost_test::sound_disc_files())
            files.push_back({path, quips != nullptr && path == "GAMEDATA/TEST/SNDQSN.HOG"
                                       ? tovik::shost_test::make_aligned_hog(*quips)
                                       : bytes});
        open = std::make_unique<tovik::disc_test::OpenImage>(
            tovik::disc_test::make_iso(dir.path(), "sound", files));
        options.mission = "TEST";
        tovik::PopulationNpc npc;
        npc.id = kPlayer;
        population.npcs = {npc};
        tovik::NpcRosterEntry entry;
        entry.kind = 1;
        roster = {entry};
        population.sound_objects = {sound_object(kTone, "TONE", 1, 0),
                                    sound_object(kHum, "ENV0", 3, 1)};
    }
    std::unique_ptr<play::LevelSoundLayer> set_up(std::vector<play::ActorTableEntry> npcs = {}) {
        return play::set_up_level_sound_layer({open->image,
                                               options,
                                               population,
                                               roster,
                                               actors,
                                               player,
                                               nullptr,
                                               nullptr,
                                               &slot,
                                               {player},
                                               {},
                                               std::move(npcs)},
                                              out);
    }
};

// The layer loads the level's banks, builds the sound objects, fills the
// session's manager slot and says what it made; it takes the slot back when
// it goes.
TEST(LevelSoundLayer, TheLayerLoadsTheLevelsSoundsAndBuildsItsSoundObjects) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    SoundLevel level;
    auto layer = level.set_up();
    const std::string text = level.out.str();
    EXPECT_NE(text.find("SND: sound objects (00212ee0): 2 records, 1 autostart (+1f1, "
                        "zone-driven), 1 own their sound (+1f2, positional)\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("\nSound: .*WEPS.BNK"))) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("\ngameSound \\(001c9ea0\\): HOGs [0-9]+, QSN "
                                                   "-?[0-9]+, ZMEDIA -?[0-9]+, MUSIC -?[0-9]+; "
                                                   "mixed headless at 48 kHz\n")))
        << text;
    EXPECT_EQ(layer->player_key, kPlayer);
    EXPECT_EQ(level.slot, &layer->hosts->sound_manager());
    ASSERT_NE(layer->sound_objects, nullptr);
    EXPECT_TRUE(layer->sound_objects->state(kHum).autostart);
    EXPECT_FALSE(layer->sound_objects->state(kTone).autostart);
    EXPECT_EQ(layer->capture, nullptr);
    EXPECT_EQ(layer->device, nullptr);
    EXPECT_TRUE(layer->hosts->unfilled_slots().empty())
        << ::testing::PrintToString(layer->hosts->unfilled_slots());
    layer.reset();
    EXPECT_EQ(level.slot, nullptr);
}

// The sounds an NPC makes (its shots) are owned by its object key: the NPCs
// present at setup and one a generator adds later resolve to their actors,
// the player's key to actor 0, and an unknown key still stops the sound.
TEST(LevelSoundLayer, NpcsOwnTheirSoundsByTheirObjectKeys) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    SoundLevel level;
    tovik::test::RecordingAnimation animation;
    tovik::test::RecordingController controller;
    const std::uint64_t guard = level.actors.add_ai_actor(tovik::test::npc_config(), &animation,
                                                          {}, {&controller}, true, {});
    auto layer = level.set_up({{true, 0x00070002u, guard}});
    const play::SoundOwners owners(*layer->owners);
    EXPECT_EQ(owners.find_sound_owner_actor(0x00070002u, "00150c60").actor_index, guard);
    EXPECT_EQ(owners.on_owner_serial(0x00070002u), 0x00070002u);
    EXPECT_EQ(owners.find_sound_owner_actor(kPlayer, "00150c60").actor_index, 0u);
    EXPECT_EQ(error_of([&] { owners.find_sound_owner_actor(0x00070009u, "00150c60"); }),
              "gameSound: 00150c60 of object 458761, not a hosted actor");
    const std::uint64_t spawned = level.actors.add_ai_actor(tovik::test::npc_config(), &animation,
                                                            {}, {&controller}, true, {});
    play::add_sound_owner_actor(*layer, 0x00070009u, spawned);
    EXPECT_EQ(owners.find_sound_owner_actor(0x00070009u, "00150c60").actor_index, spawned);
}

// Every actor's sound hooks, as the actors present at setup and those a
// generator makes later get them: a positioned sound posted for the next
// pump or delivered at once, and a timed event that refuses to run once its
// actor was deleted.
TEST(LevelSoundLayer, TheActorHooksPostSoundsAndGuardTimedEvents) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    SoundLevel level;
    auto layer = level.set_up();
    tovik::GameSoundManager& manager = layer->hosts->sound_manager();
    // An NPC that came after the setup, as a generator's would.
    tovik::test::RecordingAnimation animation;
    tovik::test::RecordingController controller;
    const std::uint64_t npc = level.actors.add_ai_actor(tovik::test::npc_config(), &animation, {},
                                                        {&controller}, true, {});
    play::install_actor_hooks(layer->actor_hooks, npc, 0x00070005u);
    const play::ActorSoundHooks hooks = play::actor_sound_hooks(layer->actor_hooks, npc, 0x00070005u);
    const std::size_t queued = manager.queue().size();
    hooks.play_sound_at(1, "TONE", {4, 5, 6, 1}, false);
    ASSERT_EQ(manager.queue().size(), queued + 1);
    const tovik::GameSoundMessage& posted = manager.queue().back();
    EXPECT_EQ(tovik::game_sound_name(posted.request.name), "TONE");
    EXPECT_EQ(posted.request.position, (std::array<float, 4>{4, 5, 6, 1}));

    std::vector<std::function<void()>> scheduled;
    layer->hosts->sound_host().on_script_callback_list = [&scheduled](std::int32_t,
                                                                      std::function<void()> step) {
        scheduled.push_back(std::move(step));
    };
    int ran = 0;
    hooks.schedule_actor_event(10, [&ran] { ++ran; });
    hooks.schedule_actor_event(20, [&ran] { ++ran; });
    ASSERT_EQ(scheduled.size(), 2u);
    scheduled[0]();
    EXPECT_EQ(ran, 1);
    level.actors.remove(npc);
    level.actors.delete_actor(npc);
    EXPECT_EQ(error_of(scheduled[1]),
              "Actor timed event 004da870 fired after its actor was deleted (001b95c0 reads the "
              "freed +c)");
    EXPECT_EQ(ran, 1);
    // Once the layer goes, the hooks the actors keep refuse instead of
    // reaching a manager that is gone.
    layer.reset();
    EXPECT_EQ(error_of([&] { hooks.play_sound_at(1, "TONE", {}, true); }),
              "gameSound: the sound manager 004ffb50 is not hosted");
}

struct VoiceLan final : play::LanSoundCore {
    void broadcast_sound(bool, bool, std::int32_t, const std::string&, std::int32_t,
                         std::uint32_t, std::uint8_t) override {}
    void send_player_sound(std::uint16_t, bool, std::int32_t, const std::string&, std::int32_t,
                           std::uint32_t, std::uint8_t) override {}
    // Client 2's key: its speaker number is 3.
    std::uint32_t local_player_key() const override { return 0x03000001u; }
    void send_npc_message(std::uint32_t, std::uint8_t, std::uint8_t,
                          const std::vector<std::uint32_t>&) override {}
};

// An actor's voice line (a death cry, a friendly kill's remark) is named by
// the level's voice-line number, the line and its speaker, and plays at once
// from the level's voice archive: outside a network game the speaker is 0;
// in one the player speaks by the local player's key and an NPC by its
// object; a remote human's line is left to its own console, and no
// voice-line number names nothing. None of them ends the level.
TEST(LevelSoundLayer, AnActorsVoiceLinePlaysByItsLevelLineAndSpeaker) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    enum class Who { player, npc, remote };
    struct Case {
        const char* name;
        std::int32_t voice_set;
        bool lan;
        Who who;
        std::string playing;  // the quip that plays, or empty
        std::string line;
    };
    constexpr std::uint32_t kNpc = 0x05070005u;  // speaker number 5
    const std::vector<Case> cases = {
        {"player alone", 3, false, Who::player, "3_8_0", "Sound: voice line 3_8_0 of object 196608 (0018c770)"},
        {"guard alone", 3, false, Who::npc, "3_9_0", "Sound: voice line 3_9_0 of object 84344837 (0018c770)"},
        {"player on LAN", 3, true, Who::player, "3_8_3", "Sound: voice line 3_8_3 of object 196608 (0018c770)"},
        {"guard on LAN", 3, true, Who::npc, "3_9_5", "Sound: voice line 3_9_5 of object 84344837 (0018c770)"},
        {"remote human", 3, true, Who::remote, "", "Sound: voice line 9 of remote player 4 left to its own console (0018c770)"},
        {"no voice-line number", 0, false, Who::player, "", "Sound: voice line 8 of object 196608 names nothing (voice-line number 0)"},
    };
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> quips = {
        {"HELLO.QSN", tovik::shost_test::pattern(0x300, 1)}};
    for (const char* name : {"3_8_0", "3_9_0", "3_8_3", "3_9_5"})
        quips.emplace_back(std::string(name) + ".QSN", tovik::shost_test::pattern(0x300, 2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundLevel level(&quips);
        auto layer = level.set_up();
        tovik::GameSoundManager& manager = layer->hosts->sound_manager();
        tovik::test::RecordingAnimation animation;
        tovik::test::RecordingController controller;
        const std::uint64_t other = level.actors.add_ai_actor(
            tovik::test::npc_config(), &animation, {}, {&controller}, true, {});
        play::install_actor_hooks(layer->actor_hooks, other, kNpc);
        VoiceLan lan;
        if (c.lan) {
            layer->world->lan = &lan;
            layer->world->actor_handle = [](std::uint64_t index) { return index; };
            if (c.who == Who::remote) layer->world->remote_players.push_back({kNpc, other, 4, 0, false});
        }
        layer->actor_hooks->voice_set = [&c] { return c.voice_set; };
        const std::size_t before = level.out.str().size();
        if (c.who == Who::player) {
            level.actors.actor(level.player).friendly_kill_voice(8);
        } else {
            level.actors.actor(other).friendly_kill_voice(9);
        }
        EXPECT_EQ(level.out.str().substr(before), c.line + "\n");
        for (const char* name : {"3_8_0", "3_9_0", "3_8_3", "3_9_5"})
            EXPECT_EQ(manager.is_quip_playing(name), name == c.playing) << name;
        layer->world->lan = nullptr;
    }
}

tovik::ActorAnimationSoundRequest animation_sound(std::uint8_t kind, std::uint32_t word,
                                                  std::string_view name) {
    tovik::ActorAnimationSoundRequest request;
    request.kind = kind;
    request.word = word;
    std::copy(name.begin(), name.end(), request.record.begin());
    return request;
}

// The sounds an actor's animation and landings ask for (steps, ladders,
// grunts, hit voices) reach the manager owned by the actor's object: a
// kind-1 request stops the named sound, any other plays it on the object,
// in the bank its word names (a hit or death voice's static descriptor gives
// its bank), posted or delivered at once.
TEST(LevelSoundLayer, AnActorsAnimationSoundsPlayOrStopOnItsObject) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    constexpr std::uint32_t kGuard = 0x00070002u;
    SoundLevel level;
    tovik::test::RecordingAnimation animation;
    tovik::test::RecordingController controller;
    const std::uint64_t guard = level.actors.add_ai_actor(tovik::test::npc_config(), &animation,
                                                          {}, {&controller}, true, {});
    auto layer = level.set_up({{true, kGuard, guard}});
    tovik::GameSoundManager& manager = layer->hosts->sound_manager();

    // The player got its hooks at setup: its hit voice is queued on its
    // roster object.
    std::size_t queued = manager.queue().size();
    level.actors.actor(level.player).play_sound_by_id(0x4ef0b0, false);
    ASSERT_EQ(manager.queue().size(), queued + 1);
    EXPECT_EQ(manager.queue().back().kind, tovik::GameSoundMessage::kPlay);
    EXPECT_EQ(tovik::game_sound_name(manager.queue().back().request.name), "B_HIT_PC_M");
    EXPECT_EQ(manager.queue().back().request.owner, kPlayer);
    EXPECT_EQ(manager.queue().back().request.kind, 1);

    play::install_actor_hooks(layer->actor_hooks, guard, kGuard);
    const play::ActorSoundHooks hooks = play::actor_sound_hooks(layer->actor_hooks, guard, kGuard);
    struct Case {
        const char* what;
        std::uint8_t kind;
        std::uint32_t word;
        const char* name;
        std::uint8_t message;
        std::int32_t bank;
    };
    const Case cases[] = {
        {"a ladder step", 0, 0, "F_LADDER_M", tovik::GameSoundMessage::kPlay, 0},
        {"a grunt", 0, 1, "M_GRUNT", tovik::GameSoundMessage::kPlay, 1},
        {"a ladder slide's end", 1, 0, "O_SLIDE_LADDER", tovik::GameSoundMessage::kStop, 0},
        {"a death voice", 0, 0x4f0430, "V_NPC_DETH_F", tovik::GameSoundMessage::kPlay, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        queued = manager.queue().size();
        hooks.play_animation_sound(animation_sound(c.kind, c.word, c.name), false);
        ASSERT_EQ(manager.queue().size(), queued + 1);
        const tovik::GameSoundMessage& posted = manager.queue().back();
        EXPECT_EQ(posted.kind, c.message);
        EXPECT_EQ(tovik::game_sound_name(posted.request.name), c.name);
        EXPECT_EQ(posted.request.kind, c.bank);
        EXPECT_EQ(posted.request.owner, kGuard);
    }
    // At once: nothing is queued, the sound takes a slot now.
    tovik::PlayerCamera camera;
    layer->camera = &camera;
    queued = manager.queue().size();
    hooks.play_animation_sound(animation_sound(0, 0, "TONE"), true);
    EXPECT_EQ(manager.queue().size(), queued);
    bool playing = false;
    for (std::size_t i = 0; i < tovik::GameSoundManager::kSlotCount; ++i)
        playing = playing || (tovik::game_sound_name(manager.slot(i).sound.name) == "TONE" &&
                              manager.slot(i).sound.owner == kGuard);
    EXPECT_TRUE(playing);

    EXPECT_EQ(error_of([&] {
                  hooks.play_animation_sound(animation_sound(0, 0x123456, "X"), false);
              }),
              "Game sound: 00123456 is not a static sound descriptor");
    EXPECT_EQ(error_of([&] {
                  hooks.play_animation_sound(animation_sound(0, 0, "ABCDEFGHIJKLMNOP"), false);
              }),
              "Game sound: a sound name of 16 or more characters ('ABCDEFGHIJKLMNOP') (001ca210) "
              "is not hosted");
    layer.reset();
    EXPECT_EQ(error_of([&] { hooks.play_animation_sound(animation_sound(0, 0, "TONE"), true); }),
              "gameSound: the sound manager 004ffb50 is not hosted");
}

TEST(LevelSoundLayer, AMissingPlayerOrLevelSoundsStopTheSetup) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    struct Case {
        const char* name;
        bool no_player;
        std::string mission;
        std::string error;
    };
    const Case cases[] = {
        {"no player entry", true, "TEST", "gameSound: no roster entry for the player"},
        // The sound host's own refusal passes through.
        {"a level without sound archives", false, "NOSUCH",
         "Game sound host: opening 'GAMEDATA\\NOSUCH\\SND.HOG' (ISO file component not found: "
         "NOSUCH) (003f96e0) is not hosted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundLevel level;
        if (c.no_player) level.roster.clear();
        level.options.mission = c.mission;
        EXPECT_EQ(error_of([&] { level.set_up(); }), c.error);
        EXPECT_EQ(level.slot, nullptr);
    }
}

// Walking into the sound object's box triggers it: in the level's frame
// loop its bank sound plays from the frame its line names, and the capture
// is silent before.
TEST(LevelSoundLayer, ATriggeredSoundObjectIsInTheCaptureFromItsFrame) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    SoundLevel level;
    const std::string wav = (level.dir.path() / "level.wav").string();
    level.options.audio_wav = std::filesystem::path(wav).wstring();
    auto layer = level.set_up();
    EXPECT_NE(level.out.str().find("mixed headless at 48 kHz into " + wav + "\n"),
              std::string::npos)
        << level.out.str();
    ASSERT_NE(layer->capture, nullptr);
    // Thirty frames of the level's frame loop, one step of 1/30 s each; the
    // player walks into the sound object's box in the step of frame 12.
    std::ostringstream loop_out;
    play::FrameLoop loop{level.actors, level.player, loop_out};
    loop.scripted = true;
    loop.clock.live = false;
    loop.fixed_step = 1.0f / 30.0f;
    loop.frame_limit = 30;
    tovik::SoundGOBJ& objects = *layer->sound_objects;
    loop.test_hooks.step_world = [&objects](play::FrameLoop& l, const tovik::SoloActorFrameInput&) {
        if (l.frame == 12) objects.trigger(kTone);
    };
    play::attach_level_sound(*layer, loop);
    play::run_frame_loop(loop);
    layer.reset();
    std::smatch found;
    const std::string text = level.out.str();
    ASSERT_TRUE(
        std::regex_search(text, found,
                          std::regex("Sound object 524289 TONE type 1: play 0020f990 -> 004ffb50 "
                                     "\\(owner none\\) at frame ([0-9]+)\n")))
        << text;
    const int frame = std::stoi(found[1]);
    EXPECT_EQ(frame, 12);
#ifndef TOVIK_CHECK_LEVEL_TONE
    GTEST_SKIP() << "python3 with numpy missing: the capture's tone is not checked";
#else
    // 1,600 frames of 48 kHz a step; the tone is the bank's sine of 441 Hz
    // played three semitones up.
    const double hertz = 441.0 * std::pow(2.0, 3.0 / 12.0);
    const std::string command = std::string("'") + TOVIK_TONE_PYTHON + "' '" +
                                TOVIK_CHECK_LEVEL_TONE + "' '" + wav + "' " +
                                std::to_string(frame * 1600) + " " + std::to_string(hertz) +
                                " > '" + (level.dir.path() / "tone.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream report(level.dir.path() / "tone.txt");
    const std::string said((std::istreambuf_iterator<char>(report)),
                           std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said.substr(0, 3), "OK ") << said;
#endif
}

// A script's quip plays in a level without its HUD object: its subtitle is
// not shown, and a line says so once; before, the start of its stream asked
// the sound host a HUD question nothing answered and the level ended. (With
// the HUD the level disc's spoken copy shows it.)
TEST(LevelSoundLayer, AScriptsQuipPlaysAndSaysOnceItsSubtitleIsNotShown) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> quips = {
        {"HELLO.QSN", tovik::shost_test::qsn_stream(20, false)}};
    SoundLevel level(&quips);
    auto layer = level.set_up();
    std::ostringstream loop_out;
    play::FrameLoop loop{level.actors, level.player, loop_out};
    loop.scripted = true;
    loop.clock.live = false;
    loop.fixed_step = 1.0f / 30.0f;
    loop.frame_limit = 40;
    tovik::GameSoundManager& manager = layer->hosts->sound_manager();
    loop.test_hooks.step_world = [&manager](play::FrameLoop& l, const tovik::SoloActorFrameInput&) {
        if (l.frame == 5 || l.frame == 25) manager.play_quip("HELLO", 0);
    };
    play::attach_level_sound(*layer, loop);
    EXPECT_EQ(error_of([&] { play::run_frame_loop(loop); }), "");
    layer.reset();
    const std::string text = level.out.str();
    const std::string line =
        "Quip subtitle (004ffc2c): the level has no HUD object; the quip plays without its subtitle\n";
    const std::size_t said = text.find(line);
    ASSERT_NE(said, std::string::npos) << text;
    EXPECT_EQ(text.find(line, said + 1), std::string::npos) << text;
}

// A positioned sound is heard from the player camera: its position and the
// word after it, the view heading; before the camera is built the sound
// stops the level naming the camera object.
TEST(LevelSoundLayer, APositionedSoundHearsFromThePlayerCamera) {
    EXPECT_EQ(error_of([] { play::sound_camera(nullptr); }),
              "gameSound: the camera object 004ffc14 was read before the player camera exists");
    tovik::PlayerCamera camera;
    camera.camera_matrix[3] = {1, 2, 3, 1};
    camera.view_heading = 0.5f;
    const tovik::GameSoundCamera at = play::sound_camera(&camera);
    EXPECT_EQ(at.position, (std::array<float, 4>{1, 2, 3, 1}));
    EXPECT_EQ(at.yaw, 0.5f);
}

}  // namespace
}  // namespace level_sound_layer_test
