// The play session's sound callbacks over a real game sound manager with a
// recording host, a recording LAN core, fake NPC controllers and a fake HUD.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "game_sound_fake_host.h"
#include "localization.h"
#include "play_sound_requests.h"
#include "sound_requests_golden.h"

namespace tovik::play {
namespace {

using tovik::gsm_test::kActorOwner;
using tovik::gsm_test::kActorSerial;
using tovik::gsm_test::LoadedLevel;
using tovik::test::error_of;

// Full keys stand for actors of this level, while kLocalLan is the name the peers use for the
// local player. Sent lines and most logs print keys in decimal: 0x02000001 is 33554433 and
// 0x03000020 is 50331680.
constexpr std::uint32_t kPlayerKey = 0x01000010;
constexpr std::uint32_t kLocalLan = 0x02000001;  // client 1
constexpr std::uint32_t kGuardKey = 0x03000020;  // actor index 2

// The offset of 4096 keeps handles apart from indexes, so passing one for the other fails a
// lookup; index 2 becomes 4098.
std::uint64_t handle_of(std::uint64_t index) {
    return 0x1000 + index;
}

struct RecordingLan final : LanSoundCore {
    std::vector<std::string> sent;
    void broadcast_sound(bool stop, bool quip, std::int32_t kind, const std::string& name,
                         std::int32_t priority, std::uint32_t owner,
                         std::uint8_t subtitle) override {
        // Stop and quip are printed side by side as 0 or 1, so "broadcast 10" is a stop that is no
        // quip and "broadcast 01" the play of a quip.
        sent.push_back("broadcast " + std::to_string(stop) + std::to_string(quip) + " " +
                       std::to_string(kind) + " " + name + " " + std::to_string(priority) + " " +
                       std::to_string(owner) + " " + std::to_string(subtitle));
    }
    void send_player_sound(std::uint16_t client, bool stop, std::int32_t type,
                           const std::string& name, std::int32_t priority, std::uint32_t owner,
                           std::uint8_t flags) override {
        sent.push_back("player " + std::to_string(client) + " " + std::to_string(stop) + " " +
                       std::to_string(type) + " " + name + " " + std::to_string(priority) + " " +
                       std::to_string(owner) + " " + std::to_string(flags));
    }
    std::uint32_t local_player_key() const override { return kLocalLan; }
    void send_npc_message(std::uint32_t key, std::uint8_t type, std::uint8_t size,
                          const std::vector<std::uint32_t>& values) override {
        // Key, type and size come first and the values follow, however many there are.
        std::string line =
            "npc " + std::to_string(key) + " " + std::to_string(type) + " " + std::to_string(size);
        for (const std::uint32_t v : values) line += " " + std::to_string(v);
        sent.push_back(line);
    }
};

// Takes the place of an NPC's AI controller. The three flags are what can_hear weighs. The hold
// counter is handed out by reference, so the requests change this very field and a test can read
// or preset it.
struct FakeController final : NpcHearingController {
    bool network = false, off = false, hearing = true;
    std::int32_t hold = 0;
    std::vector<std::string> heard;
    bool network_controlled() const override { return network; }
    bool disabled() const override { return off; }
    bool has_hearing() const override { return hearing; }
    std::int32_t& hold_counter() override { return hold; }
    void hear_landed_projectile(std::uint64_t actor, std::uint8_t cause, std::uint64_t source,
                                float value) override {
        heard.push_back(std::to_string(actor) + " " + std::to_string(cause) + " " +
                        std::to_string(source) + " " + std::to_string(value));
    }
};

struct FakeHud final : SubtitleHud {
    bool gui_handle = true, flag = true, screen = true;
    std::vector<std::string> subtitles, voices, strings;
    bool shown = false;
    std::size_t lines = 0;
    // Without the GUI handle the text is dropped and subtitle_count stays as it was; the call
    // returns nothing that would tell.
    void show_subtitle(const std::string& text) override {
        if (gui_handle) subtitles.push_back(text);
    }
    std::size_t subtitle_count() const override { return subtitles.size(); }
    bool subtitle_flag() const override { return flag; }
    bool has_game_screen() const override { return screen; }
    // An empty string counts as not shown, just like a missing one. A shown text has two lines,
    // the 2 of the expected logs.
    void show_screen_subtitle(const std::string& text, bool voice) override {
        const auto found = get_string_const(text);
        shown = found && !found->empty();
        lines = shown ? 2 : 0;
        // The voice does not depend on the subtitle: a name without a string still gets its voice
        // file, and SILENT alone gets none.
        if (voice && text != "SILENT") voices.push_back(text + ".xa");
    }
    bool screen_subtitle_shown() const override { return shown; }
    std::size_t screen_subtitle_lines() const override { return lines; }
    std::optional<std::string> get_string(const std::string& key) override {
        return get_string_const(key);
    }
    const std::vector<std::string>& voice_lines() const override { return voices; }

private:
    // Gives the three possible answers: "hello" has a text, "blank" has an empty one, and any
    // other key has no string at all.
    std::optional<std::string> get_string_const(const std::string& key) const {
        if (key == "hello") return std::string("Hello there");
        if (key == "blank") return std::string();
        return std::nullopt;
    }
};

// A level of three actors (player 0, a guard 2, an NPC 3), two NPC records.
struct Fixture {
    LoadedLevel level;
    RecordingLan lan;
    FakeController guard, remote;
    FakeHud hud;
    PlaySoundWorld world;
    std::int32_t frame = 42;
    std::ostringstream log;
    // Built while world is still empty. That works because it keeps a reference to world, which
    // the constructor body fills afterwards and the tests go on changing; world, frame and log
    // must therefore be declared before it.
    PlaySoundRequests requests{world, frame, log};

