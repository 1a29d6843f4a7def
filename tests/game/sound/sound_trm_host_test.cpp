// The sound host on a level disc that xorriso makes: construction from the
// disc's sound module, the callback slots, the render loop's ticks, the
// library entry points, bank loading and the queued bank commands, the sound
// HOG member tables and the LPD loader's files and blocks, and the game sound
// manager driving all of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "bank_engine_addresses.h"
#include "binary_writer.h"
#include "disc_test_support.h"
#include "error_text.h"
#include "game_sound_manager.h"
#include "iso_fixture.h"
#include "mod_set.h"
#include "plain_iso_writer.h"
#include "qr_adpcm.h"
#include "sound_bank.h"
#include "sound_host_disc.h"
#include "sound_host_fixture.h"
#include "sound_library_keys.h"
#include "sound_trm_host.h"

namespace tovik::sound_host_cases {

namespace lib = sound_library;
using disc_test::OpenImage;
using shost_test::AudioMods;
using shost_test::hex;
using shost_test::SoundHostDisc;

using test::error_of;

// ------------------------------------------------------------- construction

TEST_F(SoundHostDisc, StartsTheLibraryFromTheDiscModule) {
    // The module's data section is in the library's memory at its address.
    EXPECT_EQ(host_->engine().read_u16(0x1d9f0), test::kModuleRandomIndex);
    // Word 1 of the table at 0x1e1c8, four bytes past its start. ReverbTypeTakesItsSecondArgument
    // sees the same amount of sound RAM go when it asks for type 1.
    EXPECT_EQ(host_->engine().read_u32(0x1e1c8 + 4), test::kModuleReverbSize1);
    EXPECT_EQ(host_->volumes().group_masters[3], 1024);
    // Zero means a tick is due at once: the first rendered frame brings the first tick, and a
    // render of 0 frames brings none.
    EXPECT_EQ(host_->frames_until_tick(), 0u);
    // Construction logs nothing. Later tests compare whole message lists, so a line logged here
    // would turn up in the first of those lists.
    EXPECT_TRUE(host_->take_messages().empty());
    EXPECT_EQ(host_->level_name(), "TEST");
    EXPECT_EQ(host_->sound_mode(), 15);
}

// Uses no fixture because the disc has to hold one unrelated file and nothing else. The
// constructor itself must throw, so no half-started host can come out of a disc that lacks the
// module.
TEST(SoundHostModule, ADiscWithoutTheModuleBuildsNoHost) {
    disc_test::TempDir dir;
    // write_plain_iso takes this map along with the files; the test itself has no need of the
    // extents.
    std::map<std::string, Extent> extents;
    const auto iso = dir.path() / "empty.iso";
    disc_test::write_file(iso,
                          shost_test::write_plain_iso({{"GAMEDATA/X.BIN", {1, 2, 3}}}, extents));
    OpenImage image(iso);
    audio::Mixer mixer;
    // error_of gives back the text of what the lambda throws, and an empty string when it throws
    // nothing; RestartFlags compares against that empty string for the calls that succeed.
    EXPECT_EQ(error_of([&] { SoundTrmHost host(image.image, {}, mixer); }),
              "ISO file component not found: KMX");
}

// ------------------------------------------------------------------- slots

TEST_F(SoundHostDisc, EmptyCallbacksRefuseOrAnswerTheirDefaults) {
    // Each row holds the middle of a refusal text and a call that must give it. The arguments are
    // placeholders, since the text depends on which slot is empty and not on what was passed.
    const struct {
        const char* text;
        std::function<void(SoundTrmHost&)> call;
    } refused[] = {
        {"an owned sound's object serial (00150c60)", [](SoundTrmHost& h) { h.owner_serial(1); }},
        {"an owned sound's object view (+2c..+2e, +49, +50 root) (001c75c0)",
         [](SoundTrmHost& h) { h.owner_view(1); }},
        {"an owned sound's object state (virtual +108) (001c8e10)",
         [](SoundTrmHost& h) { h.owner_state(1); }},
        {"an owned sound's object +2dc8 (001c8e10)", [](SoundTrmHost& h) { h.owner_value(1); }},
        {"the quip lip sync (00391810)",
         [](SoundTrmHost& h) { h.quip_lip_sync(1, GameSoundResource{}); }},
        {"the listener of a positioned sound (004ffc0c)",
         [](SoundTrmHost& h) { h.positioned_listener(); }},
        {"the camera of a positioned sound (004ffc14)",
         [](SoundTrmHost& h) { h.positioned_camera(); }},
        {"the HUD object query (004ffc2c)", [](SoundTrmHost& h) { h.hud_object_query(); }},
        {"the quip subtitle (00245e00)", [](SoundTrmHost& h) { h.show_quip_subtitle("HI"); }},
        {"the multiplayer queued sound route (003c9420)",
         [](SoundTrmHost& h) { h.multiplayer_sound_route(GameSoundMessage{}); }},
        {"the multiplayer player-targeted music route (001c6890 / 001c6a00)",
         [](SoundTrmHost& h) { h.multiplayer_music_route(1, {}, 0); }},
        {"the script callback list (003ea1d0)",
         [](SoundTrmHost& h) { h.script_callback_list(5, [] {}); }},
    };
    // The same frame surrounds every text, so a new slot needs one row in the table and no new
    // message check.
    for (const auto& c : refused)
        EXPECT_EQ(error_of([&] { c.call(*host_); }),
                  std::string("Game sound host: ") + c.text + " is not hosted");
    // One message written out whole, so that the prefix and suffix joined in the loop are also
    // checked against a plain literal.
    EXPECT_EQ(error_of([&] { host_->owner_serial(1); }),
              "Game sound host: an owned sound's object serial (00150c60) is not hosted");
    // These three answer without a callback instead of refusing, and the answers suit a game on
    // one machine: no multiplayer session, authority held here, player 3 local.
    EXPECT_FALSE(host_->multiplayer_active());
    EXPECT_TRUE(host_->multiplayer_authority());
    EXPECT_TRUE(host_->player_is_local(3));
}

TEST_F(SoundHostDisc, FilledCallbacksServeTheirSlots) {
    std::vector<std::string> calls;
    // The three owner queries add different offsets, so a slot wired to another slot's callback
    // shows: 10 has to come back as 11, 12 and 13.
    host_->on_owner_serial = [&](std::uint32_t o) { return o + 1; };
    host_->on_owner_state = [&](std::uint32_t o) { return o + 2; };
    host_->on_owner_value = [&](std::uint32_t o) { return o + 3; };
    host_->on_hud_object_query = [] { return true; };
    host_->on_quip_subtitle = [&](const std::string& text) { calls.push_back("sub " + text); };
    host_->on_multiplayer_active = [] { return true; };
    host_->on_multiplayer_authority = [] { return false; };
    // True for player 2 alone, so asking about player 3 must give false where the empty slot gave
    // true. The two multiplayer callbacks above are likewise the reverse of their defaults.
    host_->on_player_is_local = [](std::uint32_t p) { return p == 2; };
    // The track name travels as a fixed array of 16 characters. Reading it with m.data() stops at
    // the first zero, which "THEME" has because the 11 unused characters are zero-filled.
    host_->on_multiplayer_music_route = [&](std::uint32_t p, std::array<char, 16> m,
                                            std::uint8_t stop) {
        calls.push_back("music " + std::to_string(p) + " " + std::string(m.data()) + " " +
                        std::to_string(stop));
        return 9u;
    };
    // The callback decides when the function runs; this one runs it before returning. The line is
    // logged first, so it would stand in the list even if the function failed.
    host_->on_script_callback_list = [&](std::int32_t delay, std::function<void()> f) {
        calls.push_back("later " + std::to_string(delay));
        f();
    };
    EXPECT_EQ(host_->owner_serial(10), 11u);
    EXPECT_EQ(host_->owner_state(10), 12u);
    EXPECT_EQ(host_->owner_value(10), 13u);
    EXPECT_EQ(host_->hud_object_query(), 1);
    EXPECT_TRUE(host_->multiplayer_active());
    EXPECT_FALSE(host_->multiplayer_authority());
    EXPECT_FALSE(host_->player_is_local(3));
    // The 9 that the callback returns has to pass through the slot unchanged, as does the stop
    // byte 1 on its way in.
    EXPECT_EQ(host_->multiplayer_music_route(4, {'T', 'H', 'E', 'M', 'E'}, 1), 9u);
    bool ran = false;
    host_->script_callback_list(250, [&] { ran = true; });
    EXPECT_TRUE(ran);
    // The subtitle field holds 16 characters.
    host_->show_quip_subtitle("ABCDEFGHIJKLMNOPQRST");
    // A text shorter than the field arrives without padding; the 20 letters before it are cut to
    // the 16 that end in P.
    host_->show_quip_subtitle("SHORT");
    // One list for all the callbacks also pins the order of the calls, not just their arguments.
    EXPECT_EQ(calls, (std::vector<std::string>{"music 4 THEME 1", "later 250",
                                               "sub ABCDEFGHIJKLMNOP", "sub SHORT"}));
}

// ------------------------------------------------------------------ render

TEST_F(SoundHostDisc, RendersInChunksWithATickAtEachChunkStart) {
    // A tick falls on every 200th frame. 450 frames tick at 0, 200 and 400 and leave 150 to go;
    // 150 more finish that chunk without a tick; 1 more makes tick 4 and leaves 199. The 600 at
    // the end add three ticks, for 7.
    const struct {
        std::uint64_t frames;
        std::uint32_t ticks_after;
        std::uint64_t until_tick_after;
    } steps[] = {{0, 0, 0}, {450, 3, 150}, {150, 3, 0}, {1, 4, 199}, {199, 4, 0}, {600, 7, 0}};
    std::vector<std::int16_t> out;
    std::size_t expected_size = 0;
    for (const auto& step : steps) {
        host_->render(step.frames, out);
        // Two samples per frame, left and right. render appends to the vector, so the size grows
        // over the steps instead of being set anew.
        expected_size += 2 * step.frames;
        EXPECT_EQ(out.size(), expected_size) << step.frames;
        EXPECT_EQ(host_->engine().read_u32(snd743::addresses::kTickCounter), step.ticks_after)
            << step.frames;
        // The remainder is kept between calls: however a caller splits its renders, the ticks fall
        // on the same frames.
        EXPECT_EQ(host_->frames_until_tick(), step.until_tick_after) << step.frames;
    }
}

TEST_F(SoundHostDisc, ClipsComeFirstAndVoicesAddWithSaturation) {
    // The level's banks have to be loaded before play_snd can find TONE, which is why the manager
    // is set up first even though the first half of the test plays just the clip.
    GameSoundManager& manager = attach_manager();
    manager.initialize();
    manager.load_level_sounds();
    auto clip = std::make_shared<audio::PcmClip>();
    clip->rate = 48000;
    clip->channels = 2;
    // One second of a constant 32000 on both sides. It leaves 767 of headroom, so a tone peak
    // above that has to clamp, and it outlasts the 4400 frames rendered here.
    clip->samples.assign(2 * 48000, 32000);
    mixer_.play_clip(clip, 1.0f, 1.0f, false);
    // Two marker samples that a render which overwrites or clears the vector would destroy.
    std::vector<std::int16_t> out = {-1, -1};
    host_->render(400, out);
    // The samples before the render are kept; the clip alone renders its value.
    EXPECT_EQ(out[0], -1);
    EXPECT_TRUE(std::all_of(out.begin() + 2, out.end(), [](std::int16_t s) { return s == 32000; }));
    // play_snd by itself is a request to the manager. pump and update carry it on to the library,
    // after which the voice can sound in the next render.
    manager.play_snd(1, "TONE");
    pump();
    manager.update();
    // The marker of -1 has to go, because the lowest sample is checked against 0 below.
    out.clear();
    host_->render(4000, out);
    const auto [low, high] = std::minmax_element(out.begin(), out.end());
    EXPECT_EQ(*high, 32767);  // the tone's peaks clamp instead of wrapping
    // The tone must pull the constant down as well as up. Staying above 0 shows that nothing
    // wrapped: 32000 + 1000 without clamping would read as -32536 in 16 bits.
    EXPECT_LT(*low, 32000);
    EXPECT_GT(*low, 0);
}

// ----------------------------------------------------------- library calls

TEST_F(SoundHostDisc, SetAndGetMasters) {
    // Values are clamped to 0..1024 before they are stored: 2000 becomes 1024 and -5 becomes 0.
    // Group 14 is the highest one that this call can set.
    const struct {
        std::int32_t group, value, stored;
    } cases[] = {{3, 2000, 1024}, {3, -5, 0}, {0, 700, 700}, {14, 1, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(host_->call_sound_library(lib::kSetMaster, {static_cast<std::uint32_t>(c.group),
                                                              static_cast<std::uint32_t>(c.value)}),
                  0u);
        // Read back through the library entry point, so the clamped value is what the game itself
        // would see.
        EXPECT_EQ(host_->call_sound_library(lib::kGetMaster, {static_cast<std::uint32_t>(c.group)}),
                  static_cast<std::uint32_t>(c.stored));
        // The line names the stored value and not the one asked for, so the first case logs 1024
        // and not 2000.
        EXPECT_EQ(messages(),
                  (std::vector<std::string>{"003a81d0 group " + std::to_string(c.group) +
                                            " master " + std::to_string(c.stored)}));
    }
    // Groups 15 and 16 have masters that can be read, as group 16 is below, yet setting them is
    // refused by name. 17 is past the array altogether.
    for (const std::uint32_t group : {15u, 16u})
        EXPECT_EQ(error_of([&] {
                      host_->call_sound_library(lib::kSetMaster, {group, 5});
                  }),
                  "Game sound host: the master volume of group " + std::to_string(group) +
                      " (0001a43c) is not hosted");
    // Written out by hand instead of with error_of because the type matters here as well as the
    // text. The wording is that of Microsoft's std::array::at, so this check is tied to that
    // standard library.
    try {
        host_->call_sound_library(lib::kGetMaster, {17});
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "invalid array<T, N> subscript");
    }
    EXPECT_EQ(host_->call_sound_library(lib::kGetMaster, {16}), 1024u);
}

TEST_F(SoundHostDisc, UnknownEntriesAndMissingArgumentsAreNamed) {
    // Short argument lists are reported with the entry's address in hex and no leading zeros.
    // kDuckRecord, for instance, takes seven values and gets six. The long kStreamStart row is
    // complete but has 5 in its flags, 4 for a loop plus the bit 1 that is refused.
    const struct {
        std::uint32_t entry;
        std::vector<std::uint32_t> args;
        const char* error;
    } cases[] = {
        {0x3a9999, {}, "Game sound host: the 743snd call (0x3a9999) is not hosted"},
        {lib::kSetMaster, {3}, "Game sound host: missing argument to 3a81d0"},
        {lib::kDuckRecord, {0, 2, 3, 4, 5, 6}, "Game sound host: missing argument to 3a8120"},
        {lib::kLoadBank, {1}, "Game sound host: missing argument to 3a8260"},
        {lib::kStreamStart, {1, 2, 3}, "Game sound host: missing argument to 3a7190"},
        {lib::kStreamStart,
         {1, 0, 0, 0, 1024, 0, 3, 0, 0, 5, 7},
         "Game sound host: a stream started with flag 1 (stream +16 bit 2: no voice volume "
         "writes) (0001090c) is not hosted"},
        {lib::kFade, {1, 2, 3}, "Game sound host: missing argument to 3a7ec0"},
        {lib::kFade,
         {0xffffffff, 2, 3, 4},
         "Game sound host: a bank sound fade (00003b1c) is not hosted"},
        {lib::kSync, {}, "Game sound host: 003a85e0 without an attached manager"},
    };
    // No manager is attached in this test, and the last row depends on that. The fade row uses
    // 0xffffffff because a handle with bit 31 set means a bank sound, and fades are served for
    // streams.
    for (const auto& c : cases)
        EXPECT_EQ(error_of([&] { host_->call_sound_library(c.entry, c.args); }), c.error);
}

TEST_F(SoundHostDisc, IgnoredEntriesChangeNothing) {
    // A copy, not a reference: comparing the live state with itself would pass whatever the calls
    // did.
    const snd743::VolumeState before = host_->volumes();
    for (const std::uint32_t entry : {lib::kBanksLoaded, lib::kReverbDepth}) {
        // Called with arguments and with none. Both answer 0, so these entries do not look at
        // their arguments and cannot fail for a missing one.
        EXPECT_EQ(host_->call_sound_library(entry, {1, 2849, 2849}), 0u);
        EXPECT_EQ(host_->call_sound_library(entry, {}), 0u);
    }
    EXPECT_EQ(host_->volumes().group_masters, before.group_masters);
    // Nothing may be queued either, or the call would take effect later, at the next kSync.
    EXPECT_TRUE(host_->queued_calls().empty());
    EXPECT_TRUE(messages().empty());
}

TEST_F(SoundHostDisc, ReverbTypeTakesItsSecondArgument) {
    // The drop in free sound RAM shows which argument chose the reverb: type 1 takes
    // kModuleReverbSize1 bytes, so the 1 in second place was used and not the 0 before it.
    const std::uint32_t free_before = host_->engine().free_sound_ram_total();
    host_->call_sound_library(lib::kReverbType, {0, 1});
    EXPECT_EQ(free_before - host_->engine().free_sound_ram_total(), test::kModuleReverbSize1);
    // With one value the second is missing and the call is refused; the first is no substitute for
    // it.
    EXPECT_EQ(error_of([&] { host_->call_sound_library(lib::kReverbType, {1}); }),
              "Game sound host: missing argument to 3a6d10");
}

TEST_F(SoundHostDisc, PlayModeAndDuckRecords) {
    // The bits above the low half are dropped: 0x10002 is stored as 2.
    host_->call_sound_library(lib::kPlayMode, {0x10002});
    EXPECT_EQ(host_->volumes().play_mode, 2);
    // The arguments are the record's slot, the trigger group and the target mask, then the
    // remaining values. -13 has to keep its sign; as a mask it has every bit set except 2 and 3.
    host_->call_sound_library(lib::kDuckRecord,
                              {1, 2, static_cast<std::uint32_t>(-13), 36044, 32768, 65536, 0});
    EXPECT_EQ(host_->volumes().duck_records[1].trigger_group, 2);
    EXPECT_EQ(host_->volumes().duck_records[1].target_mask, -13);
    // -1 must be read back as a negative trigger group and not as a large unsigned number. It also
    // shows that a record in use can be written over.
    host_->call_sound_library(lib::kDuckRecord, {1, static_cast<std::uint32_t>(-1), 0, 0, 0, 0, 0});
    EXPECT_EQ(host_->volumes().duck_records[1].trigger_group, -1);
    // A slot past the four records changes nothing.
    const snd743::VolumeState before = host_->volumes();
    // The records are 0 to 3, so 4 is the first slot past them. Unlike a missing argument, a bad
    // slot raises no error here.
    host_->call_sound_library(lib::kDuckRecord, {4, 2, 1, 1, 1, 1, 0});
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(host_->volumes().duck_records[i].trigger_group,
                  before.duck_records[i].trigger_group);
}

TEST_F(SoundHostDisc, StreamBuffersOpenOnceAndClose) {
    // Taken before anything is opened. The same figure is compared after the close, so a leak of
    // even one block would show.
    const std::uint32_t free_before = host_->engine().free_sound_ram_total();
    // Closing closed buffers does nothing.
    host_->call_sound_library(lib::kCloseStreamBuffers, {});
    // Closing what is closed must also stay out of the log, or the next list would have one line
    // too many.
    EXPECT_TRUE(messages().empty());
    // The unit is raised to two pages.
    EXPECT_EQ(host_->call_sound_library(lib::kOpenStreamBuffers, {2, 0x1000}), 1u);
    // The address is kept now because the close line has to name it when the buffers are gone.
    const std::uint32_t address = host_->stream_buffer_address();
    // Two buffers of 0x2000 make 0x4000; at the unit asked for, 0x1000, they would have been
    // 0x2000 together.
    EXPECT_EQ(host_->stream_buffer_size(), 0x4000u);
    EXPECT_EQ(free_before - host_->engine().free_sound_ram_total(), 0x4000u);
    EXPECT_EQ(
        messages(),
        (std::vector<std::string>{"003a7370 stream buffers: 2 x 0x2000 at NLA 0x" + hex(address)}));
    // Open again: nothing allocated.
    EXPECT_EQ(host_->call_sound_library(lib::kOpenStreamBuffers, {2, 0x1000}), 0u);
    // The return value 0 tells the caller that this open did nothing, where the first one answered
    // 1. The free total shows that the second request really took no memory.
    EXPECT_EQ(free_before - host_->engine().free_sound_ram_total(), 0x4000u);
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "003a7370: the stream buffers are open (0053dc00), no TRM call"}));
    // Frees the size actually taken, 0x4000, and not the 2 x 0x1000 that was asked for.
    host_->call_sound_library(lib::kCloseStreamBuffers, {});
    EXPECT_EQ(messages(), (std::vector<std::string>{"003a7200 stream buffers closed: NLA 0x" +
                                                    hex(address) + " + 0x4000 freed"}));
    EXPECT_FALSE(host_->stream_buffers_open());
    EXPECT_EQ(host_->engine().free_sound_ram_total(), free_before);
    // More than sound RAM holds.
    EXPECT_EQ(host_->call_sound_library(lib::kOpenStreamBuffers, {64, 0x10000}), 0u);
    // 64 x 0x10000 is 4 MiB. The failure is reported with a 0 and a log line, not thrown, and must
    // leave the host in the closed state so that a smaller open can follow.
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  "003a7370: no sound RAM for the stream buffers (743snd error 0x2c)"}));
    EXPECT_FALSE(host_->stream_buffers_open());
}

