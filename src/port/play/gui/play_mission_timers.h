#pragma once
// The play session's bindings of the mission scripts' timers, chooser menu
// and quick chat. The level setup builds one set per level and hands it to
// the mission script host, the HUD timer host and the LAN core. Each binding
// forwards to the owner of the state, writes one line to `out` and raises
// the console routine's text when a service it needs was not built.
//
// Game thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "lan_net_core.h"
#include "mission_script_host.h"
#include "play_gui_overlay.h"

namespace tovik {

class HudObject;
class HudTimerHost;
class Localization;
struct HudUpdateFields;

namespace gui {
class GuiRuntime;
}

// The pages of the pad's quick chat: page 0 opens the other four.
inline constexpr std::array<std::array<std::int32_t, 4>, 5> kQuickChatPages{{
    {1, 2, 3, 4}, {12, 13, 14, 19}, {5, 6, 4, 7}, {8, 11, 10, 9}, {15, 16, 17, 18}}};

// A remote human of the LAN game as the personal timer routing sees it.
struct PlayRemoteHuman {
    std::uint16_t client = 0;
    std::uint32_t key = 0;
    std::uint32_t actor_object = 0;  // the object ID of its actor
    bool released = false;
};

struct PlayMissionBindings {
    // The HUD timer host, its clock and value timers, and the frame number
    // the lines print; null while the level has no mission HUD.
    HudTimerHost* timer_host = nullptr;
    HudUpdateFields* timer_fields = nullptr;
    const std::uint32_t* frame = nullptr;
    const Localization* strings = nullptr;
    HudObject* hud = nullptr;
    MissionScriptHost* mission = nullptr;
    gui::GuiRuntime* runtime = nullptr;
    PlayGuiOverlay* overlay = nullptr;  // null without --gui-overlay
    void* chooser_host = nullptr;  // the play GUI host the chooser answers through
    std::ostream* out = nullptr;

    // The LAN game: whether this program is the authority (the game
    // transport's slot 7), the deferred calls of the overlay, and the LAN
    // core's timer sends.
    bool lan_game = false;
    std::function<bool()> lan_authority;
    std::function<void(std::function<void()> call)> run_or_defer;
    std::function<void(float end, const std::optional<std::string>& key)> send_global_timer;
    // A personal timer for a remote human: its client, its actor key, the
    // duration and the text's localization ID (-1 without a key).
    std::function<void(std::uint16_t client, std::uint32_t actor_key, float duration,
                       std::int32_t id)>
        send_personal_timer;
    // The LAN core's routing of a received personal timer to the target
    // key's controller: it applies the timer here and asks for its text ID.
    std::function<void(std::uint32_t target_key, float duration, const std::function<void()>& apply,
                       const std::function<std::int32_t()>& text_id)>
        route_personal_timer;
    std::uint32_t local_player_id = 0;
    std::vector<PlayRemoteHuman> remote_humans;
    // When set, the remote humans as they are at the call, in place of
    // `remote_humans` (a level's humans come and go).
    std::function<std::vector<PlayRemoteHuman>()> current_remote_humans;

    // What the authority's global timer last reached: its key and the
    // clients whose humans were in the level when it went out. A console
    // acts on received messages only once its session runs, so a client
    // still loading when the timer went out dropped it.
    struct SharedGlobalTimer {
        std::optional<std::string> key;
        std::vector<std::uint16_t> clients;
    };
    std::optional<SharedGlobalTimer> shared_global_timer;
    // On a client: the last global timer received and applied.
    struct AppliedGlobalTimer {
        float end = 0.0f;
        std::string key;
    };
    std::optional<AppliedGlobalTimer> applied_global_timer;

    // The script's StartGlobalTimer (key null for none).
    void start_global_timer(float duration, const char* key);
    // Once a frame: on the authority, sends its global timer (the end the
    // HUD counts to) again when a client's human arrived since it last went
    // out, so that a client whose level started late counts to it too.
    void share_global_timer();
    // SetPersonalTimer of the local player, and of any actor.
    void set_personal_timer(float duration, const char* key);
    void set_actor_personal_timer(std::uint32_t object_id, float duration, const char* key);
    // The timers another program of the LAN game sent.
    void personal_timer_received(const lan::RemotePersonalTimer& timer);
    void global_timer_received(const lan::RemoteGlobalTimer& timer);
    // The 32-bit value of the named engine cell of the mission scripts
    // (the play loop's tremor tuning).
    std::uint32_t engine_value(const std::string& name) const;
    // SetMenuReceiver, SetMenuTitle, AddMenuChoice and LaunchChooseMenu.
    void chooser_call(const MissionScriptHost::ChooseMenuCall& call);

private:
    std::ostream& log() const;
    // The clients of the remote humans in the level, ascending.
    std::vector<std::uint16_t> clients_in_level() const;
    std::uint32_t frame_number() const { return frame != nullptr ? *frame : 0; }
};

// A LAN game's mission timers over its core: the authority's global timer
// leaves through the core's cNetTimerMsg send, a personal timer for a remote
// human through its cNetLocalTimerMsg send, a received personal timer is
// routed by the core to its target's controller, and the core's two
// receivers apply what other programs sent through `bindings`, which must
// outlive the core's use of them.
void bind_mission_timers_to_lan(PlayMissionBindings& bindings, lan::LanNetCore& core);
// The sends and the routing alone, which touch nothing of the core until a
// timer is sent; the receivers wait for `bind_mission_timers_to_lan`.
void bind_mission_timer_sends(PlayMissionBindings& bindings, lan::LanNetCore& core);

// The player's shape table ("Player morph parts (00385d40): "): the first
// part name that decides (five or more characters with "BODY" at 1 to 4
// gives 2, a leading '1' gives 1, a leading '2' gives 0; empty names are
// skipped); when none decides, 2 with parts and 1 without. The caller passes
// the part names of the appearance's manifest when it carries one.
std::uint8_t player_shape_table(const std::vector<std::string>& part_names);

// The play loop's rumble marks: sets mark `index` (0 to 3) when it is not
// yet set and raises `changed`; other indexes and set marks change nothing.
void mark_slot(std::array<bool, 4>& marks, bool& changed, std::uint32_t index);

}  // namespace tovik