    Fixture() {
        world.manager = &level.manager;
        world.lan = &lan;
        world.hud = &hud;
        world.player_key = kPlayerKey;
        // Each row holds a present flag, the full key and the actor index. Index 1 has no row,
        // although the count of 4 covers it.
        world.actor_table = {{true, kPlayerKey, 0}, {true, kGuardKey, 2}, {true, 0x04000030, 3}};
        world.actor_count = 4;
        world.actor_handle = handle_of;
        // Takes the handle offset off again, so index i has object id 500 + i and the local player
        // is object 500.
        world.object_id = [](std::uint64_t handle) {
            return static_cast<std::uint32_t>(500 + handle - 0x1000);
        };
        // Only the guard has a key here, and 0 means none. The keys of the player and the NPCs
        // have to come from the LAN core and the two maps below.
        world.lan_key_of_actor = [](std::uint64_t handle) -> std::uint32_t {
            return handle == handle_of(2) ? 0x05000002 : 0;
        };
        world.actor_of_lan_key = [](std::uint32_t key) -> std::optional<std::uint64_t> {
            if (key == kLocalLan) return handle_of(0);
            if (key == 0x05000002) return handle_of(2);
            return std::nullopt;
        };
        // The guard stands here twice: first as removed with client 3, then as present with client
        // 4, so a search that ignored the removed flag would pick the wrong client. The last
        // player has a full key but a zero LAN key.
        world.remote_players = {{kGuardKey, 2, 3, 0x05000002, true},
                                {kGuardKey, 2, 4, 0x05000002, false},
                                {0x06000040, 5, 6, 0, false}};
        world.network_npcs = {{3, 0x07000003}};
        // Index 3 is in both maps with different keys, which shows which of them is asked first;
        // index 1 is only in this one.
        world.spawned_npcs = {{3, 0x08000003}, {1, 0x08000001}};
        // The guard has a local controller, actor 3 one that is network-controlled, and index 1 a
        // record without any.
        world.npc_records = {{true, 2, &guard}, {true, 3, &remote}, {false, 1, nullptr}};
        remote.network = true;
        // The serial tells one holder of an owner slot from the next: a message whose owner has
        // another serial by the time it is routed is stale.
        level.host.serials[kPlayerKey] = 11;
        level.host.serials[kGuardKey] = 12;
        level.host.views[kGuardKey] = {1, 1, 0, GameSoundOwnerView::kActor, {5, 0, 0, 1}};
    }