TEST_F(SoundHostDisc, AdoptsTheFrontEndsMastersAndPlayMode) {
    // A fresh state has 1024 in its masters, as the expected line shows; two are changed so that a
    // copy shifted by one place would be noticed.
    snd743::VolumeState source;
    source.group_masters[1] = 512;
    source.group_masters[16] = 100;
    source.play_mode = 1;
    host_->adopt_level_state(source);
    // The whole array is taken over, including group 16, which kSetMaster refuses to set.
    EXPECT_EQ(host_->volumes().group_masters, source.group_masters);
    EXPECT_EQ(host_->volumes().play_mode, 1);
    // The line lists the 17 masters in group order: 1024 for group 0, 512 for group 1, fourteen
    // times 1024 for groups 2 to 15, then 100 for group 16.
    std::string expected = "133pr1 adopt masters 1024 512";
    for (int i = 2; i < 16; ++i) expected += " 1024";
    expected += " 100 play_mode 1";
    EXPECT_EQ(messages(), (std::vector<std::string>{expected}));
    // The same state again still logs its line.
    host_->adopt_level_state(source);
    EXPECT_EQ(messages(), (std::vector<std::string>{expected}));
}

// ------------------------------------------------------------- HOG tables

TEST_F(SoundHostDisc, MemberTablesNameTheSectorsMembersStartOn) {
    // The sector where the HOG itself starts; member sectors are counted from it.
    const std::uint32_t first = sector_of("GAMEDATA/TEST/ALIGN.HOG");
    // Backslashes and a doubled slash both have to reach the same file. The table, the offsets and
    // the log line still use the path exactly as it was asked for.
    for (const std::string path : {"GAMEDATA\\TEST\\ALIGN.HOG", "GAMEDATA//TEST/ALIGN.HOG"}) {
        GameSoundHog request;
        request.path = path;
        const GameSoundHog table = host_->hog_member_table(request);
        EXPECT_EQ(table.path, path);
        EXPECT_TRUE(table.valid);
        EXPECT_EQ(table.first_sector, first);
        EXPECT_EQ(table.header_size, 0x800u);
        EXPECT_EQ(table.member_names, (std::vector<std::string>{"A.LPD", "B.LPD", "C.LPD"}));
        EXPECT_EQ(table.member_offsets, (std::vector<std::uint32_t>{0, 0x100, 0x800}));
        // The host keeps one offset more than the table it returns: 0x880, the end of the last
        // member. Without it the size of C.LPD, 0x880 - 0x800 = 0x80, could not be told.
        EXPECT_EQ(host_->hog_offsets().at(path),
                  (std::vector<std::uint32_t>{0, 0x100, 0x800, 0x880}));
        EXPECT_EQ(messages(),
                  (std::vector<std::string>{"003f96e0 " + path + ": 3 members at sector " +
                                            std::to_string(first)}));
    }
    // The header ends one sector in; member 1 starts inside a sector.
    EXPECT_EQ(host_->sector_name(first + 1), "A.LPD");
    // The header's 0x800 plus the member's offset 0x800 is 0x1000, two sectors of 0x800 past the
    // start. B.LPD at 0x100 shares a sector with A.LPD and so has no sector name of its own.
    EXPECT_EQ(host_->sector_name(first + 2), "C.LPD");
    // The HOG's first sector holds its header and no member, so it falls back to its number, as a
    // sector on no known HOG does.
    EXPECT_EQ(host_->sector_name(first), "sector " + std::to_string(first));
    EXPECT_EQ(host_->sector_name(123), "sector 123");
    // The key for mods is in plain form with single forward slashes, whichever spelling the game
    // used. Mod files are matched against this key.
    EXPECT_EQ(host_->sector_mod_keys().at(first + 1), "GAMEDATA/TEST/ALIGN.HOG/A.LPD");
    EXPECT_EQ(host_->sector_mod_keys().count(first + 3), 0u);
}

TEST_F(SoundHostDisc, MemberTableErrors) {
    GameSoundHog request;
    request.path = "GAMEDATA\\TEST\\NONE.HOG";
    // The part in brackets after the path is the reader's own reason and is not pinned here. The
    // test checks the text before it and the last 26 characters after it.
    const std::string error = error_of([&] { host_->hog_member_table(request); });
    EXPECT_EQ(error.rfind("Game sound host: opening 'GAMEDATA\\TEST\\NONE.HOG' (", 0), 0u) << error;
    EXPECT_EQ(error.substr(error.size() - 26), ") (003f96e0) is not hosted");
    // The log line comes with a table that was read; a failed open leaves none.
    EXPECT_TRUE(messages().empty());
}

// ----------------------------------------------------------- bank loading

TEST_F(SoundHostDisc, BankHeadsArePlacedFirstFit) {
    GameSoundHog request;
    request.path = "GAMEDATA\\TEST\\SND.HOG";
    const GameSoundHog table = host_->hog_member_table(request);
    // Drops the line that reading the table logged, so that the list compared below begins with
    // the first bank.
    messages();
    // A bank is named by a start sector and a byte offset from it. Member offsets count from the
    // end of the header, so the header size has to be added.
    const auto load = [&](std::size_t member) {
        return host_->call_sound_library(
            lib::kLoadBank, {table.first_sector, table.member_offsets[member] + table.header_size});
    };
    // Works out the room from the bank bytes themselves: the head size stands little-endian from
    // byte 12, and is rounded up to a multiple of 16, so 17 would take 32.
    const auto head_room = [&](std::size_t member) {
        const std::vector<std::uint8_t> bank =
            member == 0   ? shost_test::tone_bank()
            : member == 1 ? shost_test::quiet_bank("ENV", 2, 0x100)
            : member == 2 ? shost_test::quiet_bank("VOX", 1, 0x40)
                          : shost_test::shell_bank();
        const std::uint32_t h =
            static_cast<std::uint32_t>(bank[12] | bank[13] << 8 | bank[14] << 16);
        return (h + 15) / 16 * 16;
    };
    const std::uint32_t weps = load(0);
    const std::uint32_t env = load(1);
    // Heads are laid from 0x30000 upward without gaps, so the second starts where the rounded room
    // of the first ends.
    EXPECT_EQ(weps, 0x30000u);
    EXPECT_EQ(env, 0x30000u + head_room(0));
    const auto region = host_->sample_regions().at(weps);
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "003a8260 bank WEPS.BNK -> head 0x30000, sound RAM 0x" +
                                  hex(region.address) + " + 0x" + hex(region.size),
                              "003a8260 bank ENVIRON.BNK -> head 0x" + hex(env) + ", sound RAM 0x" +
                                  hex(host_->sample_regions().at(env).address) + " + 0x100"}));
    // The samples are in sound RAM.
    const std::vector<std::uint8_t> blocks = shost_test::tone_blocks();
    // Compares the disc's ADPCM bytes with the voice model's memory at the region's address, which
    // proves that the body was copied and not just that room was reserved.
    EXPECT_TRUE(std::equal(blocks.begin(), blocks.end(),
                           host_->voices().sound_ram().begin() + region.address));
    // The regions are kept with the rounded size. First fit works on these, so an unrounded size
    // here would let the next head land on an odd address.
    EXPECT_EQ(host_->head_regions(),
              (std::map<std::uint32_t, std::uint32_t>{{weps, head_room(0)}, {env, head_room(1)}}));

    // After the first bank goes, a smaller head takes its place.
    attach_manager();
    // An unload is queued and runs at the sync, and the sync needs an attached manager. The loads
    // above were done at once and needed neither.
    host_->call_sound_library(lib::kUnloadBank, {weps});
    host_->call_sound_library(lib::kSync, {});
    const std::vector<std::string> unloaded = messages();
    ASSERT_EQ(unloaded.size(), 1u);
    EXPECT_EQ(unloaded[0].rfind("003a8210 bank WEPS.BNK unloaded (sound RAM free 0x", 0), 0u);
    EXPECT_EQ(host_->sample_regions().count(weps), 0u);
    // A check on the test data: VOX's head has to fit the gap left by WEPS, or the next
    // expectation would fail for the wrong reason.
    ASSERT_LE(head_room(2), head_room(0));
    EXPECT_EQ(load(2), 0x30000u);
    // The other half of first fit: SHELL's head must be too large for what VOX left of the gap. It
    // then goes behind ENVIRON's, the first place where it fits.
    ASSERT_GT(head_room(3), head_room(0) - head_room(2));
    EXPECT_EQ(load(3), env + head_room(1));
}

