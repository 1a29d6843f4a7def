#pragma once
// The play host's two LAN sends for translated code: a script tank's create
// record to a peer, and the client interact message. Both go through the
// LAN core; outside a network game (no core) they send nothing.
//
// Game thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace tovik {
class Localization;
class ScriptTankList;
}  // namespace tovik
namespace tovik::lan {
class LanNetCore;
}

namespace tovik::play {

struct PlayHostLanSends {
    lan::LanNetCore* core = nullptr;  // none outside a network game
    ScriptTankList* tanks = nullptr;
    // Runs a send at once when the HUD side is ready, else appends it to
    // the deferred list (the HUD binding's run-or-defer).
    std::function<void(std::function<void()>)> run_or_defer;
    // The local player's LAN key as the play session holds it, and whether
    // the session knows a key as a remote player's.
    std::uint32_t local_player_value = 0;
    std::function<bool(std::uint32_t key)> remote_key;
    const Localization* localization = nullptr;  // none loaded: text ids are -1
};

// Tank `tank_id`'s create record (the tank list raises for an unknown id)
// encoded and handed, as a send to `peer`, to the run-or-defer. Nothing
// without a core; "Tank: the create send has no tank list" or "... no
// run-or-defer" without those.
void send_tank_create_field(PlayHostLanSends& sends, std::int32_t peer, std::int32_t tank_id);

// Whether the interaction is handled on this console. With a key, its
// client (bits 24..30; the local player's value stands for the core's local
// player key, an unknown key for 0) is this console's when it is the local
// client index + 1: answered true, nothing sent; any other client is
// answered false and the message targets client - 1. Without a key the
// answer is true and the message goes to every client (0xffff). The message
// carries the text's localization id and the value when a text is given
// (display), else neither (clear); it is sent only while the network flag
// byte at 0x5721d0 is set. Without a core: true, nothing sent.
bool send_client_interact(PlayHostLanSends& sends, std::optional<std::uint32_t> key,
                          std::optional<std::string_view> text, std::uint8_t value);

}  // namespace tovik::play
