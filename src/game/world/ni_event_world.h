#pragma once
// A level's NI event objects: the scripted, keyframe-animated objects of the
// population's NIE section (models, billboards, particle objects, security
// cameras, beams, grouping nodes) and its NIL section (event lights). They
// form parent/child trees; commands become queued messages delivered once a
// frame, `step` advances tracks and fires timed events, and everything an
// object does outside the world goes through the host's callbacks.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "level_lights.h"
#include "ni_tracks.h"
#include "object_damage.h"
#include "path_world.h"
#include "population.h"
#include "zh_rotation.h"

namespace tovik {

struct NiEvent {
    std::uint32_t type = 0;  // 0..4
    std::vector<float> values;
    std::string sound_name;
    bool has_sound_name = false;
    std::int32_t sound_param = 0;
};

struct NiObject {
    // What a playing object's step reads and writes comes first, the rest
    // after it: a step over the world then touches fewer cache lines an
    // object.
    bool is_light = false;
    bool active = false;  // kind neither 0 nor 4; never for lights
    bool playing = false;
    bool present = false;
    bool enabled = true;
    bool events_armed = false;
    // Whether a world with all four rows set was ever kept (`world` itself
    // while its rows are all set, else `last_world`).
    bool has_last_world = false;
    std::uint32_t kind = 0;  // 0..6 for event objects, 7 for lights
    std::int32_t parent = -1;
    float rate = 1.0f;
    float event_clock = 0.0f;
    std::vector<std::uint32_t> children;
    PositionTrack position_track;
    SwitchTrack switch_track;
    std::array<RotationTrack, 3> rotation_tracks;
    std::vector<float> event_times;
    // The angles the last Euler rows built came from: the rows depend on
    // their angles alone, so an object that only moves reuses them.
    std::array<std::uint32_t, 3> euler_angle_bits{};
    bool has_euler_rows = false;
    // Whether local rows 0..2 still hold euler_rows (nothing wrote them
    // since), so a step that only moves writes row 3 alone.
    bool local_holds_euler_rows = false;
    ZhMatrix local{};
    std::array<bool, 4> local_rows_set{};
    ZhMatrix world{};
    std::array<bool, 4> world_rows_set{};
    std::string world_reason;
    // Read only when the angles change.
    std::array<ZhVector, 3> euler_rows{};
    std::uint32_t id = 0;
    bool local_not_identity = false;
    std::vector<NiEvent> events;
    std::array<float, 3> light_params{};
    bool light_flag_a = false;
    bool light_flag_b = false;
    std::uint64_t pool_index = 0;
    bool holds_pool_entry = false;
    ZhMatrix camera_matrix{};
    std::array<bool, 4> camera_rows_set{};
    std::int32_t camera_countdown = 0;
    // The last world with all four rows set is `world` itself while its rows
    // are all set; `last_world` takes it only when a frame with fewer rows
    // replaces it, so a step copies no frame for it.
    ZhMatrix last_world{};
};

// What the queue holds for one object.
struct NiMessage {
    std::int32_t slot = 0;
    bool is_notice = false;
    std::uint32_t mode = 0;  // 0 Play, 1 Stop, 2 Reset
    bool origin_flag = false;
    std::int32_t value = 0;
    bool is_beam_hit = false;
    bool beam_remote = false;
    std::uint64_t actor = 0;
    std::uint32_t hit_flags = 0;
    bool is_human_seen = false;
    bool seen_remote = false;
    // The remote queue call's (a, b, c) stored as (b, c, a).
    std::array<std::uint64_t, 3> remote_words{};
    std::uint64_t sequence = 0;
};

struct NiBlastRecord {
    std::uint32_t id = 0;
    std::int32_t blast_type = 0;
    std::array<float, 3> values{};
    ZhVector position{};
    bool operator==(const NiBlastRecord&) const = default;
};

struct NiSoundRecord {
    std::uint32_t id = 0;
    std::string sound_name;
    bool has_name = true;
    std::int32_t sound_param = 0;
    bool stop = false;
    bool operator==(const NiSoundRecord&) const = default;
};

struct NiNoticeResult {
    std::uint32_t id = 0;
    std::int32_t value = 0;
    bool handled = false;
    bool operator==(const NiNoticeResult&) const = default;
};

struct NiBeamHitResult {
    std::uint32_t id = 0;
    std::uint64_t actor = 0;
    std::uint32_t hit_flags = 0;
    bool handled = false;
    bool operator==(const NiBeamHitResult&) const = default;
};

struct NiHumanSeenResult {
    std::uint32_t id = 0;
    std::uint64_t actor = 0;
    bool handled = false;
    bool operator==(const NiHumanSeenResult&) const = default;
};

struct NiLightChange {
    std::uint32_t id = 0;
    bool on = false;
    std::uint64_t pool_index = 0;
    ZhVector position{};
    std::array<std::uint32_t, 2> light_values{};
    bool operator==(const NiLightChange&) const = default;
};

// A player as a beam sees it: the hit box in the box's own frame.
struct NiBeamPlayer {
    std::uint64_t actor = 0;
    ZhMatrix box_matrix{};
    WxmBounds box;
};

// A player as a security camera sees it.
struct NiCameraPlayer {
    std::uint64_t actor = 0;
    ZhVector position{};
};

// The record the line-of-sight service gets; the fixed fields pass through.
struct NiLineOfSightQuery {
    ZhVector start{};
    ZhVector direction{};
    std::uint64_t actor = 0;
    std::uint64_t zero = 0;
    std::uint32_t four = 4;
    bool flag = false;
    float one = 1.0f;
    std::uint32_t zero_b = 0;
    bool operator==(const NiLineOfSightQuery&) const = default;
};

struct NiModelDraw {
    ZhMatrix world{};
    ZhMatrix asset{};
    bool has_asset_matrix = false;
    bool world_absent = false;
};

// The world's view of the play session; an empty callback is "not hosted".
struct NiEventWorldHost {
    std::function<void(const NiBlastRecord&)> blast;
    std::function<bool(std::uint32_t id, std::int32_t value)> notice_handler;
    LevelLights* light_manager = nullptr;
    std::function<void(std::uint32_t id, float t, const std::optional<ZhMatrix>& world)>
        particle_update;
    std::function<void(std::uint32_t id, bool present)> particle_presence;
    std::function<void(std::uint32_t id)> particle_reset;
    std::function<std::optional<WxmBounds>(std::uint32_t id)> model_bounds;
    std::function<std::optional<ZhVector>()> camera_position;
    std::function<void(const NiSoundRecord&)> sound_manager;
    std::function<WxmBounds(std::uint32_t id)> beam_bounds;
    std::function<std::optional<NiBeamPlayer>(int slot)> player_slot;
    std::function<std::int32_t(std::uint64_t actor, const ZhVector& start,
                               const ZhVector& direction)>
        hit_volumes;
    std::function<bool(std::uint32_t id, std::uint64_t actor)> beam_hit_handler;
    std::function<void(std::uint32_t id, std::uint64_t actor)> beam_host_route;
    std::function<bool(std::uint32_t id, std::uint64_t a, std::uint64_t b, std::uint64_t c)>
        remote_beam_hit_handler;
    bool default_authority = false;
    // Takes over queueing: the closure applies the message when invoked.
    std::function<std::int32_t(std::function<void()> deliver)> shared_queue;
    std::function<void()> pending_clear;
    std::function<void(std::uint32_t id, std::uint32_t mode)> play_announce;
    std::function<bool(std::uint32_t id)> play_intercept;
    std::function<bool(const NiMessage& message, std::span<const NiMessage> snapshot,
                       std::size_t position)>
        message_authority;
    std::function<bool()> beam_authority;
    std::function<std::optional<NiCameraPlayer>(int slot)> camera_player_slot;
    // True when the line is blocked.
    std::function<bool(const NiLineOfSightQuery&)> line_of_sight;
    std::function<bool(std::uint32_t id, std::uint64_t actor)> seen_handler;
    std::function<bool(std::uint32_t id, std::uint64_t a, std::uint64_t b, std::uint64_t c)>
        remote_seen_handler;
    bool networked = false;
    std::function<void(std::uint32_t id, bool deactivate)> camera_stack;
    std::function<void(std::uint32_t id, bool deactivate)> camera_notice;
};

// The object ID as the world's messages print it.
std::string ni_format_id(std::uint32_t id);

// The world end points of a beam whose model has these bounds.
std::array<ZhVector, 2> ni_beam_segment(const WxmBounds& bounds, const ZhMatrix& world);

// Whether the segment A..B touches the box.
bool ni_segment_hits_box(const WxmBounds& box, const ZhVector& a, const ZhVector& b);

// The line-of-sight query of a camera that has `point` in view, none when
// the point is outside it.
std::optional<NiLineOfSightQuery> ni_camera_sees(float half_angle, float far_distance,
                                                 const ZhMatrix& camera, const ZhVector& point,
                                                 std::uint64_t actor);

class NiEventWorld {
public:
    using Message = NiMessage;
    // One shape of pump for every queue that shares the message sequence.
    using MessagePump = PathWorld::MessagePump;
    using Pump = std::function<void(MessagePump&)>;