// The result is 64 bits wide for the sake of the last case: 0xffffffff rounds up to 0x100000000,
// which in 32 bits would be 0 and would seem to fit anywhere.
TEST(SoundHostBanks, AHeadTakesItsSizeRoundedToSixteenBytes) {
    const struct {
        std::uint32_t size;
        std::uint64_t room;
    } cases[] = {{0, 0}, {1, 16}, {16, 16}, {17, 32}, {0xffffffff, 0x100000000}};
    for (const auto& c : cases) EXPECT_EQ(SoundTrmHost::head_room(c.size), c.room) << c.size;
}

TEST_F(SoundHostDisc, AFileHeadCutByTheDiscsEndIsAShortField) {
    // The number of sectors on the disc, so last - 1 is the final one and an offset of 2048 from
    // it is exactly the end.
    const auto last = static_cast<std::uint32_t>(image_->image.size / 2048);
    // The three ways to run out: 10 bytes left of the 24 in a file head, none left, and a start
    // already past the end. All three must give the reader's range error and not a partly filled
    // head.
    for (const std::uint32_t offset : {2048u - 10u, 2048u, 4096u})
        EXPECT_EQ(error_of([&] {
                      host_->call_sound_library(lib::kLoadBank, {last - 1, offset});
                  }),
                  "Binary field outside input")
            << offset;
}

TEST_F(SoundHostDisc, AHeadPastTheLibraryMemoryFailsBeforeTheBodyIsRead) {
    const Extent huge = extents_.at("GAMEDATA/TEST/HUGE.BNK");
    // The image counts its reads, which makes the order of the checks visible: the size in the
    // file head has to be tested before a large body is fetched.
    const std::uint64_t reads = image_->image.reads;
    EXPECT_EQ(error_of([&] {
                  host_->call_sound_library(lib::kLoadBank,
                                            {static_cast<std::uint32_t>(huge.offset / 2048), 0});
              }),
              "Game sound host: a bank head past the host's TRM memory (sector " +
                  std::to_string(huge.offset / 2048) + ") (000093ac) is not hosted");
    EXPECT_EQ(image_->image.reads, reads + 1);  // the 24-byte file head only
    // A refused bank leaves no trace: no head room taken and no line that would claim a load.
    EXPECT_TRUE(host_->head_regions().empty());
    EXPECT_TRUE(messages().empty());
}

// The level's banks loaded through the manager, with its slot 7 free.
class SoundHostLevel : public SoundHostDisc {
protected:
    // Puts the library in the state the game has during a level. A skip in the base SetUp returns
    // from that function alone, so it has to be checked here before host_ and the manager are
    // used. The last call throws away the lines of the loading.
    void SetUp() override {
        SoundHostDisc::SetUp();
        if (IsSkipped()) return;
        attach_manager();
        manager_->initialize();
        manager_->load_level_sounds();
        messages();
    }

    // Builds the eleven arguments of kPlay: bank, head, four words of name, volume, pan, two more
    // values and the manager slot that is to receive the handle.
    std::vector<std::uint32_t> play_args(std::uint32_t bank, std::uint32_t slot) {
        GameSoundRequest request;
        // The lowest head address, which is WEPS at 0x30000, because the level loads that bank
        // first.
        std::vector<std::uint32_t> args = {bank, host_->head_regions().begin()->first};
        const char name[16] = "TONE";
        for (int i = 0; i < 4; ++i) {
            std::uint32_t word = 0;
            // Packs four characters into a word, lowest byte first, so "TONE" becomes 0x454e4f54.
            // The cast to unsigned char keeps a negative char from spreading ones over the higher
            // bytes.
            for (int b = 0; b < 4; ++b)
                word |= std::uint32_t{static_cast<std::uint8_t>(name[4 * i + b])} << (8 * b);
            args.push_back(word);
        }
        // 0x12345 is wider than 16 bits on purpose: the record must end up with 0x2345.
        for (const std::uint32_t w : {1000u, 90u, 0x12345u, 0x6789u, slot}) args.push_back(w);
        return args;
    }
};

TEST_F(SoundHostLevel, PlayWritesItsRecordAndReportsTheHandle) {
    // The second case names the bank in the first argument and the other leaves it 0. That sets
    // the lowest bit of the flags, 61 against 60, and decides whether the log can show a bank
    // name.
    const struct {
        std::uint32_t bank;
        std::uint32_t flags;
        std::string bank_label;
    } cases[] = {{0, 60, "bank 0x0"}, {0x30000, 61, "WEPS.BNK"}};
    for (const auto& c : cases) {
        host_->call_sound_library(lib::kPlay, play_args(c.bank, 7));
        // The play is waiting, not done: the record and the handle come into being at the sync.
        EXPECT_EQ(host_->queued_calls().size(), 1u);
        host_->call_sound_library(lib::kSync, {});
        // The sync delivers the handle to the manager slot given as the last argument, which is
        // how the game learns of it.
        const std::int32_t handle = manager_->slot(7).sound.handle;
        EXPECT_NE(handle, 0) << c.bank_label;
        snd743::BankEngine& engine = host_->engine();
        // The record's first word is the head address in both cases, also when the first argument
        // is 0; play_args passes the head as the second argument.
        EXPECT_EQ(engine.read_u32(0x2ff00), 0x30000u);
        EXPECT_EQ(engine.read_u32(0x2ff04), 0u);
        EXPECT_EQ(engine.read_u32(0x2ff08), 1000u);
        EXPECT_EQ(engine.read_u32(0x2ff0c), 90u);
        EXPECT_EQ(engine.read_u32(0x2ff10), 0x454e4f54u);  // "TONE"
        // These two fields are 16 bits wide, so the 1 on top of 0x12345 is lost here and not
        // carried into the field beside it.
        EXPECT_EQ(engine.read_u16(0x2ff20), 0x2345u);
        EXPECT_EQ(engine.read_u16(0x2ff22), 0x6789u);
        EXPECT_EQ(engine.read_u32(0x2ff28), c.flags);
        EXPECT_EQ(engine.read_u32(0x2ff2c), 0u);
        EXPECT_EQ(messages(), (std::vector<std::string>{"003a8070 play TONE (" + c.bank_label +
                                                        ") volume 1000 pan 90 slot 7 -> handle 0x" +
                                                        hex(static_cast<std::uint32_t>(handle))}));
        // A call that stayed in the queue would be run again by the next sync and start the tone
        // twice.
        EXPECT_TRUE(host_->queued_calls().empty());
    }
}

TEST_F(SoundHostLevel, StopAllWaitsForThePlayingSounds) {
    // With nothing playing the stop has nothing to wait for, so its line must report 0 ticks.
    host_->call_sound_library(lib::kStopAll, {});
    host_->call_sound_library(lib::kSync, {});
    EXPECT_EQ(
        messages(),
        (std::vector<std::string>{"003a7fe0 all sounds stopped (0 TRM ticks of e2e0's wait)"}));

    host_->call_sound_library(lib::kPlay, play_args(0x30000, 3));
    host_->call_sound_library(lib::kSync, {});
    messages();
    // Guards the test itself: if the tone were not active, the wait that follows would prove
    // nothing.
    ASSERT_FALSE(host_->engine().active_handles().empty());
    // No render takes place between the two readings, so the ticks counted are those that the stop
    // ran by itself while the sound died away.
    const std::uint32_t ticks = host_->engine().read_u32(snd743::addresses::kTickCounter);
    host_->call_sound_library(lib::kStopAll, {});
    host_->call_sound_library(lib::kSync, {});
    const std::uint32_t waited = host_->engine().read_u32(snd743::addresses::kTickCounter) - ticks;
    EXPECT_TRUE(host_->engine().active_handles().empty());
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"003a7fe0 all sounds stopped (" + std::to_string(waited) +
                                        " TRM ticks of e2e0's wait)"}));
}

TEST_F(SoundHostLevel, UnloadNamesTheBankOrItsHead) {
    // Kind 2 is the VOX bank. The handle the manager keeps is the address of the bank's head.
    const std::uint32_t vox = static_cast<std::uint32_t>(manager_->bank_handle(2));
    // Both unloads are queued before either runs. The first succeeds and forgets the name, so the
    // second can give no more than the head address, followed by the engine's own error.
    host_->call_sound_library(lib::kUnloadBank, {vox});
    host_->call_sound_library(lib::kUnloadBank, {vox});
    host_->call_sound_library(lib::kSync, {});
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"003a8210 bank VOX.BNK unloaded (sound RAM free 0x" +
                                            hex(host_->engine().free_sound_ram_total()) + ")",
                                        "003a8210 bank head 0x" + hex(vox) + " not unloaded",
                                        "743snd error 0x16"}));
    // All three records of a bank have to go together. A head region left behind would block its
    // place for first fit, and an old name would label the next bank put there.
    EXPECT_EQ(host_->head_regions().count(vox), 0u);
    EXPECT_EQ(host_->bank_names().count(vox), 0u);
    EXPECT_EQ(host_->sample_regions().count(vox), 0u);
}

TEST_F(SoundHostLevel, AQueuedCallLackingAnArgumentIsOutOfRange) {
    // A queued call is taken as it is, so three arguments instead of eleven are noticed when the
    // sync reads them. The entries that run at once check their arguments at the call.
    host_->call_sound_library(lib::kPlay, {0x30000, 0, 0});
    EXPECT_THROW(host_->call_sound_library(lib::kSync, {}), std::out_of_range);
    // -5 has bit 31 set and so means a bank sound, whose stop is queued. The count of 1 also shows
    // that the play that failed did not stay in the queue.
    host_->call_sound_library(lib::kStopHandle, {static_cast<std::uint32_t>(-5)});
    EXPECT_EQ(host_->queued_calls().size(), 1u);
    // A stream handle names no stream: stop does nothing, restart reports 0.
    host_->call_sound_library(lib::kStopHandle, {5});
    // Both calls on stream handle 5 are dealt with at once and not queued, so the count stays at
    // 1. The last argument, 9, is the slot that is to hear the result.
    host_->call_sound_library(lib::kRestart, {5, 1, 100, 0, 0, 0, 9});
    EXPECT_EQ(host_->queued_calls().size(), 1u);
    // Set by hand so that the notice has something to change: handle 0 for a started slot means
    // that nothing plays, and the sync turns it idle.
    manager_->slot(9).sound.state = kSlotStarted;
    host_->call_sound_library(lib::kSync, {});
    EXPECT_EQ(manager_->slot(9).sound.state, kSlotIdle);
}

TEST_F(SoundHostLevel, UserDataQueriesReachTheirSlots) {
    const auto shell = static_cast<std::uint32_t>(manager_->bank_handle(3));
    // The name as four little-endian words: "SHEL", then "L1", then zeros to fill 16 characters.
    const std::vector<std::uint32_t> shell1 = {0x4c454853, 0x314c, 0, 0};  // "SHELL1"
    // Lays out a query: bank, a 0, the sound's index, the four words of the name and the cookie,
    // which is the manager slot that gets the answer.
    const auto query = [&](std::uint32_t bank, std::int32_t index,
                           const std::vector<std::uint32_t>& name, std::uint32_t cookie) {
        std::vector<std::uint32_t> args = {bank, 0, static_cast<std::uint32_t>(index)};
        args.insert(args.end(), name.begin(), name.end());
        args.push_back(cookie);
        host_->call_sound_library(lib::kUserData, args);
    };
    // Asked by number, the name can stay empty. Index 2 gives the values 201 to 204 in slot 5,
    // while the query by name below gives SHELL1's 101 to 104 in slot 6.
    query(shell, 2, {0, 0, 0, 0}, 5);
    query(shell, -1, shell1, 6);  // by name, as the manager asks
    // Without a bank the query looks for the bank named at 0x2ff08, which the
    // host leaves empty: no result.
    query(0, -1, shell1, 7);
    // Marker values: a query without a result must leave the slot as it was and not fill it with
    // zeros.
    manager_->slot(7).parameters = {9, 9, 9, 9};
    host_->call_sound_library(lib::kSync, {});
    EXPECT_EQ(manager_->slot(5).parameters, (std::array<std::int32_t, 4>{201, 202, 203, 204}));
    EXPECT_EQ(manager_->slot(6).parameters, (std::array<std::int32_t, 4>{101, 102, 103, 104}));
    EXPECT_EQ(manager_->slot(7).parameters, (std::array<std::int32_t, 4>{9, 9, 9, 9}));
    // The last query's record at 0x2ff00.
    EXPECT_EQ(host_->engine().read_u32(0x2ff00), 0u);
    // The queries run in the order they were queued, all through the same record, so what is left
    // in it belongs to the one without a bank.
    EXPECT_EQ(host_->engine().read_u32(0x2ff04), static_cast<std::uint32_t>(-1));
    EXPECT_EQ(host_->engine().read_u32(0x2ff08), 0u);
    EXPECT_EQ(host_->engine().read_u32(0x2ff10), shell1[0]);
    EXPECT_EQ(host_->engine().read_u32(0x2ff14), shell1[1]);
    // A cookie past the manager's slots is refused there.
    query(shell, 0, {0, 0, 0, 0}, 50);
    // Queuing took the bad cookie without complaint. The error comes when the sync hands the
    // answer to slot 50.
    EXPECT_THROW(host_->call_sound_library(lib::kSync, {}), std::out_of_range);
}

