/*
 * Drives the sound manager through a host that records each call as text, then checks slot states,
 * the message queue and the exact calls made. A sound normally goes from a request through play
 * into a slot, update starts streamed ones, and report_handle moves the slot on when the host
 * announces a handle or an end. Reading the recorded calls with take_calls also clears them, so
 * each check covers only what happened since the last one, and the order of the statements inside
 * a test matters. Fades finish in callbacks that the host stores until run_scheduled runs them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "error_text.h"
#include "game_sound_fake_host.h"
#include "game_sound_manager.h"

namespace tovik::gsm_test {
namespace {

using test::error_of;

// A quip without owner, started and reported live with the handle.
void start_quip(LoadedLevel& level, const std::string& name, std::int32_t priority,
                std::int32_t handle) {
    // Playing a quip only puts its slot in kSlotStartStream. The update that follows starts the
    // stream, so a handle can be reported only after it.
    level.manager.play(level.manager.make_request(GameSoundManager::kQuip, name, 0, priority));
    level.manager.update();
    // The slot index is not known here, so the slot is found by name. The state test is needed as
    // well, because a slot that has ended keeps its name.
    for (std::size_t i = 0; i < GameSoundManager::kSlotCount; ++i)
        if (game_sound_name(level.manager.slot(i).sound.name) == name &&
            level.manager.slot(i).sound.state == kSlotStarted)
            level.manager.report_handle(handle, i);
    // Drops the calls of the start itself, so the caller's next check sees only its own.
    level.host.take_calls();
}

// A quip of priority 10 is already live in slot 0, and each case plays a second one with priority
// 5, 10 or 20. The comparison has three outcomes: drop, wait, or take over with a fade.
TEST(GameSoundPlayback, QuipsCompareTheirPriorityWithThePlayingOne) {
    struct Case {
        const char* what;
        std::int32_t priority;
        std::size_t queued;
        std::vector<std::string> calls;
        std::uint8_t new_slot_state;  // slot 1's state afterwards
    };
    // Only the takeover uses slot 1. The new quip gets its slot at once while the old one is still
    // fading, so for a time both hold a slot.
    const Case cases[] = {
        {"lower is dropped", 5, 0, {}, kSlotIdle},
        {"equal waits in the queue", 10, 1, {}, kSlotIdle},
        {"higher fades the playing one out",
         20,
         0,
         {lib(0x3a7ec0, {0x2001, 0, 480, 2}), "script_callback_list 2000"},
         kSlotStartStream},
    };
    for (const Case& c : cases) {
        LoadedLevel level;
        start_quip(level, "BYE", 10, 0x2001);
        level.manager.play(
            level.manager.make_request(GameSoundManager::kQuip, "BYE2", 0, c.priority));
        EXPECT_EQ(level.host.take_calls(), c.calls) << c.what;
        EXPECT_EQ(level.manager.queue().size(), c.queued) << c.what;
        EXPECT_EQ(level.manager.slot(1).sound.state, c.new_slot_state) << c.what;
        // Slot 0 stays live even in the takeover, because the fade is only requested here. It
        // becomes idle when the scheduled callback runs.
        EXPECT_EQ(level.manager.slot(0).sound.state, kSlotLive) << c.what;
        if (c.queued == 1) {
            const GameSoundMessage& m = level.manager.queue()[0];
            EXPECT_EQ(m.kind, GameSoundMessage::kPlayQuip);
            EXPECT_EQ(m.flags, 1);
            EXPECT_EQ(game_sound_name(m.request.name), "BYE2");
            EXPECT_EQ(m.request.priority, 10);
        }
        // Only the takeover schedules anything, so the other two cases skip this block.
        if (!level.host.scheduled.empty()) {
            // 2000 script milliseconds later the old quip stops.
            level.host.run_scheduled(0);
            EXPECT_EQ(level.manager.slot(0).sound.state, kSlotIdle);
            level.manager.update();
            const auto calls = level.host.take_calls();
            EXPECT_NE(std::find(calls.begin(), calls.end(), lib(0x3a8040, {0x2001})), calls.end());
        }
    }
}

// The quips wait because they do not outrank the live one. VOXLINE, Q1, Q2 and Q3 fill the four
// places; Q4 still gets in, and VOXLINE, the earliest, is the one that goes. DOOR came in between
// and stays, since the limit looks at quip messages only.
TEST(GameSoundPlayback, AtMostFourQuipsWait) {
    LoadedLevel level;
    start_quip(level, "BYE", 10, 0x2001);
    GameSoundManager& m = level.manager;
    // A bank-4 sound from a script is a quip message and counts toward the
    // limit; a bank sound message does not.
    m.play_snd(4, "VOXLINE");
    m.play_snd(0, "DOOR");
    for (const char* name : {"Q1", "Q2", "Q3", "Q4"})
        m.play(m.make_request(GameSoundManager::kQuip, name, 0, 10));
    // Each message becomes its kind number and its name, so that one comparison covers both the
    // kinds and the order of the queue.
    std::vector<std::string> queued;
    for (const GameSoundMessage& message : m.queue())
        queued.push_back(std::to_string(message.kind) + " " +
                         std::string(game_sound_name(message.request.name)));
    EXPECT_EQ(queued, (std::vector<std::string>{"0 DOOR", "1 Q1", "1 Q2", "1 Q3", "1 Q4"}));
    // There is one serial for each queued message, so five remain after VOXLINE has left. They
    // must stay in ascending order even when a message is taken out from ahead of others.
    EXPECT_EQ(m.serials().size(), 5u);
    EXPECT_TRUE(std::is_sorted(m.serials().begin(), m.serials().end()));
}

// The expected volumes fit 1024 * (1 - distance / range), cut to a whole number, with full volume
// up to a minimum distance. With no parameters set the numbers fit a minimum of 5 and a range of
// 200: 6 units give 1024 * 0.97 = 993.28, so 993, and 300 units give 0. The pan is an angle in
// degrees.
TEST(GameSoundPlayback, VolumeAndPanFollowListenerAndCamera) {
    const float kHalfPi = 1.57079637f;
    struct Case {
        const char* what;
        std::array<float, 4> position;
        // The first value is the sound's own minimum distance and the second its own range; all
        // zeros select the default fall-off. With 20 and 100, a sound 50 units away gets 1024 * (1
        // - 50 / 100) = 512, and one at 10 units is inside the minimum and gets 1024.
        std::array<std::int32_t, 4> parameters;
        // Without a listener there is no distance to measure, so the volume stays at 1024, but the
        // pan is still worked out from the position.
        std::optional<std::array<float, 4>> listener;
        // Without a camera the pan equals that of a camera turned by half a circle: 270 for a
        // sound on the positive x side. An unturned camera gives 89 for the same sound.
        std::optional<GameSoundCamera> camera;
        GameSoundManager::VolumePan expected;
    };
    const std::array<float, 4> origin{0.0f, 0.0f, 0.0f, 1.0f};
    // A pan of -1 means no direction and belongs to a sound at the zero position. A real angle of
    // 0 is a different result, as the row 6 units up the z axis shows. Values such as 89 and 179
    // come from cutting an angle just below 90 or 180 down to a whole degree.
    const Case cases[] = {
        {"300 units", {300, 0, 0, 1}, {}, origin, {}, {0, 270}},
        {"100 units", {100, 0, 0, 1}, {}, origin, {}, {512, 270}},
        {"4 units", {4, 0, 0, 1}, {}, origin, {}, {1024, 270}},
        {"5 units, the minimum", {0, 5, 0, 1}, {}, origin, {}, {1024, 179}},
        {"6 units", {0, 0, 6, 1}, {}, origin, {}, {993, 0}},
        {"not positioned", {0, 0, 0, 1}, {}, origin, {}, {1024, -1}},
        {"behind", {0, -100, 0, 1}, {}, origin, {}, {512, 0}},
        {"left", {-100, 0, 0, 1}, {}, origin, {}, {512, 89}},
        {"own fall-off", {50, 0, 0, 1}, {20, 100, 0, 0}, origin, {}, {512, 270}},
        {"inside its own minimum", {10, 0, 0, 1}, {20, 100, 0, 0}, origin, {}, {1024, 270}},
        // Past 2^21 units the console's 32-bit products wrapped to a loud
        // volume; the sound stays silent.
        {"3,000,000 units", {3.0e6f, 0, 0, 1}, {}, origin, {}, {0, 270}},
        {"no listener", {100, 0, 0, 1}, {}, std::nullopt, {}, {1024, 270}},
        {"camera", {100, 0, 0, 1}, {}, origin, GameSoundCamera{{0, 0, 0, 1}, 0.0f}, {512, 89}},
        {"camera turned a quarter",
         {100, 0, 0, 1},
         {},
         origin,
         GameSoundCamera{{0, 0, 0, 1}, kHalfPi},
         {512, 360}},
        {"camera turned half",
         {100, 0, 0, 1},
         {},
         origin,
         GameSoundCamera{{0, 0, 0, 1}, 2 * kHalfPi},
         {512, 270}},
    };
    for (const Case& c : cases) {
        FakeGameSoundHost host;
        host.listener = c.listener;
        host.camera = c.camera;
        GameSoundManager manager(&host);
        GameSoundRequest request = manager.make_request(0, "HUM", 0, 0);
        request.position = c.position;
        // The parameters below are set on slot 0, so the request has to land there. ASSERT ends
        // the test if it does not, as the later checks would then read the wrong slot.
        ASSERT_EQ(manager.allocate_slot(request, kSlotStarted), 0);
        manager.set_slot_parameters(0, c.parameters);
        EXPECT_EQ(manager.volume_and_pan(0), c.expected) << c.what;
    }
}

// An owned slot takes its position from the owner's view each time the volume is asked for, and
// the owner's serial tells whether it is still the same owner. The serial is 40 when the slot is
// taken; 41 at the time of the question means that the owner has gone.
TEST(GameSoundPlayback, OwnedSoundsFollowTheirOwner) {
    struct Case {
        const char* what;
        GameSoundOwnerView view;
        std::uint32_t serial_now;
        GameSoundManager::VolumePan expected;
    };
    // An owner that is disabled, absent or retired silences the sound with volume 0 and pan 0.
    // That differs from an owner that is gone, where the slot falls back to a zero position and
    // plays at 1024 with pan -1.
    const Case cases[] = {
        {"live owner 100 units away", {1, 1, 0, 2, {100, 0, 0, 1}}, 40, {512, 270}},
        {"disabled owner", {0, 1, 0, 2, {100, 0, 0, 1}}, 40, {0, 0}},
        {"absent owner", {1, 0, 0, 2, {100, 0, 0, 1}}, 40, {0, 0}},
        {"retired owner", {1, 1, 1, 2, {100, 0, 0, 1}}, 40, {0, 0}},
        // A gone owner no longer counts: the slot's own (zero) position rules.
        {"owner gone", {1, 1, 0, 2, {100, 0, 0, 1}}, 41, {1024, -1}},
    };
    for (const Case& c : cases) {
        FakeGameSoundHost host;
        host.listener = std::array<float, 4>{0, 0, 0, 1};
        host.serials[9] = 40;
        host.views[9] = c.view;
        GameSoundManager manager(&host);
        // An owned slot forgets the request's position: it follows its owner.
        GameSoundRequest request = manager.make_request(0, "HUM", 9, 0);
        // This position would give volume 0 and pan 270. No row expects that pair, so a slot that
        // wrongly kept it would fail every case.
        request.position = {300, 0, 0, 1};
        ASSERT_EQ(manager.allocate_slot(request, kSlotStarted), 0);
        // The change has to come after the slot is taken, so that the slot still holds the old
        // serial 40 for the comparison.
        host.serials[9] = c.serial_now;
        EXPECT_EQ(manager.volume_and_pan(0), c.expected) << c.what;
    }
    FakeGameSoundHost host;
    host.listener = std::array<float, 4>{0, 0, 0, 1};
    GameSoundManager manager(&host);
    GameSoundRequest request = manager.make_request(0, "HUM", 0, 0);
    // A sound without owner keeps the request's position, so the NaN reaches the conversion to a
    // whole number. That conversion reports an error instead of returning some arbitrary volume.
    request.position = {std::nanf(""), 0, 0, 1};
    manager.allocate_slot(request, kSlotStarted);
    EXPECT_EQ(error_of([&] { manager.volume_and_pan(0); }), "NPC AI: cvt.w.s of a NaN");
}

// A bank sound starts within play itself and needs no update. Its name goes to the sound library
// along with the bank, and the volume and pan follow in a second call once listener and camera
// have been read.
TEST(GameSoundPlayback, BankSoundsPlayByNameFromTheirBank) {
    LoadedLevel level;
    level.host.listener = std::array<float, 4>{0, 0, 0, 1};
    GameSoundManager& m = level.manager;
    GameSoundRequest shot = m.make_request(1, "SHOT", 0, 0);
    shot.position = {100, 0, 0, 1};
    m.play(shot);
    // The order counts: the sound is started first and then set to its volume. 512 and 270 are the
    // values for 100 units along x, 1024 * (1 - 100 / 200) = 512.
    EXPECT_EQ(level.host.take_calls(),
              (std::vector<std::string>{
                  "sound_mode", lib(0x3a8000, with_name({0x30000, 0, w(-1)}, "SHOT", {0})),
                  "positioned_listener", "positioned_camera",
                  lib(0x3a8070, with_name({0x30000, 0}, "SHOT", {512, 270, 0, 0, 0}))}));
    EXPECT_EQ(m.slot(0).sound.state, kSlotStarted);
    EXPECT_EQ(m.slot(0).sound.slot_index, 0);
    EXPECT_EQ(m.slot(0).looping, 1);

    // Outside play modes 15 and 2 bank sounds wait in the queue; the shell
    // bank's play anyway.
    struct Case {
        std::uint8_t mode;
        std::int32_t kind;
        bool plays;
    };
    const Case cases[] = {{15, 0, true}, {2, 1, true}, {0, 0, false}, {3, 2, false}, {0, 3, true}};
    // These kinds lie below 0 and above 5, outside the kinds in use. They are turned away before
    // the host is asked for its sound mode, so no call is recorded and nothing is queued.
    for (const std::int32_t kind : {-1, -7, 6}) {
        LoadedLevel other;
        other.manager.play(other.manager.make_request(kind, "BEEP", 0, 0));
        EXPECT_TRUE(other.host.calls.empty()) << kind;
        EXPECT_TRUE(other.manager.queue().empty()) << kind;
        EXPECT_EQ(other.manager.slot(0).sound.state, kSlotIdle) << kind;
    }
    for (const Case& c : cases) {
        LoadedLevel other;
        other.host.mode = c.mode;
        other.manager.play(other.manager.make_request(c.kind, "BEEP", 0, 0));
        EXPECT_EQ(other.manager.slot(0).sound.state, c.plays ? kSlotStarted : kSlotIdle);
        // A sound that may not play yet takes no slot. Its request is kept whole in a single
        // queued message.
        EXPECT_EQ(other.manager.queue().size(), c.plays ? 0u : 1u);
        if (!c.plays) {
            EXPECT_EQ(other.manager.queue()[0].kind, GameSoundMessage::kPlay);
            EXPECT_EQ(other.manager.queue()[0].flags, 1);
        }
    }
}

TEST(GameSoundPlayback, AFullSlotTableDropsNewSoundsSilently) {
    LoadedLevel level;
    GameSoundManager& m = level.manager;
    // Every slot is filled with a sound of its own name, so the next request finds no free one.
    for (std::size_t i = 0; i < GameSoundManager::kSlotCount; ++i)
        m.play(m.make_request(0, "S" + std::to_string(i), 0, 0));
    level.host.take_calls();
    m.play(m.make_request(0, "EXTRA", 0, 0));
    // The mode is still asked for, but no library call follows, and the request is not queued for
    // a later try either.
    EXPECT_EQ(level.host.take_calls(), (std::vector<std::string>{"sound_mode"}));
    EXPECT_TRUE(m.queue().empty());
    // The host reports the first sound ended; its slot is free again once the
    // update has stopped its handle.
    m.report_handle(0x99, 0);
    // A report of 0 makes the slot idle but leaves 0x99 in it as its handle. While a handle is
    // left the slot cannot be reused, which is why the update must come before the allocation.
    m.report_handle(0, 0);
    m.update();
    EXPECT_EQ(m.allocate_slot(m.make_request(0, "EXTRA", 0, 0), kSlotStarted), 0);
}

// Follows one fade from track to track. While it is pending, transition_out names the slot that
// fades and transition_in the slot that will start when the fade ends; a later request changes
// only the incoming one.
TEST(GameSoundPlayback, MusicTransitions) {
    LoadedLevel level;
    GameSoundManager& m = level.manager;
    m.play(m.make_request(GameSoundManager::kMusic, "THEME", 0, 0));
    m.update();
    m.report_handle(0x3001, 0);
    level.host.take_calls();

    // The same track again: the playing slot is left alone, the new one starts at once.
    m.play(m.make_request(GameSoundManager::kMusic, "theme", 0, 0));
    EXPECT_TRUE(level.host.take_calls().empty());
    EXPECT_EQ(m.slot(0).sound.state, kSlotLive);
    EXPECT_EQ(m.slot(1).sound.state, kSlotStartStream);
    // Slot 1 is freed by hand so that the next request takes it again and the slot numbers below
    // hold.
    m.slot(1).sound.state = kSlotIdle;

    // Another track fades the playing one and starts when the fade ends; a
    // third asked for meanwhile takes its place as the incoming track.
    m.play(m.make_request(GameSoundManager::kMusic, "OTHER", 0, 0));
    EXPECT_EQ(level.host.take_calls(), (std::vector<std::string>{lib(0x3a7ec0, {0x3001, 0, 480, 2}),
                                                                 "script_callback_list 2000"}));
    // The incoming track waits as kSlotStarted, a state that update does not start. Only the
    // callback at the end of the fade moves it to kSlotStartStream.
    EXPECT_EQ(m.slot(1).sound.state, kSlotStarted);
    EXPECT_EQ(m.transition_out(), 0);
    EXPECT_EQ(m.transition_in(), 1);
    m.play(m.make_request(GameSoundManager::kMusic, "THIRD", 0, 0));
    // The fade already runs, so a third track must not ask for another fade or schedule a second
    // callback.
    EXPECT_TRUE(level.host.take_calls().empty());
    EXPECT_EQ(m.transition_in(), 2);
    // The callback makes the old slot idle and hands the start to slot 2, the incoming track at
    // that moment.
    level.host.run_scheduled(0);
    EXPECT_EQ(m.slot(0).sound.state, kSlotIdle);
    EXPECT_EQ(m.slot(1).sound.state, kSlotStarted);  // forgotten: it waits for a report
    EXPECT_EQ(m.slot(2).sound.state, kSlotStartStream);
    EXPECT_FALSE(m.transition_pending());

    // A missing track waits and is tried again every frame.
    m.update();
    EXPECT_EQ(m.slot(2).sound.state, kSlotStartStream);
    EXPECT_EQ(level.host.take_calls(),
              (std::vector<std::string>{lib(0x3a8040, {0x3001}), lib(0x3a85e0)}));

    // A music stream that ends or fails is tried again.
    m.slot(2).sound.state = kSlotStarted;
    m.report_handle(0, 2);
    EXPECT_EQ(m.slot(2).sound.state, kSlotStartStream);
}

TEST(GameSoundPlayback, StopAllQuipsStopsWithoutFade) {
    LoadedLevel level;
    GameSoundManager& m = level.manager;
    start_quip(level, "BYE", 10, 0x2001);
    // The copy takes over name, state and handle. The next line gives it a handle of its own, so
    // that the two stops can be told apart.
    m.slot(1) = m.slot(0);  // a second playing quip
    m.slot(1).sound.handle = 0x2002;
    m.stop_all_quips();
    m.pump({});
    // The slots are already idle here, but no library call has gone out, neither a fade nor a
    // stop. The handles stay in the slots until the next update stops them in slot order.
    EXPECT_EQ(level.host.take_calls(), (std::vector<std::string>{"multiplayer_active"}));
    EXPECT_EQ(m.slot(0).sound.state, kSlotIdle);
    EXPECT_EQ(m.slot(1).sound.state, kSlotIdle);
    m.update();
    EXPECT_EQ(level.host.take_calls(),
              (std::vector<std::string>{lib(0x3a8040, {0x2001}), lib(0x3a8040, {0x2002}),
                                        lib(0x3a85e0)}));
}

// The request "intro" is looked up as the level name followed by _INTRO.VPK, and if that is
// missing, once more with the last character of the level name left off. The 15-letter level finds
// its track under 14 letters this way. A 16-letter level works only when its full name is present,
// since the retry reports an error for it.
TEST(GameSoundPlayback, IntroTracksAreNamedAfterTheLevel) {
    struct Case {
        std::string level;
        std::vector<std::pair<std::string, std::uint32_t>> members;
        std::string error;
        std::int64_t sector;  // -1: nothing started
    };
    // The sector is the file's start plus the offsets in units of 2048 bytes. For M01 this is 400
    // + 4096 / 2048 + 8192 / 2048 = 400 + 2 + 4 = 406.
    const Case cases[] = {
        {"M01", {{"M01_INTRO.VPK", 8192}}, "", 406},
        {"ABCDEFGHIJKLMNO", {{"ABCDEFGHIJKLMN_INTRO.VPK", 2048}}, "", 403},
        {"ABCDEFGHIJKLMNOP", {{"ABCDEFGHIJKLMNOP_INTRO.VPK", 0}}, "", 402},
        {"ABCDEFGHIJKLMNOP",
         {{"ABCDEFGHIJKLMNO_INTRO.VPK", 0}},
         "Game sound: a level name of 16 or more characters in the INTRO retry (001c8ee4) is not "
         "hosted",
         -1},
        {"M02", {{"THEME.VPK", 0}}, "", -1},
    };
    for (const Case& c : cases) {
        FakeGameSoundHost host;
        host.level = c.level;
        host.hog_tables["GAMEDATA\\" + c.level + "\\SND.HOG"] =
            make_hog("GAMEDATA\\" + c.level + "\\SND.HOG", 100, 2048, {});
        host.hog_tables["ZMEDIA\\MUSIC.HOG"] = make_hog("ZMEDIA\\MUSIC.HOG", 400, 4096, c.members);
        GameSoundManager manager(&host);
        manager.load_level_sounds();
        manager.play(manager.make_request(GameSoundManager::kMusic, "intro", 0, 0));
        host.take_calls();
        // The name is resolved in update and not in play, so this is where the error of the long
        // name appears.
        EXPECT_EQ(error_of([&] { manager.update(); }), c.error) << c.level;
        const auto calls = host.take_calls();
        if (c.sector < 0) {
            // With or without an error, a track that is not found leaves its slot waiting to
            // start.
            EXPECT_EQ(manager.slot(0).sound.state, kSlotStartStream) << c.level;
            continue;
        }
        // 1024 and -1 are the volume and pan of a sound without a position, so music plays at full
        // volume and without direction.
        const std::string start = lib(
            0x3a7190, {static_cast<std::uint32_t>(c.sector), 0, 0, 0, 1024, w(-1), 1, 0, 0, 4, 0});
        EXPECT_NE(std::find(calls.begin(), calls.end(), start), calls.end()) << c.level;
        EXPECT_EQ(manager.slot(0).sound.state, kSlotStarted) << c.level;
    }
}

// One stop ends one sound at most. The best match of the owner wins over the lower slot number:
// with owners 0 and 77 playing, a stop for 77 passes over slot 0 and ends slot 1. Within the same
// rank the first slot wins, and upper and lower case in names are equal.
TEST(GameSoundPlayback, StopSndLooksForTheOwnerThenNoOwnerThenAny) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> owners;  // one playing DOOR per entry, 0 = no owner
        std::uint32_t stop_owner;
        std::string stop_name;
        std::vector<std::uint8_t> states;  // of the slots afterwards
        std::string error;
    };
    const Case cases[] = {
        {"owner to no owner", {0}, 77, "DOOR", {kSlotIdle}, ""},
        {"owner to no owner before any", {88, 0}, 77, "DOOR", {kSlotStarted, kSlotIdle}, ""},
        {"the owner's first", {0, 77}, 77, "DOOR", {kSlotStarted, kSlotIdle}, ""},
        {"no owner to any", {88}, 0, "DOOR", {kSlotIdle}, ""},
        {"another owner to any", {88, 88}, 77, "door", {kSlotIdle, kSlotStarted}, ""},
        {"unowned first", {88, 0}, 0, "DOOR", {kSlotStarted, kSlotIdle}, ""},
        {"no such name", {0}, 0, "GATE", {kSlotStarted}, ""},
    };
    for (const Case& c : cases) {
        FakeGameSoundHost host;
        host.serials[77] = 1;
        host.serials[88] = 2;
        GameSoundManager manager(&host);
        // The slots are filled in the order of the list, so entry i of owners and entry i of
        // states describe the same slot.
        for (const std::uint32_t owner : c.owners)
            manager.allocate_slot(manager.make_request(0, "DOOR", owner, 0), kSlotStarted);
        EXPECT_EQ(error_of([&] {
                      manager.stop_sound(manager.make_request(0, c.stop_name, c.stop_owner, 0));
                  }),
                  c.error)
            << c.what;
        for (std::size_t i = 0; i < c.states.size(); ++i)
            EXPECT_EQ(manager.slot(i).sound.state, c.states[i]) << c.what << " slot " << i;
    }

    // A sound that has ended keeps its name in its slot: a stop of it finds
    // nothing to stop and does nothing (the console's StopSound looped for
    // ever), with the owner's sound or without one.
    for (const std::uint32_t owner : {0u, 77u}) {
        FakeGameSoundHost host;
        host.serials[77] = 1;
        GameSoundManager manager(&host);
        manager.allocate_slot(manager.make_request(0, "DOOR", owner, 0), kSlotStarted);
        manager.report_handle(0, 0);
        // The state is taken after the end was reported, and the stop must leave it unchanged.
        const std::uint8_t ended = manager.slot(0).sound.state;
        EXPECT_EQ(error_of([&] { manager.stop_sound(manager.make_request(0, "DOOR", owner, 0)); }), "")
            << owner;
        EXPECT_EQ(manager.slot(0).sound.state, ended) << owner;
    }
}

// A handle other than 0 makes a started or waiting slot live; 0 means that the sound ended or
// failed. Music that had not gone live yet returns to kSlotStartStream and is tried again, while
// live music and the other kinds listed become idle.
TEST(GameSoundPlayback, HostReportsMoveTheSlotStates) {
    struct Case {
        std::int32_t kind;
        std::uint8_t before;
        std::int32_t handle;
        std::uint8_t after;
    };
    const Case cases[] = {
        {0, kSlotStarted, 0x10, kSlotLive},
        {4, kSlotWaitLipSync, 0x10, kSlotLive},
        {0, kSlotStartStream, 0x10, kSlotStartStream},
        {5, kSlotStarted, 0, kSlotStartStream},
        {5, kSlotWaitLipSync, 0, kSlotStartStream},
        {5, kSlotLive, 0, kSlotIdle},
        {4, kSlotStarted, 0, kSlotIdle},
        {0, kSlotLive, 0, kSlotIdle},
    };
    for (const Case& c : cases) {
        FakeGameSoundHost host;
        GameSoundManager manager(&host);
        // The fields are set directly, so each row starts from exactly its own state without a
        // play or an update.
        manager.slot(7).sound.kind = c.kind;
        manager.slot(7).sound.state = c.before;
        manager.slot(7).sound.handle = 0x5;
        manager.report_handle(c.handle, 7);
        EXPECT_EQ(manager.slot(7).sound.state, c.after) << c.kind << " " << int{c.before};
        // A report of 0 keeps the old handle, because update still needs it to stop the sound. Any
        // other handle is stored even when the state does not move, as in the kSlotStartStream
        // row.
        EXPECT_EQ(manager.slot(7).sound.handle, c.handle != 0 ? c.handle : 0x5);
    }

    FakeGameSoundHost host;
    GameSoundManager manager(&host);
    // 49 is the last valid slot, and 50 throws for each of the three calls that take an index.
    manager.set_slot_parameters(49, {1, 2, 3, 4});
    EXPECT_EQ(manager.slot(49).parameters, (std::array<std::int32_t, 4>{1, 2, 3, 4}));
    EXPECT_THROW(manager.set_slot_parameters(50, {}), std::out_of_range);
    EXPECT_THROW(manager.report_handle(1, 50), std::out_of_range);
    EXPECT_THROW(manager.lpd_loaded(50), std::out_of_range);

    // The lip-sync file's load readies only a waiting quip whose file is loaded.
    struct LpdCase {
        std::uint8_t state;
        std::uint8_t loaded;
        std::uint8_t after;
    };
    for (const LpdCase c : {LpdCase{kSlotWaitLipSync, 1, kSlotLipSyncReady},
                            LpdCase{kSlotWaitLipSync, 0, kSlotWaitLipSync},
                            LpdCase{kSlotStartStream, 1, kSlotStartStream}}) {
        // All rows share slot 3, so both fields are set anew each time and nothing carries over
        // from the row before.
        manager.slot(3).sound.state = c.state;
        manager.slot(3).sound.lip_sync.loaded = c.loaded;
        EXPECT_EQ(manager.lpd_loaded(3), c.after == kSlotLipSyncReady ? 1u : 0u);
        EXPECT_EQ(manager.slot(3).sound.state, c.after);
    }
}

TEST(GameSoundPlayback, QuipOwnersAndTheirLipSync) {
    LoadedLevel level;
    GameSoundManager& m = level.manager;
    // Keeps the listener and camera questions out of the recorded calls, so the exact lists below
    // show only what concerns the owner.
    level.host.quiet.insert({"positioned_listener", "positioned_camera"});

    // A dead owner's quip does not start.
    m.play(m.make_request(GameSoundManager::kQuip, "BYE", kActorOwner, 0));
    // The owner dies between play and update. The quip keeps its slot and its waiting state, so it
    // can still start when the owner is alive again.
    level.host.states[kActorOwner] = 3;
    level.host.take_calls();
    m.update();
    EXPECT_EQ(m.slot(0).sound.state, kSlotStartStream);
    EXPECT_EQ(level.host.take_calls(), (std::vector<std::string>{"owner_view 77", "owner_view 77",
                                                                 "owner_state 77", lib(0x3a85e0)}));
    // Alive again, it starts in the owned quips' group; live, it is refreshed
    // and ends its owner's lip sync since it has no lip-sync file.
    level.host.states[kActorOwner] = 0;
    m.update();
    m.report_handle(0x4001, 0);
    m.update();
    const auto calls = level.host.take_calls();
    // The volume 972 and pan 270 follow the owner's position: they fit a distance of 10 units
    // along x, as 1024 * (1 - 10 / 200) = 972.8 is cut to 972.
    EXPECT_NE(std::find(calls.begin(), calls.end(),
                        lib(0x3a7190, {203, 0, 0, 0, 972, 270, 14, 0, 0, 0, 0})),
              calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "owner_value 77"), calls.end());
    // When the owner dies while it plays, the quip stops.
    m.report_handle(0x4001, 0);
    level.host.states[kActorOwner] = 3;
    m.update();
    EXPECT_EQ(m.slot(0).sound.state, kSlotIdle);
    // The same update both idles the slot and clears its handle, so the slot can be taken again
    // right away, as the allocation below relies on.
    EXPECT_EQ(m.slot(0).sound.handle, 0);

    // A quip slot that ended with its lip-sync file loaded releases it when
    // the slot is taken again.
    m.slot(0).sound.lip_sync.loaded = 1;
    level.host.states[kActorOwner] = 0;
    level.host.on_release_lpd = [&](std::int32_t slot) {
        m.slot(static_cast<std::size_t>(slot)).sound.lip_sync.loaded = 0;
    };
    level.host.take_calls();
    // The new sound has no owner, yet owner 77 is asked about: the slot still remembers the ended
    // quip's owner, and its lip sync is settled before the slot is overwritten.
    EXPECT_EQ(m.allocate_slot(m.make_request(0, "DOOR", 0, 0), kSlotStarted), 0);
    EXPECT_EQ(level.host.take_calls(),
              (std::vector<std::string>{"owner_view 77", "owner_value 77", "release_lpd 0"}));

    // Quips without voice HOGs, or whose sample no voice HOG has, are dropped.
    m.play(m.make_request(GameSoundManager::kQuip, "NOWHERE", 0, 0));
    // The dropped quip leaves slot 1 free, so COMMON lands in that slot next.
    EXPECT_EQ(m.slot(1).sound.state, kSlotIdle);
    m.play(m.make_request(GameSoundManager::kQuip, "COMMON", 0, 0));
    EXPECT_EQ(m.slot(1).sound.state, kSlotStartStream);
    EXPECT_EQ(m.slot(1).sound.sample.hog_row, 3);
    EXPECT_EQ(m.slot(1).sound.sample.flags, 6);
    EXPECT_EQ(m.slot(1).sound.sample.name, "COMMON.QSN");
    FakeGameSoundHost bare;
    // load_level_sounds is not called for this manager, so it has no voice HOGs to search, and the
    // quip is dropped without any call to the host.
    GameSoundManager unloaded(&bare);
    unloaded.play(unloaded.make_request(GameSoundManager::kQuip, "BYE", 0, 0));
    EXPECT_TRUE(bare.calls.empty());
    EXPECT_EQ(unloaded.slot(0).sound.state, kSlotIdle);
}

// Pause is a state and not a count: two pauses are undone by a single resume, and a repeated call
// with the same value sends nothing to the library.
TEST(GameSoundPlayback, PausingTwiceIsPausingOnce) {
    LoadedLevel level;
    GameSoundManager& m = level.manager;
    // No track: the music group is paused and resumed at once.
    m.pause(true);
    m.pause(true);
    m.pause(false);
    m.pause(false);
    EXPECT_EQ(level.host.take_calls(),
              (std::vector<std::string>{lib(0x3a7fb0, {2}), lib(0x3a7f80, {2})}));
    // A paused level starts no music until it is resumed.
    m.pause(true);
    m.play(m.make_request(GameSoundManager::kMusic, "THEME", 0, 0));
    level.host.take_calls();
    m.update();
    // The track is kept and not dropped; its slot goes on waiting in kSlotStartStream through the
    // pause.
    EXPECT_EQ(m.slot(0).sound.state, kSlotStartStream);
    EXPECT_EQ(level.host.take_calls(), (std::vector<std::string>{lib(0x3a85e0)}));
    // A scheduled callback that runs after the manager is gone does nothing.
    FakeGameSoundHost host;
    {
        // The host is declared outside this block because it has to outlive the manager. Pausing a
        // live track schedules a callback, which the host still holds after the manager has been
        // destroyed.
        GameSoundManager gone(&host);
        gone.slot(0).sound.kind = GameSoundManager::kMusic;
        gone.slot(0).sound.state = kSlotLive;
        gone.pause(true);
    }
    host.take_calls();
    host.run_scheduled(0);
    EXPECT_TRUE(host.calls.empty());
}

}  // namespace
}  // namespace tovik::gsm_test