    // Every reason is one of the world's fixed texts, so composing a world
    // allocates nothing.
    struct Composed {
        ZhMatrix world{};
        std::array<bool, 4> rows_set{};
        std::string_view reason;
    };

    NiEventWorld(const Population& population, NiEventWorldHost host);
    NiEventWorld(const NiEventWorld&) = delete;
    NiEventWorld& operator=(const NiEventWorld&) = delete;

    // Lookup.
    std::int32_t find(std::uint32_t id) const;
    std::int32_t lookup(std::uint32_t id, std::string_view label) const;
    bool contains(std::uint32_t id) const;
    const std::vector<NiObject>& objects() const { return objects_; }
    std::uint32_t autoplay_count() const { return autoplay_count_; }

    // Queries.
    std::uint32_t kind(std::uint32_t id) const;
    bool present(std::uint32_t id) const;
    bool switched_on(std::uint32_t id) const;
    bool collidable(std::uint32_t id) const;
    ZhVector node_position(std::uint32_t id) const;
    std::string node_reason(std::uint32_t id) const;
    std::optional<ZhMatrix> node_world(std::uint32_t id) const;
    std::optional<ZhMatrix> particle_world(std::uint32_t id) const;
    std::optional<ZhMatrix> asset_world(std::uint32_t id) const;
    std::optional<NiModelDraw> model_draw(std::uint32_t id) const;
    bool model_active(std::uint32_t id) const;
    ZhVector bounds_position(std::uint32_t id) const;
    std::optional<std::uint32_t> parent_id(std::uint32_t id) const;
    float rotation_value(std::uint32_t id, std::uint32_t axis) const;
    std::optional<std::uint64_t> camera_object(std::uint32_t id) const;
    std::optional<std::uint32_t> camera_id(std::uint64_t handle) const;
    std::optional<ZhMatrix> camera_matrix(std::uint32_t id) const;