    // The request is made without an owner and play_on_message sets it. The kind is overwritten
    // last, so plays, quips, stops and pauses differ in nothing else: type 2, SHOUT, priority 7,
    // subtitle 1.
    GameSoundMessage play_message(std::uint8_t kind, std::uint32_t owner) {
        GameSoundRequest request = level.manager.make_request(2, "SHOUT", 0, 7);
        request.subtitle = 1;
        GameSoundMessage message = level.manager.play_on_message(request, owner);
        message.kind = kind;
        return message;
    }
};

TEST(PlaySoundNetwork, RouteToPeersChoosesTheOwnersLanKey) {
    struct Case {
        const char* what;
        std::uint8_t kind;
        std::uint32_t owner;
        std::string sent;
    };
    // A pause is not sent. The player and the guard go out under their LAN keys, 33554433 and
    // 83886082, while kActorOwner is no actor of this table and goes out unchanged. A stop is sent
    // without its owner.
    const std::vector<Case> cases = {
        {"pause", GameSoundMessage::kPause, kPlayerKey, ""},
        {"player", GameSoundMessage::kPlay, kPlayerKey, "broadcast 00 2 SHOUT 7 33554433 1"},
        {"actor", GameSoundMessage::kPlay, kGuardKey, "broadcast 00 2 SHOUT 7 83886082 1"},
        {"quip", GameSoundMessage::kPlayQuip, kActorOwner,
         "broadcast 01 2 SHOUT 7 " + std::to_string(kActorOwner) + " 1"},
        {"no owner", GameSoundMessage::kPlay, 0, "broadcast 00 2 SHOUT 7 0 1"},
        {"stop", GameSoundMessage::kStop, kPlayerKey, "broadcast 10 2 SHOUT 7 0 1"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.requests.on_multiplayer_sound_route(f.play_message(c.kind, c.owner));
        EXPECT_EQ(f.lan.sent,
                  c.sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sent})
            << c.what;
    }
    Fixture stale;
    const GameSoundMessage message = stale.play_message(GameSoundMessage::kPlay, kGuardKey);
    stale.level.host.serials[kGuardKey] = 13;  // the slot was reused since
    stale.requests.route_sound_to_peers(message);
    // A stale owner does not hold the sound back: it is still sent, with owner 0.
    EXPECT_EQ(stale.lan.sent, std::vector<std::string>{"broadcast 00 2 SHOUT 7 0 1"});
    Fixture solo;
    // Outside a LAN game the sound route does nothing and raises no error, unlike the music route.
    solo.world.lan = nullptr;
    solo.requests.route_sound_to_peers(solo.play_message(GameSoundMessage::kPlay, kPlayerKey));
    EXPECT_TRUE(solo.lan.sent.empty());
}

TEST(PlaySoundNetwork, MusicGoesToOnePresentRemotePlayer) {
    Fixture f;
    // A fixed array of 16 characters; the name ends at the first zero, so the peer gets just
    // THEME.
    std::array<char, 16> name{"THEME"};
    f.requests.on_multiplayer_music_route(kGuardKey, name, 0);
    f.requests.route_music_to_player(0x06000040, "THEME", true);
    EXPECT_EQ(f.lan.sent,
              (std::vector<std::string>{"player 4 0 5 THEME 0 0 0", "player 6 1 5 THEME 0 0 1"}));
    EXPECT_EQ(f.log.str(),
              "LAN PlayMusic routed to client 4 for actor 50331680: THEME\n"
              "LAN StopMusic routed to client 6 for actor 100663360: THEME\n");
    // Now both entries of the guard are removed, so no present player is left to match.
    f.world.remote_players[1].removed = true;
    EXPECT_EQ(error_of([&] { f.requests.route_music_to_player(kGuardKey, "THEME", false); }),
              "gameSound: multiplayer music target 50331680 is not a present remote player");
    // A zero LAN key never matches.
    EXPECT_EQ(error_of([&] { f.requests.route_music_to_player(0, "THEME", false); }),
              "gameSound: multiplayer music target 0 is not a present remote player");
    // The guard is still marked as removed, yet the error is about the LAN: that check comes
    // before the search for the player.
    f.world.lan = nullptr;
    EXPECT_EQ(error_of([&] { f.requests.route_music_to_player(kGuardKey, "THEME", false); }),
              "gameSound: player-targeted network music requested outside LAN");
}

TEST(PlaySoundNetwork, ReceivedRecordsApplyInSerialOrderSoundFirstOnTies) {
    Fixture f;
    // The last field of both record types is the serial. The sounds have 5 and 9 and the quip has
    // 7, so the two lists must be merged and not applied one after the other.
    const std::vector<ReceivedSoundRecord> sounds = {{1, 0, 2, 3, 0, 0, "FIVE", 5},
                                                     {1, 1, 2, 3, 0, 0, "NINE", 9}};
    const std::vector<ReceivedQuipRecord> quips = {{1, 2, 0xab, -1, 0, 7}};
    f.requests.receive_network_sounds(quips, sounds);
    const std::string five =
        "LAN (134x3d): netPlaySoundMsg from client 1 at frame 42: type 2 FIVE priority 3 owner "
        "0x0 (object 0) flags 0: queued to gameSound (001c9d00)\n";
    const std::string stop_all =
        "LAN generic 9 from client 2 at frame 42: header target 0xab StopAllQuips, queued 1 "
        "gameSound message(s)\n";
    const std::string nine =
        "LAN (134x3d): netStopSoundMsg from client 1 at frame 42: type 2 NINE priority 3 owner "
        "0x0 (object 0) flags 0: queued to gameSound (001c9d00)\n";
    EXPECT_EQ(f.log.str(), five + stop_all + nine);

    Fixture tie;
    // The quips are the first argument, so applying the lists as they are passed would put the
    // stop-all ahead of NINE.
    tie.requests.receive_network_sounds({{1, 2, 0xab, -1, 0, 9}}, {{1, 1, 2, 3, 0, 0, "NINE", 9}});
    EXPECT_EQ(tie.log.str(), nine + stop_all);
}

TEST(PlaySoundNetwork, ReceivedSoundResolvesItsOwnerAndMusic) {
    Fixture f;
    // An active host records what is offered to the peers, as the stop-all test below shows.
    // Without it the empty routed list at the end would prove nothing.
    f.level.host.active = true;
    f.requests.receive_sound_message({3, 0, 2, 1, kLocalLan, 1, "SELF", 1});
    // The local player's key leads through his actor to object 500, whereas the guard's key gives
    // his full key 50331680 and not object 502.
    f.requests.receive_sound_message({3, 0, 2, 1, 0x05000002, 0, "GUARD", 2});
    // Set only now: the first two owners were resolved without it. It is asked for keys that
    // belong to no actor, such as that of the crate.
    f.world.network_object_of_lan_key = [](std::uint32_t key) -> std::optional<std::uint32_t> {
        if (key == 0x0a000001) return 4321;
        return std::nullopt;
    };
    f.requests.receive_sound_message({3, 0, 2, 1, 0x0a000001, 0, "CRATE", 3});
    // Neither the actors nor the hook know this key. The sound is still queued, with object 0 as
    // its owner.
    f.requests.receive_sound_message({3, 0, 2, 1, 0x0b000001, 0, "GONE", 4});
    // Type 5 is music, which takes another path: it is logged as StopMusic and its line has no
    // owner.
    f.requests.receive_sound_message({3, 1, 5, 0, 0, 1, "THEME", 5});
    EXPECT_EQ(f.log.str(),
              "LAN (134x3d): netPlaySoundMsg from client 3 at frame 42: type 2 SELF priority 1 "
              "owner 0x2000001 (object 500) flags 1: queued to gameSound (001c9d00)\n"
              "LAN (134x3d): netPlaySoundMsg from client 3 at frame 42: type 2 GUARD priority 1 "
              "owner 0x5000002 (object 50331680) flags 0: queued to gameSound (001c9d00)\n"
              "LAN (134x3d): netPlaySoundMsg from client 3 at frame 42: type 2 CRATE priority 1 "
              "owner 0xa000001 (object 4321) flags 0: queued to gameSound (001c9d00)\n"
              "LAN (134x3d): netPlaySoundMsg from client 3 at frame 42: type 2 GONE priority 1 "
              "owner 0xb000001 (object 0) flags 0: queued to gameSound (001c9d00)\n"
              "LAN StopMusic received from client 3 at frame 42: THEME (+20 = 1)\n");
    const auto& queue = f.level.manager.queue();
    ASSERT_GE(queue.size(), 4u);
    EXPECT_EQ(queue[0].request.owner, 500u);
    EXPECT_EQ(queue[1].request.owner, kGuardKey);
    EXPECT_EQ(queue[1].flags, GameSoundMessage::kLocal);
    // Received sounds are never offered to the peers again.
    EXPECT_TRUE(f.level.host.routed.empty());

    // An empty record is enough here, since the missing manager is noticed before the fields
    // matter.
    f.world.manager = nullptr;
    EXPECT_EQ(error_of([&] { f.requests.receive_sound_message({}); }),
              "0020edd0/0020e8b0: player sound received without gameSound");
    EXPECT_EQ(error_of([&] { f.requests.receive_quip_message({}); }),
              "001c7500/001c7340: quip receipt without gameSound");
}

TEST(PlaySoundNetwork, ReceivedQuipsNameTheirTagAndCountTheirMessages) {
    Fixture f;
    // Tag -1 stands for no quip. It is logged with an empty name and queues nothing, so the
    // missing localization does not matter, while tag 1 right after throws for want of it.
    f.requests.receive_quip_message({0, 2, 0x10, -1, 4, 1});
    EXPECT_EQ(f.log.str(),
              "LAN generic 10 from client 2 at frame 42: header target 0x10 PlayQuip tag -1 () "
              "argument 4, queued 0 gameSound message(s)\n");
    EXPECT_TRUE(f.level.manager.queue().empty());
    EXPECT_EQ(error_of([&] {
                  f.requests.receive_quip_message({0, 2, 0x10, 1, 4, 1});
              }),
              "001c7340: quip tag receipt without globalization pools");

    StringPool pool;
    // The tag is an index into these entries, so tag 1 is the second. Its key "hello" becomes the
    // sound name, not its text "Hello there".
    pool.entries.push_back({{'h', 'i'}, "Hi!"});
    pool.entries.push_back({{'h', 'e', 'l', 'l', 'o'}, "Hello there"});
    const Localization localization(pool);
    f.world.localization = &localization;
    f.log.str("");
    f.requests.receive_quip_message({0, 2, 0x10, 1, 4, 1});
    EXPECT_EQ(f.log.str(),
              "LAN generic 10 from client 2 at frame 42: header target 0x10 PlayQuip tag 1 "
              "(hello) argument 4, queued 1 gameSound message(s)\n");
    EXPECT_EQ(game_sound_name(f.level.manager.queue().back().request.name), "hello");
}

TEST(PlaySoundNetwork, ReceivedStopAllIsOfferedToThePeersOnceMore) {
    Fixture f;
    f.level.host.active = true;
    f.requests.receive_quip_message({1, 2, 0x10, -1, 0, 1});
    ASSERT_EQ(f.level.host.routed.size(), 1u);
    // The stop-all is queued as shared, unlike a received sound, which is queued as local; that is
    // why it reaches the peers again.
    EXPECT_EQ(f.level.host.routed[0].flags, GameSoundMessage::kShared);
    f.requests.route_sound_to_peers(f.level.host.routed[0]);
    ASSERT_EQ(f.lan.sent.size(), 1u);
    // Fourteen characters cover the stop flag, the quip flag and the message kind 4; the rest of
    // the line is left open.
    EXPECT_EQ(f.lan.sent[0].substr(0, 14), "broadcast 10 4");
}

TEST(PlaySoundRequest, AnimationSoundsPostOrDeliver) {
    Fixture f;
    PlaySoundRequest request{0, 2, {'S', 'T', 'E', 'P'}, 3, 1};
    // The last argument chooses the way: false posts to the queue for a later pump, true delivers
    // within the call.
    f.requests.request_animation_sound(kActorOwner, request, false);
    ASSERT_EQ(f.level.manager.queue().size(), 1u);
    const GameSoundMessage& posted = f.level.manager.queue()[0];
    EXPECT_EQ(posted.kind, GameSoundMessage::kPlay);
    EXPECT_EQ(posted.request.owner, kActorOwner);
    EXPECT_EQ(posted.request.subtitle, 1);
    EXPECT_EQ(game_sound_name(posted.request.name), "STEP");

    // Delivered at once: the sound takes a slot without waiting for a pump.
    f.requests.request_animation_sound(kActorOwner, request, true);
    // Still the one message from before: an immediate delivery neither adds to the queue nor works
    // it off.
    EXPECT_EQ(f.level.manager.queue().size(), 1u);
    auto playing = [&] {
        for (std::size_t i = 0; i < GameSoundManager::kSlotCount; ++i) {
            const GameSoundSlot& slot = f.level.manager.slot(i);
            // Idle slots are passed over, so a name left behind in one does not count as playing.
            if (slot.sound.state != kSlotIdle && game_sound_name(slot.sound.name) == "STEP")
                return true;
        }
        return false;
    };
    ASSERT_TRUE(playing());
    request.stop = 1;
    f.requests.request_animation_sound(kActorOwner, request, false);
    EXPECT_EQ(f.level.manager.queue().back().kind, GameSoundMessage::kStop);
    // The posted stop waits in the queue, so STEP plays on until the delivered stop below ends it.
    EXPECT_TRUE(playing());
    f.requests.request_animation_sound(kActorOwner, request, true);
    EXPECT_FALSE(playing());
}

TEST(PlaySoundRequest, PopulationSoundObjectsAndTankTurret) {
    Fixture f;
    // An empty name is allowed: the log says "no name", and the sent line has two spaces where the
    // name would be. The owner goes out as the full key 50331680, not as the guard's LAN key.
    f.requests.switch_population_sound({600, "", 1}, kGuardKey, true);
    f.requests.switch_population_sound({601, "HUM", 0}, 0, false);
    EXPECT_EQ(f.log.str(),
              "Sound object 600 (no name) type 1: play 0020f990 -> 004ffb50 (owner 50331680) at "
              "frame 42\n"
              "Sound object 601 HUM type 0: stop 0020eba0 -> 004ffb50 (owner none) at frame 42\n");
    EXPECT_EQ(f.lan.sent, (std::vector<std::string>{"broadcast 00 1  0 50331680 0",
                                                    "broadcast 10 0 HUM 0 0 0"}));
    // Population sounds are delivered at once, whereas the turret sound below is posted.
    EXPECT_TRUE(f.level.manager.queue().empty());

    f.log.str("");
    f.requests.tank_turret_sound(700, true);
    EXPECT_EQ(f.log.str(),
              "Tank turret sound O_TANK_TURRET start (0020f990) on NIE 700 -> 004ffb50\n");
    ASSERT_EQ(f.level.manager.queue().size(), 1u);
    const GameSoundMessage& turret = f.level.manager.queue()[0];
    EXPECT_EQ(turret.kind, GameSoundMessage::kPlay);
    // The local flag keeps the turret sound from the peers.
    EXPECT_EQ(turret.flags, GameSoundMessage::kLocal);
    EXPECT_EQ(turret.request.kind, 0);
    EXPECT_EQ(turret.request.owner, 700u);
    EXPECT_EQ(game_sound_name(turret.request.name), "O_TANK_TURRET");

    // Without a manager the turret call does nothing; it stands outside error_of, so an exception
    // would fail the test. The population sound throws instead.
    f.world.manager = nullptr;
    f.requests.tank_turret_sound(700, false);
    EXPECT_EQ(error_of([&] {
                  f.requests.switch_population_sound({1, "A", 0}, 0, true);
              }),
              "Play sounds: the game sound manager is not set");
}

// A sound object set off by a trigger every console has a copy of plays
// here and is not sent; once the trigger is done the next one is sent again.
TEST(PlaySoundRequest, APopulationSoundOfASharedTriggerIsNotSent) {
    Fixture f;
    // The setting holds until it is cleared, so whoever sets it must clear it after the trigger,
    // or later population sounds stay unsent too.
    f.requests.set_population_sounds_here_only(true);
    f.requests.switch_population_sound({600, "WIND", 0}, 0, true);
    EXPECT_EQ(
        f.log.str(),
        "Sound object 600 WIND type 0: play 0020f990 -> 004ffb50 (owner none) at frame 42\n"
        "Sound object 600: every console plays it from its own copy of the trigger, not sent\n");
    EXPECT_TRUE(f.lan.sent.empty());
    f.requests.set_population_sounds_here_only(false);
    f.requests.switch_population_sound({600, "WIND", 0}, 0, false);
    EXPECT_EQ(f.lan.sent, (std::vector<std::string>{"broadcast 10 0 WIND 0 0 0"}));
}

TEST(PlayNpcHearing, LanKeysOfActorIndexes) {
    Fixture f;
    // Index 0 takes the LAN core's own key, 2 the key from the hook, 3 the one in network_npcs
    // ahead of 0x08000003 in spawned_npcs, and 1 the one in spawned_npcs. Index 9 is known
    // nowhere.
    const std::vector<std::pair<std::uint64_t, std::optional<std::uint32_t>>> cases = {
        {0, kLocalLan}, {2, 0x05000002}, {3, 0x07000003}, {1, 0x08000001}, {9, std::nullopt}};
    for (const auto& [index, key] : cases) {
        EXPECT_EQ(f.requests.lan_key_of_actor_index(index), key) << index;
    }
    // Without a LAN core there are no keys at all, not even for the local player.
    f.world.lan = nullptr;
    EXPECT_EQ(f.requests.lan_key_of_actor_index(0), std::nullopt);
}

TEST(PlayNpcHearing, WhoCanHear) {
    Fixture f;
    EXPECT_TRUE(f.requests.can_hear(handle_of(2)));
    EXPECT_TRUE(f.requests.can_hear(handle_of(3)));   // network-controlled in a LAN game
    EXPECT_FALSE(f.requests.can_hear(handle_of(1)));  // a record without controller
    EXPECT_FALSE(f.requests.can_hear(handle_of(0)));  // no record
    // The guard's flags are changed one at a time and put back, so each refusal has a single
    // cause.
    f.guard.hearing = false;
    EXPECT_FALSE(f.requests.can_hear(handle_of(2)));
    f.guard.hearing = true;
    f.guard.off = true;
    EXPECT_FALSE(f.requests.can_hear(handle_of(2)));
    f.guard.off = false;
    // The controller of actor 3 is enabled and has hearing, so being network-controlled is the
    // only reason for the refusal here.
    f.world.lan = nullptr;
    EXPECT_FALSE(f.requests.can_hear(handle_of(3)));
}

TEST(PlayNpcHearing, DirectedSoundsGoToTheControllerOrItsMachine) {
    Fixture f;
    // The guard's controller is local and hears the sound directly: handles 4098 and 4096 are
    // indexes 2 and 0.
    f.requests.direct_sound_to_npc(handle_of(2), 3, handle_of(0), 0.5f);
    EXPECT_EQ(f.guard.heard, std::vector<std::string>{"4098 3 4096 0.500000"});

    // Actor 3 is run by another machine, so the sound is sent there and the hold counter goes to
    // 2. The next sound, with cause 4, finds the counter above zero and is held back, which leaves
    // one message sent.
    f.requests.direct_sound_to_npc(handle_of(3), 3, handle_of(0), 0.5f);
    EXPECT_EQ(f.remote.hold, 2);
    f.requests.direct_sound_to_npc(handle_of(3), 4, handle_of(0), 0.5f);
    // Type 59 is the 0x3b of the log. The values are the cause and the source's LAN key, then a 0;
    // the 0.5 passed in is not among them.
    EXPECT_EQ(f.lan.sent, std::vector<std::string>{"npc 117440515 59 8 3 33554433 0"});
    EXPECT_EQ(f.log.str(),
              "LAN (134lt6): 002d4680 cNetNPCMsgs 0x3b to the owner of +c 0x7000003 (cause 3, "
              "source +c 0x2000001)\n"
              "AI sound: 002d4680 held by +154 for actor 3\n");
    EXPECT_TRUE(f.remote.heard.empty());

    // With the counter still set the call would be held before it looks at any key. 0x7777 is a
    // handle without a LAN key, so now it throws.
    f.remote.hold = 0;
    EXPECT_EQ(error_of([&] { f.requests.direct_sound_to_npc(handle_of(3), 4, 0x7777, 0.5f); }),
              "002d4680: the +c of a directed sound's NPC or source is not a LAN key");
    // Index 1 has a record but no controller, which is an error here, while can_hear simply
    // answers false. Ask can_hear before directing a sound.
    EXPECT_EQ(error_of([&] { f.requests.direct_sound_to_npc(handle_of(1), 4, 0, 0.5f); }),
              "0016adb0: a directed sound to an object without an AI controller");
}

TEST(PlayQuipSubtitles, SubtitleOutcomes) {
    struct Case {
        bool gui_handle;
        std::string text;
        std::string line;
    };
    // The log tells an empty string from a missing one, though the HUD reports both as not shown.
    const std::vector<Case> cases = {
        {false, "hello",
         "Sound: subtitle hello (00245e00: the GUI handle +6a4 is null, nothing)\n"},
        {true, "hello",
         "Sound: subtitle hello at frame 42 (00245e00 -> 0045ce10): shown, 2 lines\n"},
        {true, "blank",
         "Sound: subtitle blank at frame 42 (00245e00 -> 0045ce10): not shown (an empty string: "
         "00459500 returns 0)\n"},
        {true, "nokey",
         "Sound: subtitle nokey at frame 42 (00245e00 -> 0045ce10): not shown (003fdb50 has no "
         "string)\n"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.hud.gui_handle = c.gui_handle;
        f.requests.show_quip_subtitle_on_hud(c.text);
        EXPECT_EQ(f.log.str(), c.line);
        // The search text is "shown, 2" because "shown" alone also occurs in the "not shown"
        // lines.
        EXPECT_EQ(f.hud.shown, c.line.find("shown, 2") != std::string::npos);
    }
}

TEST(PlayQuipSubtitles, PlayXaOutcomes) {
    struct Case {
        bool flag, screen;
        std::string name;
        std::string line;
    };
    // The subtitle flag and the game screen are both needed, and the lack of either gives the same
    // line. SILENT has neither a string nor a voice, so both halves of its line are negative.
    const std::vector<Case> cases = {
        {true, true, "hello",
         "PlayXA hello at frame 42 (0045edb0 -> 0045ce10 a3 1): subtitle shown; hello.xa\n"},
        {true, true, "SILENT",
         "PlayXA SILENT at frame 42 (0045edb0 -> 0045ce10 a3 1): subtitle not shown; no voice\n"},
        {false, true, "hello", "PlayXA hello (0045edb0: no HUD game screen +6a4, nothing)\n"},
        {true, false, "hello", "PlayXA hello (0045edb0: no HUD game screen +6a4, nothing)\n"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.hud.flag = c.flag;
        f.hud.screen = c.screen;
        f.requests.play_xa_line(c.name, std::nullopt);
        EXPECT_EQ(f.log.str(), c.line);
    }
    Fixture bare;
    // A HUD without a game screen is a normal case with its own line, but no HUD at all throws.
    bare.world.hud = nullptr;
    EXPECT_EQ(error_of([&] { bare.requests.play_xa_line("x", std::nullopt); }),
              "Play sounds: the HUD is not set");
}

}  // namespace
}  // namespace tovik::play

namespace tovik::play {
namespace {

// A scripted stretch of a LAN level: what peers, animations, the world and
// the GUI ask of the sound callbacks over a few frames.
std::string scripted_run() {
    // Returns only the log. What is queued or sent to the LAN core along the way is not part of
    // the result, so the tests above have to cover that.
    Fixture f;
    StringPool pool;
    pool.entries.push_back({{'h', 'i'}, "Hi!"});
    const Localization localization(pool);
    f.world.localization = &localization;
    f.level.host.active = true;
    f.frame = 100;
    f.requests.switch_population_sound({600, "WIND", 0}, 0, true);
    f.requests.tank_turret_sound(700, true);
    f.requests.route_music_to_player(kGuardKey, "THEME", false);
    // Serials 4 and 6 for the quips and 4 and 5 for the sounds. The sound goes first on the tie,
    // so the order is ALARM, the quip with tag 0 (hi), the stop of THEME and the stop-all.
    f.requests.receive_network_sounds(
        {{0, 2, 0x20, 0, 3, 4}, {1, 2, 0x20, -1, 0, 6}},
        {{2, 0, 1, 5, 0x05000002, 0, "ALARM", 4}, {2, 1, 5, 0, 0, 1, "THEME", 5}});
    f.frame = 101;
    f.requests.direct_sound_to_npc(handle_of(3), 1, handle_of(2), 2.0f);
    // The same sound again on purpose: the first was sent and set the hold counter, so this one is
    // held.
    f.requests.direct_sound_to_npc(handle_of(3), 1, handle_of(2), 2.0f);
    f.requests.show_quip_subtitle_on_hud("hello");
    f.requests.show_quip_subtitle_on_hud("nokey");
    f.requests.play_xa_line("hello", std::string("ignored"));
    // With the flag off, the same XA line now takes the path without a game screen.
    f.hud.flag = false;
    f.requests.play_xa_line("hello", std::nullopt);
    f.requests.switch_population_sound({600, "WIND", 0}, 0, false);
    f.requests.tank_turret_sound(700, false);
    return f.log.str();
}

TEST(PlaySoundLog, AScriptedRunPrintsTheGoldenLines) {
    // The whole text is compared at once, so a change to the wording, the order or the frame
    // number of a log line shows here, and the golden text has to change with it.
    EXPECT_EQ(scripted_run(), kSoundRequestsGolden);
}

}  // namespace
}  // namespace tovik::play
