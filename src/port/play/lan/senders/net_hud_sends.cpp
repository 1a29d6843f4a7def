/*
 * Turns one HUD message from the mission scripts into one network send. Both texts are looked up
 * as localization identifiers at once, then the message is copied into a closure that run_or_defer
 * starts now or later. That closure picks the typed sender by the message's kind. The caller's
 * NetHudSends is held by pointer throughout, so its core and output are read when the send runs,
 * not when the script spoke.
 */
#include "net_hud_sends.h"

#include <optional>
#include <stdexcept>
#include <string>

#include "lan_net_core.h"
#include "lan_net_generic_senders.h"
#include "localization.h"
#include "play_lan_bindings.h"
#include "lan_net_object_manager.h"
#include "lan_net_typed_receives.h"

namespace tovik::play {
namespace {

using Message = MissionScriptHost::NetHudMessage;

std::ostream& sends_log(const NetHudSends& sends) {
    return binding_out(sends.out, "network HUD sends");
}

lan::LanNetCore& sends_core(const NetHudSends& sends) {
    return binding_core(sends.core, "network HUD sends");
}

// Used for the log lines alone: the keys themselves stay here, while their identifiers are what
// the label and callout sends carry.
std::string key_text(const std::optional<std::string>& key) {
    return key.value_or("(null)");
}

// The local player's key comes from the object manager, a remote one's from the lookup. An unset
// lookup counts as key 0, and a remote key of 0 throws before a message is built that names
// nobody.
std::uint32_t quick_chat_target(const NetHudSends& sends, std::uint32_t object) {
    if (object == sends.local_player_object) return sends_core(sends).object_manager().local_player_key();
    const std::uint32_t key = sends.remote_key_of_object ? sends.remote_key_of_object(object) : 0;
    if (key == 0)
        throw std::runtime_error(
            "unhosted(0x2b0f00): a location update for an object without a NetMap key");
    return key;
}

// Kinds 2, 3 and 0 have their own sends, and every other kind goes out as a callout. `first` and
// `second` are the identifiers of the label and of the text; kinds 2 and 3 use neither.
void send_deferred(NetHudSends& sends, const Message& m, std::int32_t first, std::int32_t second) {
    lan::LanNetCore& core = sends_core(sends);
    std::ostream& out = sends_log(sends);
    switch (m.kind) {
        case 2: {
            const std::uint32_t key = quick_chat_target(sends, m.id);
            tovik::lan::send_quick_chat(core, key, static_cast<std::uint32_t>(m.quick_chat),
                                 static_cast<std::uint32_t>(m.value),
                                 static_cast<std::uint32_t>(m.client));
            out << "LAN (134on3): cNetQuickChatMsg sent: {" << m.quick_chat << ", " << m.value
                << "} key 0x" << lan::hex8_text(key) << " to " << m.client << "\n";
            return;
        }
        case 3:
            core.typed_receives().send_hud_object_notice(m.id);
            return;
        case 0:
            core.typed_receives().send_label(m.notice, m.id, static_cast<std::uint32_t>(first),
                            static_cast<std::uint32_t>(second), static_cast<std::uint32_t>(m.client));
            out << "LAN (134on3): NetLabelMsg sent: kind " << static_cast<unsigned>(m.notice)
                << " object " << m.id << " keys " << key_text(m.label) << " = " << first << ", "
                << key_text(m.text) << " = " << second << " to " << m.client << "\n";
            return;
        default: {
            // The inverse of the received callout's mapping onto the message.
            lan::CalloutSend callout;
            callout.clear = m.clear ? 1 : 0;
            callout.style_a = m.first_flag ? 1 : 0;
            callout.style_b = m.second_flag ? 1 : 0;
            // A callout carries the label's identifier alone; the second identifier is not sent.
            callout.value = static_cast<std::uint32_t>(first);
            callout.object = m.id;
            callout.extra_a = m.slot;
            // The step through a signed 32-bit value keeps a negative number's bits: -1 travels as
            // 0xFFFFFFFF.
            callout.extra_b = static_cast<std::uint32_t>(static_cast<std::int32_t>(m.number));
            callout.extra_c = static_cast<std::uint32_t>(m.extra);
            core.typed_receives().send_callout(callout);
            out << "LAN (134on3): NetCalloutMsg sent: " << (m.clear ? "clear" : "set") << " object "
                << m.id << " key " << key_text(m.label) << " = " << first << "\n";
            return;
        }
    }
}

}  // namespace

void receive_net_hud_message(NetHudSends& sends, const Message& message) {
    // Without a localization both identifiers stay -1, and the message is still sent, with
    // 0xFFFFFFFF in their place.
    std::int32_t first = -1;
    std::int32_t second = -1;
    if (sends.localization != nullptr) {
        first = sends.localization->id_of(message.label);
        second = sends.localization->id_of(message.text);
    }
    if (!sends.run_or_defer)
        throw std::runtime_error("network HUD message without the play's run_or_defer");
    NetHudSends* target = &sends;
    // The message is copied because the caller's reference may be gone by the time a deferred send
    // runs.
    sends.run_or_defer([target, copy = message, first, second] {
        send_deferred(*target, copy, first, second);
    });
}

}  // namespace tovik::play
