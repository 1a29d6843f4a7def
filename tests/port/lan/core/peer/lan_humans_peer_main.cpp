// One console of a two-console LAN game on 127.0.0.1 for the remote human
// test. The host's human appears on the joiner through the compact
// appearance message its join greeting sends, its health change travels as
// one 20-byte message, each console publishes its player's state record and
// the joiner's copy of the host's record (and through it the mirrored human)
// takes the host's later health, item and stance, the host's play-game
// message arrives, a spawn message and a play-game notice posted with the
// translated post-and-send (0x3c9420) to a generator both consoles hold
// reach the joiner (their wire bodies printed for the struct model, the
// spawn delivered to the generator), the host's grenade arrives as a
// generic message and becomes a record and a journal event of kind 7, every
// other generic kind (the beam from the joiner to the host, the backpack as
// the engine's own frame) and the typed classes (shatter, callout, label,
// player sound, lift lock, checkpoint, hotbox, trigger, NI shuttle, respawn,
// an objective's activation, deactivation and outcome, character actions
// plain and of every typed class, an NPC message, a score, the NI host
// switch, a generator's remote enable and disable, an NPC's terrain
// activation and deactivation, the level's end) land in their records, the
// joiner's AI notices of every networked class land in the host's, and
// when the host's process leaves the joiner removes the human.
//
//   tovik_lan_humans_peer host DIR
//   tovik_lan_humans_peer join DIR PORT
//
// Files in DIR, each written whole: port (the host's game port),
// NAME.started, joiner.ready (the joiner's session runs), host.sent (the
// appearance went out), joiner.created, host.health (the change went out),
// joiner.health, then the script writes leave: the host writes host.txt and
// leaves; the joiner writes joiner.txt once the human is removed and leaves
// when quit exists. Exit 0, or 1 on a failure or after 90 s.

#include "character_creation.h"
#include "console_address.h"
#include "console_net.h"
#include "generic_record_fields.h"
#include "lan_forwarding_transport.h"
#include "lan_net_core.h"
#include "lan_net_generic_senders.h"
#include "lan_net_library.h"
#include "lan_net_journal_event.h"
#include "lan_net_received.h"
#include "lan_net_engine_objects_takes.h"
#include "lan_net_typed_receives_takes.h"
#include "lan_transport.h"
#include "net_messages.h"
#include "net_sending.h"
#include "player_state.h"
#include "lan_net_engine_objects.h"
#include "lan_net_generic_messages.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_level_network.h"
#include "lan_net_npc_control.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"
#include "lan_net_system_messages.h"
#include "lan_net_typed_receives.h"
#include "lan_net_world_receives.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace lan = tovik::lan;
using lan::LanNetCore;

constexpr std::uint32_t kLoopback = 0x7F000001u;
constexpr std::uint64_t kGiveUpMs = 90000;
constexpr std::uint32_t kConnectionState = 0x005724B0;
constexpr std::uint32_t kLocalPlayer = 0x01D40000;
constexpr std::uint32_t kMatrix = 0x00640000;
constexpr std::uint32_t kAppearance = 0x00641000;
constexpr std::uint32_t kItems = 0x00643000;
constexpr std::uint32_t kNode = 0x00650100;
constexpr std::uint32_t kController = 0x00650000;
constexpr std::uint32_t kInventory = 0x00650400;
// The generator both consoles register under one key: the destination of
// the posted spawn message and play-game notice.
constexpr std::uint32_t kGenerator = 0x00070002;
// An NPC both consoles register under one key: the victim of the kill
// statistics and the addressee of the NPC message.
constexpr std::uint32_t kNpc = 0x0A000031;
// An authored NPC both consoles hold: the host tells the joiner of its
// terrain activation and then of its global deactivation.
constexpr std::uint32_t kTerrainNpc = 0x0A000032;
// The generic class's registration word, for the kinds no sender of their
// own covers (a human seen, the quips, an expired timer).
constexpr std::uint32_t kGenericRegistration = 0x005061C8;
constexpr std::uint32_t kEveryClient = 0xFFFFFFFFu;

void publish(const fs::path& path, const std::string& text) {
    const fs::path temporary = path.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
    }
    fs::rename(temporary, path);
}

// The received compact appearance bodies, as hex, and the real receive.
std::vector<std::string> received;
lan::TranslatedRoutineRun real_receive = nullptr;

// The keys of the received health messages (wire +12), and the real receive.
std::vector<std::uint32_t> health_keys;
lan::TranslatedRoutineRun real_health = nullptr;

std::string hex_of(tovik::LevelLoadMemory& m, std::uint32_t at, std::uint32_t n) {
    std::string hex;
    char digits[3];
    for (std::uint32_t i = 0; i < n; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", m.read(at + i, 1));
        hex += digits;
    }
    return hex;
}

std::uint32_t recording_receive(tovik::LevelLoadMemory& m, tovik::LevelLoadHost& h,
                                std::span<const std::uint32_t> words) {
    received.push_back(hex_of(m, lan::routine_word(words, 1), lan::kCompactAppearanceSize));
    return real_receive(m, h, words);
}

std::uint32_t recording_health(tovik::LevelLoadMemory& m, tovik::LevelLoadHost& h,
                               std::span<const std::uint32_t> words) {
    health_keys.push_back(m.read(lan::routine_word(words, 0) + 12, 4));
    return real_health(m, h, words);
}

// The camera's view of the sender's matrix is the play's: the test answers
// it as the console would for this character and hands the rest to the core.
class SenderHost final : public tovik::LevelLoadHost {
public:
    explicit SenderHost(LanNetCore& core) : core_(core) {}
    std::uint32_t call(tovik::LevelLoadMemory& m, std::uint32_t address,
                       std::span<const std::uint32_t> args) override {
        if (address != 0x001BD590) return core_.call(m, address, args);
        for (std::uint32_t i = 0; i < 3; ++i)
            m.write(args[0] + 4 * i, 4,
                    std::bit_cast<std::uint32_t>(0.25f * static_cast<float>(i + 1)));
        return args[0];
    }

private:
    LanNetCore& core_;
};

std::string hex_of_bytes(const std::vector<unsigned char>& bytes) {
    std::string hex;
    char digits[3];
    for (const unsigned char b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        hex += digits;
    }
    return hex;
}

// The game transport as the core sees it, recording the body of every game
// message frame ({2, client, category, id, body}) that arrives.
class RecordingTransport final : public lan::test::ForwardingTransport {
public:
    using ForwardingTransport::ForwardingTransport;
    std::vector<std::vector<unsigned char>> game_bodies;
    // The engine's own backpack frames (kind byte 3), whole.
    std::vector<std::vector<unsigned char>> backpack_frames;

    void poll(const lan::LanTransportHandlers& handlers) override {
        lan::LanTransportHandlers recording = handlers;
        recording.payload = [this, &handlers](std::uint16_t peer,
                                              std::span<const unsigned char> bytes) {
            if (bytes.size() > 4 && bytes[0] == 2)
                game_bodies.emplace_back(bytes.begin() + 4, bytes.end());
            if (!bytes.empty() && bytes[0] == 3)
                backpack_frames.emplace_back(bytes.begin(), bytes.end());
            if (handlers.payload) handlers.payload(peer, bytes);
        };
        ForwardingTransport::poll(recording);
    }
};

std::uint32_t word_at(const std::vector<unsigned char>& body, std::size_t offset) {
    return body[offset] | body[offset + 1] << 8 | body[offset + 2] << 16 |
           static_cast<std::uint32_t>(body[offset + 3]) << 24;
}

// The first recorded body of `size` bytes whose word at `offset` is `word`.
std::string body_with_word(const RecordingTransport& t, std::size_t size, std::uint32_t offset,
                           std::uint32_t word) {
    for (const auto& body : t.game_bodies)
        if (body.size() == size && word_at(body, offset) == word) return hex_of_bytes(body);
    return "none";
}

// The first recorded body of `size` bytes with both words at their offsets.
std::string body_with_words(const RecordingTransport& t, std::size_t size,
                            std::initializer_list<std::pair<std::size_t, std::uint32_t>> words) {
    for (const auto& body : t.game_bodies)
        if (body.size() == size && std::all_of(words.begin(), words.end(), [&](const auto& w) {
                return word_at(body, w.first) == w.second;
            }))
            return hex_of_bytes(body);
    return "none";
}

// The first recorded generic message (a 12-byte header {stamp, key, body
// length, inner ID} and its body) to `key` with inner ID `inner`.
std::string generic_with_inner(const RecordingTransport& t, std::uint32_t key,
                               std::uint16_t inner) {
    for (const auto& body : t.game_bodies) {
        if (body.size() < 12 || (body[10] | body[11] << 8) != inner) continue;
        if (word_at(body, 4) != key || (body[8] | body[9] << 8) + 12u != body.size()) continue;
        return hex_of_bytes(body);
    }
    return "none";
}

