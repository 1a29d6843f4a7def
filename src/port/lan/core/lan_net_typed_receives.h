#pragma once
// The classes registered on their own (AI notices, typed character actions,
// NPC messages, objective packets, player sounds, scores, shatters, blasts,
// callouts, labels and the level's end): their receives, their queues and
// their senders.

#include "lan_net_part.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik::lan {

// An AI notice the play session forwards to the session host: the
// cAI*Msg class, the actor's key, the target's key, a byte and two words
// (the first word is not read).
struct AiNotice {
    std::uint32_t unused = 0;
    std::uint32_t klass = 0;
    std::uint32_t actor_key = 0;
    std::uint32_t target_key = 0;
    std::uint32_t value = 0;
    std::uint32_t word_a = 0;
    std::uint32_t word_b = 0;
};

// The thin world messages to every client (a blast, an ignition, an
// object action, a HUD object notice, body natives, a weapon message);
// false when no game runs or the send was refused. The body natives do
// nothing while not `enabled`.
struct BlastSend {
    std::uint32_t source_key = 0;
    std::int32_t damage = 0;
    std::array<std::uint32_t, 3> position{};
    bool flag_a = false;
    bool flag_b = false;
};

// The HUD callout to every client and the label to one target, laid out
// on the console stack by the sender itself.
struct CalloutSend {
    std::uint16_t unused = 0;
    std::uint8_t clear = 0;
    std::uint8_t style_a = 0;
    std::uint8_t style_b = 0;
    std::uint32_t value = 0;
    std::uint32_t object = 0;
    std::uint32_t extra_a = 0;
    std::uint32_t extra_b = 0;
    std::uint32_t extra_c = 0;
};

class LanTypedReceives final : public LanNetPart {
public:
    using LanNetPart::LanNetPart;

    std::optional<std::uint32_t> typed_receive_call(LevelLoadMemory& memory, std::uint32_t address,
                                                    std::span<const std::uint32_t> args);
    std::uint32_t receive_ai_notice(std::uint32_t routine, std::uint16_t client, std::uint32_t message);
    std::uint32_t receive_typed_char_action(std::uint32_t routine, std::uint16_t client,
                                            std::uint32_t message);
    std::uint32_t receive_npc_message(std::uint32_t message);
    std::uint32_t receive_objective_packet(std::uint32_t message);
    std::uint32_t receive_player_sound(std::uint16_t client, std::uint32_t message, bool with_byte);
    std::uint32_t receive_score(std::uint16_t client, std::uint32_t message);
    std::uint32_t receive_shatter(std::uint32_t message);
    std::uint32_t receive_weapon_message(std::uint16_t client, std::uint32_t message);
    // cCharActionMsg (0x003ff140).
    std::uint32_t receive_char_action(std::uint16_t client, std::uint32_t message);
    std::vector<RemoteCharAction> received_char_actions;
    std::vector<RemoteCharAction> take_received_character_actions();
    std::vector<RemoteAiNotice> received_ai_notices;
    std::vector<RemoteTypedCharAction> received_typed_actions;
    std::vector<RemoteNpcMessage> received_npc_messages;
    std::vector<RemoteObjectiveOutcome> received_objective_outcomes;
    std::vector<RemotePlayerSound> received_player_sounds;
    std::vector<RemoteShatter> received_shatters;
    std::vector<RemoteAiNotice> take_received_ai_notices();
    std::vector<RemoteTypedCharAction> take_received_typed_character_actions();
    std::vector<RemoteNpcMessage> take_received_npc_messages();
    std::vector<RemoteObjectiveOutcome> take_received_objective_outcomes();
    std::vector<RemotePlayerSound> take_received_player_sounds();
    std::vector<RemoteShatter> take_received_shatters();
    std::uint32_t receive_blast(std::uint32_t message);
    std::uint32_t receive_callout(std::uint16_t client, std::uint32_t message);
    std::uint32_t receive_end_level(std::uint16_t client, std::uint32_t message);
    std::uint32_t receive_label(std::uint16_t client, std::uint32_t message);
    std::vector<RemoteBlast> received_blasts;
    std::vector<RemoteCallout> received_callouts;
    std::vector<RemoteEndLevel> received_end_levels;
    std::vector<RemoteLabel> received_labels;
    std::vector<RemoteCallout> take_received_callouts();
    std::vector<RemoteLabel> take_received_labels();
    // Only a client sends; false on the session host or outside a network
    // game. A class outside the nine networked ones is refused at once.
    bool send_ai_notice(const AiNotice& notice);
    // The agent's cancel count to the client that owns it: false when that
    // is this console or no game runs, true otherwise (an owner of 4 or more
    // gets nothing).
    bool send_cancel_count(std::uint32_t agent_key, std::uint32_t count);
    // The session host's switch byte to every client; only the host sends.
    bool send_host_switch(std::uint32_t key, std::uint8_t value);
    // The shuttle's value to every client, also while a level loads.
    bool send_ni_shuttle(std::uint32_t key, std::int32_t value);
    bool send_blast(const BlastSend& blast);
    bool send_ignition(std::uint32_t actor_key, std::uint32_t source_key, std::uint32_t value);
    bool send_object_action(std::uint32_t human_key, std::uint32_t action, std::uint32_t object,
                            std::uint32_t value_a, std::uint32_t value_b, std::uint8_t last);
    bool send_hud_object_notice(std::uint32_t object);
    bool send_body_native(std::uint32_t key, std::uint32_t value, bool enabled);
    bool send_body_native_figure(std::uint32_t key, std::uint32_t value, std::uint32_t figure,
                                 bool enabled);
    bool send_weapon_message(std::uint32_t actor_key, std::uint8_t a, std::uint8_t b,
                             std::int32_t value);
    bool send_callout(const CalloutSend& callout);
    bool send_label(std::uint8_t kind, std::uint32_t object, std::uint32_t value,
                    std::uint32_t extra, std::uint32_t target);
    // The player sound (music: kind 5) to one client, handed to the HNE
    // engine; a send the engine refuses raises its error.
    void send_player_sound(std::uint16_t client, bool stop, std::uint32_t kind,
                           std::string_view name, std::uint32_t a, std::uint32_t b, std::uint8_t c);

    // The play session's hooks this part serves (lan_net_typed_receives_hooks.inl).
#define TOVIK_LAN_CORE_HOOK(name, serves, ...) __VA_ARGS__ name;
#include "lan_net_typed_receives_hooks.inl"
#undef TOVIK_LAN_CORE_HOOK
};

}  // namespace tovik::lan