TEST_F(SoundHostLevel, BankSoundControlsRunAtTheSync) {
    host_->call_sound_library(lib::kPlay, play_args(0x30000, 3));
    host_->call_sound_library(lib::kSync, {});
    const std::int32_t handle = manager_->slot(3).sound.handle;
    ASSERT_LT(handle, 0);  // an active bank sound's handle has bit 31 set
    messages();
    // Restart of a bank sound: its notice names the handle the engine returns.
    manager_->slot(4).sound.state = kSlotStarted;
    // The handle has bit 31 set, so this restart goes into the queue, where a stream's restart
    // would be carried out at the call. The 4 at the end sends the answer to a slot other than the
    // one that started the sound.
    host_->call_sound_library(lib::kRestart,
                              {static_cast<std::uint32_t>(handle), 1, 500, 0, 0, 0, 4});
    EXPECT_EQ(host_->queued_calls().size(), 1u);
    host_->call_sound_library(lib::kSync, {});
    // The engine answers with the same handle, so slots 3 and 4 now name one sound.
    EXPECT_EQ(manager_->slot(4).sound.handle, handle);
    EXPECT_EQ(manager_->slot(4).sound.state, kSlotLive);

    // Paused, the tone's voice is silent; resumed, it sounds again.
    const auto peak = [&] {
        // Renders 800 frames, which is four ticks, and returns the loudest sample without its
        // sign. Each call moves the sound on, so calling it is also how the test lets time pass.
        std::vector<std::int16_t> out;
        host_->render(800, out);
        int high = 0;
        for (const std::int16_t s : out) high = std::max(high, std::abs(int{s}));
        return high;
    };
    EXPECT_GT(peak(), 500);
    // The argument is a mask of groups, one bit per group, so 1 stands for group 0 alone.
    host_->call_sound_library(lib::kPauseGroups, {1});
    host_->call_sound_library(lib::kSync, {});
    // A small remainder is allowed instead of exact silence. The limit is far below the 500 that
    // counts as sounding.
    EXPECT_LT(peak(), 64);
    host_->call_sound_library(lib::kResumeGroups, {1});
    host_->call_sound_library(lib::kSync, {});
    EXPECT_GT(peak(), 500);
    host_->call_sound_library(lib::kStopGroups, {1});
    host_->call_sound_library(lib::kSync, {});
    // The first render after the stop can still hold the tail of the tone, so its peak is thrown
    // away and the one after it is judged.
    peak();
    EXPECT_LT(peak(), 64);
    EXPECT_TRUE(host_->engine().active_handles().empty());
    // A bank sound's own stop goes to the engine too.
    host_->call_sound_library(lib::kPlay, play_args(0x30000, 3));
    host_->call_sound_library(lib::kSync, {});
    // The handle is read from the slot again because the play above made a new sound; the earlier
    // handle belongs to the one already stopped.
    host_->call_sound_library(lib::kStopHandle,
                              {static_cast<std::uint32_t>(manager_->slot(3).sound.handle)});
    host_->call_sound_library(lib::kSync, {});
    peak();
    EXPECT_LT(peak(), 64);
}

// ------------------------------------------------------------- mod samples

// A 16-bit PCM WAV file of `frames` frames of a sine of period `period`
// frames and amplitude `amplitude`, the same on every channel.
std::vector<std::uint8_t> sine_wav(std::uint32_t rate, std::uint16_t channels, std::uint32_t frames,
                                   double period, double amplitude) {
    std::vector<std::uint8_t> out;
    const auto u16 = [&](std::uint32_t v) { append_u16(out, static_cast<std::uint16_t>(v)); };
    const auto u32 = [&](std::uint32_t v) { append_u32(out, v); };
    // The size of the samples in bytes: two for each channel of each frame.
    const std::uint32_t data = frames * channels * 2;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // A RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for
    // the data chunk's head make 36, and the samples come on top.
    u32(36 + data);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    // Format 1 is plain PCM. The fields after it have to agree with one another: bytes per second
    // is the rate times the bytes per frame, then bytes per frame, then 16 bits per sample.
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2);
    u16(channels * 2);
    u16(16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    u32(data);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // The phase counts from frame 0, so the tests can work out the wanted sample at any index
        // from the period alone.
        const double v = amplitude * std::sin(2 * std::numbers::pi * i / period);
        for (std::uint16_t c = 0; c < channels; ++c)
            u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v))));
    }
    return out;
}

// Turns ADPCM back into samples for comparison: 16 bytes give 28 samples. A rest shorter than 16
// bytes is left out.
std::vector<std::int16_t> decode_blocks(const std::vector<std::uint8_t>& blocks) {
    std::vector<std::int16_t> pcm;
    // The history lives outside the loop because every block is predicted from the last samples of
    // the one before it. Resetting it per block would garble the sound after the first.
    audio::AdpcmHistory history;
    std::array<std::int16_t, 28> frame{};
    for (std::size_t at = 0; at + 16 <= blocks.size(); at += 16) {
        audio::decode_adpcm_frames(std::span(blocks).subspan(at, 16), history, frame);
        pcm.insert(pcm.end(), frame.begin(), frame.end());
    }
    return pcm;
}

class SoundHostModSamples : public SoundHostDisc {
protected:
    // Some tests call this again after they put a new host in host_. Reading the table is what
    // makes the new host know which mod key belongs to the bank's sector; without it a loaded bank
    // could not be matched to a mod.
    void SetUp() override {
        SoundHostDisc::SetUp();
        GameSoundHog request;
        request.path = "GAMEDATA\\TEST\\SND.HOG";
        const GameSoundHog table = host_->hog_member_table(request);
        // WEPS.BNK is the first member, so its bytes start right behind the header and no member
        // offset is added.
        weps_ = {table.first_sector, table.header_size};
        messages();
    }
    // Loads the bank at once, without the queue, and returns the address of its head. A second
    // call without an unload makes another copy at another address.
    std::uint32_t load_weps() { return host_->call_sound_library(lib::kLoadBank, weps_); }
    // Writes a mod's file into the test's own directory. The name matters, since the log lines
    // quote it.
    std::filesystem::path file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const auto path = files_.path() / name;
        disc_test::write_file(path, bytes);
        return path;
    }
    // The load arguments of ARMS.HOG's 40-sample WEPS.BNK, with the manager
    // attached.
    std::vector<std::uint32_t> forty_sample_weps() {
        // These tests unload the bank between rounds, and an unload takes effect at a sync, which
        // needs the manager.
        attach_manager();
        GameSoundHog request;
        request.path = "GAMEDATA\\TEST\\ARMS.HOG";
        const GameSoundHog arms = host_->hog_member_table(request);
        return {arms.first_sector, arms.header_size + arms.member_offsets.at(1)};
    }
    // Keeps the summary lines about replaced samples and drops the rest. It empties the host's log
    // as it goes, so a second call shows what came after the first.
    std::vector<std::string> bank_lines() {
        std::vector<std::string> lines;
        for (const std::string& line : messages())
            if (line.starts_with("bank ")) lines.push_back(line);
        return lines;
    }

    // The key of the bank: disc path, HOG and member, joined by forward slashes. A sample is this
    // plus its number, as in "/0".
    static constexpr const char* kWeps = "GAMEDATA/TEST/SND.HOG/WEPS.BNK";
    std::vector<std::uint32_t> weps_;
    disc_test::TempDir files_;
    // The one sample of the bank, parsed from the same bytes that are on the disc. It gives the
    // expected rate, length and place without asking the host under test.
    const audio::BankSample tone_ = audio::parse_bank_file(shost_test::tone_bank()).at(0);
};

TEST_F(SoundHostModSamples, SetsWithoutAudioLeaveTheBankAlone) {
    // First without any mod set, then under a set whose one file is no sound. Both must load the
    // bank as the disc has it.
    EXPECT_EQ(load_weps(), 0x30000u);
    AudioMods plain;
    plain.set->file_entries["GAMEDATA/OTHER.BIN"] = {};
    plain.install();
    EXPECT_NE(load_weps(), 0u);
    EXPECT_TRUE(host_->voices().overlays().empty());
    EXPECT_TRUE(plain.log->empty());
    // Empty, not even a null entry: a sample that no mod names is not recorded, whereas a refused
    // file is remembered as null.
    EXPECT_TRUE(host_->replaced_samples().empty());
}

