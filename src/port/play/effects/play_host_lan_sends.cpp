/*
 * Builds two kinds of LAN message from game state and passes them to the core's senders. The tank
 * record is encoded at the call but may be sent later through run_or_defer, whereas the interact
 * message is sent directly. The interact path first decides whether the interaction belongs to
 * this console, and that answer does not depend on whether a message goes out.
 */
#include "play_host_lan_sends.h"

#include <stdexcept>
#include <vector>

#include "lan_net_core.h"
#include "lan_net_generic_senders.h"
#include "localization.h"
#include "script_tanks.h"
#include "tank_create_body.h"
#include "lan_net_object_manager.h"

namespace tovik::play {

void send_tank_create_field(PlayHostLanSends& sends, std::int32_t peer, std::int32_t tank_id) {
    if (sends.core == nullptr) return;
    if (sends.tanks == nullptr) throw std::runtime_error("Tank: the create send has no tank list");
    if (!sends.run_or_defer) throw std::runtime_error("Tank: the create send has no run-or-defer");
    const ScriptTank& tank = sends.tanks->tank(static_cast<std::uint32_t>(tank_id));
    std::vector<std::uint8_t> body = encode_tank_create_body(tank_create_message(tank));
    lan::LanNetCore* core = sends.core;
    // The encoded body and the core pointer are captured by value because the send may run after
    // this function has returned. The core itself must still exist by then.
    sends.run_or_defer([core, peer, body = std::move(body)] {
        tovik::lan::send_tank_create(*core, static_cast<std::uint32_t>(peer), body);
    });
}

bool send_client_interact(PlayHostLanSends& sends, std::optional<std::uint32_t> key,
                          std::optional<std::string_view> text, std::uint8_t value) {
    lan::LanNetCore* core = sends.core;
    // Outside a network game every interaction is this console's own.
    if (core == nullptr) return true;
    bool local = true;
    std::uint32_t target = 0xFFFF;
    if (key) {
        // Stays 0 for a key that is neither the local player's nor a known remote one.
        std::uint32_t lan_key = 0;
        if (*key == sends.local_player_value) {
            lan_key = core->object_manager().local_player_key();
        } else if (sends.remote_key && sends.remote_key(*key)) {
            lan_key = *key;
        }
        // Client numbers in keys start at 1 and bit 31 is masked off: key 0x83000001 gives client
        // 3, which is local when the local index is 2 and otherwise targets 2. Client 0 wraps to
        // 0xFFFFFFFF, which differs from the 0xFFFF used without a key.
        const std::uint32_t client = (lan_key >> 24) & 0x7F;
        if (client == std::uint32_t{core->object_manager().local_client_index()} + 1) return true;
        local = false;
        target = client - 1;  // an unknown key targets -1
    }
    if (core->memory.read(0x005721D0, 1) == 0) return local;
    if (text) {
        const std::int32_t id = sends.localization != nullptr ? sends.localization->id_of(*text) : -1;
        tovik::lan::send_display_client_interact(*core, target, static_cast<std::uint32_t>(id), value);
    } else {
        tovik::lan::send_clear_client_interact(*core, target);
    }
    return local;
}

}  // namespace tovik::play
