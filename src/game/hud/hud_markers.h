#pragma once
// The HUD's markers and its radar. The objects around the player show twice:
// as blips on the radar of the HUD screen and as sprites on the map screen
// ("IAMAP"). Both are new elements of template nodes of an interface-element
// screen, coloured through the element's colour bytes, placed each frame
// through its transform, faded out by running the playhead back to time 0
// and removed once the fade is done. Around them stand the radar's own
// routines: binding its nodes, the danger and environmental meters and the
// per-frame draw of the north indicator, waypoint arrow and player marker.
//
// Arithmetic keeps the console's single-precision rules (denormal results
// flushed; a division the console would not trap is refused). Errors read
// "HUD markers <address>: <sentence>" or "HUD radar <address>: <sentence>".

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "ie_screen.h"

namespace tovik {

[[noreturn]] void raise_hud_markers_error(std::uint32_t address, std::string_view sentence);
[[noreturn]] void raise_hud_radar_error(std::uint32_t address, std::string_view sentence);

// Add, remove or recolour one radar blip or map sprite.
struct HudSpriteEvent {
    std::uint8_t operation = 0;  // 0 add, 1 remove, any other recolour
    std::uint32_t key = 0;       // marker key, unique within a set
    std::uint32_t value = 0;     // key of the tracked object
    bool alternate = false;      // second triangle slot; red on the map
    std::uint32_t kind = 0;      // 1 or 2: objective marker
    std::uint8_t colour_type = 0;
    float level = 0.0f;  // threat level for colour type 3
    friend bool operator==(const HudSpriteEvent&, const HudSpriteEvent&) = default;
};

struct HudRadarConfig {
    std::int32_t radius = 55;       // "game::RadarPixWid"
    float inner_distance = 150.0f;  // "game::RadarMaxDist"
    float inner_scale = 4.0f;       // "game::RadarMaxScale"
    friend bool operator==(const HudRadarConfig&, const HudRadarConfig&) = default;
};

struct HudDangerConfig {
    float magnitude = 1.25f;       // "game::DangerMag"
    std::int32_t first_frame = 0;  // "game::dangerFirstFrame"
    std::int32_t last_frame = 22;  // "game::dangerLastFrame"
    std::int32_t dim_frame = 28;   // "game::dangerDimFrame"
    friend bool operator==(const HudDangerConfig&, const HudDangerConfig&) = default;
};

// Found once on the HUD screen; -1 = absent.
struct HudRadarNodes {
    std::int32_t danger_meter = -1;         // element
    std::int32_t environmental_meter = -1;  // element
    std::int32_t player_marker = -1;        // element
    std::int32_t north_indicator = -1;      // element
    std::int32_t selected_waypoint = -1;    // element
    std::int32_t triangle = -1;             // node "radartriangle"
    std::int32_t second_triangle = -1;      // the same node, looked up again
    std::int32_t square = -1;               // node "radarsquare"
    friend bool operator==(const HudRadarNodes&, const HudRadarNodes&) = default;
};

// The template nodes of the map screen: "radartrianglelong" twice,
// "radarobjectivebig" and "radarobjectivesel".
using HudMapNodes = std::array<std::int32_t, 4>;

struct HudMarkerSprite {
    std::uint32_t key = 0;
    std::uint32_t value = 0;
    std::int32_t element = -1;
    bool tracked = true;
    bool fading = false;
    bool in_use = true;
    bool removed = false;
    std::array<float, 4> placement{};  // last radar position (x, 0, y, 1)
    friend bool operator==(const HudMarkerSprite&, const HudMarkerSprite&) = default;
};

// A tracked object's pose: position (x, y, z, w) and facing vector.
struct HudObjectPose {
    std::array<float, 4> position{};
    std::array<float, 3> facing{};
};

struct HudBlipPlacement {
    std::array<float, 4> position{};  // (x, 0, y, 1)
    std::array<float, 3> rotation{};  // (0, heading, 0)
};

// The camera's rows and the player's world matrix the radar turns with.
struct HudRadarViewInput {
    IeMatrix camera{};
    IeMatrix player{};
    bool valid = false;
};

// The radar draw's per-frame input.
struct HudRadarFrame {
    float heading = 0.0f;
    std::array<std::array<float, 4>, 3> orientation{};
    std::array<float, 4> facing{};
    std::array<float, 4> waypoint{};
    std::array<float, 4> player{};
    bool has_waypoint = false;
    float maximum_distance = 150.0f;  // "game::RadarMaxDist"
};

class HudMarkerSet {
public:
    using PoseLookup = std::function<std::optional<HudObjectPose>(std::uint32_t value)>;
    using MatrixLookup = std::function<std::optional<IeMatrix>(std::uint32_t value)>;
    using Exists = std::function<bool(std::uint32_t value)>;