TEST_F(SoundHostModSamples, ReplacementsAreConvertedReencodedAndCached) {
    // The bank's one sample is not looping: the replacement is cut or padded
    // to its 600 blocks, made mono and scaled by the mod's volume.
    const struct {
        // The first file is too short for the sample's 16800 and is padded, the second is longer
        // and is cut, the third has twice the rate. Volume shows in the amplitude: 8000 at 50%
        // must come out near 4000, and 400% ends close to full scale.
        std::uint32_t volume;
        std::uint32_t rate;
        std::uint16_t channels;
        std::uint32_t frames;
        double expected_amplitude;
        const char* label_end;
    } cases[] = {
        {100, 44100, 2, 8000, 8000, ")"},
        {50, 44100, 1, 30000, 4000, ", volume 50%)"},
        {400, 88200, 2, 4000, 32767, ", volume 400%)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        // A new host for each case, because converted samples and the lines already logged are
        // remembered for a host's lifetime.
        host_ = std::make_unique<SoundTrmHost>(image_->image, SoundHostSettings{"TEST", 0, 15, 0},
                                               mixer_);
        SetUp();
        AudioMods mods(c.volume);
        // Chosen so that the sine has a period of 200 samples once it is at the bank sample's
        // rate, whatever the file's rate. The comparison can then use 200 throughout.
        const double period = 200.0 * c.rate / tone_.rate;
        mods.loose(std::string(kWeps) + "/0",
                   file("0.wav", sine_wav(c.rate, c.channels, c.frames, period, 8000)));
        mods.install();
        const std::uint32_t head = load_weps();
        const std::uint32_t address = host_->sample_regions().at(head).address;
        const auto& overlays = host_->voices().overlays();
        ASSERT_EQ(overlays.size(), 1u);
        // An overlay is found by its address in sound RAM: the start of the bank's region plus the
        // sample's place in the body.
        const auto& blocks = overlays.at(address + tone_.body_offset);
        // The same shared block list must be in the voice model and in the host's record, not an
        // equal copy.
        ASSERT_EQ(blocks, host_->replaced_samples().at(std::string(kWeps) + "/0"));
        const std::vector<std::int16_t> pcm = decode_blocks(*blocks);
        ASSERT_EQ(pcm.size(), 28u * tone_.block_count);
        // How many samples the file covers after the change of rate. Beyond that the result has to
        // be silence up to the 600 blocks' end.
        const std::uint64_t kept =
            std::min<std::uint64_t>(pcm.size(), std::uint64_t{c.frames} * tone_.rate / c.rate);
        double worst = 0;
        for (std::size_t i = 0; i < pcm.size(); ++i) {
            double want = 0;
            if (i + 2 < kept)
                want = std::clamp(
                    c.expected_amplitude / 8000 * 8000 * std::sin(2 * std::numbers::pi * i / 200.0),
                    -32768.0, 32767.0);
            // The last two samples of the sound and the 28 after its end are left out. There the
            // step to silence falls inside an ADPCM block, which cannot follow it closely.
            if (i + 2 < kept || i > kept + 28) worst = std::max(worst, std::abs(pcm[i] - want));
        }
        // ADPCM loses detail, so the match is within a limit. At 400% the wave is eight times as
        // large as at 50% and is allowed a wider error.
        EXPECT_LT(worst, c.volume == 400 ? 2000 : 400);
        ASSERT_EQ(mods.log->size(), 1u);
        char file_seconds[32];
        std::snprintf(file_seconds, sizeof file_seconds, "%.2f", double(c.frames) / c.rate);
        EXPECT_EQ(mods.log->at(0), "Mods (port-only): sound " + std::string(kWeps) +
                                       "/0 <- MODA (0.wav" + c.label_end + ": " +
                                       std::to_string(c.rate) + " Hz x" +
                                       std::to_string(c.channels) + " " + file_seconds +
                                       " s -> bank sample " + std::to_string(tone_.rate) +
                                       " Hz x1 0.32 s, 600 ADPCM blocks (the original's length)");
        EXPECT_EQ(bank_lines(), std::vector<std::string>{"bank " + std::string(kWeps) +
                                                         ": 1 of 1 samples replaced by mods "
                                                         "(port-only, sound RAM 0x" +
                                                         hex(address) + ")"});
        // Loading it again installs the same blocks without a new line.
        const std::uint32_t again = load_weps();
        // The second copy of the bank lies at another address and needs its own overlay. It is the
        // same pointer as before, so nothing was converted again.
        EXPECT_EQ(host_->voices().overlays().at(host_->sample_regions().at(again).address +
                                                tone_.body_offset),
                  blocks);
        EXPECT_EQ(mods.log->size(), 1u);
        // The summary line belongs to a load and appears once more, while the line about the
        // conversion in the set's log does not.
        EXPECT_EQ(bank_lines().size(), 1u);
    }
}

TEST_F(SoundHostModSamples, AReloadFollowsTheModSetInstalledSince) {
    // Loaded again under the same set, the bank gets its blocks back; under
    // a set that no longer replaces its sample, it plays the disc's again,
    // and under the first set once more, the cached blocks without a decode.
    AudioMods first;
    const auto wav = file("0.wav", sine_wav(44100, 1, 4000, 100, 3000));
    first.loose(std::string(kWeps) + "/0", wav);
    first.install();
    load_weps();
    // Kept to compare pointers later: an equal sound converted anew would have another address and
    // would count as a failure.
    const auto blocks = host_->replaced_samples().at(std::string(kWeps) + "/0");
    ASSERT_NE(blocks, nullptr);
    // A null set stands for the other one, which is declared below the table.
    const struct {
        AudioMods* set;
        bool replaced;
    } loads[] = {{&first, true}, {nullptr, false}, {&first, true}};
    AudioMods other;
    // This set does replace a sound, but in VOX.BNK, so the host has mods to look through and
    // still finds nothing for WEPS.
    other.loose("GAMEDATA/TEST/SND.HOG/VOX.BNK/0", wav);
    for (const auto& l : loads) {
        (l.set != nullptr ? l.set : &other)->install();
        messages();
        const std::uint32_t head = load_weps();
        const auto& overlays = host_->voices().overlays();
        const auto found =
            overlays.find(host_->sample_regions().at(head).address + tone_.body_offset);
        // Compares the pointer as well as the presence, so the third load passes just when the
        // blocks from the first conversion are used again.
        EXPECT_EQ(found != overlays.end() && found->second == blocks, l.replaced);
        EXPECT_EQ(bank_lines().size(), l.replaced ? 1u : 0u);
    }
    // One conversion line over three loads under this set.
    EXPECT_EQ(first.log->size(), 1u);
}

TEST_F(SoundHostModSamples, ABankReloadedInPlaceHasOnlyTheCurrentSetsSamplesReplaced) {
    // The 40-sample bank unloaded and loaded again at the same sound RAM,
    // each time under another set: the voice model holds the overlays of the
    // set installed at that load, nothing left from the loads before.
    const std::vector<std::uint32_t> weps = forty_sample_weps();
    const std::string bank = "GAMEDATA/TEST/ARMS.HOG/WEPS.BNK";
    const std::vector<audio::BankSample> samples =
        audio::parse_bank_file(shost_test::forty_sample_bank());
    ASSERT_EQ(samples.size(), 40u);
    const auto wav = file("s.wav", sine_wav(22050, 1, 2000, 60, 5000));
    // The odd and even numbers make two sets with nothing in common: going from one to the other,
    // every overlay in place has to disappear and every new one has to be added.
    std::vector<std::uint32_t> all(40), evens, odds;
    for (std::uint32_t n = 0; n < 40; ++n) {
        all[n] = n;
        (n % 2 == 0 ? evens : odds).push_back(n);
    }
    // The order matters: full to half, half to the other half, then none, then one at either end,
    // then full again and a few in the middle. A leftover from one round would show in the next.
    const std::vector<std::vector<std::uint32_t>> loads = {all,  evens, odds, {},
                                                           {39}, {0},   all,  {5, 6, 7}};
    std::uint32_t first_address = 0;
    for (std::size_t round = 0; round < loads.size(); ++round) {
        SCOPED_TRACE(round);
        // A new set in each round, so what the host remembers about the last one must not be taken
        // for an answer under this one.
        AudioMods mods;
        for (const std::uint32_t n : loads[round]) mods.loose(bank + "/" + std::to_string(n), wav);
        mods.install();
        messages();
        const std::uint32_t head = host_->call_sound_library(lib::kLoadBank, weps);
        ASSERT_NE(head, 0u);
        const std::uint32_t address = host_->sample_regions().at(head).address;
        if (round == 0) first_address = address;
        // The test rests on this: were the bank to land elsewhere, old overlays would lie outside
        // it and the comparison would say less about a reload in place.
        EXPECT_EQ(address, first_address);

        // Built from the samples' places in the bank file, so the addresses are checked
        // independently of the voice model.
        std::map<std::uint32_t, SoundTrmHost::SampleBlocks> expected;
        for (const std::uint32_t n : loads[round])
            expected[address + samples[n].body_offset] =
                host_->replaced_samples().at(bank + "/" + std::to_string(n));
        std::map<std::uint32_t, SoundTrmHost::SampleBlocks> installed;
        // Copied into an ordered map of the same type as the expected one, which lets the two be
        // compared whole and printed if they differ.
        for (const auto& [at, blocks] : host_->voices().overlays()) installed[at] = blocks;
        EXPECT_EQ(installed, expected);
        // Two null entries would compare equal above, so this makes certain that real blocks were
        // installed.
        for (const auto& [at, blocks] : expected) EXPECT_NE(blocks, nullptr) << at;
        EXPECT_EQ(bank_lines(),
                  loads[round].empty()
                      ? std::vector<std::string>{}
                      : std::vector<std::string>{
                            "bank " + bank + ": " + std::to_string(loads[round].size()) +
                            " of 40 samples replaced by mods (port-only, sound "
                            "RAM 0x" +
                            hex(address) + ")"});
        // The unload has to run before the next round, both to free the place for the reload and
        // to show that overlays go with their bank.
        host_->call_sound_library(lib::kUnloadBank, {head});
        host_->call_sound_library(lib::kSync, {});
        EXPECT_TRUE(host_->voices().overlays().empty());
    }
}

TEST_F(SoundHostModSamples, AnotherSetsFileForTheSameSampleIsConvertedAgain) {
    // Two sets replace the same sample with different files: the bank loaded
    // under the second plays the second file, not the first set's conversion.
    const std::vector<std::uint32_t> weps = forty_sample_weps();
    const std::string key = "GAMEDATA/TEST/ARMS.HOG/WEPS.BNK/5";
    // The first and third files hold the same sine and the second another, so a conversion wrongly
    // carried over differs from what the second round must give.
    const std::vector<std::vector<std::uint8_t>> files = {sine_wav(22050, 1, 2000, 60, 5000),
                                                          sine_wav(22050, 1, 2000, 40, 2000),
                                                          sine_wav(22050, 1, 2000, 60, 5000)};
    std::vector<SoundTrmHost::SampleBlocks> converted;
    for (std::size_t round = 0; round < files.size(); ++round) {
        SCOPED_TRACE(round);
        AudioMods mods;
        // Each round has its own file name although the key stays the same, as two mods for one
        // sample would.
        mods.loose(key, file("s" + std::to_string(round) + ".wav", files[round]));
        mods.install();
        const std::uint32_t head = host_->call_sound_library(lib::kLoadBank, weps);
        ASSERT_NE(head, 0u);
        const SoundTrmHost::SampleBlocks blocks = host_->replaced_samples().at(key);
        ASSERT_NE(blocks, nullptr);
        std::vector<SoundTrmHost::SampleBlocks> installed;
        for (const auto& [at, overlay] : host_->voices().overlays()) installed.push_back(overlay);
        // Exactly one overlay, and it is the one recorded for the key. A leftover from the earlier
        // set would make the list longer.
        EXPECT_EQ(installed, std::vector<SoundTrmHost::SampleBlocks>{blocks});
        // Holding the shared pointers keeps the blocks of earlier rounds alive, so their contents
        // can still be compared when the bank is gone.
        converted.push_back(blocks);
        host_->call_sound_library(lib::kUnloadBank, {head});
        host_->call_sound_library(lib::kSync, {});
    }
    // Contents are compared here, not pointers: different pointers alone would not prove that the
    // second file was used.
    EXPECT_NE(*converted[0], *converted[1]);
    // The third set holds the first file again: the same conversion, made anew.
    EXPECT_EQ(*converted[2], *converted[0]);
}

TEST_F(SoundHostModSamples, ADamagedFileIsRefusedOnceAndTheDiscsSamplePlays) {
    AudioMods mods;
    // A manifest can name the sample by the sound that plays it. TONE has to lead to sample 0,
    // which is how the refusal below names it. The file stops six bytes in.
    mods.manifest("WEPS.BNK/TONE", file("bad.wav", {'R', 'I', 'F', 'F', 1, 2}));
    mods.install();
    const std::uint32_t head = load_weps();
    EXPECT_TRUE(host_->voices().overlays().empty());
    EXPECT_TRUE(bank_lines().empty());
    ASSERT_EQ(mods.log->size(), 1u);
    EXPECT_TRUE(mods.log->at(0).starts_with(
        "Mods (port-only): sound " + std::string(kWeps) +
        "/0 <- MODA (bad.wav, audio_overrides WEPS.BNK/TONE) refused ("));
    EXPECT_TRUE(mods.log->at(0).ends_with("); the disc's sample is played"));
    // The first copy is still loaded, so this one has another head. It must find the file already
    // judged: no new line may appear.
    EXPECT_NE(load_weps(), head);
    EXPECT_EQ(mods.log->size(), 1u);
    // The entry exists and holds null. That is how the host remembers a refusal and tells it from
    // a sample it has not tried.
    EXPECT_EQ(host_->replaced_samples().at(std::string(kWeps) + "/0"), nullptr);
}

TEST_F(SoundHostModSamples, OverridesThatNameNoSampleAreReportedOncePerBank) {
    // The tail shared by several rows; a row that already ends in "not played" brings its own
    // reason.
    const std::string refused_loose =
        " refused (the bank has 1 samples, numbered from 0); not played";
    // A number has to be in range and in plain form. "/1" is one past the bank's only sample,
    // "/00" is refused for its zeros although 0 exists, and "/12a" is no number at all and gets
    // the general answer.
    const struct {
        const char* key;
        const char* expected;  // empty: applied without a report
    } loose[] = {
        {"/0", ""},
        {"/1", "/1 <- MODA (x.wav)"},
        {"/00",
         "/00 <- MODA (x.wav) refused (sample numbers are written without leading "
         "zeros); not played"},
        {"/1234567", "/1234567 <- MODA (x.wav)"},
        {"/12a", "/12a <- MODA (x.wav)"},
    };
    for (const auto& c : loose) {
        SCOPED_TRACE(c.key);
        host_ = std::make_unique<SoundTrmHost>(image_->image, SoundHostSettings{"TEST", 0, 15, 0},
                                               mixer_);
        SetUp();
        AudioMods mods;
        mods.loose(kWeps + std::string(c.key), file("x.wav", sine_wav(44100, 1, 100, 50, 100)));
        mods.install();
        // Two loads, so that a report made once per load instead of once per bank would be seen
        // twice.
        load_weps();
        load_weps();
        std::vector<std::string> expected;
        if (*c.expected != 0) {
            std::string line = "Mods (port-only): sound " + std::string(kWeps) + c.expected;
            if (!line.ends_with("not played")) line += refused_loose;
            expected.push_back(line);
        } else {
            // The text of the conversion line is tested elsewhere. Taking it from the log itself
            // makes the comparison below check that there is just the one line.
            expected.push_back(mods.log->empty() ? "" : mods.log->at(0));
            // Both copies of the bank are in sound RAM, and each has its own overlay.
            EXPECT_EQ(host_->voices().overlays().size(), 2u);
        }
        EXPECT_EQ(*mods.log, expected);
    }
    // Manifest targets: a number past the table, and a name no sound has.
    host_ =
        std::make_unique<SoundTrmHost>(image_->image, SoundHostSettings{"TEST", 0, 15, 0}, mixer_);
    SetUp();
    AudioMods mods;
    // This target names the right bank with a number it does not have, and so it is the one
    // reported.
    mods.manifest("WEPS.BNK/99", file("y.wav", sine_wav(44100, 1, 100, 50, 100)));
    // These two are not reported against WEPS.BNK: one names another bank and the other has no
    // bank part. Their file is not written either, because it is not needed to tell that they do
    // not apply.
    mods.manifest("OTHER.BNK/1", "z.wav");
    mods.manifest("NOSLASH", "z.wav");
    mods.install();
    load_weps();
    load_weps();
    EXPECT_EQ(*mods.log, std::vector<std::string>{
                             "Mods (port-only): sound " + std::string(kWeps) +
                             " <- MODA (y.wav, audio_overrides WEPS.BNK/99): no sample of this "
                             "bank is numbered or played by that name; nothing replaced in it"});
}

// describe_audio_override needs no disc, so it is tested on plain values.
TEST(SoundHostModLabels, DescribeTheModFileTargetAndVolume) {
    mods::Mod mod;
    mod.name = "LOUD";
    // The file is shown without its directories. A source from the sounds tree adds nothing, since
    // the key already says it, while an audio_overrides entry is quoted. A volume of 1 is left
    // out, and 0.333 is shown as 33%.
    const struct {
        const char* source;
        float volume;
        const char* expected;
    } cases[] = {
        {"sounds/A/B.BNK/3", 1.0f, "A/B.BNK/3 <- LOUD (f.ogg)"},
        {"audio_overrides B.BNK/BANG", 1.0f,
         "A/B.BNK/3 <- LOUD (f.ogg, audio_overrides B.BNK/BANG)"},
        {"sounds/A/B.BNK/3", 0.5f, "A/B.BNK/3 <- LOUD (f.ogg, volume 50%)"},
        {"audio_overrides 3", 4.0f, "A/B.BNK/3 <- LOUD (f.ogg, audio_overrides 3, volume 400%)"},
        {"sounds/A/B.BNK/3", 0.333f, "A/B.BNK/3 <- LOUD (f.ogg, volume 33%)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe_audio_override("A/B.BNK/3", {"dir/sub/f.ogg", &mod, c.volume, c.source}),
                  c.expected);
}

// -------------------------------------------------------------- stream clips

class SoundHostStreamClips : public SoundHostModSamples {
protected:
    static constexpr const char* kStreams = "GAMEDATA/TEST/STREAMS.HOG";
    // The header takes the first sector and each member here fills one, so member 3 starts four
    // sectors after the HOG.
    std::uint32_t stream_sector(std::size_t member) {
        return sector_of(kStreams) + 1 + static_cast<std::uint32_t>(member);
    }
    // Makes the stream sectors known by name. It is also the moment when replacements for looping
    // streams start to decode, so calling it before or after a set is installed decides whether a
    // test has preloads.
    GameSoundHog read_streams() {
        GameSoundHog request;
        request.path = "GAMEDATA\\TEST\\STREAMS.HOG";
        return host_->hog_member_table(request);
    }
    // Waits for the preload of a member; the host itself never waits.
    std::shared_ptr<audio::PcmClip> preloaded(const std::string& member) {
        // The lookup throws if no preload was begun for the member. The result can be null, for a
        // preload that was turned away.
        return host_->preloaded_streams().at(std::string(kStreams) + "/" + member).result.get();
    }
};

TEST_F(SoundHostStreamClips, DiscStreamsAreDecodedOncePerHost) {
    read_streams();
    const auto song = host_->clip(stream_sector(0), true);
    EXPECT_EQ(song->rate, 22050u);
    // 2800 frames are 100 ADPCM blocks of 28 samples.
    EXPECT_EQ(song->frames(), 2800u);
    EXPECT_TRUE(song->loops);
    // The same clip comes back although the second argument differs, so the disc's decoded streams
    // are kept by place and not by how they are to be played.
    EXPECT_EQ(host_->clip(stream_sector(0), false), song);
    EXPECT_FALSE(host_->clip(stream_sector(1), false)->loops);
    // The sector after SND.HOG's header holds a bank. Asking for a clip directly throws; starting
    // it as a stream, as the next test does, reports the failure instead.
    EXPECT_EQ(error_of([&] { host_->clip(sector_of("GAMEDATA/TEST/SND.HOG") + 1, false); }),
              "Stream is neither QSNp nor VPK");
}

// A stream started on bytes that are no stream (a bank where the script
// names a stream) plays nothing and ends at once: its start and its end
// reach the script, one line says why, and the next good stream plays.
TEST_F(SoundHostStreamClips, AStreamThatIsNoStreamStartsAndEndsAtOnceAndSaysWhy) {
    read_streams();
    messages();
    const std::uint32_t bad = sector_of("GAMEDATA/TEST/SND.HOG") + 1;
    // Ten values and then the cookie 7. Flags are 0, so nothing about the loop or the refused flag
    // gets in the way of the failure under test.
    EXPECT_NO_THROW(host_->call_sound_library(lib::kStreamStart, {bad, 0, 0, 0, 1024, 0, 3, 0, 0, 0, 7}));
    // The order tells the story to the script: first a handle, so the slot counts as started, then
    // handle 0, which ends it. With the end alone, a script that waits for the start would not see
    // one.
    const auto& notices = host_->pending_stream_notices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_NE(notices[0].handle, 0);
    EXPECT_EQ(notices[0].cookie, 7u);
    EXPECT_EQ(notices[1].handle, 0);
    EXPECT_EQ(notices[1].cookie, 7u);
    const std::vector<std::string> lines = messages();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("not played (Stream is neither QSNp nor VPK)"), std::string::npos) << lines[0];
    // Another slot, 8, so the failed stream's record for slot 7 stays and there are two. The
    // newest handle is the highest, hence the look at the last entry.
    host_->call_sound_library(lib::kStreamStart, {stream_sector(0), 0, 0, 0, 1024, 0, 3, 0, 0, 4, 8});
    const auto& streams = host_->host_streams();
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_TRUE(streams.rbegin()->second.has_source);
}

TEST_F(SoundHostStreamClips, ReplacementsAreFittedToTheDiscStream) {
    // Loose files at 44.1 kHz become 22,050 Hz mono: the looping song keeps
    // the file's length, the line is cut or padded to the disc's 2800 frames.
    const struct {
        // At half the rate, 2000 frames become 1000. The looping song keeps those; the line has to
        // last 2800 frames whatever the file holds, so 20000 frames are cut from 10000 and 2000
        // are filled up with 1800 of silence.
        std::size_t member;
        bool looping;
        std::uint32_t file_frames;
        std::uint64_t frames;
        const char* line;
    } cases[] = {
        {0, true, 2000, 1000,
         "SONG.QSN <- MODA (f.wav): 44100 Hz x2 0.05 s -> 22050 Hz x1 0.05 s (a looping stream: "
         "its own length)"},
        {1, false, 20000, 2800,
         "LINE.QSN <- MODA (f.wav): 44100 Hz x2 0.45 s -> 22050 Hz x1 0.13 s (the original's "
         "length)"},
        {1, false, 2000, 2800,
         "LINE.QSN <- MODA (f.wav): 44100 Hz x2 0.05 s -> 22050 Hz x1 0.13 s (the original's "
         "length)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        host_ = std::make_unique<SoundTrmHost>(image_->image, SoundHostSettings{"TEST", 0, 15, 0},
                                               mixer_);
        // Read before the set is installed, so there is no preload and clip() itself has to begin
        // the decoding.
        read_streams();
        AudioMods mods;
        const std::string member = c.member == 0 ? "SONG.QSN" : "LINE.QSN";
        mods.loose(std::string(kStreams) + "/" + member,
                   file("f.wav", sine_wav(44100, 2, c.file_frames, 200, 6000)));
        mods.install();
        const auto clip = host_->clip(stream_sector(c.member), c.looping);
        ASSERT_EQ(clip->frames(), c.frames);
        EXPECT_EQ(clip->loops, c.looping);
        // Decoded as it plays: the render pulls the rest forward.
        std::vector<std::int16_t> out;
        // Both gains are 0: the clip is played to make the render pull its decoder along, not to
        // be heard.
        const std::uint32_t source = mixer_.play_clip(clip, 0, 0, c.looping);
        // 8000 frames at 48000 Hz are a sixth of a second, longer than the 2800 frames at 22050
        // Hz, about 0.13 s, so the whole clip has been decoded by the time it is compared.
        host_->render(8000, out);
        mixer_.stop(source);
        const std::uint64_t kept = std::min<std::uint64_t>(c.frames, c.file_frames / 2);
        double worst = 0;
        for (std::uint64_t i = 0; i < c.frames; ++i) {
            // The file's period of 200 frames at 44100 Hz is 100 at 22050 Hz.
            const double want =
                i + 1 < kept ? 6000 * std::sin(2 * std::numbers::pi * i / 100.0) : 0;
            // The sample next to the end of the sound is left out, where the resampler has no
            // further input to blend with.
            if (i + 1 < kept || i > kept)
                worst = std::max(worst, std::abs(clip->samples[i] - want));
        }
        EXPECT_LT(worst, 40);
        EXPECT_EQ(*mods.log, std::vector<std::string>{"Mods (port-only): sound " +
                                                      std::string(kStreams) + "/" + c.line});
        // The second request gets the same clip, so a replacement is set up once per set, just as
        // a disc stream is decoded once.
        EXPECT_EQ(host_->clip(stream_sector(c.member), c.looping), clip);
        // A decoder that has delivered its last frame is dropped. One left here would be stepped
        // by every later render for nothing.
        EXPECT_EQ(host_->clip_decoders(), 0u);
    }
}

TEST_F(SoundHostStreamClips, AnotherSetsFileForTheSameStreamIsDecodedAgain) {
    read_streams();
    // Taken before any set is installed and used at the end to show that the disc's clip survived
    // both replacements.
    const auto disc = host_->clip(stream_sector(1), false);
    const std::int16_t amplitudes[] = {6000, 2000};
    std::vector<std::shared_ptr<const audio::PcmClip>> clips;
    for (const std::int16_t amplitude : amplitudes) {
        SCOPED_TRACE(amplitude);
        AudioMods mods;
        mods.loose(std::string(kStreams) + "/LINE.QSN",
                   file("f" + std::to_string(amplitude) + ".wav",
                        sine_wav(22050, 1, 2800, 100, amplitude)));
        mods.install();
        const auto clip = host_->clip(stream_sector(1), false);
        std::vector<std::int16_t> out;
        // The clip fills up as it plays, so it has to be run through once before its peak means
        // anything.
        const std::uint32_t source = mixer_.play_clip(clip, 0, 0, false);
        host_->render(8000, out);
        mixer_.stop(source);
        // The two files differ in loudness, 6000 against 2000, so the peak tells which of them the
        // clip was made from.
        std::int16_t peak = 0;
        for (const std::int16_t sample : clip->samples)
            peak = std::max<std::int16_t>(peak, static_cast<std::int16_t>(std::abs(sample)));
        EXPECT_NEAR(peak, amplitude, 40);
        clips.push_back(clip);
    }
    EXPECT_NE(clips[0], clips[1]);
    // A set that no longer replaces the stream plays the disc's again.
    AudioMods other;
    other.loose("GAMEDATA/TEST/SND.HOG/VOX.BNK/0", file("v.wav", sine_wav(22050, 1, 100, 10, 50)));
    other.install();
    // The same pointer as at the start: the disc's stream was kept and not decoded a second time.
    EXPECT_EQ(host_->clip(stream_sector(1), false), disc);
}

TEST_F(SoundHostStreamClips, ADamagedReplacementFallsBackToTheDiscOnce) {
    read_streams();
    const auto disc = host_->clip(stream_sector(1), false);
    AudioMods mods;
    // Has the mark of an Ogg file and nothing after it, so it fails in the decoder and not for an
    // unknown type. The target is the bare member name, which is enough for a stream.
    mods.manifest("LINE.QSN", file("bad.ogg", {'O', 'g', 'g', 'S', 0}));
    mods.install();
    // Asked for twice. The caller gets the disc's clip both times without an error, and the
    // refusal is logged once.
    EXPECT_EQ(host_->clip(stream_sector(1), false), disc);
    EXPECT_EQ(host_->clip(stream_sector(1), false), disc);
    ASSERT_EQ(mods.log->size(), 1u);
    EXPECT_TRUE(mods.log->at(0).starts_with("Mods (port-only): sound " + std::string(kStreams) +
                                            "/LINE.QSN <- MODA (bad.ogg, audio_overrides "
                                            "LINE.QSN) refused ("));
    EXPECT_TRUE(mods.log->at(0).ends_with("); the disc's stream is played"));
}

TEST_F(SoundHostStreamClips, PreloadsAreSharedByLoopingStartsAndCopiedForOthers) {
    AudioMods mods;
    mods.loose(std::string(kStreams) + "/SONG.QSN",
               file("s.wav", sine_wav(22050, 1, 5000, 100, 3000)));
    // Installed before the table is read, because the preload begins when the HOG's members become
    // known.
    mods.install();
    read_streams();
    EXPECT_EQ(messages().back(), "GAMEDATA\\TEST\\STREAMS.HOG: 1 mod stream(s) decoding at load");
    const auto loaded = preloaded("SONG.QSN");
    ASSERT_NE(loaded, nullptr);
    // 5000 frames of one channel at two bytes each.
    EXPECT_EQ(host_->preloaded_bytes(), 10000);
    // A looping start shares the preloaded clip. One that does not loop needs another value in the
    // clip's loop mark, so it gets a copy with the same samples.
    const auto looping = host_->clip(stream_sector(0), true);
    EXPECT_EQ(looping, loaded);
    const auto once = host_->clip(stream_sector(0), false);
    EXPECT_NE(once, loaded);
    EXPECT_EQ(once->frames(), 5000u);  // the disc's song loops: its own length
    EXPECT_EQ(once->samples, loaded->samples);
    const std::string head = "Mods (port-only): sound " + std::string(kStreams) +
                             "/SONG.QSN <- MODA (s.wav): decoded at load -> 22050 Hz x1 0.23 s (";
    // One line for the preload and none for the two starts, since neither of them decoded
    // anything.
    EXPECT_EQ(*mods.log, (std::vector<std::string>{head + "a looping stream: its own length)"}));
}

TEST_F(SoundHostStreamClips, PreloadsPastTheBudgetAreDecodedAsTheyPlay) {
    // At 1000 Hz, 22.05 output frames per file frame: A takes 40 MiB, B
    // would take 30 MiB more and is turned away before its clip is
    // allocated, C's 20 MiB still fit.
    const struct {
        // Sizes of the decoded sound, not of the files. Against the budget of 64 MB, 40 + 30 is
        // too much and 40 + 20 is not, so a refused preload must not stop the smaller one behind
        // it.
        const char* member;
        std::uint32_t bytes;
    } jobs[] = {{"A.QSN", 40u << 20}, {"B.QSN", 30u << 20}, {"C.QSN", 20u << 20}};
    AudioMods mods;
    // The file's frame count is worked backwards from the bytes: halved for 16-bit samples, then
    // scaled from 22050 to 1000 Hz. The product does not fit 32 bits, hence the 64-bit type; 40
    // MiB come to 951089 frames.
    for (const auto& job : jobs)
        mods.loose(
            std::string(kStreams) + "/" + job.member,
            file(std::string(job.member) + ".wav",
                 sine_wav(1000, 1,
                          static_cast<std::uint32_t>(std::uint64_t{job.bytes} / 2 * 1000 / 22050),
                          50, 1000)));
    mods.install();
    read_streams();
    EXPECT_NE(preloaded("A.QSN"), nullptr);
    // A preload turned away still finishes, with no clip. A wait on it must not hang or throw.
    EXPECT_EQ(preloaded("B.QSN"), nullptr);
    EXPECT_NE(preloaded("C.QSN"), nullptr);
    EXPECT_EQ(*mods.log,
              std::vector<std::string>{"Mods (port-only): sound " + std::string(kStreams) +
                                       "/B.QSN <- MODA (B.QSN.wav): not decoded at load "
                                       "(past the 64 MB budget); decoded as it plays"});
    EXPECT_LE(host_->preloaded_bytes(), SoundTrmHost::kPreloadBudget);
    // B is converted when it first plays.
    const auto b = host_->clip(stream_sector(3), false);
    // B is member 3. It is fitted to the disc stream's length, 280 frames, so the long file is cut
    // here and needs none of the 30 MiB.
    EXPECT_EQ(b->frames(), 280u);
}

TEST_F(SoundHostStreamClips, LoopingReplacementsPastHalfAnHourAreRefused) {
    // Files at 1000 Hz for the looping SONG.QSN and SHARED.BNK's looping
    // sample 1: half an hour is taken, a tenth of a second more refused.
    const std::string too_long =
        " refused (the file lasts 1800.10 s, longer than the 1800 s a looping sound may last); ";
    // At 1000 Hz a frame is a millisecond: 1800000 frames are exactly the 1800 s allowed, and 100
    // more make 1800.10 s. The limit itself is still accepted.
    const struct {
        std::uint32_t frames;
        bool refused;
    } cases[] = {{1800000, false}, {1800100, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        host_ = std::make_unique<SoundTrmHost>(image_->image, SoundHostSettings{"TEST", 0, 15, 0},
                                               mixer_);
        // Again before the set is installed, so the length is judged in clip() and the log holds
        // no preload line.
        read_streams();
        const auto disc = host_->clip(stream_sector(0), true);
        AudioMods mods;
        const auto long_file = file("long.wav", sine_wav(1000, 1, c.frames, 50, 1000));
        mods.loose(std::string(kStreams) + "/SONG.QSN", long_file);
        // The bank's sample is added in the refused case alone; the accepted one looks just at the
        // stream.
        if (c.refused) mods.loose("GAMEDATA/TEST/ARMS.HOG/SHARED.BNK/1", long_file);
        mods.install();
        const auto song = host_->clip(stream_sector(0), true);
        if (!c.refused) {
            // The full half hour at 22050 Hz, 39690000 frames. The looping stream keeps the file's
            // length and not that of the disc's song.
            EXPECT_EQ(song->frames(), 1800u * 22050);
            continue;
        }
        // The same clip that was there before the set was installed.
        EXPECT_EQ(song, disc);
        GameSoundHog request;
        request.path = "GAMEDATA\\TEST\\ARMS.HOG";
        const GameSoundHog arms = host_->hog_member_table(request);
        // SHARED.BNK is the first member, so the header size is its offset. The load must succeed
        // with the disc's samples even though the replacement is turned down.
        host_->call_sound_library(lib::kLoadBank, {arms.first_sector, arms.header_size});
        EXPECT_TRUE(host_->voices().overlays().empty());
        EXPECT_EQ(*mods.log,
                  (std::vector<std::string>{
                      "Mods (port-only): sound " + std::string(kStreams) +
                          "/SONG.QSN <- MODA (long.wav)" + too_long + "the disc's stream is played",
                      "Mods (port-only): sound GAMEDATA/TEST/ARMS.HOG/SHARED.BNK/1 <- MODA "
                      "(long.wav)" +
                          too_long + "the disc's sample is played",
                  }));
    }
}

TEST_F(SoundHostStreamClips, TheHostStopsItsPreloadsWhenDestroyed) {
    AudioMods mods;
    // Ten minutes of sound per file, so there is a good deal left to decode when the host goes
    // away.
    for (const char* member : {"A.QSN", "B.QSN", "C.QSN"})
        mods.loose(std::string(kStreams) + "/" + member,
                   file(std::string(member) + ".wav", sine_wav(1000, 1, 600000, 50, 1000)));
    mods.install();
    read_streams();
    // A copy of the shared future, which stays valid when the host and its table of preloads are
    // gone.
    auto c = host_->preloaded_streams().at(std::string(kStreams) + "/C.QSN").result;
    // The game goes on rendering while the tasks decode.
    std::vector<std::int16_t> out;
    host_->render(4800, out);
    // The destructor has to end its tasks before it returns. A task that went on would be using
    // members of a host that no longer exists.
    host_.reset();
    // Every promise is kept: what was stopped holds no clip.
    ASSERT_EQ(c.wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

// -------------------------------------------------------------- host streams

class SoundHostStreams : public SoundHostStreamClips {
protected:
    // Reads the stream table with no set installed, so these tests work on the disc's streams, and
    // drops the line it logged.
    void SetUp() override {
        SoundHostStreamClips::SetUp();
        read_streams();
        messages();
    }
    // Starts member 0 (SONG.QSN) or 1 (LINE.QSN) for slot `cookie`.
    std::uint32_t start(std::size_t member, std::uint32_t volume, std::uint32_t pan,
                        std::uint32_t group, std::uint32_t flags, std::uint32_t cookie) {
        // Sector and offset come first, then two unused values, volume, pan and group, two more
        // zeros, the flags and the slot. Flag 4 makes the stream loop.
        host_->call_sound_library(lib::kStreamStart, {stream_sector(member), 0, 0, 0, volume, pan,
                                                      group, 0, 0, flags, cookie});
        // Handles are given out in rising order, so the last entry of the ordered map is the
        // stream just started.
        return static_cast<std::uint32_t>(host_->host_streams().rbegin()->first);
    }
    // Throws for a handle whose record is gone, which tests use as a plain failure. The reference
    // is good as long as the record stays in the map.
    const HostStream& stream(std::uint32_t handle) { return host_->host_streams().at(handle); }
};

TEST_F(SoundHostStreams, StartsScaleVolumeAndPan) {
    // The library's 1024 becomes 127 and fractions are dropped: 512 x 127 / 1024 is 63.5 and gives
    // 63, and 256 gives 31. A pan of 0x1010e keeps its low half, 270, and -1 becomes 0. The log
    // shows the values as they were passed.
    const struct {
        std::uint32_t volume;
        std::uint32_t pan;
        std::int32_t want_volume;
        std::int32_t want_pan;
        std::string line;
    } cases[] = {
        {1024, 0, 127, 0, "volume 1024 pan 0"},
        {512, 90, 63, 90, "volume 512 pan 90"},
        {0x10400, 0xffffffff, 127, 0, "volume 66560 pan -1"},
        {256, 0x1010e, 31, 270, "volume 256 pan 65806"},
    };
    // The handles go on counting although all four streams use slot 40, so an old handle cannot be
    // mistaken for a newer stream.
    std::uint32_t expected_handle = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::uint32_t handle = start(1, c.volume, c.pan, 3, 4, 40);
        EXPECT_EQ(handle, expected_handle++);
        EXPECT_EQ(stream(handle).volume, c.want_volume);
        EXPECT_EQ(stream(handle).pan, c.want_pan);
        // The mixer asks for frames of this clip, which shows that a source is really playing it
        // and that the record is not just bookkeeping.
        EXPECT_TRUE(mixer_.frames_needed(stream(handle).clip.get(), 10) > 0);
        EXPECT_EQ(messages(),
                  std::vector<std::string>{"003a7190 stream LINE.QSN slot 40 " + c.line +
                                           " group 3 loop 4 -> handle " + std::to_string(handle)});
        // The notice with the new handle waits in the host until a sync passes it to the manager.
        ASSERT_EQ(host_->pending_stream_notices().back().handle, static_cast<std::int32_t>(handle));
    }
}

TEST_F(SoundHostStreams, AStreamPlaysItsClipAndEndsOnce) {
    const std::uint32_t handle = start(1, 1024, 0, 3, 0, 41);
    const auto& clip = *stream(handle).clip;
    std::vector<std::int16_t> out;
    // One chunk of 200 frames, which holds exactly one tick.
    host_->render(200, out);
    // A centred mono stream at full volume reaches both sides equally.
    bool sounded = false;
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
        EXPECT_EQ(out[i], out[i + 1]);
        sounded = sounded || out[i] != 0;
    }
    EXPECT_TRUE(sounded);
    // Gains are set by then; with them at zero the equal left and right samples above would prove
    // nothing.
    EXPECT_NE(stream(handle).gains[0], 0u);
    messages();
    // The length of the clip in output frames, 2800 x 48000 / 22050 or about 6095, and two chunks
    // more, so the end surely falls in this render. The exact list shows that it is reported once.
    host_->render(48000 * clip.frames() / clip.rate + 400, out);
    EXPECT_EQ(messages(), std::vector<std::string>{"stream end LINE.QSN (handle " +
                                                   std::to_string(handle) + ")"});
    // The record outlives the sound: it is marked as ended and stays until the slot is used again
    // or the handle is stopped.
    EXPECT_TRUE(stream(handle).ended);
    EXPECT_EQ(host_->pending_stream_notices().back().handle, 0);
    // A new start for the slot forgets the ended record.
    const std::uint32_t next = start(1, 1024, 0, 3, 0, 41);
    EXPECT_EQ(host_->host_streams().size(), 1u);
    EXPECT_EQ(host_->host_streams().begin()->first, next);
}

TEST_F(SoundHostStreams, RestartFlags) {
    // Flag 1 takes the new volume, 512 or 63 here. Flag 2 takes the new pan of 90 at once, and
    // with 4 added, making 6, the pan stays at 0 and begins to sweep. 8 and 0x10 are refused.
    const struct {
        std::uint32_t flags;
        std::int32_t volume;
        std::int32_t pan;
        bool sweeping;
        std::string error;
    } cases[] = {
        {1, 63, 0, false, ""},
        {2, 127, 90, false, ""},
        {6, 127, 0, true, ""},
        {8, 127, 0, false, "Game sound host: the 743snd restart flag 8 (0000c5e4) is not hosted"},
        {0x10, 127, 0, false,
         "Game sound host: the 743snd restart flag 10 (0000c580) is not hosted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        const std::uint32_t handle = start(0, 1024, 0, 3, 4, 50);
        // Counted after the start, whose own notice is therefore not part of the difference.
        const std::size_t notices = host_->pending_stream_notices().size();
        EXPECT_EQ(
            error_of([&] {
                // The same volume 512 and pan 90 are passed in every case, so what changes is
                // decided by the flags alone. The volume stays 127 unless flag 1 is given.
                host_->call_sound_library(lib::kRestart, {handle, c.flags, 512, 90, 0, 0, 50});
            }),
            c.error);
        EXPECT_EQ(stream(handle).volume, c.volume);
        EXPECT_EQ(stream(handle).pan, c.pan);
        EXPECT_EQ(stream(handle).sweep.active != 0, c.sweeping);
        // A sweep holds a lease for as long as it is active, and a jump takes none. One taken
        // without a sweep would have nothing to end it.
        EXPECT_EQ(stream(handle).sweep_lease != 0, c.sweeping);
        // A restart that works sends one more notice. A refused one sends none and leaves volume
        // and pan as they were.
        EXPECT_EQ(host_->pending_stream_notices().size(), notices + (c.error.empty() ? 1 : 0));
    }
    // A restart of a handle that plays nothing reports handle 0.
    host_->call_sound_library(lib::kRestart, {999, 1, 512, 90, 0, 0, 51});
    EXPECT_EQ(host_->pending_stream_notices().back().handle, 0);
    EXPECT_EQ(host_->pending_stream_notices().back().cookie, 51u);
}

TEST_F(SoundHostStreams, GroupsStopAllAndStopHandle) {
    // Different groups, 3 and 5, so each group call below can be seen to touch one stream and
    // leave the other.
    const std::uint32_t a = start(0, 1024, 0, 3, 4, 60);
    const std::uint32_t b = start(1, 1024, 0, 5, 0, 61);
    messages();
    host_->call_sound_library(lib::kPauseGroups, {1u << 3});
    // The stream is paused already, so this second call logs nothing; the next one has an empty
    // mask and matches no group.
    host_->call_sound_library(lib::kPauseGroups, {1u << 3});
    host_->call_sound_library(lib::kPauseGroups, {0});
    host_->call_sound_library(lib::kResumeGroups, {1u << 3});
    host_->call_sound_library(lib::kStopGroups, {1u << 5});
    // Names SONG alone, because LINE was stopped by its group just before. The records stay, which
    // is why stopping by handle afterwards still finds both.
    host_->call_sound_library(lib::kStopAll, {});
    host_->call_sound_library(lib::kStopHandle, {a});
    host_->call_sound_library(lib::kStopHandle, {b});
    const std::string an = std::to_string(a);
    const std::string bn = std::to_string(b);
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "003a7fb0 pause SONG.QSN (handle " + an + ", group 3)",
                              "003a7f80 resume SONG.QSN (handle " + an + ", group 3)",
                              "003a7f50 stop LINE.QSN (handle " + bn + ", group 5)",
                              "003a7fe0 stop SONG.QSN (handle " + an + ")",
                              "003a8040 stop SONG.QSN (handle " + an + ")",
                              "003a8040 stop LINE.QSN (handle " + bn + ")",
                          }));
    // Stopping by handle is what removes the records; a stop by group or of everything silences
    // the stream and keeps them.
    EXPECT_TRUE(host_->host_streams().empty());
    // The group calls and the stop of everything also concern bank sounds, so these six wait for
    // the engine as well. The two stops by stream handle are finished here and are not queued.
    EXPECT_EQ(host_->queued_calls().size(), 6u);
    EXPECT_EQ(mixer_.source_count(), 0u);
    start(0, 1024, 0, 3, 4, 62);
    start(1, 1024, 0, 3, 4, 63);
    messages();
    // Releases both streams with a single line that counts them, instead of one line per stream.
    host_->call_sound_library(lib::kReleaseStreams, {});
    EXPECT_EQ(messages(), std::vector<std::string>{"003a7310 streams released: 2"});
    EXPECT_EQ(mixer_.source_count(), 0u);
}