    // Commands.
    void play(std::uint32_t id);
    void stop(std::uint32_t id);
    void reset(std::uint32_t id);
    bool apply_remote_play_mode(std::uint32_t id, std::uint32_t mode);
    void set_end_state(std::uint32_t id);
    void set_enabled(std::uint32_t id, bool enabled);
    bool set_present(std::uint32_t id, bool present);
    void set_rate(std::uint32_t id, float rate);
    void set_local_rotation_rows(std::uint32_t id, const std::array<ZhVector, 3>& rows);
    bool camera_action(std::uint32_t id, bool deactivate, bool silent);

    // Transforms.
    void update_world(std::size_t slot);
    Composed compose_world(std::size_t slot) const;

    // Messages.
    void queue_play_mode(std::size_t slot, std::uint32_t mode, bool from_parent, bool remote);
    void queue_notice(std::size_t slot, std::int32_t value);
    void queue_remote_beam_hit(std::uint32_t id, std::uint64_t a, std::uint64_t b, std::uint64_t c);
    void queue_remote_human_seen(std::uint32_t id, std::uint64_t a, std::uint64_t b,
                                 std::uint64_t c);
    std::uint64_t take_pending();
    void deliver(const Pump& pump);
    void deliver_all();
    void clear_pending();
    std::size_t queued() const { return queue_.size(); }