    void update_blip(IeScreen& screen, const HudRadarNodes& nodes, const HudSpriteEvent& event,
                     float danger_fraction, float danger_magnitude);
    void update_map_sprite(IeScreen& screen, const HudMapNodes& nodes, const HudSpriteEvent& event,
                           float danger_fraction, float danger_magnitude);
    std::size_t add_sprite(IeScreen& screen, std::int32_t node, std::uint32_t key,
                           std::uint32_t value, std::uint32_t address);
    void rebuild_map_sprite(IeScreen& screen, std::int32_t node, std::uint32_t key,
                            std::uint32_t value);
    void set_blip_colour(IeScreen& screen, std::uint32_t key, const std::array<float, 4>& colour);
    void set_map_sprite_colour(IeScreen& screen, std::uint32_t key,
                               const std::array<float, 4>& colour);
    std::optional<std::size_t> sprite_of(std::uint32_t key) const;
    std::size_t live_count() const;

    void place_blips(IeScreen& screen, const IeMatrix& view, const PoseLookup& pose,
                     const HudRadarConfig& config);
    void place_map_sprites(IeScreen& screen, const MatrixLookup& matrix, float map_scale);
    std::vector<std::size_t> collect_faded(IeScreen& screen, const Exists& exists);
    void release_blip(IeScreen& screen, std::size_t sprite);
    void release_map_sprite(IeScreen& screen, std::size_t sprite);

    void place_player_arrow(IeScreen& screen, std::int32_t node,
                            const std::optional<std::uint32_t>& value);
    void release_player_arrow(IeScreen& screen);

    std::vector<HudMarkerSprite> sprites;
    std::map<std::uint32_t, std::size_t> by_key;
    std::size_t player_arrow = 0;
    bool has_player_arrow = false;

private:
    std::size_t start_sprite(IeScreen& screen, std::int32_t node, std::uint32_t key,
                             std::uint32_t value);
    std::size_t keyed(std::uint32_t key, std::uint32_t address, std::string_view sentence) const;
    void fade(IeScreen& screen, std::size_t sprite);
    // Remove (operation 1) or recolour a keyed marker.
    void change_marker(IeScreen& screen, const HudSpriteEvent& event, std::string_view missing,
                       float danger_fraction, float danger_magnitude);
    void release(IeScreen& screen, std::size_t sprite, std::uint32_t address,
                 std::string_view sentence);
};

std::array<float, 4> marker_colour(std::uint8_t colour_type, float level, float danger_fraction,
                                   float danger_magnitude);
IeMatrix radar_view_matrix(const HudRadarViewInput& input);
HudBlipPlacement radar_blip_placement(const IeMatrix& view, const HudObjectPose& pose,
                                      const HudRadarConfig& config);
HudMapNodes bind_iamap_radar_nodes(IeScreen& map);
HudRadarNodes bind_hud_radar(IeScreen& screen, std::int32_t radar_group);
// The danger fraction (the danger meter's dim value), or none.
std::optional<float> hud_danger_meter(IeScreen& screen, const HudRadarNodes& nodes,
                                      bool environmental, float level,
                                      const HudDangerConfig& config);
void hud_radar_draw(IeScreen& screen, const HudRadarNodes& nodes, const HudRadarFrame& frame);

}  // namespace tovik