TEST_F(SoundHostStreams, FadesStepEachTickAndHoldALease) {
    const std::uint32_t handle = start(0, 1024, 0, 3, 4, 70);
    messages();
    // Target volume 0, over 10 ticks, mode 0. Nothing has changed yet when the call returns, since
    // the steps come with the ticks.
    host_->call_sound_library(lib::kFade, {handle, 0, 10, 0});
    EXPECT_EQ(messages(),
              std::vector<std::string>{"003a7ec0 fade SONG.QSN (handle " + std::to_string(handle) +
                                       ") to 0 over 10 ticks mode 0"});
    EXPECT_NE(stream(handle).fade.active, 0);
    EXPECT_NE(stream(handle).fade_lease, 0u);
    std::vector<std::int16_t> out;
    // 30 ticks for a fade of 10, so it has surely ended. The mark and the lease must then both be
    // cleared, or the lease would be held for as long as the stream exists.
    host_->render(200 * 30, out);
    EXPECT_EQ(stream(handle).fade.active, 0);
    EXPECT_EQ(stream(handle).fade_lease, 0u);
    // Shows that the volume moved down from 127, without tying the test to the rounding of the
    // last step.
    EXPECT_LT(stream(handle).volume, 127);
}

TEST_F(SoundHostStreams, AStereoVpkStreamDecodesAheadOfTheMixerAndPansEachChannel) {
    // Channel 0 sits at 270 degrees, channel 1 at 90: at pan 0 the first
    // goes to the left only and the second to the right only.
    const std::uint32_t handle = start(5, 1024, 0, 3, 0, 80);
    // A reference to the record, which is used again after the long render below; an ended
    // stream's record is still there.
    const HostStream& voice = stream(handle);
    ASSERT_EQ(voice.clip->channels, 2u);
    EXPECT_EQ(voice.clip->frames(), 40u * 28);
    // One decoder is still at work right after the start: a stream of this kind is not decoded
    // whole before it plays.
    EXPECT_EQ(host_->clip_decoders(), 1u);
    std::vector<std::int16_t> out;
    host_->render(200, out);
    // Frame 100, left and then right. Channel 0 is positive and channel 1 negative, so a channel
    // that leaked to the wrong side would lower both, and swapped sides would turn the signs.
    EXPECT_GT(out[200], 0);
    EXPECT_LT(out[201], 0);
    EXPECT_NEAR(out[200], -out[201], 2);
    host_->render(4000, out);
    // The decoder is gone once it has caught up with the end of the stream.
    EXPECT_EQ(host_->clip_decoders(), 0u);
    // The last of the 40 x 28 = 1120 frames in each channel, so the decoding ran to the very end
    // and kept the two channels apart.
    EXPECT_EQ(voice.clip->sample_at(1119, 0), 4096);
    EXPECT_EQ(voice.clip->sample_at(1119, 1), -4096);
}

