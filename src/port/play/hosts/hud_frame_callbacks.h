#pragma once
// The callbacks the play session lends the HUD and its marker sets during
// the frame loop, through which they find the level's objects: where an
// object is, whether it still exists, its map pose and the text of a key.
// Most answer from the combat session first and fall back on the script
// world, so that population and NI event objects still get a position.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ie_screen.h"

namespace tovik {
class Localization;
}

namespace tovik::play {

using HudPosition = std::array<float, 4>;

// The script world's record of an object: found, position and pose.
struct HudObjectRecord {
    bool found = false;
    HudPosition position{};
    IeMatrix pose{};
};

// Where the callbacks look. The combat session's lookups stay empty (and
// `combat_session` false) while the level has none.
struct HudFrameSources {
    bool combat_session = false;
    std::function<std::optional<HudPosition>(std::uint32_t id, std::uint32_t kind)> combat_position;
    std::function<bool(std::uint32_t id)> combat_has_actor;
    std::function<std::optional<IeMatrix>(std::uint32_t id)> combat_blip_pose;
    std::function<HudObjectRecord(std::uint32_t id)> fallback;
    const Localization* localization = nullptr;
};

struct HudFrameCallbacks {
    // Target-lock trackers and the edge callouts: both need the combat
    // session, whose position wins over the fallback's.
    std::function<std::optional<HudPosition>(std::uint32_t id, std::uint32_t kind)>
        tracker_position;
    std::function<std::optional<HudPosition>(std::uint32_t id, std::uint32_t kind)>
        edge_callout_position;
    // An actor of the combat session, else an object the fallback finds.
    std::function<bool(std::uint32_t id)> marker_object_alive;
    std::function<std::optional<IeMatrix>(std::uint32_t id)> map_sprite_pose;
    // Localized texts; nothing for a key without text.
    std::function<std::optional<std::string>(const std::string& key)> pda_text_of_key;
    std::function<std::optional<std::string>(std::string_view key)> marker_label_text;
};

HudFrameCallbacks make_hud_frame_callbacks(HudFrameSources sources);

}  // namespace tovik::play
