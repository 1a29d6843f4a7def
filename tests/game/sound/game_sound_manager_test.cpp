/*
 * Drives the sound manager through a level's life and checks the host calls, slots and message
 * queue that result. A command posts a message with a serial, pump takes the queue as a snapshot
 * and delivers it into slots, update starts or refreshes what they hold, and report_handle tells a
 * slot which library handle it got. The scripted level follows that order, as each step works on
 * what the last one left. ShellQueue shortens the path: its host frees the slot during the play,
 * so the names played show what the queue did.
 */
#include "game_sound_manager.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <stdexcept>

#include "error_text.h"
#include "game_sound_fake_host.h"
#include "path_world.h"

namespace tovik::gsm_test {
namespace {

using test::error_of;

// ---------------------------------------------------------------- a level

TEST(GameSoundScriptedLevel, RecordsTheGoldenCallList) {
    FakeGameSoundHost host;
    script_level(host);
    host.sync_answers = {1};  // the banks' load keeps the library busy for one sync
    GameSoundManager manager(&host);

    manager.initialize();
    EXPECT_TRUE(manager.load_level_sounds());
    // The first five lines come from initialize, the rest from the load. A bank line carries the
    // HOG's first sector and a byte offset from it: header 2048 plus member offset 4096 gives 6144
    // for ENVIRON.BNK. The closing 0x3a85e0 appears twice because its first answer, 1, makes the
    // load ask again.
    const std::vector<std::string> load = {
        "initial_play_mode",
        lib(0x3a80f0, {0}),
        lib(0x3a6d10, {1, 4}),
        lib(0x3a6cd0, {1, 2849, 2849}),
        lib(0x3a8120, {0, 2, w(-13), 36044, 32768, 65536, 0}),
        lib(0x3a7370, {4, 57344, 1, 1}),
        lib(0x3a7330, {1, 0, 1}),
        lib(0x3a7330, {2, 2, 2}),
        lib(0x3a7330, {14, 2, 2}),
        "level_name",
        "language",
        "hog_member_table GAMEDATA\\M01\\SND.HOG",
        lib(0x3a8260, {100, 2048}),   // WEPS.BNK
        lib(0x3a8260, {100, 6144}),   // ENVIRON.BNK
        lib(0x3a8260, {100, 10240}),  // VOX.BNK; SHELL.BNK is missing
        "hog_member_table GAMEDATA\\M01\\SNDQSN.HOG",
        "hog_member_table ZMEDIA\\SNDQSN.HOG",
        "hog_member_table ZMEDIA\\MUSIC.HOG",
        lib(0x3a8240),
        lib(0x3a85e0),
        lib(0x3a85e0),
    };
    EXPECT_EQ(host.take_calls(), load);
    // Handles are given out in load order, WEPS, ENVIRON, VOX, but the index here is the bank's
    // kind. So bank 0 holds the second handle, and bank 3, whose file is missing, holds 0.
    EXPECT_EQ(manager.bank_handle(0), 0x30100);
    EXPECT_EQ(manager.bank_handle(1), 0x30000);
    EXPECT_EQ(manager.bank_handle(2), 0x30200);
    EXPECT_EQ(manager.bank_handle(3), 0);
    EXPECT_EQ(manager.level_voice_row(), 2);
    EXPECT_EQ(manager.common_voice_row(), 3);
    EXPECT_EQ(manager.music_row(), 4);

    // Music: queued, delivered, started by the update with looping.
    manager.play_music("THEME", 0);
    // play_music only queues a message. pump puts the sound into slot 0, and update then makes the
    // library start it.
    manager.pump({});
    manager.update();
    // Plays the library's part: slot 0 now holds handle 0x1001, which the next update refreshes.
    manager.report_handle(0x1001, 0);
    // Sector 402 is 400 plus the 4096-byte header in 2048-byte sectors. The last word of the start
    // call is the slot index: 0 here, 1 for the first quip and 2 for the second.
    EXPECT_EQ(host.take_calls(),
              (std::vector<std::string>{
                  "multiplayer_active", "multiplayer_active", lib(0x3a7f50, {2}),
                  lib(0x3a7190, {402, 0, 0, 0, 1024, w(-1), 1, 0, 0, 4, 0}), lib(0x3a85e0)}));

    // A quip without owner or lip sync, with its subtitle; the music's live
    // handle gets its volume and pan refreshed.
    manager.play_quip("BYE", 10);
    // The music holds slot 0, so BYE goes to slot 1. Its sector is 200 + (2048 + 4096) / 2048 =
    // 203.
    manager.pump({});
    manager.update();
    // The next step sends its fade to this handle, so it must be reported before HELLO arrives.
    manager.report_handle(0x1002, 1);
    EXPECT_EQ(
        host.take_calls(),
        (std::vector<std::string>{"multiplayer_active", "multiplayer_active",
                                  lib(0x3a7f00, {0x1001, 5, 1024, w(-1), 0, 0, 0}),
                                  lib(0x3a7f50, {4}), lib(0x3a7f50, {0x4000}), lib(0x3a81a0, {2}),
                                  lib(0x3a7190, {203, 0, 0, 0, 1024, w(-1), 2, 0, 0, 0, 1}),
                                  "hud_object_query", "show_quip_subtitle BYE", lib(0x3a85e0)}));

    // A higher quip on an actor: the playing quip fades out, the new one
    // waits for its lip-sync file and then starts with lip sync.
    manager.play_quip_on("HELLO", kActorOwner, 20);
    manager.pump({});
    // Priority 20 beats the 10 that BYE was given. Delivery alone fades handle 0x1002 to 0 and
    // books its stop with a delay of 2000. HELLO has a HELLO.LPD beside it, so slot 2 asks for
    // that file and starts nothing yet.
    EXPECT_EQ(host.take_calls(), (std::vector<std::string>{
                                     "multiplayer_active", lib(0x3a7ec0, {0x1002, 0, 480, 2}),
                                     "script_callback_list 2000", "owner_view 77", "load_lpd 2"}));
    EXPECT_EQ(manager.slot(2).sound.state, kSlotWaitLipSync);
    manager.slot(2).sound.lip_sync.loaded = 1;  // as the loader marks it
    EXPECT_EQ(manager.lpd_loaded(2), 1u);
    manager.update();
    // BYE is still fading, so its handle is refreshed once more before HELLO starts. HELLO gets
    // 972 and 270 where a sound without an owner has 1024 and -1, because the actor stands away
    // from the listener.
    EXPECT_EQ(host.take_calls(),
              (std::vector<std::string>{
                  lib(0x3a7f00, {0x1002, 5, 1024, w(-1), 0, 0, 1}), "owner_view 77",
                  "positioned_listener", "owner_view 77", "positioned_camera", "owner_state 77",
                  lib(0x3a7f50, {4}), lib(0x3a7f50, {0x4000}), lib(0x3a81a0, {2}),
                  lib(0x3a7190, {201, 0, 0, 0, 972, 270, 14, 0, 0, 0, 2}), "owner_view 77",
                  "quip_lip_sync 77 HELLO.LPD row 2", lib(0x3a85e0)}));

    // The fade's scheduled end stops the old quip; the update frees its handle.
    ASSERT_EQ(host.scheduled.size(), 1u);
    // run_scheduled erases the entry it runs, so the next callback to be booked is at index 0
    // again.
    host.run_scheduled(0);
    manager.update();
    EXPECT_EQ(host.take_calls(),
              (std::vector<std::string>{lib(0x3a8040, {0x1002}), lib(0x3a85e0)}));
    EXPECT_FALSE(manager.transition_pending());

    // Pause twice (the second does nothing), then resume: each fades the
    // track and pauses or resumes the music group four seconds later.
    manager.report_handle(0x1001, 0);
    // Built by hand because this message goes through deliver, while the second pause uses the
    // manager's own method; both must reach the same state.
    GameSoundMessage pause;
    pause.kind = GameSoundMessage::kPause;
    pause.flags = 1;
    pause.pause = 1;
    manager.deliver(pause);
    // If this second pause did anything, another fade and another callback would appear in the
    // list below.
    manager.pause(true);
    host.run_scheduled(0);
    manager.pause(false);
    host.run_scheduled(0);
    // Pausing fades to 0 and resuming back to 1024. In both cases the call for the whole group
    // comes when the stored callback runs, after the fade, so the music is not cut off.
    EXPECT_EQ(
        host.take_calls(),
        (std::vector<std::string>{lib(0x3a7ec0, {0x1001, 0, 500, 2}), "script_callback_list 4000",
                                  lib(0x3a7fb0, {2}), lib(0x3a7ec0, {0x1001, 1024, 500, 2}),
                                  "script_callback_list 4000", lib(0x3a7f80, {2})}));

    manager.unload_level_sounds();
    // Three banks were loaded, so three 0x3a8210 calls release them; the bank that was missing
    // gives none.
    EXPECT_EQ(host.take_calls(),
              (std::vector<std::string>{lib(0x3a7fe0), lib(0x3a7310), lib(0x3a7200),
                                        lib(0x3a8210, {0x30000}), lib(0x3a8210, {0x30100}),
                                        lib(0x3a8210, {0x30200}), lib(0x3a85e0)}));
    EXPECT_EQ(manager.level_voice_row(), 0);
    EXPECT_EQ(manager.common_voice_row(), 0);
    EXPECT_EQ(manager.music_row(), 0);
    // The records stay in the table but hold nothing, so row numbers given out earlier do not come
    // to mean another HOG.
    ASSERT_EQ(manager.hogs().size(), 4u);
    for (const GameSoundHog& hog : manager.hogs()) {
        EXPECT_FALSE(hog.valid);
        EXPECT_TRUE(hog.path.empty());
        EXPECT_TRUE(hog.member_names.empty());
    }
    // The unload has to idle the slots as well: the music in slot 0 still held handle 0x1001,
    // which must not be carried into the next level.
    for (std::size_t i = 0; i < GameSoundManager::kSlotCount; ++i) {
        EXPECT_EQ(manager.slot(i).sound.state, kSlotIdle);
        EXPECT_EQ(manager.slot(i).sound.handle, 0);
    }
}

// Empty does not mean zero throughout. Kind, owner serial, slot index and both transition slots
// use -1, and the name is filled with 0xff bytes, while handle, looping and parameters are 0.
TEST(GameSoundScriptedLevel, ANewManagerHasEveryPieceEmpty) {
    FakeGameSoundHost host;
    GameSoundManager manager(&host);
    for (std::size_t i = 0; i < GameSoundManager::kSlotCount; ++i) {
        const GameSoundSlot& slot = manager.slot(i);
        EXPECT_EQ(slot.parameters, (std::array<std::int32_t, 4>{}));
        EXPECT_EQ(slot.looping, 0);
        EXPECT_EQ(slot.sound.kind, -1);
        for (const char byte : slot.sound.name) EXPECT_EQ(static_cast<unsigned char>(byte), 0xffu);
        EXPECT_EQ(slot.sound.owner_serial, -1);
        EXPECT_EQ(slot.sound.slot_index, -1);
        EXPECT_EQ(slot.sound.state, kSlotIdle);
        EXPECT_EQ(slot.sound.handle, 0);
    }
    // kSlotCount is one past the last slot and must throw instead of reaching outside the table.
    EXPECT_THROW(manager.slot(GameSoundManager::kSlotCount), std::out_of_range);
    EXPECT_TRUE(manager.fresh_level());
    EXPECT_FALSE(manager.transition_pending());
    EXPECT_EQ(manager.transition_out(), -1);
    EXPECT_EQ(manager.transition_in(), -1);
    EXPECT_FALSE(manager.music_paused());
    EXPECT_TRUE(manager.hogs().empty());
    // Building a manager must not call the host at all; the first calls belong to initialize.
    EXPECT_TRUE(host.calls.empty());
    // The empty name matches no sound, not even one without a name.
    EXPECT_FALSE(manager.is_quip_playing(""));
}

// The front end loads its sounds again after every level it hands off: the
// table keeps a row for each HOG ever registered, but a record emptied at a
// load or an unload gives its names, offsets and path back, so what a long
// session holds does not grow with each level's member tables.
TEST(GameSoundScriptedLevel, EmptiedRecordsHoldNoStorageAcrossLoads) {
    // The first load is already done here, so the loop starts by checking load 1 and ends by
    // making the next one.
    LoadedLevel level;
    // An empty std::string can still report the capacity of its inline buffer, so 0 cannot be
    // demanded. This path has 23 characters, and a smaller capacity shows that its storage was
    // given back.
    const std::size_t long_path = std::string("GAMEDATA\\M01\\SNDQSN.HOG").size();
    for (std::size_t load = 1; load <= 3; ++load) {
        // Each load adds four rows, with SND.HOG first, so its index for loads 1, 2 and 3 is 0, 4
        // and 8.
        SCOPED_TRACE("load " + std::to_string(load));
        // The SND.HOG record is emptied as soon as its banks are loaded.
        const GameSoundHog& banks = level.manager.hogs()[4 * (load - 1)];
        EXPECT_FALSE(banks.valid);
        EXPECT_EQ(banks.member_names.capacity(), 0u);
        EXPECT_EQ(banks.member_offsets.capacity(), 0u);
        EXPECT_LT(banks.path.capacity(), long_path);
        // The level's voice HOG in the next row has to stay valid while the level is loaded, since
        // its quips are looked up there.
        EXPECT_TRUE(level.manager.hogs()[4 * (load - 1) + 1].valid);

        level.manager.unload_level_sounds();
        ASSERT_EQ(level.manager.hogs().size(), 4 * load);
        // Covers the rows of earlier loads too, which must still be empty after later loads have
        // added theirs.
        for (const GameSoundHog& hog : level.manager.hogs()) {
            EXPECT_FALSE(hog.valid);
            EXPECT_EQ(hog.member_names.capacity(), 0u);
            EXPECT_EQ(hog.member_offsets.capacity(), 0u);
            EXPECT_LT(hog.path.capacity(), long_path);
        }
        level.manager.initialize();
        level.manager.load_level_sounds();
    }
}

// ---------------------------------------------------------------- builders

TEST(GameSoundRequests, NamesUpToFifteenCharacters) {
    FakeGameSoundHost host;
    GameSoundManager manager(&host);
    // The name field has 16 bytes, so 15 characters are the most that leave room for a terminating
    // zero.
    const GameSoundRequest fifteen = manager.make_request(1, "ABCDEFGHIJKLMNO", 0, 3);
    EXPECT_EQ(game_sound_name(fifteen.name), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(fifteen.name[15], '\0');
    EXPECT_EQ(fifteen.owner_serial, -1);
    EXPECT_EQ(fifteen.priority, 3);
    EXPECT_EQ(fifteen.slot_index, -1);

    const std::string refused =
        "Game sound: a sound name of 16 or more characters "
        "('ABCDEFGHIJKLMNOP') (001ca210) is not hosted";
    EXPECT_EQ(error_of([&] { manager.make_request(1, "ABCDEFGHIJKLMNOP", 0, 0); }), refused);
    // The same refusal reached through a command. It comes before anything is posted, so the queue
    // stays empty.
    EXPECT_EQ(error_of([&] { manager.play_snd(0, "ABCDEFGHIJKLMNOP"); }), refused);
    EXPECT_TRUE(manager.queue().empty());
}

// An owner survives the copy if the host still answers the serial stored in the request, 40 here.
// If it answers 41, the owner becomes 0 and the serial -1, and a play keeps the position stored in
// the request.
TEST(GameSoundRequests, CopiesKeepOnlyLiveOwners) {
    struct Case {
        const char* what;
        std::uint32_t owner;
        std::uint32_t serial_now;  // what the host answers for the owner
        bool for_stop;
        std::uint32_t owner_after;
        std::int32_t serial_after;
        std::array<float, 4> position_after;
        std::int32_t priority_after;
        std::uint8_t subtitle_after;
    };
    const std::array<float, 4> at{1.0f, 2.0f, 3.0f, 4.0f};
    const std::array<float, 4> zero{};
    // With a living owner the stored position is zeroed. A copy for a stop drops position,
    // priority and subtitle whether the owner lives or not, since they describe how to play a
    // sound, not which one to stop.
    const Case cases[] = {
        {"live owner", 9, 40, false, 9, 40, zero, 7, 1},
        {"owner died", 9, 41, false, 0, -1, at, 7, 1},
        {"no owner", 0, 0, false, 0, -1, at, 7, 1},
        {"live owner, for stop", 9, 40, true, 9, 40, zero, 0, 0},
        {"owner died, for stop", 9, 41, true, 0, -1, zero, 0, 0},
    };
    for (const Case& c : cases) {
        FakeGameSoundHost host;
        GameSoundManager manager(&host);
        GameSoundRequest request;
        request.kind = 2;
        request.name = {'V', 'O', 'X'};
        request.owner = c.owner;
        request.owner_serial = 40;
        request.position = at;
        request.priority = 7;
        request.subtitle = 1;
        // Values as an earlier play might leave them. The copy must reset handle, state and slot
        // index, or a new message would seem to hold a slot already.
        request.handle = 99;
        request.state = 6;
        request.slot_index = 12;
        host.serials[9] = c.serial_now;
        const GameSoundRequest copy = manager.copy_request(request, c.for_stop);
        EXPECT_EQ(copy.kind, 2) << c.what;
        EXPECT_EQ(game_sound_name(copy.name), "VOX") << c.what;
        EXPECT_EQ(copy.owner, c.owner_after) << c.what;
        EXPECT_EQ(copy.owner_serial, c.serial_after) << c.what;
        EXPECT_EQ(copy.position, c.position_after) << c.what;
        EXPECT_EQ(copy.priority, c.priority_after) << c.what;
        EXPECT_EQ(copy.subtitle, c.subtitle_after) << c.what;
        EXPECT_EQ(copy.handle, 0) << c.what;
        EXPECT_EQ(copy.state, 0) << c.what;
        EXPECT_EQ(copy.slot_index, -1) << c.what;
    }
}

TEST(GameSoundRequests, MessageBuildersTakeTheGivenOwnerOrPosition) {
    FakeGameSoundHost host;
    host.serials[5] = 123;
    GameSoundManager manager(&host);
    GameSoundRequest request = manager.make_request(0, "DOOR", 0, 4);
    request.subtitle = 1;
    request.position = {7.0f, 7.0f, 7.0f, 7.0f};

    // The owner replaces the position, so the 7s are cleared, and serial 123 is read from the host
    // while the message is built.
    const GameSoundMessage on = manager.play_on_message(request, 5);
    EXPECT_EQ(on.kind, GameSoundMessage::kPlay);
    EXPECT_EQ(on.flags, 1);
    EXPECT_EQ(on.request.owner, 5u);
    EXPECT_EQ(on.request.owner_serial, 123);
    EXPECT_EQ(on.request.priority, 4);
    EXPECT_EQ(on.request.subtitle, 1);
    EXPECT_EQ(on.request.position, (std::array<float, 4>{}));

    // Owner 0 means no owner and gets serial -1, not the 0 that the host answers for an owner it
    // does not know.
    const GameSoundMessage unowned = manager.play_on_message(request, 0);
    EXPECT_EQ(unowned.request.owner, 0u);
    EXPECT_EQ(unowned.request.owner_serial, -1);

    // A stop still takes the owner's serial, because it has to find the sound of that owner, but
    // drops priority and subtitle.
    const GameSoundMessage stop = manager.stop_message(request, 5);
    EXPECT_EQ(stop.kind, GameSoundMessage::kStop);
    EXPECT_EQ(stop.request.owner_serial, 123);
    EXPECT_EQ(stop.request.priority, 0);
    EXPECT_EQ(stop.request.subtitle, 0);

    // The reverse of play_on_message: the given position is kept and there is no owner.
    const GameSoundMessage at = manager.play_at_message(request, {1.0f, 2.0f, 3.0f, 1.0f});
    EXPECT_EQ(at.kind, GameSoundMessage::kPlay);
    EXPECT_EQ(at.request.owner, 0u);
    EXPECT_EQ(at.request.owner_serial, -1);
    EXPECT_EQ(at.request.position, (std::array<float, 4>{1.0f, 2.0f, 3.0f, 1.0f}));
    EXPECT_EQ(at.request.priority, 4);
    EXPECT_EQ(at.pause, 0);
}

// ---------------------------------------------------------------- the queue

// Shell-bank sounds play in every sound mode; the host frees each slot at
// once, so each delivery shows as one play with the sound's name.
struct ShellQueue {
    // The library answer set up below captures this and uses manager, so a ShellQueue must stay
    // where it was built; in a copy the answer would still point at the first one.
    FakeGameSoundHost host;
    GameSoundManager manager{&host};
    std::vector<std::string> names;                   // in the order played
    std::function<void(const std::string&)> on_play;  // runs inside the play

    ShellQueue() {
        host.library[0x3a8070] = [this](const std::vector<std::uint32_t>& args) {
            std::string name;
            // Words 2 to 5 of the play call hold the name with the first character in the lowest
            // byte, the reverse of name_words. A zero byte ends a name shorter than 16.
            for (std::size_t i = 0; i < 16; ++i) {
                const char ch = static_cast<char>((args[2 + i / 4] >> (8 * (i % 4))) & 0xff);
                if (ch == 0) break;
                name += ch;
            }
            names.push_back(name);
            // The last word is the slot, and reporting handle 0 for it frees the slot while the
            // play is still running, so a long run of sounds does not fill the slots.
            manager.report_handle(0, args.back());
            // Comes last, so a hook that posts or throws finds the name recorded and the slot
            // already free.
            if (on_play) on_play(name);
            return 0u;
        };
    }
    void post(const std::string& name, std::uint8_t kind = GameSoundMessage::kPlay) {
        // Flag 1 without the sharing bit 4 keeps the host's multiplayer calls out of the queue
        // tests.
        manager.post(message_of(kind, 1, manager.make_request(3, name, 0, 0)));
    }
};

TEST(GameSoundQueue, SerialsComeFromTheProcessWideSequence) {
    FakeGameSoundHost host;
    GameSoundManager manager(&host);
    const GameSoundRequest request = manager.make_request(3, "A", 0, 0);
    manager.post(message_of(0, 1, request));
    manager.post(message_of(0, 1, request));
    // Takes the number between the second and third post, so the serials read n, n + 1, n + 3.
    // Gaps are normal in a queue; only the rising order counts. The values are compared with each
    // other because earlier tests move the sequence too.
    const std::uint64_t other = next_message_sequence();  // another queue posts
    manager.post(message_of(0, 1, request));
    const std::vector<std::uint64_t>& serials = manager.serials();
    ASSERT_EQ(serials.size(), 3u);
    EXPECT_EQ(serials[1], serials[0] + 1);
    EXPECT_EQ(other, serials[1] + 1);
    EXPECT_EQ(serials[2], other + 1);
    EXPECT_EQ(manager.queue().size(), 3u);
}

TEST(GameSoundQueue, DeliversThroughRisingLimits) {
    struct Case {
        const char* what;
        std::vector<int> limits;  // index of the message whose serial is the limit; -1 below all
        std::vector<std::size_t> delivered_after;
    };
    // In the first row the limit at S2 delivers three messages, the smaller limit at S1 delivers
    // nothing more and is no error, and S4 delivers the last two, so the counts are 3, 3 and 5.
    const Case cases[] = {
        {"third, then smaller, then last", {2, 1, 4}, {3, 3, 5}},
        {"below all, then each in turn", {-1, 0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 5}},
        {"all at once", {4}, {5}},
        {"fourth twice, last twice", {3, 3, 4, 4}, {4, 4, 5, 5}},
    };
    const std::vector<std::string> all = {"S0", "S1", "S2", "S3", "S4"};
    for (const Case& c : cases) {
        ShellQueue q;
        for (const std::string& name : all) q.post(name);
        // Copied before the pump, which takes the messages out of the queue and their serials with
        // them.
        const std::vector<std::uint64_t> serials = q.manager.serials();
        std::vector<std::size_t> counts;
        // Starts with a value, so the nullopt expected at the end must come from next_serial.
        std::optional<std::uint64_t> last_next = 0;
        q.manager.pump([&](const GameSoundManager::MessagePump& pump) {
            for (const int limit : c.limits) {
                const std::size_t done = q.names.size();
                // next_serial gives the first message not yet delivered, or nothing when the
                // snapshot is used up. The number of names played so far is that message's index.
                EXPECT_EQ(pump.next_serial(),
                          done < serials.size() ? std::optional(serials[done]) : std::nullopt)
                    << c.what;
                // -1 stands for a limit just below the first serial, which must deliver nothing.
                pump.deliver_through(limit < 0 ? serials[0] - 1
                                               : serials[static_cast<std::size_t>(limit)]);
                counts.push_back(q.names.size());
            }
            last_next = pump.next_serial();
        });
        EXPECT_EQ(counts, c.delivered_after) << c.what;
        EXPECT_EQ(q.names, all) << c.what;
        EXPECT_EQ(last_next, std::nullopt) << c.what;
        EXPECT_TRUE(q.manager.queue().empty()) << c.what;
    }
}

TEST(GameSoundQueue, EmptyCallbackDeliversAllAndSkipsUnknownKinds) {
    ShellQueue q;
    q.post("A");
    // The pump must step over a kind it does not know and still reach B.
    q.post("SEVEN", 7);
    q.post("B", GameSoundMessage::kPlayQuip);  // a quip message plays like any other
    // A sound posted while the snapshot is delivered waits for the next pump.
    q.on_play = [&](const std::string& name) {
        // Limited to A, because otherwise LATER would post itself again on each pump.
        if (name == "A") q.post("LATER");
    };
    q.manager.pump({});
    EXPECT_EQ(q.names, (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(q.manager.queue().size(), 1u);
    EXPECT_EQ(game_sound_name(q.manager.queue()[0].request.name), "LATER");
    q.manager.pump({});
    EXPECT_EQ(q.names, (std::vector<std::string>{"A", "B", "LATER"}));

    // Kind 7 alone counts as delivered: the callback may return after it.
    q.post("SEVEN", 7);
    EXPECT_EQ(error_of([&] {
                  q.manager.pump([](const GameSoundManager::MessagePump& pump) {
                      pump.deliver_through(*pump.next_serial());
                  });
              }),
              "");
    EXPECT_EQ(q.names.size(), 3u);
    EXPECT_TRUE(q.manager.queue().empty());
}

// The callback must use up its snapshot before it returns. When it does not, pump throws and B is
// lost: it had left the queue with the snapshot and is not put back.
TEST(GameSoundQueue, RefusesEarlyReturnAndRecursiveDelivery) {
    ShellQueue q;
    q.post("A");
    q.post("B");
    EXPECT_EQ(error_of([&] {
                  q.manager.pump([&](const GameSoundManager::MessagePump& pump) {
                      pump.deliver_through(*pump.next_serial());
                      q.post("C");  // posted during the pump: survives the lost snapshot
                  });
              }),
              "Sound message dispatch returned with an undelivered snapshot");
    EXPECT_EQ(q.names, (std::vector<std::string>{"A"}));
    ASSERT_EQ(q.manager.queue().size(), 1u);
    EXPECT_EQ(game_sound_name(q.manager.queue()[0].request.name), "C");

    // Lets the play hook reach the pump that is running. The pointer is good only while that
    // pump's callback runs.
    const GameSoundManager::MessagePump* running = nullptr;
    q.on_play = [&](const std::string&) {
        // The largest possible limit asks for all that is left without knowing any serial. Here
        // the call comes from inside a delivery, so it must be refused whatever is left.
        running->deliver_through(std::numeric_limits<std::uint64_t>::max());
    };
    EXPECT_EQ(error_of([&] {
                  q.manager.pump([&](const GameSoundManager::MessagePump& pump) {
                      running = &pump;
                      pump.deliver_through(std::numeric_limits<std::uint64_t>::max());
                  });
              }),
              "Recursive sound message snapshot delivery");

    // The delivering flag was cleared on the way out: the next pump works.
    q.on_play = nullptr;
    q.post("D");
    q.manager.pump({});
    // C was recorded before its hook threw, so it appears here, and once only.
    EXPECT_EQ(q.names, (std::vector<std::string>{"A", "C", "D"}));
}

TEST(GameSoundQueue, OffersSharedMessagesToThePeersOnlyInAMultiplayerGame) {
    struct Case {
        std::uint8_t flags;
        bool active;
        std::vector<std::string> calls;
    };
    // Bit 4 alone decides: 5 and 4 ask the host whether a game is active, while 1 does not even
    // ask. The route is called only after that answer is yes.
    const Case cases[] = {
        {5, true, {"multiplayer_active", "multiplayer_sound_route 0"}},
        {5, false, {"multiplayer_active"}},
        {1, true, {}},
        {4, true, {"multiplayer_active", "multiplayer_sound_route 0"}},
    };
    for (const Case& c : cases) {
        FakeGameSoundHost host;
        host.active = c.active;
        GameSoundManager manager(&host);
        manager.post(message_of(0, c.flags, manager.make_request(0, "X", 0, 0)));
        EXPECT_EQ(host.take_calls(), c.calls) << int{c.flags} << c.active;
        EXPECT_EQ(manager.queue().size(), 1u);  // queued here in any case
    }
}

// Runs the same random operations on a manager and on a plain list, and compares played names,
// serials and queued names after each step, so the first difference is reported with its run and
// step.
TEST(GameSoundQueue, RandomSequencesAgreeWithAListModel) {
    // Sounds named P<n> or D<n> with n a multiple of 4 post a follow-up F<n>
    // while they are delivered.
    auto triggers = [](const std::string& name) {
        // P8 posts F8 while P7 posts nothing. F names are left out, or F8 would post F8 again
        // without end.
        return name[0] != 'F' && std::stoi(name.substr(1)) % 4 == 0;
    };
    // The fixed seed lets a failing run be repeated.
    std::mt19937 random(67);
    for (int run = 0; run < 40; ++run) {
        ShellQueue q;
        q.on_play = [&](const std::string& name) {
            if (triggers(name)) q.post("F" + name.substr(1));
        };
        // The model: the process-wide sequence, the queue as a plain list of
        // (serial, name), and the names in the order they must play.
        std::uint64_t sequence = next_message_sequence();
        // Taking one number above lines the model's counter up with the process. From here on each
        // number taken must raise both by one.
        std::vector<std::pair<std::uint64_t, std::string>> model;
        std::vector<std::string> expected;
        auto model_play = [&](const std::string& name) {
            // Mirrors the play hook: the name is recorded first, then a follow-up is queued with
            // the next serial.
            expected.push_back(name);
            if (triggers(name)) model.emplace_back(++sequence, "F" + name.substr(1));
        };
        int next_name = 0;
        for (int step = 0; step < 80; ++step) {
            // Out of ten values, five post a sound, one takes a serial as another queue would, one
            // delivers directly and three pump.
            const int op = static_cast<int>(random() % 10);
            if (op < 5) {
                const std::string name = "P" + std::to_string(next_name++);
                q.post(name);
                model.emplace_back(++sequence, name);
            } else if (op == 5) {
                next_message_sequence();  // another queue posts
                ++sequence;
            } else if (op == 6) {
                const std::string name = "D" + std::to_string(next_name++);
                // Direct delivery takes no serial and goes ahead of the queued messages, so the
                // model counts nothing for the sound itself. Its follow-up is posted and does take
                // one.
                q.manager.deliver(message_of(0, 1, q.manager.make_request(3, name, 0, 0)));
                model_play(name);
            } else {
                // Emptying the model first puts follow-ups made during the pump into the new list,
                // just as the manager keeps them for its next pump.
                auto snapshot = std::exchange(model, {});
                std::size_t index = 0;
                q.manager.pump([&](const GameSoundManager::MessagePump& pump) {
                    // Goes on until nothing is left, because returning earlier would make pump
                    // throw.
                    while (const std::optional<std::uint64_t> next = pump.next_serial()) {
                        ASSERT_LT(index, snapshot.size());
                        ASSERT_EQ(*next, snapshot[index].first);
                        // The limit lies from one below the next serial to three above it. With
                        // the next at 50 it is 49 to 53: 49 delivers nothing and the loop tries
                        // again, while 53 can take several messages at once.
                        const std::uint64_t limit = *next + random() % 4 - (random() % 3 == 0);
                        pump.deliver_through(limit);
                        // The model plays the messages up to the same limit in the same order, so
                        // its follow-ups get the serials that the manager's own follow-ups have
                        // just taken.
                        while (index < snapshot.size() && snapshot[index].first <= limit)
                            model_play(snapshot[index++].second);
                    }
                });
                EXPECT_EQ(index, snapshot.size());
            }
            ASSERT_EQ(q.names, expected) << "run " << run << " step " << step;
            // The pairs are split because the manager shows serials and messages as two lists,
            // which must stay equally long and in the same order.
            std::vector<std::uint64_t> serials;
            std::vector<std::string> names;
            for (const auto& [serial, name] : model) {
                serials.push_back(serial);
                names.push_back(name);
            }
            ASSERT_EQ(q.manager.serials(), serials) << "run " << run << " step " << step;
            std::vector<std::string> queued;
            for (const GameSoundMessage& m : q.manager.queue())
                queued.emplace_back(game_sound_name(m.request.name));
            ASSERT_EQ(queued, names) << "run " << run << " step " << step;
        }
    }
}

}  // namespace
}  // namespace tovik::gsm_test
