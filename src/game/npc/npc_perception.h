#pragma once
// What one NPC knows of the other objects of its level: its awareness
// entries, its current target and where that was last known, whether the
// target is in its view cone and line of sight, and whom it watches. The
// world is read only through NpcPerceptionHost, which the combat play
// session fills; objects are 64-bit keys (0 null) checked against the ID they
// had when stored, so a recycled slot counts as gone.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace tovik {

struct NpcAiComponent;
class SoloActorSimulation;

using NpcPoint = std::array<float, 4>;

struct NpcSenseObject {
    std::int32_t id = -1;
    std::uint8_t life_state = 0;  // 0 alive, 2 dying, 3 dead (3 for non-actors)
    std::uint8_t enabled = 0;
    std::uint8_t present = 0;
    std::uint8_t retired = 0;
    std::uint8_t is_actor = 0;
    std::uint8_t is_node = 0;
    std::uint8_t pickupable = 0;
    std::uint8_t controlled = 0;
    std::int32_t held_item_word = 0;
    std::int32_t stealth_word = 0;
    std::int32_t stealth = 0;
    NpcPoint position{};
    NpcPoint world_position{};
    std::uint8_t armed = 0;
    std::uint8_t exposed = 0;
    std::uint8_t controller_kind = 0;  // 0 none, 1 player, 2 AI
    std::int32_t team = -1;
    std::int32_t ai_grounded = 0;
    std::int32_t ai_region = -1;
    std::uint64_t targeting = 0;
    std::uint64_t flashlight_spot = 0;
    NpcPoint flashlight_spot_position{};

    bool live() const { return present != 0 && enabled != 0 && retired == 0; }
};

// The target manager's line tests, which the combat play session owns.
struct NpcVisibilityQuery {
    std::function<std::uint64_t(std::uint64_t from, std::uint64_t to)> blocking_object;
    std::function<void(std::uint64_t object)> track_object;
};

struct NpcThinkObject {
    std::uint64_t object = 0;
    std::int32_t id = -1;
};

struct NpcPerceptionHost {
    std::uint64_t self = 0;
    std::uint8_t enabled = 1;
    std::uint8_t present = 1;
    std::uint8_t retired = 0;
    NpcPoint self_position{0, 0, 0, 1};
    std::array<float, 16> head_matrix{};  // rows 1 (forward) and 3 (eye) used
    NpcPoint body_forward{0, 1, 0, 0};
    float flash_blind_time = 0.0f;
    std::uint8_t vision_mode = 0;
    std::function<std::optional<NpcSenseObject>(std::uint64_t)> object;
    const std::array<std::uint8_t, 256>* team_matrix = nullptr;  // 16 x 16, bit 0
    std::vector<NpcThinkObject> think_list;
    std::uint64_t player = 0;
    std::array<std::uint64_t, 4> players{};
    std::uint8_t multiplayer = 0;
    const NpcVisibilityQuery* visibility = nullptr;
    std::function<std::int32_t(std::int32_t player)> player_region;
    std::function<std::int32_t(const NpcPoint& position, std::int32_t hint,
                               std::optional<float> fallback, std::string_view caller)>
        region_at;
    std::function<bool(std::uint64_t)> ignores;
    // The console's object lookup 0040c540: the object of an ID, 0 for none.
    std::function<std::uint64_t(std::int32_t id)> object_by_id;
};

// What the combat play session lends one NPC's perception: the maker of its
// perception host (built afresh for each host of the AI) and the key of an
// object ID (the console's lookup 0040c540, 0 for none).
struct NpcPerceptionLink {
    std::function<NpcPerceptionHost(SoloActorSimulation& actor)> host;
    std::function<std::uint64_t(std::int32_t id)> object_by_id;
};

struct NpcAwarenessEntry {
    std::uint64_t object = 0;
    std::int32_t id = -1;
    std::int32_t id_copy = -1;
    NpcPoint position{};
    std::uint8_t reason = 0;
    float age = 0.0f;
    float since_notice = 0.0f;
    float visibility_score = 0.0f;
    float threat_score = 0.0f;
    float interest = 0.0f;
    std::uint8_t in_view = 0;
    std::uint8_t visible = 0;
    std::uint8_t seen = 0;
    std::uint8_t body_reported = 0;
    std::uint8_t reported = 0;
};