// ---------------------------------------------------------------- the level

TEST_F(SoundHostDisc, TheManagerLoadsTheLevelsSounds) {
    GameSoundManager& manager = attach_manager();
    manager.initialize();
    // Setting up the manager must not touch the library in a way that logs; the lines below all
    // come from loading the level.
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(manager.load_level_sounds());
    const auto sector = [&](const char* path) { return std::to_string(sector_of(path)); };
    // The order is part of the check: the stream buffers come first, then the sound HOG, its four
    // banks and at last the HOGs with the streams.
    std::vector<std::string> expected = {
        "003a7370 stream buffers: 4 x 0xe000 at NLA 0x" + hex(host_->stream_buffer_address()),
        "003f96e0 GAMEDATA\\TEST\\SND.HOG: 4 members at sector " + sector("GAMEDATA/TEST/SND.HOG")};
    const char* banks[] = {"WEPS.BNK", "ENVIRON.BNK", "VOX.BNK", "SHELL.BNK"};
    // The manager's kinds are not in loading order: WEPS is loaded first and is kind 1, ENVIRON
    // second and kind 0.
    const std::size_t kinds[] = {1, 0, 2, 3};
    std::uint32_t next_head = 0x30000;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto head = static_cast<std::uint32_t>(manager.bank_handle(kinds[i]));
        EXPECT_EQ(head, next_head) << banks[i];
        // Moves on by the rounded room the host recorded, so each head must begin where the one
        // before it ends.
        next_head += host_->head_regions().at(head);
        const auto region = host_->sample_regions().at(head);
        expected.push_back("003a8260 bank " + std::string(banks[i]) + " -> head 0x" + hex(head) +
                           ", sound RAM 0x" + hex(region.address) + " + 0x" + hex(region.size));
    }
    expected.push_back("003f96e0 GAMEDATA\\TEST\\SNDQSN.HOG: 2 members at sector " +
                       sector("GAMEDATA/TEST/SNDQSN.HOG"));
    expected.push_back("003f96e0 ZMEDIA\\SNDQSN.HOG: 1 members at sector " +
                       sector("ZMEDIA/SNDQSN.HOG"));
    expected.push_back("003f96e0 ZMEDIA\\MUSIC.HOG: 1 members at sector " +
                       sector("ZMEDIA/MUSIC.HOG"));
    EXPECT_EQ(messages(), expected);
    EXPECT_EQ(host_->stream_buffer_size(), 4u * 0xe000u);

    // Closing the buffers runs the queued stop first.
    const std::uint32_t buffers = host_->stream_buffer_address();
    manager.unload_level_sounds();
    const std::vector<std::string> unloaded = messages();
    // The stop, the closing of the buffers and one line for each of the four banks.
    ASSERT_EQ(unloaded.size(), 6u);
    EXPECT_EQ(unloaded[0], "003a7fe0 all sounds stopped (0 TRM ticks of e2e0's wait)");
    EXPECT_EQ(unloaded[1],
              "003a7200 stream buffers closed: NLA 0x" + hex(buffers) + " + 0x38000 freed");
    EXPECT_EQ(unloaded[2].rfind("003a8210 bank WEPS.BNK unloaded (sound RAM free 0x", 0), 0u);
    EXPECT_TRUE(host_->head_regions().empty());
}

