// Two machines of a LAN game, each with the whole sound stack (the game sound
// manager, the real sound host on a small level disc, the play session's
// sound callbacks), joined by a loopback LAN core.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "disc_test_support.h"
#include "game_sound_manager.h"
#include "iso_fixture.h"
#include "plain_iso_writer.h"
#include "play_sound_requests.h"
#include "sound_host_fixture.h"
#include "sound_trm_host.h"

namespace tovik::play {
namespace {

// Machine owns a LoopbackLan through a pointer and LoopbackLan reads Machine's members, so one of
// the two has to be declared ahead.
class LoopbackLan;

// One machine: client index, player key and its sound stack.
struct Machine {
    // Members are destroyed in reverse order of declaration, so requests goes before the world,
    // frame and log it was built from, and the manager before its host. Keep that order when
    // adding a member.
    std::uint16_t client = 0;
    std::uint32_t player = 0;
    audio::Mixer mixer;
    std::unique_ptr<disc_test::OpenImage> image;
    std::unique_ptr<SoundTrmHost> host;
    std::unique_ptr<GameSoundManager> manager;
    std::unique_ptr<LoopbackLan> lan;
    PlaySoundWorld world;
    std::int32_t frame = 1;
    std::ostringstream log;
    std::unique_ptr<PlaySoundRequests> requests;
    std::vector<ReceivedSoundRecord> inbox;

    // Delivers what arrived, then runs the manager's pump and update.
    std::vector<std::string> run_frame() {
        // The exchange leaves the inbox empty, so a record is delivered in one frame only and
        // later arrivals wait for the next.
        requests->receive_network_sounds({}, std::exchange(inbox, {}));
        // The bound is the largest 64-bit value, so no queued message lies beyond it and a sound
        // just received can act in this same frame.
        manager->pump([](const GameSoundManager::MessagePump& p) {
            p.deliver_through(std::numeric_limits<std::uint64_t>::max());
        });
        manager->update();
        std::vector<std::string> out;
        // The loader advances by a thirtieth of a second between two manager updates, and the
        // host's messages are taken only after the second, so the returned lines cover the whole
        // frame.
        host->step_loader(1.0f / 30, nullptr);
        manager->update();
        for (std::string& line : host->take_messages()) out.push_back(std::move(line));
        return out;
    }
};

// Stands in for the network by writing straight into the other machine's inbox during the call.
// Nothing is heard there until that machine's run_frame hands the inbox on.
class LoopbackLan final : public LanSoundCore {
public:
    LoopbackLan(Machine& self, std::vector<Machine*>& all) : self_(self), all_(all) {}

    // The sender is skipped, so a broadcast never comes back to it directly. An echo could only
    // come from a peer sending the sound again.
    void broadcast_sound(bool stop, bool /*quip*/, std::int32_t kind, const std::string& name,
                         std::int32_t priority, std::uint32_t owner,
                         std::uint8_t subtitle) override {
        for (Machine* peer : all_) {
            if (peer != &self_) {
                peer->inbox.push_back({self_.client, static_cast<std::uint8_t>(stop), kind,
                                       priority, owner, subtitle, name, next_serial_++});
            }
        }
    }
    // The target is picked by client index alone, without skipping the sender. An index that no
    // machine has sends nothing and reports nothing.
    void send_player_sound(std::uint16_t client, bool stop, std::int32_t type,
                           const std::string& name, std::int32_t priority, std::uint32_t owner,
                           std::uint8_t flags) override {
        for (Machine* peer : all_) {
            if (peer->client == client) {
                peer->inbox.push_back({self_.client, static_cast<std::uint8_t>(stop), type,
                                       priority, owner, flags, name, next_serial_++});
            }
        }
    }
    // Client 0 gives 0x01000001 and client 1 gives 0x02000001. The index is widened to 32 bits
    // before the shift, which would otherwise be done in int.
    std::uint32_t local_player_key() const override {
        return (std::uint32_t{self_.client} << 24) + 0x01000001u;
    }
    void send_npc_message(std::uint32_t, std::uint8_t, std::uint8_t,
                          const std::vector<std::uint32_t>&) override {}

private:
    Machine& self_;
    std::vector<Machine*>& all_;
    // Counts records sent by this machine across both send methods, starting at 1, with a new
    // number for each receiving peer.
    std::uint64_t next_serial_ = 1;
};

class PlaySoundStacks : public ::testing::Test {
protected:
    // The disc image is built once for the suite, and every machine of every test opens its own
    // OpenImage on it. Without the ISO tools the plain writer makes the image from the same files.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<disc_test::TempDir>();
        const shost_test::DiscFiles files = shost_test::sound_disc_files();
        if (disc_test::iso_tools_available()) {
            std::vector<disc_test::FixtureFile> fixture;
            for (const auto& [path, bytes] : files) fixture.push_back({path, bytes});
            iso_ = disc_test::make_iso(dir_->path(), "sound", fixture);
        } else {
            std::map<std::string, Extent> extents;
            iso_ = dir_->path() / "sound.iso";
            disc_test::write_file(iso_, shost_test::write_plain_iso(files, extents));
        }
    }
    static void TearDownTestSuite() { dir_.reset(); }