struct NpcPerceptionNotice {
    std::uint8_t kind = 0;  // 0 own AI message, 1 new awareness, 2 dead object
    std::uint8_t type = 0;  // kind 0: 4 target sight changed, 7 awareness
    std::int32_t arg = 0;
    std::uint8_t reason = 0;
    std::uint64_t object = 0;
    bool operator==(const NpcPerceptionNotice&) const = default;
};

// What the awareness insertion is handed of an object.
struct NpcAwarenessRecord {
    std::uint64_t object = 0;
    std::int32_t id = -1;
    std::uint8_t life_state = 0;
    std::uint8_t enabled = 0, present = 0, retired = 0;
    std::uint8_t is_actor = 0;
    std::uint8_t pickupable = 0;
    NpcPoint position{};
};

struct NpcPerception {
    std::vector<NpcAwarenessEntry> entries;  // newest first
    NpcPoint last_known_position{};
    float sight_range = 0.0f;
    float view_half_angle = 0.0f;
    std::int32_t last_known_region = -1;
    std::int32_t target_priority = 0;
    std::uint8_t flags = 0;  // bit 0: players count as enemies
    std::uint64_t target = 0;
    std::int32_t target_id = -1;
    std::uint64_t watch = 0;
    std::int32_t watch_id = -1;
    std::int32_t reset_frame = 0;

    std::uint64_t resolve(const NpcPerceptionHost& h, std::uint64_t object, std::int32_t id) const;
    std::size_t find_entry(std::uint64_t object) const;
    const NpcAwarenessEntry* live_entry(std::uint64_t object) const;
    float threat_score(std::uint64_t object) const;
    bool is_enemy(const NpcAiComponent& c, const NpcPerceptionHost& h, std::uint64_t object) const;
    bool in_view_cone(const NpcPerceptionHost& h, const NpcPoint& position, bool use_head,
                      std::int32_t stealth) const;
    bool can_see(const NpcPerceptionHost& h, std::uint64_t object) const;

    void update(NpcAiComponent& c, const NpcPerceptionHost& h, float frame_time,
                std::vector<NpcPerceptionNotice>& notices);
    void set_target(NpcAiComponent& c, const NpcPerceptionHost& h, std::uint64_t object,
                    std::int32_t priority, std::optional<float> hint);
    void update_last_known(NpcAiComponent& c, const NpcPerceptionHost& h, std::uint64_t object,
                           const NpcPoint& position, bool refresh_seen, std::optional<float> hint);
    void add_awareness(const NpcPerceptionHost& h, std::uint64_t object, std::uint8_t reason,
                       float distance, std::vector<NpcPerceptionNotice>& notices);
    // The awareness insertion: returns the dead bodies newly noticed.
    void record_awareness(const NpcAwarenessRecord& record, std::uint8_t reason, float distance,
                          std::vector<std::uint64_t>& bodies);
    void note_visibility(const NpcPerceptionHost& h, std::uint64_t object, bool visible,
                         bool in_view, std::vector<NpcPerceptionNotice>& notices);
    void forget(std::uint64_t object);
    void clear_reported(const NpcPerceptionHost& h, std::uint64_t object);
    void reset(float default_sight_range, std::int32_t frame_count);

private:
    void check_visibility(NpcAiComponent& c, const NpcPerceptionHost& h, std::uint64_t object,
                          std::vector<NpcPerceptionNotice>& notices);
    std::uint64_t next_watch_candidate(const NpcAiComponent& c, const NpcPerceptionHost& h,
                                       std::uint64_t prev) const;
};

// Degrees to the half angle in radians the perception keeps.
float fov_to_half_angle(float degrees);

// The view of a path node as the combat play session hands it to perception.
NpcSenseObject node_sense_object(std::int32_t id, const NpcPoint& position);

// The view of an object, or "NPC perception: no object views
// (NpcPerceptionHost::object)" / "... is not known to the host".
NpcSenseObject perception_view(const NpcPerceptionHost& h, std::uint64_t object);

}  // namespace tovik