// The generic messages, one of each kind, by the kind's name in the struct
// model and its inner ID: about this console's player, about the human of
// the console that owns it (sent by the host to that console), or naming no
// object (target key 0).
enum class Target : std::uint8_t { sender, owner, none, npc };
struct GenericKind {
    const char* name;
    std::uint16_t inner;
    void (*send)(LanNetCore& core, std::uint32_t player);
    Target target = Target::sender;
};
constexpr std::uint8_t kAgentData[] = {0, 7, 9, 11};
// A throw's point, as the play sends it: float bits (4, 5 and 6).
constexpr std::int32_t kThrow[3] = {0x40800000, 0x40A00000, 0x40C00000};
const GenericKind kGenericKinds[] = {
    {"goggles", 2, [](LanNetCore& c, std::uint32_t p) { tovik::lan::send_goggles_object(c, p, 1); }},
    {"set_flag", 3, [](LanNetCore& c, std::uint32_t p) { tovik::lan::send_human_flag_object(c, p, 2, 1); }},
    {"star_throw", 4,
     [](LanNetCore& c, std::uint32_t p) { tovik::lan::send_star_throw_object(c, p, 0x0A000005, kThrow); }},
    {"melee_attack", 5,
     [](LanNetCore& c, std::uint32_t p) { tovik::lan::send_melee_attack_object(c, p, 0x0A000007, true); }},
    {"force_holster", 7, [](LanNetCore& c, std::uint32_t p) { tovik::lan::send_force_holster_object(c, p); },
     Target::owner},
    {"shock", 8, [](LanNetCore& c, std::uint32_t p) { tovik::lan::send_shock_object(c, p, 1, 2.5f, 0.75f); }},
    {"max_active", 11,
     [](LanNetCore& c, std::uint32_t p) { tovik::lan::send_max_active_npc_count_object(c, p, 6); },
     Target::owner},
    {"taser", 20,
     [](LanNetCore& c, std::uint32_t p) {
         tovik::lan::send_taser_object(c, p, 1, 0x0A000008, kThrow, 7, 1, 9);
     }},
    {"grenade", 21,
     [](LanNetCore& c, std::uint32_t p) { tovik::lan::send_grenade_object(c, p, 0x0A000006, kThrow, 0x99); }},
    {"super_jump", 28, [](LanNetCore& c, std::uint32_t p) { tovik::lan::send_super_jump_object(c, p, true); }},
    {"inventory", 32,
     [](LanNetCore& c, std::uint32_t p) { tovik::lan::send_item_inventory_object(c, p, 0x0102, 3, 1); }},
    {"body_toss", 33, [](LanNetCore& c, std::uint32_t p) { tovik::lan::send_body_toss_object(c, p, true); }},
    // Kinds about the sending console's player that take no sending object.
    {"atmosphere", 12, [](LanNetCore& c, std::uint32_t) { tovik::lan::send_atmosphere(c, 5); }},
    {"quick_chat", 27,
     [](LanNetCore& c, std::uint32_t) { tovik::lan::send_quick_chat(c, c.object_manager().local_player_key(), 3, 4, 1); }},
    {"add_objective", 29, [](LanNetCore& c, std::uint32_t) { tovik::lan::send_add_objective(c, 0x77); }},
    {"personal_timer", 19,
     [](LanNetCore& c, std::uint32_t) {
         c.level_network().send_personal_timer(1, c.object_manager().local_player_key(), 12.5f, -1);
     }},
    // Kinds naming no object: the host's agent data, the kick of client 1
    // (kept only by the kicked console) and an interaction shown to it.
    {"agent_update", 0, [](LanNetCore& c, std::uint32_t) { tovik::lan::send_agent_update(c, kAgentData); },
     Target::none},
    {"kick", 26, [](LanNetCore& c, std::uint32_t) { c.humans().send_kick(1); }, Target::none},
    {"display_interact", 30,
     [](LanNetCore& c, std::uint32_t) { tovik::lan::send_display_client_interact(c, 1, 8, 9); }, Target::none},
    {"clear_interact", 31, [](LanNetCore& c, std::uint32_t) { tovik::lan::send_clear_client_interact(c, 1); },
     Target::none},
    // Kinds no sender of its own covers, laid out by the world message
    // sender: the host's human saw 0x0a000009, the quips stop, a quip
    // plays, the human's timer ran out.
    {"human_seen", 1,
     [](LanNetCore& c, std::uint32_t) {
         c.world_receives().send_world_message(kGenericRegistration, 0x0017A080, 16,
                              {{8, 2, 4}, {10, 2, 1}, {12, 4, 0x0A000009}}, c.object_manager().local_player_key(),
                              kEveryClient, 64);
     }},
    {"stop_quips", 9,
     [](LanNetCore& c, std::uint32_t) {
         c.world_receives().send_world_message(kGenericRegistration, 0x001C7500, 12, {{8, 2, 0}, {10, 2, 9}},
                              c.object_manager().local_player_key(), kEveryClient, 0);
     }},
    {"play_quip", 10,
     [](LanNetCore& c, std::uint32_t) {
         c.world_receives().send_world_message(kGenericRegistration, 0x001C7340, 20,
                              {{8, 2, 8}, {10, 2, 10}, {12, 4, 42}, {16, 4, 7}},
                              c.object_manager().local_player_key(), kEveryClient, 0);
     }},
    {"timer_expired", 13,
     [](LanNetCore& c, std::uint32_t) {
         c.world_receives().send_world_message(kGenericRegistration, 0x0022F210, 13,
                              {{8, 2, 1}, {10, 2, 13}, {12, 1, 1}}, c.object_manager().local_player_key(),
                              kEveryClient, 0);
     }},
    {"spec_fx_particle", 14,
     [](LanNetCore& c, std::uint32_t) { tovik::lan::send_spec_fx_particle(c, c.object_manager().local_player_key(), 5); }},
    {"spec_fx_light", 15,
     [](LanNetCore& c, std::uint32_t) { tovik::lan::send_spec_fx_light(c, c.object_manager().local_player_key(), 1.5f, 2.5f); }},
    {"global_timer", 16, [](LanNetCore& c, std::uint32_t) { tovik::lan::send_global_timer(c, 30.0f, "ABC"); }},
    {"backpack_notice_17", 17,
     [](LanNetCore& c, std::uint32_t) {
         tovik::lan::send_backpack_notice(c, 17, static_cast<std::int32_t>(c.object_manager().local_player_key()), 0x0A000009,
                                0x71, 0x72, false);
     }},
    {"backpack_notice_18", 18,
     [](LanNetCore& c, std::uint32_t) {
         tovik::lan::send_backpack_notice(c, 18, static_cast<std::int32_t>(c.object_manager().local_player_key()), 0xFFFFFFFFu,
                                0x81, 0x82, false);
     }},
    // A tank whose body word is the key the update names, without the two
    // optional blocks.
    {"tank_create", 24,
     [](LanNetCore& c, std::uint32_t) {
         const std::uint32_t k = c.object_manager().local_player_key();
         const std::uint8_t body[] = {static_cast<std::uint8_t>(k),
                                      static_cast<std::uint8_t>(k >> 8),
                                      static_cast<std::uint8_t>(k >> 16),
                                      static_cast<std::uint8_t>(k >> 24),
                                      0,
                                      0,
                                      9};
         tovik::lan::send_tank_create(c, k, body);
     }},
    {"tank_update", 25,
     [](LanNetCore& c, std::uint32_t) {
         const std::uint8_t body[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
         tovik::lan::send_tank_update(c, c.object_manager().local_player_key(), body);
     }},
    // The kill of the shared NPC by the joiner's player, told to the killer.
    {"kill_statistics", 6,
     [](LanNetCore& c, std::uint32_t) {
         tovik::lan::send_kill_statistics(c, kNpc, c.humans().remote_humans.at(0).key, 3, 4);
     },
     Target::npc},
};

// The typed character action classes that no sender of their own covers,
// laid out by the world message sender in their classes' registrations:
// the class word, its registration word and routine, the size, the action
// and kind (byte +8, +9) and the payload words from +12. All but the last
// have their journal event.
struct TypedActionKind {
    const char* name;
    std::uint32_t class_word;
    std::uint32_t registration;
    std::uint32_t routine;
    std::uint32_t size;
    std::uint8_t action;
    std::uint8_t kind;
    std::vector<std::uint32_t> payload;
};
constexpr std::uint32_t f32(float f) {
    return std::bit_cast<std::uint32_t>(f);
}
const TypedActionKind kTypedActionKinds[] = {
    // Interaction parameters: a value, no support (-1), a four-float vector
    // and three floats of a second, whose fourth is 1.0 on arrival.
    {"interaction",
     0x004E00E0,
     0x0055A218,
     0x003E5060,
     48,
     20,
     14,
     {0x61, 0xFFFFFFFFu, f32(1.0f), f32(2.0f), f32(3.0f), f32(4.0f), f32(5.0f), f32(6.0f),
      f32(7.0f)}},
    // Locomotion: a four-float vector, two floats and the type byte.
    {"locomotion",
     0x004E0120,
     0x0055A208,
     0x003E51E0,
     40,
     0,
     12,
     {f32(0.5f), f32(-0.5f), f32(0.25f), f32(1.0f), f32(8.0f), f32(9.0f), 7}},
    // The other actor's key.
    {"target", 0x004E01A0, 0x0055A1F0, 0x003E53F0, 16, 43, 5, {0x0A00000E}},
    // A four-float vector.
    {"vector",
     0x004E0140,
     0x0055A1E8,
     0x003E5470,
     28,
     21,
     4,
     {f32(10.0f), f32(11.0f), f32(12.0f), f32(13.0f)}},
    // A parameter of an action outside the journal table.
    {"parameter", 0x004E01C0, 0x0055A1E0, 0x003E5530, 16, 5, 1, {f32(2.5f)}},
};

// The joiner's other AI notices about its own human, one of each networked
// class but 0x004ff288 (sent above): the class, its size, the words at +8
// and +12 on the wire, and the notice's argument key, byte and two words.
// The argument is the shared NPC for two of them; a negative word arrives
// as -1.
struct AiNoticeKind {
    std::uint32_t klass;
    std::uint32_t size;
    std::uint32_t word_8;
    std::uint32_t word_12;
    std::uint32_t target_key;
    std::uint32_t value;
    std::uint32_t word_a;
    std::uint32_t word_b;
};
const AiNoticeKind kAiNoticeKinds[] = {
    {0x004FF278, 16, kNpc, 0, kNpc, 0, 0, 0},
    {0x004FF270, 8, 0, 0, 0x0A0000F0, 0, 0, 0},
    {0x004FF268, 12, 0x0A0000F1, 0, 0x0A0000F1, 0, 0, 0},
    {0x004FF290, 16, 0xFFFFFFFBu, 0xF2, 0, 0, 0xFFFFFFFBu, 0xF2},
    {0x004FF298, 16, kNpc, 0x7F, kNpc, 0x7F, 0, 0},
    {0x004FF2B0, 16, kNpc, 0x80, kNpc, 0x180, 0, 0},
    {0x004FF2C0, 12, 0x0A0000F4, 0, 0x0A0000F4, 0, 0, 0},
    {0x004FF2B8, 12, kNpc, 0, kNpc, 0, 0, 0},
};

// The target key a kind's message carries from the host to the joiner.
std::uint32_t target_of(const GenericKind& kind, std::uint32_t host_human,
                        std::uint32_t joiner_human) {
    switch (kind.target) {
        case Target::owner:
            return joiner_human;
        case Target::none:
            return 0;
        case Target::npc:
            return kNpc;
        case Target::sender:
            break;
    }
    return host_human;
}

// The host's two posts: a spawn message built by its constructor from a
// source record (rows 7 8 9, 4 5 6, 1.5 -2.25 3; then 0x11223344 and 0x55)
// at priority 2, and a play-game notice at priority 0, both with delivery
// flag 0x04 alone: sent to every console and not kept on this one.
void post_spawn_and_play_game(LanNetCore& core) {
    auto& m = core.memory;
    const LanNetCore::StackFrame frame(core, 0x400);
    const std::uint32_t spawn = frame.top() - 0x300;
    const std::uint32_t source = frame.top() - 0x180;
    const std::uint32_t play = frame.top() - 0x100;
    const float rows[] = {7.0f, 8.0f, 9.0f, 4.0f, 5.0f, 6.0f, 1.5f, -2.25f, 3.0f};
    for (std::uint32_t i = 0; i < 9; ++i)
        m.write(source + 8 + 4 * i, 4, std::bit_cast<std::uint32_t>(rows[i]));
    m.write(source + 44, 4, 0x11223344);
    m.write(source + 48, 4, 0x55);
    const std::uint32_t generator = core.object_manager().generator_block(kGenerator);
    const std::uint32_t construct[] = {spawn, source};
    core.call(m, 0x002D1290, construct);
    m.write(spawn + 24, 4, 2);
    m.write(spawn + 32, 1, 0x04);
    const std::uint32_t post[] = {spawn, generator, 2};
    core.call(m, 0x003C9420, post);
    // The core's own case for 0x3c9420 keeps this class for the play, so
    // the notice goes through the translated post itself.
    const std::uint32_t header[] = {play, 0x00582740};
    core.call(m, 0x003C9E30, header);
    m.write(play, 4, 0x004E0EC0);
    m.write(play + 24, 4, 0);
    m.write(play + 32, 1, 0x04);
    lan::post_and_send_message(m, core, play, generator, 0, frame.top() - 0x380);
}

// The local player as the play session keeps it in the core: the human
// class, its keys, present, health 100, a transform node placed by three
// angles and a position, a player controller and an inventory holding items
// 5, 7 and 9 with 5 in hand.
void place_local_player(LanNetCore& core) {
    auto& m = core.memory;
    const std::uint32_t key = core.object_manager().local_player_key();
    m.write(kLocalPlayer, 4, 0x004DA690);
    m.write(kLocalPlayer + 12, 4, key);
    m.write(kLocalPlayer + 16, 4, key);
    m.write(kLocalPlayer + 44, 1, 1);
    m.write(kLocalPlayer + 45, 1, 1);
    m.write(kLocalPlayer + 64, 4, std::bit_cast<std::uint32_t>(100.0f));
    m.write(kLocalPlayer + 80, 4, kNode);
    m.write(kNode, 4, 0x01D38100);
    const float angles[] = {0.25f, 0.5f, 0.75f};
    const float position[] = {12.0f, 13.0f, 14.0f};
    float rows[16];
    lan::matrix_from_euler(rows, angles, position);
    for (std::uint32_t i = 0; i < 16; ++i)
        m.write(kNode + 16 + 4 * i, 4, std::bit_cast<std::uint32_t>(rows[i]));
    m.write(kLocalPlayer + 88, 4, kController);
    m.write(kController, 4, 0x01D38200);
    m.write(kLocalPlayer + 13604, 4, kInventory);
    const std::uint32_t classes[] = {5, 7, 9, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    for (std::uint32_t s = 0; s < 6; ++s) m.write(kInventory + 16 * s + 8, 4, classes[s]);
    m.write(kInventory + 132, 1, 0);
    for (std::uint32_t i = 0; i < 12; i += 2) m.write(0x0048A2F8 + i, 2, 0xFFFF);
    lan::set_local_player(m, kLocalPlayer);
    core.humans().local_human_bound = true;
}

int run(bool host, const fs::path& dir, std::uint16_t port) {
    const std::string name = host ? "host" : "joiner";
    const lan::LanClock clock = lan::lan_steady_clock();
    const std::uint64_t began = clock();
    const auto late = [&] { return clock() - began > kGiveUpMs; };
    const auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), why.c_str());
        return 1;
    };

    lan::LanTransportConfig config;
    config.name = name;
    config.clock = clock;
    config.socket_factory = lan::lan_udp_socket_factory(kLoopback);
    lan::LanTransport udp(std::move(config));
    RecordingTransport transport(udp);
    if (host) {
        if (!udp.host(0)) return fail("cannot host");
        publish(dir / "port", std::to_string(transport.local_port()) + "\n");
    } else {
        if (!udp.join({kLoopback, port})) return fail("cannot join");
        while (transport.state() != static_cast<std::uint32_t>(lan::LanTransportState::joined)) {
            if (late() ||
                transport.state() == static_cast<std::uint32_t>(lan::LanTransportState::failed))
                return fail("the join did not complete");
            transport.poll({});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    lan::LanNetLibrary library = lan::lan_net_library();
    for (const lan::TranslatedRoutine& r : library.routines)
        if (r.name == "tovik::lan::receive_compact_appearance")
            real_receive = r.run;
        else if (r.name == "tovik::lan::receive_health_msg")
            real_health = r.run;
    if (real_receive == nullptr || real_health == nullptr) return fail("no receive routines");
    LanNetCore core(transport, clock, host, std::move(library));
    core.bind_routine("tovik::lan::receive_compact_appearance", recording_receive);
    core.bind_routine("tovik::lan::receive_health_msg", recording_health);
    transport.set_join_gate([] { return true; });
    // The play's answers the receives ask for: a live handle for whoever
    // saw or was beamed, a live target for a SpecFx, a tank's body, and the
    // NI camera switches it is told of.
    core.generic_messages().seen_target_source = [](std::uint32_t key) { return 0x100000000ull | key; };
    core.generic_messages().seen_key_source = [](std::uint32_t key) { return 0x200000000ull | key; };
    core.generic_messages().spec_fx_target_of_key = [](std::uint32_t key) {
        return std::optional<tovik::lan::SpecFxTarget>(
            tovik::lan::SpecFxTarget{0x300000000ull | key, {1, 2, 3}, 1});
    };
    core.generic_messages().object_lookup = [](std::uint32_t key, bool) { return 0x400000000ull | key; };
    std::vector<std::pair<std::uint32_t, bool>> camera_switches;
    struct GeneratorEnable {
        std::uint32_t key;
        std::uint32_t client;
        bool enable;
    };
    std::vector<GeneratorEnable> generator_enables;
    // The authored NPC's controller swaps the play's figures are told of.
    std::vector<tovik::lan::NpcControl> authored_swaps;
    core.npc_transfer().authored_npc_swap_hook = [&](const tovik::lan::NpcControl& c) {
        authored_swaps.push_back(c);
    };
    core.engine_objects().generator_remote_enable = [&](std::uint32_t key, std::uint32_t client, bool enable) {
        generator_enables.push_back({key, client, enable});
    };
    core.engine_objects().ni_event_camera_receiver = [&](std::uint32_t key, bool on) {
        camera_switches.emplace_back(key, on);
    };
    // The play's codec: the compact bytes of this character.
    std::uint32_t count = 1024;
    core.humans().appearance_file_list = [&count](std::span<const std::uint8_t>) {
        std::vector<std::uint8_t> bytes(count);
        for (std::uint32_t i = 0; i < count; ++i)
            bytes[i] = static_cast<std::uint8_t>((i * 7 + 3) & 0xFF);
        return bytes;
    };
    auto& m = core.memory;
    const auto call = [&](std::uint32_t address, std::vector<std::uint32_t> args = {}) {
        return core.call(m, address, args);
    };
    std::uint64_t last = clock();
    const auto tick = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::uint64_t now = clock();
        core.network_tick(static_cast<double>(now - last));
        last = now;
        core.humans().sync_human_states();
    };
    std::vector<std::string> transcript{"client " + std::to_string(transport.local_index())};
    // Ticks until the condition holds or the file exists.
    const auto until = [&](auto condition, const char* what) {
        while (!condition()) {
            if (late()) {
                for (const std::string& line : core.log_lines)
                    std::fprintf(stderr, "log: %s\n", line.c_str());
                for (const std::string& line : transcript)
                    std::fprintf(stderr, "so far: %s\n", line.c_str());
                throw std::runtime_error(std::string("timed out waiting for ") + what);
            }
            tick();
        }
    };
    const auto exists = [&](const char* file) {
        return [&dir, file] { return fs::exists(dir / file); };
    };

    call(0x0042A770);
    until([&] { return !transport.connected_peers().empty(); }, "the other console");
    call(0x0042A1B0);
    const std::uint32_t state = m.read(kConnectionState, 1);
    publish(dir / (name + ".started"), "state " + std::to_string(state) + "\n");
    if (state != 10) return fail("the session did not start (state " + std::to_string(state) + ")");
    call(0x0042A770);
    // The NPC ownership tables are no part of this test: they count as
    // made, with no table to publish or give back, so the network update
    // passes them by.
    m.write(0x00582778, 1, 1);
    place_local_player(core);
    // The level is loaded: the session runs.
    call(0x0042B0C0);
    last = clock();
    // This console controls its player, standing in stance 1, and publishes
    // the player's state record.
    m.write(kLocalPlayer + 20, 1, 1);
    m.write(kLocalPlayer + 13221, 1, 1);
    {
        const LanNetCore::StackFrame frame(core, 0x1000);
        lan::create_net_human(m, core, core.object_manager().local_player_key(), frame.top());
    }
    until([&] { return m.read(kLocalPlayer + 13700, 4) != 0; }, "this player's state record");

    // The generator of the posts, in the NetMap on both consoles once the
    // join announcements are done (an announced generator would send its
    // creation, which needs the play's generators).
    const auto register_generator = [&] {
        core.object_manager().register_generator(kGenerator, 0.0f, 0.0f, 0.0f);
        call(0x003FB650, {kGenerator, 0, core.object_manager().generator_block(kGenerator)});
        core.object_manager().register_npc(kNpc, -1);
        call(0x003FB650, {kNpc, 0, core.npc_control().npc_block_of_key(kNpc)});
        core.object_manager().register_npc(kTerrainNpc, 0);
        call(0x003FB650, {kTerrainNpc, 0, core.npc_control().npc_block_of_key(kTerrainNpc)});
    };

    if (host) {
        until(exists("joiner.ready"), "joiner.ready");
        // The join announcement greets the joiner with this console's
        // character; once the joiner has it, a character of more than 0x400
        // appearance bytes is refused before anything is sent.
        until(exists("joiner.created"), "joiner.created");
        register_generator();
        SenderHost sender(core);
        const std::uint32_t joiner = transport.connected_peers().at(0);
        count = 1025;
        try {
            const LanNetCore::StackFrame frame(core, 0x1000);
            const std::uint32_t sent =
                lan::send_compact_appearance(m, sender, joiner, core.object_manager().local_player_key(), kMatrix,
                                             kAppearance, kItems, 0x77, frame.top());
            transcript.push_back("1025 bytes sent " + std::to_string(sent));
        } catch (const std::exception& e) {
            transcript.push_back(std::string("1025 bytes refused: ") + e.what());
        }
        count = 1024;
        // What the greeting's message carries: the key, the camera's angles
        // of the node's rows, the position row, the health word and the items.
        const std::uint32_t view = 0x00660000;
        call(0x001BD590, {view, kNode + 16});
        std::string fields = "fields " + tovik::hex8(core.object_manager().local_player_key());
        for (std::uint32_t i = 0; i < 3; ++i) fields += " " + tovik::hex8(m.read(view + 4 * i, 4));
        for (std::uint32_t i = 0; i < 3; ++i)
            fields += " " + tovik::hex8(m.read(kNode + 64 + 4 * i, 4));
        fields += " " + tovik::hex8(100) + " 5 7 9 65535 65535 65535";
        transcript.push_back(fields);
        transcript.push_back("key " + tovik::hex8(core.object_manager().local_player_key()));
        publish(dir / "host.sent", "sent\n");
        call(0x003CC990, {kLocalPlayer, 55, 0});
        // Item 9 in hand and stance 3: the record takes both next frame.
        m.write(kInventory + 132, 1, 2);
        m.write(kLocalPlayer + 13221, 1, 3);
        // The play-game message to every console.
        call(0x00429B30);
        post_spawn_and_play_game(core);
        // One generic message of each kind this console's player sends
        // (from its block, which this console's NetMap does not hold).
        // The kinds a host sends to the owner of another console's human go
        // from this console's copy of the joiner's human.
        for (const GenericKind& kind : kGenericKinds)
            if (kind.target == Target::sender || kind.target == Target::none)
                kind.send(core, kLocalPlayer);
        // Those to the owner once the joiner's NetMap holds its player.
        until(exists("joiner.bound"), "joiner.bound");
        for (const GenericKind& kind : kGenericKinds)
            if (kind.target == Target::owner || kind.target == Target::npc)
                kind.send(core, core.humans().remote_humans.at(0).block);
        // The classes of their own that character actions, NPCs, scores
        // and the NI host switch use: a plain action (5, kind 0) and a
        // score laid out by the world message sender in their classes'
        // registrations, an object action and an ignition (typed actions),
        // an NPC message to every console and an NI camera switch.
        const std::uint32_t me = core.object_manager().local_player_key();
        if (!core.world_receives().send_world_message(0x0055D490, 0x003FF210, 12, {{8, 1, 5}, {9, 1, 0}}, me,
                                     kEveryClient, 64))
            transcript.push_back("character action not sent");
        if (!core.typed_receives().send_object_action(me, 3, 0x0A00000B, 0x31, f32(2.0f), 4))
            transcript.push_back("object action not sent");
        if (!core.typed_receives().send_ignition(me, 0x0A00000C, 0x41)) transcript.push_back("ignition not sent");
        for (const TypedActionKind& t : kTypedActionKinds) {
            std::vector<tovik::lan::WorldMessagePatch> patches{{8, 1, t.action}, {9, 1, t.kind}};
            for (std::size_t i = 0; i < t.payload.size(); ++i)
                patches.push_back({static_cast<std::uint32_t>(12 + 4 * i), 4, t.payload[i]});
            if (!core.world_receives().send_world_message(t.registration, t.routine, t.size, patches, me,
                                         kEveryClient, 64))
                transcript.push_back(std::string(t.name) + " action not sent");
        }
        core.level_network().send_npc_message(kNpc, 3, 4, 0x91, 0x92, 0x93);
        if (!core.world_receives().send_world_message(0x0052ACA8, 0x00316550, 20,
                                     {{8, 4, me}, {12, 4, 0x51}, {16, 4, 0x52}}, me, kEveryClient,
                                     64))
            transcript.push_back("score not sent");
        if (!core.typed_receives().send_host_switch(0x00A50001, 1)) transcript.push_back("host switch not sent");
        // A backpack of type 0 with two content bytes, which on this wire
        // travels as the engine's own frame.
        tovik::lan::send_backpack(core, 0, 1, 0x00C00001, me, -1, {1, 2});
        // Objective 40, which both consoles registered by then under the
        // first objective key: its activation and its success.
        core.object_manager().register_objective(40);
        core.level_network().send_objective_activation(40, true);
        if (core.level_network().send_objective_outcome(40, true) == 0)
            transcript.push_back("objective outcome not ready");
        // Its deactivation, the generator's remote enable and disable, and
        // the two NPCs' terrain activation and global deactivation.
        core.level_network().send_objective_activation(40, false);
        // Each names a client of the game (the door takes no other).
        core.level_network().send_generator_switch(kGenerator, 2, true);
        core.level_network().send_generator_switch(kGenerator, 3, false);
        core.level_network().activate_npc_for_peers(kTerrainNpc, false);
        core.npc_control().deactivate_npc_global(kTerrainNpc, false);
        // A weapon message about this console's human: load 7 rounds into
        // slot 2 of its inventory.
        if (!core.typed_receives().send_weapon_message(core.object_manager().local_player_key(), 3, 2, 7))
            transcript.push_back("weapon message not sent");
        // Four message classes of their own: a glass shatter, a HUD
        // callout to every console, a label and a player sound to the
        // joiner.
        core.level_network().send_shatter(7, 0x0A000004);
        tovik::lan::CalloutSend callout;
        callout.clear = 1;
        callout.style_a = 2;
        callout.style_b = 3;
        callout.value = 0x11;
        callout.object = 0x22;
        callout.extra_a = 0x33;
        callout.extra_b = 0x44;
        callout.extra_c = 0x55;
        if (!core.typed_receives().send_callout(callout)) transcript.push_back("callout not sent");
        if (!core.typed_receives().send_label(3, 0x11111111, 0x22222222, 0x33333333, joiner))
            transcript.push_back("label not sent");
        core.typed_receives().send_player_sound(static_cast<std::uint16_t>(joiner), false, 9, "door", 0x66, 0x77, 5);
        // Its stop (the byte form) and the third sound class, whose word
        // form the world message sender lays out with the name at +16.
        core.typed_receives().send_player_sound(static_cast<std::uint16_t>(joiner), true, 10, "stop", 0x68, 0x79, 6);
        if (!core.world_receives().send_world_message(
                0x004F53C0, 0x0020F540, 48,
                {{8, 4, 11}, {16, 4, 0x006E6166}, {32, 4, 0x6A}, {36, 4, 0x7B}, {40, 1, 7}}, 0,
                joiner, 64))
            transcript.push_back("third player sound not sent");
        // Four world messages: a lift floor's lock and a checkpoint to
        // every console, a hotbox and a trigger event routed to the joiner.
        const std::uint32_t to_joiner = 0x00010000u | static_cast<std::uint32_t>(joiner);
        if (!core.world_receives().send_lift_lock(0x00A10001, 0xA1, true))
            transcript.push_back("lift lock not sent");
        if (!core.world_receives().send_add_checkpoint(core.object_manager().local_player_key(), 0xC1, "dock"))
            transcript.push_back("checkpoint not sent");
        if (!core.world_receives().send_hotbox_message(0x00A20001, 5, 0xA2, 0xA3, 0xA4, to_joiner, 0))
            transcript.push_back("hotbox message not sent");
        if (!core.world_receives().send_gobj_trigger_event(0x00A30001, 6, 0xB1, 0xB2, 0xB3, to_joiner))
            transcript.push_back("trigger event not sent");
        // The host's NI shuttle value and this console's player's respawn.
        // The shuttle's value is a play mode (reset): the receiver's door
        // takes no other.
        if (!core.typed_receives().send_ni_shuttle(0x00A40001, 2)) transcript.push_back("NI shuttle not sent");
        if (!core.world_receives().send_respawn(core.object_manager().local_player_key(), 0xD2))
            transcript.push_back("respawn not sent");
        if (!core.world_receives().send_notify_checkpoint(core.object_manager().local_player_key()))
            transcript.push_back("checkpoint notice not sent");
        // A blast to every console, and this console's player's body
        // natives, plain and with a figure.
        tovik::lan::BlastSend blast;
        blast.source_key = core.object_manager().local_player_key();
        blast.damage = 0xE5;
        blast.position = {0x3F800000u, 0x40000000u, 0x40400000u};
        blast.flag_b = true;
        if (!core.typed_receives().send_blast(blast)) transcript.push_back("blast not sent");
        if (!core.typed_receives().send_body_native(core.object_manager().local_player_key(), 0xE6, true))
            transcript.push_back("body native not sent");
        if (!core.typed_receives().send_body_native_figure(core.object_manager().local_player_key(), 0xE7, 0xE8, true))
            transcript.push_back("body native with figure not sent");
        // The level's end (kind 3, quit), the last of the host's messages.
        core.level_network().send_end_level(3, true);
        transcript.push_back("host spawns " + std::to_string(core.system_messages().take_generator_spawns().size()));
        publish(dir / "host.health", "sent\n");
        until(exists("leave"), "leave");
        // The joiner's AI notice about its own human (only clients send
        // them): as it arrived and as recorded.
        until(
            [&] {
                return core.typed_receives().received_ai_notices.size() >= 1 + std::size(kAiNoticeKinds) &&
                       !core.generic_messages().generic_queues().received_beams.empty();
            },
            "the joiner's AI notice and beam");
        {
            const std::uint32_t joiner_key = core.humans().remote_humans.at(0).key;
            const auto beam = lan_generic_record_fields::decoders().at("beam")(core);
            std::string line = "generic beam " + generic_with_inner(transport, joiner_key, 23) +
                               " record " + tovik::hex8(beam.head.target_key);
            for (const std::int64_t f : beam.fields) line += " " + std::to_string(f);
            transcript.push_back(line + " client " + std::to_string(beam.head.client));
        }
        {
            const auto& notice = core.typed_receives().received_ai_notices.front();
            transcript.push_back(
                "typed ai " + body_with_word(transport, 16, 8, 0xE1) + " record " +
                std::to_string(notice.target_key) + " " + std::to_string(notice.first) + " " +
                std::to_string(notice.second) + " client " + std::to_string(notice.client));
        }
        {
            // The others, each with the message it came in: target, argument
            // key and whether it names the shared NPC, byte, the two words,
            // client; and the order numbers of all nine rise as they arrived.
            const std::uint32_t joiner_key = core.humans().remote_humans.at(0).key;
            bool rising = true;
            for (std::size_t i = 0; i < core.typed_receives().received_ai_notices.size(); ++i) {
                const auto& r = core.typed_receives().received_ai_notices[i];
                if (i > 0) rising = rising && r.order > core.typed_receives().received_ai_notices[i - 1].order;
                if (r.descriptor == 0x004FF288) continue;
                const auto k =
                    std::find_if(std::begin(kAiNoticeKinds), std::end(kAiNoticeKinds),
                                 [&](const AiNoticeKind& n) { return n.klass == r.descriptor; });
                if (k == std::end(kAiNoticeKinds)) {
                    transcript.push_back("AI notice of class " + tovik::hex8(r.descriptor));
                    continue;
                }
                const std::string wire =
                    k->size == 8 ? body_with_word(transport, 8, 4, joiner_key)
                    : k->size == 12
                        ? body_with_words(transport, 12, {{4, joiner_key}, {8, k->word_8}})
                        : body_with_words(transport, k->size,
                                          {{4, joiner_key}, {8, k->word_8}, {12, k->word_12}});
                const bool npc =
                    r.argument_block != 0 && r.argument_block == core.npc_control().npc_block_of_key(kNpc);
                transcript.push_back("typed ai_" + tovik::hex8(r.descriptor) + " " + wire +
                                     " record " + std::to_string(r.target_key) + " " +
                                     std::to_string(r.argument_key) + (npc ? " npc " : " none ") +
                                     std::to_string(r.value) + " " + std::to_string(r.first) + " " +
                                     std::to_string(r.second) + " client " +
                                     std::to_string(r.client));
            }
            transcript.push_back(std::string("AI notice orders rise ") + (rising ? "1" : "0"));
        }
        for (const std::string& line : core.log_lines) transcript.push_back("log: " + line);
        std::string text;
        for (const std::string& line : transcript) text += line + "\n";
        publish(dir / "host.txt", text);
        return 0;
    }

    publish(dir / "joiner.ready", "ready\n");
    until([&] { return !core.humans().remote_humans.empty(); }, "the host's human");
    // The sends of this console are done: what it received is the host's.
    const tovik::lan::RemoteHuman human = core.humans().remote_humans.front();
    transcript.push_back("compact " + (received.empty() ? std::string("none") : received.front()));
    transcript.push_back("received " + std::to_string(received.size()));
    // The journal's events so far by kind: the human's creation, then its
    // first item taken in hand, handed by the remote controller's update and
    // again by the human's weapon step (each hands what the owner's state
    // record names; the play applies a change once).
    std::string kinds;
    for (const tovik::lan::RemoteHumanLifecycle& event : core.journal().remote_records)
        kinds += " " + std::to_string(event.kind);
    transcript.push_back("human key " + tovik::hex8(human.key) + " items " +
                         std::to_string(human.items[0]) + " " +
                         std::to_string(human.items[5]) + " records" + kinds);
    register_generator();
    publish(dir / "joiner.created", "created\n");
    const auto health = [&] { return std::bit_cast<float>(m.read(human.block + 64, 4)); };
    until([&] { return health() == 55.0f; }, "the health change");
    // The host's creation of this console's human also tells this console
    // that human's health: only the messages about the host's human count.
    transcript.push_back(
        "health " + std::to_string(static_cast<int>(health())) + " messages " +
        std::to_string(std::count(health_keys.begin(), health_keys.end(), human.key)));
    // The receive's record of what it applied, for the play.
    for (const tovik::lan::ReceivedHealth& r : core.humans().take_received_health_messages())
        transcript.push_back("health record " + tovik::hex8(r.key) + " " +
                             std::to_string(r.health) +
                             (r.object == human.block ? " the human's block" : " another block"));
    // The host's player state record mirrors its health, item and stance.
    const auto mirror = [&] {
        const std::uint32_t record = m.read(human.block + 13700, 4);
        if (record == 0) return std::string("no record");
        return "health " +
               std::to_string(static_cast<int>(std::bit_cast<float>(m.read(record + 56, 4)))) +
               " item " + std::to_string(m.read(record + 34, 2)) + " stance " +
               std::to_string(m.read(record + 53, 1));
    };
    const auto mirrored = [&] { return mirror() == "health 55 item 9 stance 3"; };
    try {
        until(mirrored, "the mirrored state record");
    } catch (const std::exception&) {
        std::fprintf(stderr, "mirror: %s\n", mirror().c_str());
        throw;
    }
    transcript.push_back("mirror " + mirror() + " character health " +
                         std::to_string(static_cast<int>(health())) + " stance " +
                         std::to_string(m.read(human.block + 13221, 1)) + " slot " +
                         std::to_string(m.read(m.read(human.block + 13604, 4) + 132, 1)));
    // This console's player in its own NetMap, as a level registers it, so
    // that the host's messages to the owner of this console's human find it.
    // The play binds its player's incarnation too.
    call(0x003FB650, {core.object_manager().local_player_key(), transport.local_index(), kLocalPlayer});
    core.object_manager().bind_incarnation(core.object_manager().local_player_key());
    core.object_manager().register_objective(40);
    publish(dir / "joiner.bound", "bound\n");
    until([&] { return m.read(0x00572400, 1) != 0; }, "the play-game message");
    transcript.push_back("play game " + std::to_string(m.read(0x00572400, 1)));
    transcript.push_back("local key " + tovik::hex8(core.object_manager().local_player_key()));
    // The posted messages: their bodies as they arrived, and the spawn as
    // the generator received it.
    std::vector<tovik::lan::GeneratorSpawn> spawns;
    until(
        [&] {
            for (const auto& spawn : core.system_messages().take_generator_spawns()) spawns.push_back(spawn);
            return !spawns.empty() && body_with_word(transport, 8, 4, kGenerator) != "none";
        },
        "the posted spawn message and play-game notice");
    transcript.push_back("spawn wire " + body_with_word(transport, 52, 4, kGenerator));
    transcript.push_back("play game wire " + body_with_word(transport, 8, 4, kGenerator));
    std::string words;
    for (const std::uint32_t w : spawns.front().words) words += " " + tovik::hex8(w);
    transcript.push_back("spawns " + std::to_string(spawns.size()) + " generator " +
                         tovik::hex8(spawns.front().generator_key) + " words" + words);
    // The grenade: its generic message as it arrived (the 12-byte header
    // and a 20-byte body of inner ID 21), its record and its journal event.
    // Every kind: its wire message and its record's fields and head.
    const auto decode = lan_generic_record_fields::decoders();
    until(
        [&] {
            return std::all_of(
                std::begin(kGenericKinds), std::end(kGenericKinds), [&](const GenericKind& k) {
                    return generic_with_inner(transport,
                                              target_of(k, human.key, core.object_manager().local_player_key()),
                                              k.inner) != "none";
                });
        },
        "every generic message");
    for (const GenericKind& kind : kGenericKinds) {
        const std::uint32_t to = target_of(kind, human.key, core.object_manager().local_player_key());
        std::string line = std::string("generic ") + kind.name + " " +
                           generic_with_inner(transport, to, kind.inner) + " record ";
        try {
            const lan_generic_record_fields::Decoded got = decode.at(kind.name)(core);
            line += tovik::hex8(got.head.target_key);
            for (const std::int64_t f : got.fields) line += " " + std::to_string(f);
            if (got.carries_client) line += " client " + std::to_string(got.head.client);
        } catch (const std::exception& e) {
            line += e.what();
        }
        transcript.push_back(line);
    }
    // The weapon message: as it arrived, its record, and the take that
    // applies it to the human's inventory replica.
    until([&] { return !core.humans().received_weapon_messages.empty(); }, "the weapon message");
    transcript.push_back("weapon wire " + body_with_words(transport, 24, {{4, human.key}, {8, 3}}));
    {
        const tovik::lan::RemoteWeaponMessage w = core.humans().received_weapon_messages.front();
        std::size_t events = 0;
        for (const tovik::lan::RemoteHumanLifecycle& event : core.journal().remote_records)
            if (event.kind == 20) ++events;
        transcript.push_back("weapon record " + tovik::hex8(w.target_key) + " " +
                             std::to_string(w.operation) + " " + std::to_string(w.word12) + " " +
                             std::to_string(w.argument) + " " + std::to_string(w.value) +
                             " client " + std::to_string(w.client) + " events " +
                             std::to_string(events));
        const std::uint32_t replica = m.read(human.block + 0x3524, 4);
        const std::size_t taken = core.humans().take_received_weapon_messages().size();
        transcript.push_back(
            "weapon taken " + std::to_string(taken) + " slot 2 loaded " +
            std::to_string(replica == 0 ? 0xFFFFFFFFu : m.read(replica + 4 + 32 + 8, 4)));
    }
    // The classes of their own: as they arrived and as recorded.
    until(
        [&] {
            return !core.typed_receives().received_shatters.empty() && !core.typed_receives().received_callouts.empty() &&
                   !core.typed_receives().received_labels.empty() && core.typed_receives().received_player_sounds.size() >= 3;
        },
        "the shatter, callout, label and player sound");
    {
        const auto& shatter = core.typed_receives().received_shatters.front();
        transcript.push_back("typed shatter " + body_with_word(transport, 16, 8, 7) + " record " +
                             std::to_string(shatter.glass) + " " +
                             std::to_string(shatter.destroyer));
        const auto& callout = core.typed_receives().received_callouts.front();
        std::string line = "typed callout " + body_with_word(transport, 32, 12, 0x11) + " record " +
                           std::to_string(callout.clear ? 1 : 0) + " " +
                           std::to_string(callout.style_a) + " " + std::to_string(callout.style_b);
        for (const std::uint32_t w : callout.words) line += " " + std::to_string(w);
        transcript.push_back(line + " client " + std::to_string(callout.client));
        const auto& label = core.typed_receives().received_labels.front();
        transcript.push_back("typed label " + body_with_word(transport, 24, 12, 0x11111111) +
                             " record " + std::to_string(label.kind) + " " +
                             std::to_string(label.object) + " " + std::to_string(label.value) +
                             " " + std::to_string(label.extra) + " client " +
                             std::to_string(label.client));
        // The three sounds by their kinds: the word form, the stop's byte
        // form and the third class's word form; their order numbers rise.
        for (std::size_t i = 0; i < core.typed_receives().received_player_sounds.size(); ++i) {
            const auto& sound = core.typed_receives().received_player_sounds[i];
            const char* form = sound.kind == 9    ? "sound"
                               : sound.kind == 10 ? "sound_stop"
                                                  : "sound_third";
            transcript.push_back(
                std::string("typed ") + form + " " + body_with_word(transport, 48, 8, sound.kind) +
                " record " + std::to_string(sound.kind) + " " + std::to_string(sound.a) + " " +
                std::to_string(sound.b) + " " + std::to_string(sound.c) + " " + sound.name +
                " byte form " + std::to_string(sound.with_byte ? 1 : 0) + " client " +
                std::to_string(sound.client));
            if (i > 0 && sound.order <= core.typed_receives().received_player_sounds[i - 1].order)
                transcript.push_back("player sound order not rising");
        }
    }
    // The world messages: as they arrived and as recorded.
    until(
        [&] {
            return !core.world_receives().lift_locks.empty() && !core.world_receives().add_checkpoints.empty() &&
                   !core.world_receives().hotbox_messages.empty() && !core.world_receives().trigger_events.empty() &&
                   !core.engine_objects().pending_ni_shuttles.empty() && core.world_receives().respawns.size() >= 2 &&
                   core.engine_objects().objective_state_reports.size() >= 2 &&
                   !core.typed_receives().received_objective_outcomes.empty();
        },
        "the lift lock, checkpoint, hotbox, trigger, NI shuttle, respawn and objective messages");
    {
        const auto& lift = core.world_receives().lift_locks.front();
        transcript.push_back("typed lift " + body_with_word(transport, 16, 8, 0xA1) + " record " +
                             std::to_string(lift.lift) + " " + std::to_string(lift.floor) + " " +
                             std::to_string(lift.locked ? 1 : 0) + " client " +
                             std::to_string(lift.client));
        const auto& point = core.world_receives().add_checkpoints.front();
        transcript.push_back("typed checkpoint " + body_with_word(transport, 76, 8, 0xC1) +
                             " record " + std::to_string(point.key) + " " +
                             std::to_string(point.node) + " " + point.name + " client " +
                             std::to_string(point.client));
        const auto& hotbox = core.world_receives().hotbox_messages.front();
        transcript.push_back(
            "typed hotbox " + body_with_word(transport, 24, 12, 0xA2) + " record " +
            std::to_string(hotbox.target) + " " + std::to_string(hotbox.hotbox_id) + " " +
            std::to_string(hotbox.code) + " " + std::to_string(hotbox.value_2c) + " " +
            std::to_string(hotbox.occupant) + " client " + std::to_string(hotbox.client));
        const auto& trigger = core.world_receives().trigger_events.front();
        transcript.push_back(
            "typed trigger " + body_with_word(transport, 24, 12, 0xB1) + " record " +
            std::to_string(trigger.object) + " " + std::to_string(trigger.event) + " " +
            std::to_string(trigger.value_28) + " " + std::to_string(trigger.agent) + " " +
            std::to_string(trigger.value_2c) + " client " + std::to_string(trigger.client));
        const auto& [shuttle_key, shuttle_value] = core.engine_objects().pending_ni_shuttles.front();
        transcript.push_back("typed shuttle " + body_with_words(transport, 12, {{4, 0x00A40001}, {8, 2}}) +
                             " record " + std::to_string(shuttle_key) + " " +
                             std::to_string(shuttle_value));
        // The respawn and then the checkpoint notice, which shares its
        // record (no value, not a respawn).
        const auto& respawn = core.world_receives().respawns.at(0);
        transcript.push_back(
            "typed respawn " + body_with_word(transport, 12, 8, 0xD2) + " record " +
            std::to_string(respawn.key) + " " + std::to_string(respawn.value) + " " +
            std::to_string(respawn.respawn ? 1 : 0) + " client " + std::to_string(respawn.client));
        const auto& notice = core.world_receives().respawns.at(1);
        transcript.push_back(
            "typed notice " + body_with_word(transport, 8, 4, human.key) + " record " +
            std::to_string(notice.key) + " " + std::to_string(notice.value) + " " +
            std::to_string(notice.respawn ? 1 : 0) + " client " + std::to_string(notice.client));
        const std::uint32_t objective = core.object_manager().objective_blocks.at(40).key;
        // The system activation (16 bytes) and deactivation (8 bytes, the
        // header alone) of the objective, as its state reports.
        for (const auto& report : core.engine_objects().take_received_objective_activations())
            transcript.push_back(
                (report.state != 0
                     ? "typed activation " + body_with_word(transport, 16, 4, objective)
                     : "typed deactivation " + body_with_word(transport, 8, 4, objective)) +
                " record " + std::to_string(report.key) + " " + std::to_string(report.state) + " " +
                std::to_string(report.value));
        for (const auto& outcome : core.typed_receives().take_received_objective_outcomes())
            transcript.push_back("typed outcome " + body_with_word(transport, 36, 4, objective) +
                                 " record " + std::to_string(outcome.objective_key) + " " +
                                 std::to_string(outcome.succeeded ? 1 : 0) + " " +
                                 std::to_string(outcome.first) + " " +
                                 std::to_string(outcome.second) + " objective " +
                                 std::to_string(outcome.registration));
    }
    // The blast and the two body natives: as they arrived and as recorded.
    until([&] { return !core.typed_receives().received_blasts.empty() && core.world_receives().received_body_natives.size() >= 2; },
          "the blast and the body natives");
    {
        const auto& blast = core.typed_receives().received_blasts.front();
        std::string line = "typed blast " + body_with_word(transport, 36, 12, 0xE5) + " record";
        for (const std::uint32_t w : blast.words) line += " " + std::to_string(w);
        transcript.push_back(line + " " + std::to_string(blast.flag_a ? 1 : 0) + " " +
                             std::to_string(blast.flag_b ? 1 : 0));
        for (const auto& body : core.world_receives().received_body_natives) {
            const bool plain = body.plain;
            transcript.push_back(
                std::string(plain ? "typed body " : "typed body_figure ") +
                body_with_word(transport, plain ? 12 : 16, 8, body.value) + " record " +
                std::to_string(body.stamp) + " " + std::to_string(body.target_key) + " " +
                std::to_string(body.value) + " " + std::to_string(body.figure) + " " +
                std::to_string(plain ? 1 : 0) + " client " + std::to_string(body.client));
        }
    }
    // The generator's remote enable and disable (the word each carries is
    // the client the translated receive hands on), the two NPCs' terrain
    // activation (mode 0: into the NetObjectMgr map, with the control notice
    // to the NPC) and global deactivation (mode 1: out of it), and the end
    // of the level, the host's last message: as they arrived and as
    // recorded, the terrain activations by their LAN log lines.
    const auto logged = [&](const std::string& start) -> std::string {
        for (const std::string& line : core.log_lines)
            if (line.starts_with(start)) return line;
        return "";
    };
    const std::string activated_line = "0042d790: NPC +c 0x" + tovik::hex8(kTerrainNpc);
    const std::string deactivated_line =
        "00431d60: cNetTerrainActivation(1) for +c 0x" + tovik::hex8(kTerrainNpc);
    until(
        [&] {
            return generator_enables.size() >= 2 && !logged(activated_line).empty() &&
                   !logged(deactivated_line).empty() && !core.typed_receives().received_end_levels.empty();
        },
        "the generator switches, terrain activations and the level's end");
    for (const GeneratorEnable& e : generator_enables)
        transcript.push_back(
            std::string(e.enable ? "typed enable " : "typed disable ") +
            body_with_words(transport, 12, {{4, kGenerator}, {8, e.enable ? 2u : 3u}}) +
            " record " + std::to_string(e.key) + " " + std::to_string(e.client) + " " +
            std::to_string(e.enable ? 1 : 0));
    transcript.push_back("typed terrain_0 " +
                         body_with_words(transport, 12, {{4, kTerrainNpc}, {8, 0}}) + " record " +
                         logged(activated_line));
    for (const tovik::lan::NpcControl& c : authored_swaps)
        transcript.push_back("authored swap " + tovik::hex8(c.key) + " kind " +
                             std::to_string(c.kind) + " origin " + std::to_string(c.origin));
    transcript.push_back("typed terrain_1 " +
                         body_with_words(transport, 12, {{4, kTerrainNpc}, {8, 0x0001FFFFu}}) +
                         " record " + logged(deactivated_line));
    {
        const auto& end = core.typed_receives().received_end_levels.front();
        transcript.push_back("typed end_level " +
                             body_with_words(transport, 16, {{4, 0}, {12, 1}}) + " record " +
                             std::to_string(end.kind) + " " + std::to_string(end.value) + " " +
                             std::to_string(end.stamp) + " " + std::to_string(end.target_key) +
                             " client " + std::to_string(end.client));
    }
    // The character actions, the NPC message, the score and the NI camera
    // switch: as they arrived and as recorded (the score leaves only its
    // line).
    const std::string score_line = "00316480: cNetScoreMsg for 0x" + tovik::hex8(human.key);
    const auto score_logged = [&]() -> std::string {
        for (const std::string& line : core.log_lines)
            if (line.starts_with(score_line)) return line;
        return "";
    };
    until(
        [&] {
            return !core.typed_receives().received_char_actions.empty() &&
                   core.typed_receives().received_typed_actions.size() >= 2 + std::size(kTypedActionKinds) &&
                   !core.typed_receives().received_npc_messages.empty() && !score_logged().empty() &&
                   !camera_switches.empty();
        },
        "the character actions, NPC message, score and camera switch");
    {
        const auto& action = core.typed_receives().received_char_actions.front();
        std::size_t events = 0;
        for (const tovik::lan::RemoteHumanLifecycle& event : core.journal().remote_records)
            if (event.kind == 14) ++events;
        transcript.push_back(
            "typed char_action " + body_with_words(transport, 12, {{4, human.key}, {8, 5}}) +
            " record " + std::to_string(action.target_key) + " " + std::to_string(action.action) +
            " " + std::to_string(action.kind) + " client " + std::to_string(action.client) +
            " events " + std::to_string(events));
        for (const tovik::lan::RemoteTypedCharAction& typed : core.typed_receives().received_typed_actions) {
            const auto kind = std::find_if(
                std::begin(kTypedActionKinds), std::end(kTypedActionKinds),
                [&](const TypedActionKind& t) { return t.class_word == typed.class_word; });
            if (kind != std::end(kTypedActionKinds)) {
                // Every word of the console object the class fills, and
                // the stamp it took from the header.
                std::string line =
                    "typed " + std::string(kind->name) + " " +
                    body_with_words(transport, kind->size,
                                    {{4, human.key}, {8, kind->action | kind->kind << 8u}}) +
                    " record " + std::to_string(typed.target_key) + " " +
                    std::to_string(typed.action) + " " + std::to_string(typed.kind) + " " +
                    std::to_string(typed.class_word) + " stamp " + std::to_string(typed.stamp);
                for (const std::uint32_t w : typed.words) line += " " + std::to_string(w);
                transcript.push_back(line + " client " + std::to_string(typed.client) +
                                     " journaled " + std::to_string(typed.journaled ? 1 : 0));
                continue;
            }
            const bool object = typed.class_word == 0x004E0160;
            std::string line =
                std::string("typed ") + (object ? "object_action " : "ignition ") +
                body_with_words(transport, object ? 28 : 20,
                                {{4, human.key}, {12, object ? 0x0A00000Bu : 0x0A00000Cu}}) +
                " record " + std::to_string(typed.target_key) + " " + std::to_string(typed.action) +
                " " + std::to_string(typed.kind) + " " + std::to_string(typed.class_word);
            for (std::size_t i = 0; i < (object ? 4u : 2u); ++i)
                line += " " + std::to_string(typed.words[i]);
            transcript.push_back(line + " client " + std::to_string(typed.client) + " journaled " +
                                 std::to_string(typed.journaled ? 1 : 0));
        }
        const auto& npc = core.typed_receives().received_npc_messages.front();
        transcript.push_back("typed npc " + body_with_words(transport, 24, {{4, kNpc}}) +
                             " record " + std::to_string(npc.npc_key) + " " +
                             std::to_string(npc.type) + " " + std::to_string(npc.first) + " " +
                             std::to_string(npc.second) + " " + std::to_string(npc.third) +
                             " object " +
                             (npc.object == core.npc_control().npc_block_of_key(kNpc) ? "npc" : "other"));
        transcript.push_back("typed score " +
                             body_with_words(transport, 20, {{4, human.key}, {8, human.key}}) +
                             " record " + score_logged());
        transcript.push_back("typed host_switch " +
                             body_with_words(transport, 12, {{4, 0x00A50001}}) + " record " +
                             std::to_string(camera_switches.front().first) + " " +
                             std::to_string(camera_switches.front().second ? 1 : 0));
    }
    // The backpack: the engine's frame as it arrived and the contents event
    // its take hands the play.
    std::vector<tovik::lan::BackpackEvent> backpacks;
    until(
        [&] {
            for (auto& event : core.generic_messages().take_backpack_events())
                if (event.kind == tovik::lan::BackpackEvent::Kind::contents)
                    backpacks.push_back(std::move(event));
            return !backpacks.empty() && !transport.backpack_frames.empty();
        },
        "the backpack");
    {
        const tovik::lan::RemoteBackpack& b = backpacks.front().contents;
        std::string line = "backpack frame " + hex_of_bytes(transport.backpack_frames.front()) +
                           " record " + std::to_string(b.client) + " " + std::to_string(b.type) +
                           " " + std::to_string(b.second) + " " + std::to_string(b.word) + " " +
                           std::to_string(b.target_key);
        for (const std::uint8_t c : b.contents) line += " " + std::to_string(c);
        transcript.push_back(line + " events " + std::to_string(backpacks.size()));
    }
    // A beam at this console's human, which goes to the session host.
    tovik::lan::send_beam(core, static_cast<std::int32_t>(core.object_manager().local_player_key()), 0x0A00000D);
    // An AI notice (two words) about this console's human, to the host.
    {
        tovik::lan::AiNotice notice;
        notice.klass = 0x004FF288;
        notice.actor_key = core.object_manager().local_player_key();
        notice.word_a = 0xE1;
        notice.word_b = 0xE2;
        if (!core.typed_receives().send_ai_notice(notice)) transcript.push_back("AI notice not sent");
        for (const AiNoticeKind& k : kAiNoticeKinds) {
            tovik::lan::AiNotice other;
            other.klass = k.klass;
            other.actor_key = core.object_manager().local_player_key();
            other.target_key = k.target_key;
            other.value = k.value;
            other.word_a = k.word_a;
            other.word_b = k.word_b;
            if (!core.typed_receives().send_ai_notice(other))
                transcript.push_back("AI notice " + tovik::hex8(k.klass) + " not sent");
        }
    }
    transcript.push_back("grenade wire " + generic_with_inner(transport, human.key, 21));
    const tovik::lan::RemoteGrenade& grenade = core.generic_messages().generic_queues().received_grenades.front();
    std::size_t grenade_events = 0;
    for (const tovik::lan::RemoteHumanLifecycle& event : core.journal().remote_records)
        if (event.kind == 7 && event.grenade.grenade_key == grenade.grenade_key) ++grenade_events;
    transcript.push_back(
        "grenade record client " + std::to_string(grenade.head.client) + " target " +
        tovik::hex8(grenade.head.target_key) + " fields " + tovik::hex8(grenade.grenade_key) + " " +
        tovik::hex8(grenade.words[0]) + " " + tovik::hex8(grenade.words[1]) + " " +
        tovik::hex8(grenade.words[2]) + " " + tovik::hex8(grenade.last) + " remote human " +
        std::to_string(grenade.remote_human ? 1 : 0) + " events " + std::to_string(grenade_events));
    publish(dir / "joiner.health", "health\n");
    until([&] { return !core.humans().remote_human_lifecycles.empty(); }, "the removal of the host's human");
    const auto& gone = core.humans().remote_human_lifecycles.front();
    transcript.push_back("removed client " + std::to_string(gone.client) + " entry " +
                         (gone.entry == human.entry() ? "same" : "other"));
    for (const std::string& line : core.log_lines) transcript.push_back("log: " + line);
    std::string text;
    for (const std::string& line : transcript) text += line + "\n";
    publish(dir / "joiner.txt", text);
    while (!fs::exists(dir / "quit")) {
        if (late()) return fail("timed out waiting for quit");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    const bool host = a.size() == 2 && a[0] == "host";
    const bool join = a.size() == 3 && a[0] == "join";
    if (!host && !join) {
        std::fprintf(stderr,
                     "usage: tovik_lan_humans_peer host DIR\n"
                     "       tovik_lan_humans_peer join DIR PORT\n");
        return 2;
    }
    try {
        return run(host, a[1], join ? static_cast<std::uint16_t>(std::stoul(a[2])) : 0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", host ? "host" : "joiner", e.what());
        return 1;
    }
}