    void SetUp() override {
        // Each LoopbackLan keeps a reference to this vector, so it is filled before the machines
        // are set up and must not be replaced by another object.
        machines_ = {&a_, &b_};
        // The second key, 0x01000020, is the decimal 16777248 that the music test expects in A's
        // log.
        const std::uint32_t players[] = {0x01000010, 0x01000020};
        for (std::uint16_t i = 0; i < 2; ++i) set_up(*machines_[i], i, players[i]);
        // Each sees the other as its one remote player.
        a_.world.remote_players = {{b_.player, 0, b_.client, 0, false}};
        b_.world.remote_players = {{a_.player, 0, a_.client, 0, false}};
    }

    // Builds one stack from the bottom up: image, host, manager, LAN, world, then requests. The
    // host's callbacks are all in place before the manager initializes and loads the level sounds.
    void set_up(Machine& m, std::uint16_t client, std::uint32_t player) {
        m.client = client;
        m.player = player;
        m.image = std::make_unique<disc_test::OpenImage>(iso_);
        m.host = std::make_unique<SoundTrmHost>(m.image->image, SoundHostSettings{"TEST", 0, 15, 0},
                                                m.mixer);
        m.manager = std::make_unique<GameSoundManager>(m.host.get());
        m.host->attach_manager(m.manager.get());
        m.lan = std::make_unique<LoopbackLan>(m, machines_);
        m.world.manager = m.manager.get();
        m.world.lan = m.lan.get();
        m.world.player_key = player;
        m.requests = std::make_unique<PlaySoundRequests>(m.world, m.frame, m.log);
        SoundTrmHost& host = *m.host;
        // Every owner key is its own serial, and the view below makes any owner an enabled,
        // present actor, so no sound is turned down for want of an owner.
        host.on_owner_serial = [](std::uint32_t key) { return key; };
        host.on_owner_view = [](std::uint32_t) {
            GameSoundOwnerView view;
            view.enabled = view.present = 1;
            view.kind = GameSoundOwnerView::kActor;
            return view;
        };
        host.on_owner_state = [](std::uint32_t) { return 0u; };
        host.on_owner_value = [](std::uint32_t) { return 0u; };
        host.on_positioned_listener = [] { return std::optional<std::array<float, 4>>{}; };
        host.on_positioned_camera = [] { return std::optional<GameSoundCamera>{}; };
        host.on_hud_object_query = [] { return false; };
        // Both machines answer that a multiplayer game is active and that they have authority.
        host.on_multiplayer_active = [] { return true; };
        host.on_multiplayer_authority = [] { return true; };
        // Only the machine's own key counts as local, so music for the other player has to take
        // the network route.
        host.on_player_is_local = [player](std::uint32_t key) { return key == player; };
        PlaySoundRequests& requests = *m.requests;
        // The reference stays good because the requests object lives on the heap and is not
        // replaced after this point.
        host.on_multiplayer_sound_route = [&requests](const GameSoundMessage& message) {
            return requests.on_multiplayer_sound_route(message);
        };
        host.on_multiplayer_music_route = [&requests](std::uint32_t key, std::array<char, 16> name,
                                                      std::uint8_t stop) {
            return requests.on_multiplayer_music_route(key, name, stop);
        };
        m.manager->initialize();
        // A failure here returns from set_up only, and SetUp carries on, but gtest then skips the
        // test body.
        ASSERT_TRUE(m.manager->load_level_sounds());
        // Drops the messages from initializing and loading, so they do not show up in the first
        // run_frame.
        m.host->take_messages();
    }