TEST_F(SoundHostDisc, APlayedBankSoundRendersAndEnds) {
    GameSoundManager& manager = attach_manager();
    manager.initialize();
    manager.load_level_sounds();
    messages();
    // Kind 1 is the WEPS bank, as the message below confirms.
    manager.play_snd(1, "TONE");
    pump();
    manager.update();
    const std::vector<std::string> played = messages();
    ASSERT_EQ(played.size(), 1u);
    // Just the beginning is compared; volume, pan and handle follow from the manager and are not
    // the subject here.
    EXPECT_EQ(played[0].rfind("003a8070 play TONE (WEPS.BNK) volume ", 0), 0u) << played[0];
    std::vector<std::int16_t> out;
    host_->render(48000, out);
    // The sample's 16800 samples at 44.1 kHz, played three semitones up.
    const std::size_t sample_end = 2 * static_cast<std::size_t>(16800 * 48000.0 / 44100 / 1.18921);
    // True if any sample in the range is beyond 2000 either way. Looking for one loud sample
    // avoids depending on where the wave crosses zero.
    const auto loud = [](auto first, auto last) {
        return std::any_of(first, last, [](std::int16_t s) { return s > 2000 || s < -2000; });
    };
    EXPECT_TRUE(loud(out.begin() + 2000, out.begin() + 4000));
    // The window stops 400 samples short of the computed end, and the silent part below begins
    // 4000 after it. That leaves room for the fading of the voice and for the rounding of the
    // pitch.
    EXPECT_TRUE(loud(out.begin() + static_cast<std::ptrdiff_t>(sample_end) - 2000,
                     out.begin() + static_cast<std::ptrdiff_t>(sample_end) - 400));
    EXPECT_FALSE(loud(out.begin() + static_cast<std::ptrdiff_t>(sample_end) + 4000, out.end()));
}

// ---------------------------------------------------------------- LPD loads

class SoundHostLpd : public SoundHostDisc {
protected:
    // Gives the loader tests two HOGs by row number, the way the manager names them. One has
    // members in good order and the other has a member whose end lies before its start.
    void SetUp() override {
        SoundHostDisc::SetUp();
        if (IsSkipped()) return;
        attach_manager();
        align_row_ = manager_->register_hog("GAMEDATA\\TEST\\ALIGN.HOG");
        broken_row_ = manager_->register_hog("GAMEDATA\\TEST\\BROKEN.HOG");
        messages();
    }

    // Describes a loader resource as the game would. In the flags, 2 marks a member of a HOG and 1
    // a loose file; the usual 6 is 2 with 4 added.
    snd743::FstreamResource member(std::int32_t row, const std::string& name,
                                   std::uint32_t flags = 6) {
        snd743::FstreamResource resource;
        resource.flags = flags;
        resource.name = name;
        resource.hog_row = row;
        return resource;
    }

    std::int32_t align_row_ = 0;
    std::int32_t broken_row_ = 0;
};

TEST_F(SoundHostLpd, BlocksGetMadeUpAddressesNeverReused) {
    SoundTrmHost::LpdHost& lpd = host_->lpd_host();
    // The step from one address to the next is the size rounded up to 128, plus 128 more: 1 byte
    // takes 0x100, and 129 bytes take 256 + 128 = 0x180, which leads to 0x10000280.
    EXPECT_EQ(lpd.allocate_block(1), 0x10000000u);
    EXPECT_EQ(lpd.allocate_block(129), 0x10000100u);
    EXPECT_EQ(lpd.allocate_block(5), 0x10000280u);
    // A new block is all zeros and has exactly the size asked for, not the rounded one, so a read
    // past 129 bytes can be detected.
    EXPECT_EQ(host_->loader_blocks().at(0x10000100).bytes, std::vector<std::uint8_t>(129, 0));
    lpd.free_block(0x10000100);
    EXPECT_EQ(host_->loader_blocks().count(0x10000100), 0u);
    // An address inside a block and one that was already freed. Both are unknown to the host,
    // which names them instead of ignoring the call.
    for (const std::uint32_t address : {0x10000001u, 0x10000100u})
        EXPECT_EQ(error_of([&] { lpd.free_block(address); }),
                  "Game sound host: a loader block at " + hex(address) +
                      " that this host did not allocate (0036b130) is not hosted");
    // Goes on behind the last block although 0x10000100 is free again. An old address therefore
    // cannot quietly refer to newer data.
    EXPECT_EQ(lpd.allocate_block(0), 0x10000380u);
}

TEST_F(SoundHostLpd, MemberSizesComeFromTheOffsetTable) {
    SoundTrmHost::LpdHost& lpd = host_->lpd_host();
    // The size is the next offset minus the member's own: 0x100 for A.LPD, 0x800 - 0x100 = 0x700
    // for B.LPD. Names match in either case. With no flags at all the size is 0 and no error,
    // while flag 1 is refused.
    const struct {
        std::int32_t row_pick;  // 0 the aligned HOG, 1 the broken one, 2 an unknown row
        const char* name;
        std::uint32_t flags;
        std::uint32_t size;
        const char* error;
    } cases[] = {
        {0, "A.LPD", 6, 0x100, nullptr},
        {0, "b.lpd", 2, 0x700, nullptr},
        {0, "C.LPD", 6, 0x80, nullptr},  // the last member ends at the stored end offset
        {1, "GOOD.LPD", 6, 0x40, nullptr},
        {1, "LAST.LPD", 6, 0x40, nullptr},
        {1, "BAD.LPD", 6, 0,
         "Game sound host: a member whose end offset lies before its start (0036d380) is not "
         "hosted"},
        {0, "NOPE.LPD", 6, 0,
         "Game sound host: the member index -1 of 'NOPE.LPD' (0036de8c) is not hosted"},
        {2, "A.LPD", 6, 0,
         "Game sound host: a loader resource on an unknown HOG (0036de8c) is not hosted"},
        {0, "A.LPD", 1, 0,
         "Game sound host: the size of a non-HOG loader resource (flags bit 1) (0036de8c) is not "
         "hosted"},
        {0, "A.LPD", 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        // Row 9 was not registered, which stands for a resource whose HOG the manager does not
        // know.
        const std::int32_t row = c.row_pick == 0 ? align_row_ : c.row_pick == 1 ? broken_row_ : 9;
        snd743::FstreamResource resource = member(row, c.name, c.flags);
        if (c.error == nullptr)
            EXPECT_EQ(lpd.resource_size(resource), c.size) << c.name;
        else
            EXPECT_EQ(error_of([&] { lpd.resource_size(resource); }), c.error) << c.name;
    }
}

TEST_F(SoundHostLpd, ReadsFillTheirBlocks) {
    SoundTrmHost::LpdHost& lpd = host_->lpd_host();
    snd743::FstreamResource c = member(align_row_, "C.LPD");
    const std::uint32_t block = lpd.allocate_block(0x80);
    // Fills the block to its end, so the contents can be compared whole.
    lpd.read(c, block, 0x80);
    EXPECT_EQ(host_->loader_blocks().at(block).bytes, shost_test::pattern(0x80, 7));
    EXPECT_EQ(host_->loader_blocks().at(block).filled, 0x80u);
    snd743::FstreamResource a = member(align_row_, "A.LPD");
    lpd.read_async(a, block, 0x10);
    // The count is that of the latest read and does not add up: 0x10 replaces 0x80. The bytes are
    // written from the start of the block over what was there.
    EXPECT_EQ(host_->loader_blocks().at(block).filled, 0x10u);
    EXPECT_EQ(host_->loader_blocks().at(block).bytes[0], shost_test::pattern(1, 5)[0]);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"0036d990 C.LPD: 128 bytes", "0036d950 A.LPD: 16 bytes"}));
    // One byte more than the block has. The read is refused before anything is written past the
    // end.
    EXPECT_EQ(error_of([&] { lpd.read(c, block, 0x81); }),
              "Game sound host: a read larger than its block (0036d990) is not hosted");
    // The address just behind the block belongs to no block, even for a single byte.
    EXPECT_EQ(error_of([&] { lpd.read(c, block + 0x80, 1); }),
              "Game sound host: a loader block at " + hex(block + 0x80) +
                  " that this host did not allocate (0036d990) is not hosted");
    // Loose files are not served.
    snd743::FstreamResource loose = member(align_row_, "C.LPD", 1);
    // The read that does not wait passes over a loose file without an error or a log line, whereas
    // the waiting read below refuses the same resource.
    lpd.read_async(loose, block, 0x10);
    EXPECT_EQ(error_of([&] { lpd.read(loose, block, 0x10); }),
              "Game sound host: a loader resource that is not a HOG member (flags 1) (0036d990) "
              "is not hosted");
    EXPECT_EQ(error_of([&] { lpd.open_resource(loose); }),
              "Game sound host: the open of a non-HOG loader resource (flags bit 1) (0036d680) is "
              "not hosted");
    // 5 is the loose-file flag together with 4.
    snd743::FstreamResource loose_status = member(align_row_, "C.LPD", 5);
    EXPECT_EQ(error_of([&] { lpd.cd_status(loose_status); }),
              "Game sound host: the CD status of a non-HOG loader resource (flags bit 1) "
              "(0036d8e0) is not hosted");
    // A resource with no flags opens to 0, which means nothing was opened; a HOG member gives
    // something other than 0.
    snd743::FstreamResource none = member(align_row_, "", 0);
    EXPECT_EQ(lpd.open_resource(none), 0u);
    EXPECT_NE(lpd.open_resource(c), 0u);
    EXPECT_EQ(lpd.cd_status(c), 1);
    // None of the refused calls, nor the opens and the status query, left a line.
    EXPECT_TRUE(messages().empty());
}

TEST_F(SoundHostLpd, CallbacksAndSlotsNeedTheManagerAndTheLpdCallback) {
    SoundTrmHost::LpdHost& lpd = host_->lpd_host();
    snd743::FstreamResource c = member(align_row_, "C.LPD");
    // The host knows a single loader callback by its address. Any other would mean running game
    // code that it does not have.
    EXPECT_EQ(error_of([&] { lpd.loader_callback(0x123, c, 1, 1); }),
              "Game sound host: a loader callback other than 001c9400 (123) (003eb2b0) is not "
              "hosted");
    // 0 in the third argument means that the slot record is missing, and it is refused even with
    // the manager attached.
    EXPECT_EQ(error_of([&] { lpd.loader_callback(0x1c9400, c, 0, 1); }),
              "Game sound host: the LPD callback without its slot record (001c9400) is not hosted");
    // A slot that waits for nothing answers 0.
    EXPECT_EQ(lpd.loader_callback(0x1c9400, c, 3, 1), 0);
    // 50 is one past the manager's slots and -1 lies before them. Both end in a range error
    // instead of touching another slot.
    EXPECT_THROW(host_->load_lpd(50), std::out_of_range);
    EXPECT_THROW(host_->release_lpd(-1), std::out_of_range);
    // With the manager detached, the same calls must be refused by name, because the slots they
    // work on belong to the manager.
    host_->attach_manager(nullptr);
    EXPECT_EQ(error_of([&] { host_->load_lpd(0); }),
              "Game sound host: the LPD load without the manager (003eae60) is not hosted");
    EXPECT_EQ(error_of([&] { host_->release_lpd(0); }),
              "Game sound host: the LPD release without the manager (003eaa60) is not hosted");
    EXPECT_EQ(error_of([&] { lpd.loader_callback(0x1c9400, c, 1, 1); }),
              "Game sound host: the LPD callback without its slot record (001c9400) is not hosted");
}

TEST_F(SoundHostDisc, ALipSyncedQuipHandsTheLpdToTheGame) {
    GameSoundManager& manager = attach_manager();
    std::vector<std::string> synced;
    std::vector<std::uint8_t> bytes;
    // Stands in for the game's lip sync. The bytes are copied because the span refers to the
    // loader's block, which may be freed once the callback returns.
    host_->on_quip_lip_sync = [&](std::uint32_t owner, const std::string& name,
                                  std::span<const std::uint8_t> data) {
        synced.push_back(std::to_string(owner) + " " + name);
        bytes.assign(data.begin(), data.end());
        return 1u;
    };
    manager.initialize();
    manager.load_level_sounds();
    // With the quip group silent no stream starts.
    host_->call_sound_library(lib::kSetMaster, {lib::kQuipGroup, 0});
    messages();
    manager.play_quip_on("HELLO", 77, 5);
    pump();
    // The load takes a few steps, so the loop gives it up to four frames and leaves as soon as the
    // callback has run. If it does not run in time the test fails and does not hang.
    for (int frame = 0; frame < 4 && synced.empty(); ++frame) {
        // The loader moves first and the manager after it, so a file that finishes in this frame
        // can be handed on in the same frame.
        host_->step_loader(1.0f / 30, nullptr);
        manager.update();
    }
    EXPECT_EQ(synced, (std::vector<std::string>{"77 HELLO.LPD"}));
    // 0x123 is the 291 bytes of the log line, so the callback gets the file's own length without
    // padding.
    EXPECT_EQ(bytes, shost_test::pattern(0x123, 9));
    const std::vector<std::string> lines = messages();
    // The first two lines are pinned, the request for slot 0 and then the read. More may follow
    // when the slot is released.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "003eae60 HELLO.LPD (slot 0)");
    EXPECT_EQ(lines[1], "0036d950 HELLO.LPD: 291 bytes");
    // A record that is not loaded has no data to hand over.
    GameSoundResource unloaded;
    unloaded.flags = 6;
    EXPECT_EQ(error_of([&] { host_->quip_lip_sync(77, unloaded); }),
              "Game sound host: the data of an LPD that is not loaded (0036dc60) is not hosted");
    // Marked as loaded, the record gets past the first check, and its address is then looked up
    // among the host's blocks, where it is not found.
    unloaded.loaded = 1;
    unloaded.buffer_address = 0x20000000;
    EXPECT_EQ(error_of([&] { host_->quip_lip_sync(77, unloaded); }),
              "Game sound host: a loader block at 20000000 that this host did not allocate "
              "(0036dc60) is not hosted");
}

}  // namespace tovik::sound_host_cases