    std::vector<NiNoticeResult> take_notices();
    std::vector<NiBeamHitResult> take_beam_hits();
    std::vector<NiHumanSeenResult> take_human_seen();
    std::vector<NiSoundRecord> take_sounds();
    std::vector<NiBlastRecord> take_blasts();
    std::vector<NiLightChange> take_light_changes();

    // The per-frame update. `step_each_root` is the same frame walked
    // through update_object for every root, the way every object was stepped
    // before the plain roots took their own pass.
    void step(float frame_time);
    void step_each_root(float frame_time);
    void update_object(std::size_t slot, float t);
    void advance(std::size_t slot, float t);
    void fire_event(std::size_t slot, std::size_t index);
    void update_light(std::size_t slot);
    void update_camera(std::size_t slot);
    void update_beam(std::size_t slot);

private:
    struct Delivery;

    NiObject& object_of(std::uint32_t id, std::string_view label);
    const NiObject& object_of(std::uint32_t id, std::string_view label) const;
    void add_light(const PopulationEventLight& record);
    void add_event_object(const Population& population, const PopulationEventObject& record);
    void insert(NiObject object);
    void update_subtree_again(std::size_t slot);
    void list_roots();
    void step_plain_root(std::size_t slot, float t, bool still);
    void rebuild_local(NiObject& object);
    void queue_message(Message message);
    void queue_remote(std::uint32_t id, bool beam, std::uint64_t a, std::uint64_t b,
                      std::uint64_t c);
    void apply(const Message& message, std::span<const Message> snapshot, std::size_t position);
    void apply_play_mode(std::size_t slot, std::uint32_t mode);
    void release_light(NiObject& object);
    void set_end_state_at(std::size_t slot);
    void set_present_at(std::size_t slot, bool present);
    void set_enabled_at(std::size_t slot, bool enabled);
    ZhVector node_position_of(const NiObject& object) const;

    NiEventWorldHost host_;
    std::vector<NiObject> objects_;
    std::unordered_map<std::uint32_t, std::int32_t> index_;
    std::vector<Message> queue_;
    std::vector<Message> snapshot_;
    std::vector<NiNoticeResult> notices_;
    std::vector<NiBeamHitResult> beam_hits_;
    std::vector<NiHumanSeenResult> human_seen_;
    std::vector<NiSoundRecord> sounds_;
    std::vector<NiBlastRecord> blasts_;
    std::vector<NiLightChange> light_changes_;
    // The roots in slot order, each marked plain when it is a childless
    // object of kind 0, 1 or 4: kind, tree and light-ness never change after
    // construction, so a step walks this list instead of every object's
    // parent and takes a plain root's short way without update_object's
    // tests. `still` marks one whose rotation and switch tracks all hold one
    // key: they never change (a reset gives them their one key's value
    // again), so its step neither reads them nor tests its angles.
    struct Root {
        std::uint32_t slot = 0;
        bool plain = false;
        bool still = false;
    };
    std::vector<Root> roots_;
    std::uint32_t autoplay_count_ = 0;
    bool delivering_ = false;
};

}  // namespace tovik