    // The manager's slot state of a sound by name, idle when none holds it.
    static std::uint8_t slot_state(const Machine& m, const std::string& name) {
        for (std::size_t i = 0; i < GameSoundManager::kSlotCount; ++i) {
            const GameSoundSlot& slot = m.manager->slot(i);
            if (slot.sound.state != kSlotIdle && game_sound_name(slot.sound.name) == name)
                return slot.sound.state;
        }
        return kSlotIdle;
    }

    static bool has(const std::vector<std::string>& lines, const std::string& part) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(part) != std::string::npos;
        });
    }

    static std::unique_ptr<disc_test::TempDir> dir_;
    static std::filesystem::path iso_;
    std::vector<Machine*> machines_;
    // Declared after machines_, so both machines and their LAN cores are gone before the vector
    // they refer to.
    Machine a_, b_;
};

std::unique_ptr<disc_test::TempDir> PlaySoundStacks::dir_;
std::filesystem::path PlaySoundStacks::iso_;

TEST_F(PlaySoundStacks, ASharedSoundPlaysOnBothMachinesAndIsNotEchoed) {
    // The offer reaches B's inbox inside this call, before either machine has run a frame.
    a_.manager->play_snd(1, "TONE");  // flags 5: offered to the peers
    ASSERT_EQ(b_.inbox.size(), 1u);
    const std::vector<std::string> on_a = a_.run_frame();
    const std::vector<std::string> on_b = b_.run_frame();
    EXPECT_TRUE(has(on_a, "003a8070 play TONE (WEPS.BNK)")) << ::testing::PrintToString(on_a);
    EXPECT_TRUE(has(on_b, "003a8070 play TONE (WEPS.BNK)")) << ::testing::PrintToString(on_b);
    EXPECT_EQ(b_.log.str(),
              "LAN (134x3d): netPlaySoundMsg from client 0 at frame 1: type 1 TONE priority 0 "
              "owner 0x0 (object 0) flags 0: queued to gameSound (001c9d00)\n");
    // B posted it with flags 1: nothing goes back to A.
    EXPECT_TRUE(a_.inbox.empty());
    // A second frame on A would show an echo as another play line for TONE.
    EXPECT_FALSE(has(a_.run_frame(), "play TONE"));
    EXPECT_EQ(slot_state(a_, "TONE"), slot_state(b_, "TONE"));
}

TEST_F(PlaySoundStacks, MusicForARemotePlayerPlaysOnlyOnThatMachine) {
    // B's player is not local to A, and A's remote player list maps the key to client 1, so the
    // request leaves A during this call, as the log shows before any frame runs.
    a_.manager->play_music("THEME", b_.player);
    EXPECT_EQ(a_.log.str(), "LAN PlayMusic routed to client 1 for actor 16777248: THEME\n");
    ASSERT_EQ(b_.inbox.size(), 1u);
    const std::vector<std::string> on_a = a_.run_frame();
    b_.run_frame();
    // Both checks are needed: the first shows that A's host reported nothing about the music, the
    // second that no slot of A's manager took it.
    EXPECT_FALSE(has(on_a, "THEME")) << ::testing::PrintToString(on_a);
    EXPECT_EQ(slot_state(a_, "THEME"), kSlotIdle);
    // The music stream waits in its slot for the host to start it.
    EXPECT_EQ(slot_state(b_, "THEME"), kSlotStartStream);
    EXPECT_EQ(b_.log.str(), "LAN PlayMusic received from client 0 at frame 1: THEME (+20 = 1)\n");
    EXPECT_TRUE(a_.inbox.empty());
}

}  // namespace
}  // namespace tovik::play
