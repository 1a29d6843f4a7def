/*
 * Builds the table of lights and event objects from a level's population, keeps their world
 * matrices and carries commands to them as messages. Commands such as play go into queue_;
 * take_pending moves them to snapshot_ and deliver applies them in order, unless the host supplies
 * a shared queue. A changed local frame has to be followed by update_world, which also refreshes
 * the descendants. Objects refer to one another by slot, so the table keeps its order after
 * construction. Results, sounds, blasts and light changes collect in vectors until the take_
 * methods empty them.
 */
#include "ni_event_world.h"

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "console_address.h"
#include "host_slot.h"

namespace tovik {

namespace {

constexpr std::string_view kNiEventWorldBundle = "NiEventWorldHost";
constexpr std::string_view kLightLoadReason =
    "00238600 leaves the NIEventLight's local rows 0..2 uninitialised";
constexpr std::string_view kLightRowsReason =
    "00238600 / 0023d1d0 leave the NIEventLight's local rows 0..2 uninitialised";
// asset_world and model_draw compare world_reason with this text to recognise an absent billboard,
// so it serves as a state as well as a message.
constexpr std::string_view kAbsentBillboardReason =
    "0023de10 leaves an absent kind-3 object's world uninitialised";
constexpr std::string_view kUnderBillboardReason =
    "0023ded4: the world under a kind-3 parent (001830d0) is not native";
// A camera handle is this base plus the slot, so slot 3 gives 0x200000003; camera_id subtracts the
// base again.
constexpr std::uint64_t kCameraHandleBase = 0x200000000ull;

float ni_event_world_ck(float x) {
    return ni_checked(x);
}

// The four flags read as one word: a bool is stored as 0 or 1.
bool ni_event_world_all_rows(const std::array<bool, 4>& rows) {
    static_assert(sizeof(rows) == sizeof(std::uint32_t));
    return std::bit_cast<std::uint32_t>(rows) == 0x01010101u;
}

bool is_model(const NiObject& o) {
    return !o.is_light && (o.kind == 1 || o.kind == 3 || o.kind == 6);
}

std::string with_id(std::string_view head, std::uint32_t id, std::string_view tail = {}) {
    std::string text(head);
    text += ni_format_id(id);
    text += tail;
    return text;
}

// Steps a track by what is left to its last key.
template <class Track, class TimeOf>
void step_to_end(Track& track, TimeOf last_time) {
    // A track at time 1.5 whose last key is at 4.0 is stepped by 2.5, so its value and state come
    // from the ordinary step code.
    track.step(ni_event_world_ck(last_time(track) - track.time));
}

}  // namespace

std::string ni_format_id(std::uint32_t id) {
    return hex8(id);
}

// ---------------------------------------------------------------- construction

NiEventWorld::NiEventWorld(const Population& population, NiEventWorldHost host)
    : host_(std::move(host)) {
    // The two callbacks come as a pair: with a shared queue the messages wait outside queue_, and
    // clear_pending could not drop them without the second one.
    if (static_cast<bool>(host_.shared_queue) != static_cast<bool>(host_.pending_clear))
        ni_raise("NI shared queue requires pending-clear callback");
    objects_.reserve(population.event_lights.size() + population.event_objects.size());
    index_.reserve(objects_.capacity());
    // Lights go in before event objects, because add_event_object looks up its children at once
    // and a child may be a light. Among event objects, too, a child has to come before its parent
    // in the population.
    for (const PopulationEventLight& record : population.event_lights) add_light(record);
    for (const PopulationEventObject& record : population.event_objects)
        add_event_object(population, record);
    // The roots can be listed only now, since an object counts as parentless until a later one
    // names it as its child.
    list_roots();
}

void NiEventWorld::list_roots() {
    roots_.clear();
    for (std::size_t slot = 0; slot < objects_.size(); ++slot) {
        const NiObject& o = objects_[slot];
        if (o.parent != -1) continue;
        const bool plain =
            !o.is_light && (o.kind == 0 || o.kind == 1 || o.kind == 4) && o.children.empty();
        // still means that the switch and all three rotation tracks have exactly one key, so
        // stepping them brings no change. step_plain_root relies on this to leave them out.
        bool still = o.switch_track.keys.size() == 1;
        for (const RotationTrack& track : o.rotation_tracks)
            still = still && track.keys.size() == 1;
        roots_.push_back({static_cast<std::uint32_t>(slot), plain, still});
    }
}

// The slot is the table size before the push, so index_ and objects_ stay in step. A duplicate id
// raises before either is touched.
void NiEventWorld::insert(NiObject object) {
    if (index_.contains(object.id)) ni_raise(with_id("duplicate object id ", object.id));
    index_.emplace(object.id, static_cast<std::int32_t>(objects_.size()));
    objects_.push_back(std::move(object));
}

void NiEventWorld::add_light(const PopulationEventLight& record) {
    NiObject o;
    o.is_light = true;
    o.id = record.id;
    // Event objects are limited to kinds 0 to 6, so 7 cannot be mistaken for one of theirs.
    o.kind = 7;
    o.position_track = ni_read_position_keys(record.position_track, "002386a0");
    o.switch_track = ni_read_switch_keys(record.switch_track);
    o.rotation_tracks[0] = ni_read_rotation_keys(record.rotation_track_a);
    o.rotation_tracks[1] = ni_read_rotation_keys(record.rotation_track_b);
    o.light_params = {record.vector_a.x, record.vector_a.y, record.vector_a.z};
    o.light_flag_a = record.byte_a != 0;
    o.light_flag_b = record.byte_b != 0;
    // Just the position row is known at this point, and the row flags say so for local and world
    // alike.
    o.local[3] = o.position_track.value;
    o.local_rows_set = {false, false, false, true};
    o.world = o.local;
    o.world_rows_set = o.local_rows_set;
    o.world_reason = kLightLoadReason;
    insert(std::move(o));
    // A step of zero runs the light once through the normal path, so its world is brought up to
    // date if a track reports a change.
    advance(objects_.size() - 1, 0.0f);
}

void NiEventWorld::add_event_object(const Population& population,
                                    const PopulationEventObject& record) {
    if (record.kind > 6)
        ni_raise("0023c610: kind " + std::to_string(record.kind) +
                 " outside the jump table 004a6fc0");
    NiObject o;
    o.id = record.id;
    o.kind = record.kind;
    // Kinds 0 and 4 stay inactive. For the others active opens the particle, camera, model and
    // beam work, each of which also tests the kind.
    o.active = record.kind != 0 && record.kind != 4;
    o.position_track = ni_read_position_keys(record.position_track, "0023c9e8");
    o.switch_track = ni_read_switch_keys(record.switch_track);
    for (int axis = 0; axis < 3; ++axis)
        o.rotation_tracks[axis] = ni_read_rotation_keys(record.rotation_tracks[axis]);

    const PopulationNisList& nis = population.nis_list;
    for (const PopulationEvent& source : record.events) {
        // The counts include the time in values[0]. They are checked before any value is read,
        // which is what makes the indexing below and in fire_event valid.
        std::size_t expected = 0;
        switch (source.type) {
            case 0:
            case 3:
                expected = 1;
                break;
            case 1:
                expected = 5;
                break;
            case 2:
            case 4:
                expected = 3;
                break;
            default:
                ni_raise("00238a50: event type " + std::to_string(source.type) + " has no time");
        }
        if (source.values.size() != expected) ni_raise("an event with the wrong value count");
        NiEvent event;
        event.type = static_cast<std::uint32_t>(source.type);
        event.values = source.values;
        // event_times runs parallel to events: the index found by the due test is the one
        // fire_event uses.
        o.event_times.push_back(source.values[0]);
        if (source.type == 2 || source.type == 4) {
            std::int64_t index = ni_cvt_w_s(source.values[1]);
            const std::uint32_t category = (record.id >> 16) & 0xFFu;
            // Names for the first category come first in the table, and an object of another
            // category skips past them. With id 0x00050012 the category is 5; if first_word is 3
            // and first_word_count is 40, index 2 becomes 42. The 64-bit index keeps the sum from
            // wrapping.
            if (category != static_cast<std::uint32_t>(nis.first_word))
                index += nis.first_word_count;
            if (index < 0) ni_raise("002397f0: a negative sound index");
            // An index past the table is tolerated here and leaves the event without a name;
            // fire_event raises if that event comes due.
            if (static_cast<std::uint64_t>(index) < nis.names.size()) {
                event.sound_name = nis.names[static_cast<std::size_t>(index)];
                event.has_sound_name = true;
            }
            event.sound_param = ni_cvt_w_s(source.values[2]);
        }
        o.events.push_back(std::move(event));
    }

    rebuild_local(o);
    o.world = o.local;
    o.world_rows_set = o.local_rows_set;
    if (o.active && is_model(o)) {
        for (int i = 0; i < 16; ++i) {
            const float identity = (i / 4 == i % 4) ? 1.0f : 0.0f;
            // Decided from the frame as loaded, and rebuild_local does not revise it. The negated
            // comparison makes a NaN count as different from identity, while -0.0 still equals 0.
            if (!(o.local[i / 4][i % 4] == identity)) o.local_not_identity = true;
        }
    }

    for (const PopulationReference& child : record.references_b) {
        // Both halves must fit, or they would overlap in the packed id. First 5 and second 0x12
        // give 0x00050012.
        if (child.first >= 256 || child.second > 0xFFFF)
            ni_raise("a child reference outside 0040c480's category / index range");
        const std::uint32_t child_id = child.first << 16 | child.second;
        const std::int32_t slot = find(child_id);
        if (slot < 0)
            ni_raise("0023ce4c: child " + ni_format_id(child_id) + " of " +
                     ni_format_id(record.id) + " is not a loaded NIE:/NIL: object");
        o.children.push_back(static_cast<std::uint32_t>(slot));
    }

    insert(std::move(o));
    const std::size_t slot = objects_.size() - 1;
    // The parent links wait for the insert, because the object's own slot is settled there. o has
    // been moved from by now, so the list is read from the table.
    for (const std::uint32_t child : objects_[slot].children)
        objects_[child].parent = static_cast<std::int32_t>(slot);
    if (record.byte_a != 0) {
        // Autoplay is queued like any other play command and takes effect when messages are
        // delivered, not during construction.
        queue_play_mode(slot, 0, false, false);
        ++autoplay_count_;
    }
    update_subtree_again(slot);
}

// update_world already reaches the descendants, and this then repeats it from each one that is not
// a light. In a chain of three objects the last is composed three times.
void NiEventWorld::update_subtree_again(std::size_t slot) {
    update_world(slot);
    for (std::size_t k = 0; k < objects_[slot].children.size(); ++k) {
        const std::uint32_t child = objects_[slot].children[k];
        if (!objects_[child].is_light) update_subtree_again(child);
    }
}

// Works in two stages so that unchanged angles cost no new Euler rows: euler_rows caches the
// result for the last angles, and local_holds_euler_rows tells whether local contains it. The
// position row is written on each call. The world is not touched, so update_world has to follow.
void NiEventWorld::rebuild_local(NiObject& o) {
    const std::array<std::uint32_t, 3> angles = {
        std::bit_cast<std::uint32_t>(o.rotation_tracks[0].value),
        std::bit_cast<std::uint32_t>(o.rotation_tracks[1].value),
        std::bit_cast<std::uint32_t>(o.rotation_tracks[2].value)};
    // The angles are compared bit by bit, so -0.0 and 0.0 count as different, and a NaN with the
    // same bits counts as unchanged.
    if (!o.has_euler_rows || angles != o.euler_angle_bits) {
        o.euler_rows = ni_euler_rows(o.rotation_tracks[0].value, o.rotation_tracks[1].value,
                                     o.rotation_tracks[2].value);
        o.euler_angle_bits = angles;
        o.has_euler_rows = true;
        o.local_holds_euler_rows = false;
    }
    // An object that only moves already holds its rotation rows.
    if (!o.local_holds_euler_rows) {
        o.local[0] = o.euler_rows[0];
        o.local[1] = o.euler_rows[1];
        o.local[2] = o.euler_rows[2];
        o.local_rows_set = {true, true, true, true};
        o.local_holds_euler_rows = true;
    }
    o.local[3] = o.position_track.value;
}

// ---------------------------------------------------------------- lookup

std::int32_t NiEventWorld::find(std::uint32_t id) const {
    const auto it = index_.find(id);
    return it == index_.end() ? -1 : it->second;
}

// The raising form of find: an unknown id ends in an error that carries the caller's label, while
// find answers -1.
std::int32_t NiEventWorld::lookup(std::uint32_t id, std::string_view label) const {
    const std::int32_t slot = find(id);
    if (slot < 0) ni_raise(std::string(label) + ": no NIE:/NIL: object " + ni_format_id(id));
    return slot;
}

bool NiEventWorld::contains(std::uint32_t id) const {
    return find(id) >= 0;
}

NiObject& NiEventWorld::object_of(std::uint32_t id, std::string_view label) {
    return objects_[static_cast<std::size_t>(lookup(id, label))];
}

const NiObject& NiEventWorld::object_of(std::uint32_t id, std::string_view label) const {
    return objects_[static_cast<std::size_t>(lookup(id, label))];
}

// ---------------------------------------------------------------- queries

std::uint32_t NiEventWorld::kind(std::uint32_t id) const {
    return object_of(id, "kind").kind;
}

bool NiEventWorld::present(std::uint32_t id) const {
    return object_of(id, "present").present;
}

bool NiEventWorld::switched_on(std::uint32_t id) const {
    return object_of(id, "switched_on").switch_track.state;
}

bool NiEventWorld::collidable(std::uint32_t id) const {
    return object_of(id, "+2c").enabled;
}

ZhVector NiEventWorld::node_position_of(const NiObject& o) const {
    // The position row is enough here, so this also answers for a light, whose other rows are
    // unset.
    if (!o.world_rows_set[3]) ni_raise(with_id("the position of ", o.id, ": " + o.world_reason));
    return o.world[3];
}

ZhVector NiEventWorld::node_position(std::uint32_t id) const {
    return node_position_of(object_of(id, "node_position"));
}

std::string NiEventWorld::node_reason(std::uint32_t id) const {
    return object_of(id, "node_reason").world_reason;
}

std::optional<ZhMatrix> NiEventWorld::node_world(std::uint32_t id) const {
    const NiObject& o = object_of(id, "node_world");
    // Lights get no matrix from here, because their rows 0 to 2 are never marked as set.
    if (!ni_event_world_all_rows(o.world_rows_set)) return std::nullopt;
    return o.world;
}

std::optional<ZhMatrix> NiEventWorld::particle_world(std::uint32_t id) const {
    const NiObject& o = object_of(id, "particle_world");
    // A particle object that should not be shown gives an empty result; one that should be shown
    // but has no full world raises.
    if (o.is_light || o.kind != 2 || !o.active || !o.present || !o.enabled || !o.switch_track.state)
        return std::nullopt;
    if (!ni_event_world_all_rows(o.world_rows_set))
        ni_raise(with_id("the particle world of ", id, ": " + o.world_reason));
    return o.world;
}

std::optional<ZhMatrix> NiEventWorld::asset_world(std::uint32_t id) const {
    const NiObject& o = object_of(id, "0027a370");
    if (!is_model(o) || !o.active) ni_raise(with_id("0027a370: ", id, " has no asset +140"));
    // An empty result means the loaded local frame was the identity, so the asset needs no matrix
    // of its own.
    if (!o.local_not_identity) return std::nullopt;
    // A billboard that has gone absent lost its world rows at the last update. The last full world
    // answers for it; if there was none, the check below raises.
    if (o.kind == 3 && !o.world_rows_set[0] && o.world_reason == kAbsentBillboardReason &&
        o.has_last_world)
        return ni_event_world_all_rows(o.world_rows_set) ? o.world : o.last_world;
    if (!ni_event_world_all_rows(o.world_rows_set))
        ni_raise(with_id("0027a370: the asset world of ", id, ": " + o.world_reason));
    return o.world;
}

// There are three answers: nothing for a model that is not drawn, world_absent for a billboard
// without a world, and otherwise the world, with an asset matrix added when the loaded frame was
// not the identity.
std::optional<NiModelDraw> NiEventWorld::model_draw(std::uint32_t id) const {
    const NiObject& o = object_of(id, "model_draw");
    if (!is_model(o))
        ni_raise(with_id("model_draw: ", id, " is not a kind-1 / kind-3 / kind-6 NIE (0023c180)"));
    if (!o.active || !o.present || !o.enabled || !o.switch_track.state) return std::nullopt;
    NiModelDraw draw;
    if (o.kind == 3 && !o.world_rows_set[0] && o.world_reason == kAbsentBillboardReason) {
        draw.world_absent = true;
        return draw;
    }
    if (!ni_event_world_all_rows(o.world_rows_set))
        ni_raise(with_id("the model world of ", id, ": " + o.world_reason));
    draw.world = o.world;
    if (o.local_not_identity) {
        draw.asset = o.world;
        draw.has_asset_matrix = true;
    }
    return draw;
}

bool NiEventWorld::model_active(std::uint32_t id) const {
    const NiObject& o = object_of(id, "0023c180");
    if (!is_model(o)) ni_raise(with_id("0023c180: ", id, " is not a kind-1 / kind-3 / kind-6 NIE"));
    return o.active;
}

// A visible model is placed by its asset bounds in world space. An object that is no model, is
// hidden or switched off, or has no bounds to give falls back to its node position.
ZhVector NiEventWorld::bounds_position(std::uint32_t id) const {
    const NiObject& o = object_of(id, "003cd260");
    if (is_model(o) && o.switch_track.state && o.active && o.present && o.enabled) {
        std::optional<WxmBounds> bounds;
        if (o.kind == 6) {
            if (!host_.beam_bounds)
                ni_raise(
                    with_id("the position of ", id, ": the asset bounds 0023a250 are not hosted"));
            bounds =
                host_slot(host_.beam_bounds, kNiEventWorldBundle, "beam_bounds", 0x0023a250)(id);
        } else {
            if (!host_.model_bounds)
                ni_raise(
                    with_id("the position of ", id, ": the asset bounds 0023a250 are not hosted"));
            bounds =
                host_slot(host_.model_bounds, kNiEventWorldBundle, "model_bounds", 0x0023a250)(id);
        }
        if (bounds) {
            if (!ni_event_world_all_rows(o.world_rows_set))
                ni_raise(with_id("the position of ", id, ": " + o.world_reason));
            return transform_wxm_bounds(o.world, bounds);
        }
    }
    return node_position(id);
}

std::optional<std::uint32_t> NiEventWorld::parent_id(std::uint32_t id) const {
    const NiObject& o = object_of(id, "+94");
    if (o.parent < 0) return std::nullopt;
    return objects_[static_cast<std::size_t>(o.parent)].id;
}

float NiEventWorld::rotation_value(std::uint32_t id, std::uint32_t axis) const {
    const NiObject& o = object_of(id, "+144");
    // A light has just two rotation tracks in use, so axis 2 is refused for it though the array
    // has room for three.
    if (o.is_light && axis > 1)
        ni_raise("the rotation track " + std::to_string(axis) + " of NIEventLight " +
                 ni_format_id(id) + " (+170 / +190 only)");
    if (axis > 2) ni_raise("rotation axis " + std::to_string(axis));
    return o.rotation_tracks[axis].value;
}

// The handle is built from the slot, which stays valid because the table does not change after
// construction.
std::optional<std::uint64_t> NiEventWorld::camera_object(std::uint32_t id) const {
    const std::int32_t slot = find(id);
    if (slot < 0) return std::nullopt;
    const NiObject& o = objects_[static_cast<std::size_t>(slot)];
    if (o.is_light || o.kind != 5 || !o.active) return std::nullopt;
    return kCameraHandleBase + static_cast<std::uint64_t>(slot);
}

std::optional<std::uint32_t> NiEventWorld::camera_id(std::uint64_t handle) const {
    if (handle < kCameraHandleBase) return std::nullopt;
    const std::uint64_t slot = handle - kCameraHandleBase;
    // The handle is a plain number from the caller, so its range is checked first, and then that
    // the slot really holds an active camera.
    if (slot >= objects_.size()) return std::nullopt;
    const NiObject& o = objects_[static_cast<std::size_t>(slot)];
    if (o.is_light || o.kind != 5 || !o.active) return std::nullopt;
    return o.id;
}

std::optional<ZhMatrix> NiEventWorld::camera_matrix(std::uint32_t id) const {
    const std::int32_t slot = find(id);
    if (slot < 0) return std::nullopt;
    const NiObject& o = objects_[static_cast<std::size_t>(slot)];
    if (o.is_light || o.kind != 5 || !o.active || !ni_event_world_all_rows(o.camera_rows_set))
        return std::nullopt;
    return o.camera_matrix;
}

// ---------------------------------------------------------------- commands

void NiEventWorld::play(std::uint32_t id) {
    // Mode 0 plays, 1 stops and 2 resets. The three commands are queued, so the object is
    // unchanged until the message is applied.
    queue_play_mode(static_cast<std::size_t>(lookup(id, "Play 00237960")), 0, false, false);
}

void NiEventWorld::stop(std::uint32_t id) {
    queue_play_mode(static_cast<std::size_t>(lookup(id, "Stop 00237930")), 1, false, false);
}

void NiEventWorld::reset(std::uint32_t id) {
    queue_play_mode(static_cast<std::size_t>(lookup(id, "00237900")), 2, false, false);
}

bool NiEventWorld::apply_remote_play_mode(std::uint32_t id, std::uint32_t mode) {
    const std::int32_t slot = find(id);
    if (slot < 0) return false;
    // The remote flag keeps queue_play_mode from announcing the command again, which would send it
    // back and forth between machines.
    queue_play_mode(static_cast<std::size_t>(slot), mode, false, true);
    return true;
}

void NiEventWorld::set_end_state(std::uint32_t id) {
    set_end_state_at(static_cast<std::size_t>(lookup(id, "SetEndState 00237870")));
}

// Acts at once, without a message, on the object and its whole subtree. Each track is stepped to
// its last key and the frames are recomputed; playing is left true.
void NiEventWorld::set_end_state_at(std::size_t slot) {
    NiObject& o = objects_[slot];
    // In position and rotation keys element 0 is the time. back() needs at least one key, which
    // the empty checks below guarantee.
    const auto position_end = [](const PositionTrack& t) { return t.keys.back()[0]; };
    const auto rotation_end = [](const RotationTrack& t) { return t.keys.back()[0]; };
    const auto switch_end = [](const SwitchTrack& t) { return t.keys.back().time; };
    if (o.is_light) {
        for (int axis = 0; axis < 2; ++axis) {
            RotationTrack& track = o.rotation_tracks[axis];
            track.active = true;
            // A loop key of -1 means the track does not loop. A looping track has no end to step
            // to, so it is activated and left where it is.
            if (track.loop_key != -1) continue;
            if (track.keys.empty())
                ni_raise(with_id("00237a20 reads rotation key -1 of NIEventLight ", o.id));
            step_to_end(track, rotation_end);
        }
        o.playing = true;
        if (o.position_track.loop_key == -1) {
            if (o.position_track.keys.empty())
                ni_raise(with_id("0023e5d0 reads position key -1 of NIEventLight ", o.id));
            step_to_end(o.position_track, position_end);
        }
        if (o.switch_track.loop_key == -1) {
            if (o.switch_track.keys.empty())
                ni_raise(with_id("0023e5d0 reads switch key -1 of NIEventLight ", o.id));
            step_to_end(o.switch_track, switch_end);
        }
        o.local_rows_set = {false, false, false, true};
        o.local[3] = o.position_track.value;
        update_world(slot);
    } else {
        o.playing = true;
        if (o.position_track.keys.empty()) ni_raise("0023b4c0 reads position key -1 (+b0 = 0)");
        step_to_end(o.position_track, position_end);
        if (o.switch_track.keys.empty()) ni_raise("0023b4c0 reads switch key -1 (+c8 = 0)");
        step_to_end(o.switch_track, switch_end);
        for (RotationTrack& track : o.rotation_tracks) {
            track.active = true;
            if (track.loop_key != -1) continue;
            if (track.keys.empty()) ni_raise("0023b4c0 reads rotation key -1");
            step_to_end(track, rotation_end);
        }
        // A billboard has no local frame to rebuild: compose_world takes its position straight
        // from the track.
        if (o.kind != 3) rebuild_local(o);
        update_world(slot);
    }
    // The table is fixed after construction, so the child list cannot change
    // under the walk; indexing it again each time is the copy's equivalent.
    for (std::size_t k = 0; k < objects_[slot].children.size(); ++k)
        set_end_state_at(objects_[slot].children[k]);
}

void NiEventWorld::set_enabled(std::uint32_t id, bool enabled) {
    const std::size_t slot =
        static_cast<std::size_t>(lookup(id, enabled ? "Enable 002378d0" : "Disable 002378a0"));
    if (objects_[slot].is_light)
        ni_raise(with_id("Enable / Disable(NIEventOBJ) on NIEventLight ", id));
    set_enabled_at(slot, enabled);
}

void NiEventWorld::set_enabled_at(std::size_t slot, bool enabled) {
    // Lights do not take part, and they have no children to pass the flag on to.
    if (objects_[slot].is_light) return;
    objects_[slot].enabled = enabled;
    for (std::size_t k = 0; k < objects_[slot].children.size(); ++k)
        set_enabled_at(objects_[slot].children[k], enabled);
}

bool NiEventWorld::set_present(std::uint32_t id, bool present) {
    std::int32_t slot = find(id);
    if (slot < 0) return false;
    // Presence belongs to the whole tree: naming a leaf climbs to its root and then changes
    // everything below that.
    while (objects_[static_cast<std::size_t>(slot)].parent >= 0)
        slot = objects_[static_cast<std::size_t>(slot)].parent;
    set_present_at(static_cast<std::size_t>(slot), present);
    return true;
}

// Children are handled before the object itself, and the particle callback runs while its object
// still has the old flag. World matrices are not recomputed here, so an absent billboard loses its
// world at its next update_world.
void NiEventWorld::set_present_at(std::size_t slot, bool present) {
    const NiObject& o = objects_[slot];
    if (!o.is_light && o.kind == 2 && o.active && host_.particle_presence)
        host_slot(host_.particle_presence, kNiEventWorldBundle, "particle_presence")(o.id, present);
    for (std::size_t k = 0; k < objects_[slot].children.size(); ++k)
        set_present_at(objects_[slot].children[k], present);
    objects_[slot].present = present;
}

void NiEventWorld::set_rate(std::uint32_t id, float rate) {
    std::vector<std::size_t> stack{static_cast<std::size_t>(lookup(id, "0023e3d0"))};
    while (!stack.empty()) {
        const std::size_t slot = stack.back();
        stack.pop_back();
        objects_[slot].rate = rate;
        const auto& children = objects_[slot].children;
        // The stack gives back the last entry first, so pushing in reverse visits the children in
        // list order. Lights receive the rate as well.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
}

void NiEventWorld::set_local_rotation_rows(std::uint32_t id, const std::array<ZhVector, 3>& rows) {
    const std::size_t slot = static_cast<std::size_t>(lookup(id, "the +f0 rows (00286eb0)"));
    NiObject& o = objects_[slot];
    if (o.is_light)
        ni_raise(with_id("the tank writes the +f0 rows of NIEventLight ", id,
                         " (the NIL vtable 004dbed0's +120 is not ported)"));
    // Marks the rows as foreign, so the next rebuild_local replaces them with the Euler rows. They
    // hold for as long as no track change or command causes a rebuild.
    o.local_holds_euler_rows = false;
    for (int i = 0; i < 3; ++i) {
        o.local[i] = rows[i];
        o.local_rows_set[i] = true;
    }
    update_world(slot);
}

// silent settles what an unknown id does: it returns false instead of raising. An object that is
// no active camera returns false either way, and true means the camera stack was called.
bool NiEventWorld::camera_action(std::uint32_t id, bool deactivate, bool silent) {
    std::int32_t slot = -1;
    if (silent) {
        slot = find(id);
        if (slot < 0) return false;
    } else {
        slot = lookup(id, deactivate ? "DeactivateCamera 00237650" : "ActivateCamera 00237780");
    }
    const NiObject& o = objects_[static_cast<std::size_t>(slot)];
    if (o.is_light || o.kind != 5 || !o.active) return false;
    if (!host_.camera_stack) ni_raise("NI event camera action without the game camera stack");
    host_slot(host_.camera_stack, kNiEventWorldBundle, "camera_stack")(id, deactivate);
    if (host_.camera_notice)
        host_slot(host_.camera_notice, kNiEventWorldBundle, "camera_notice")(id, deactivate);
    return true;
}

// ---------------------------------------------------------------- transforms

namespace {

// A root that is no billboard takes its local frame as its world.
bool composes_from_local(const NiObject& o) {
    return o.parent < 0 && (o.is_light || o.kind != 3);
}

std::string_view local_world_reason(const NiObject& o) {
    return o.is_light ? kLightRowsReason : std::string_view{};
}

// Before a world with fewer than four rows replaces a full one, the full one
// is kept as the last; while the world is full it is its own last.
void keep_last_full_world(NiObject& o, const std::array<bool, 4>& next_rows) {
    if (!ni_event_world_all_rows(next_rows) && o.has_last_world &&
        ni_event_world_all_rows(o.world_rows_set))
        o.last_world = o.world;
}

}  // namespace

// Refreshes one object's world and then those of its descendants. The old full world has to be
// saved before it is overwritten, since model bounds and draws of an absent billboard may need it
// through asset_world.
void NiEventWorld::update_world(std::size_t slot) {
    std::string_view reason;
    if (composes_from_local(objects_[slot])) {
        // Most objects: copied in place, without a composed frame between.
        NiObject& o = objects_[slot];
        keep_last_full_world(o, o.local_rows_set);
        o.world = o.local;
        o.world_rows_set = o.local_rows_set;
        reason = local_world_reason(o);
    } else {
        // Composition reads the ancestors' local frames, not their stored worlds, so it does not
        // matter whether a parent was updated first.
        const Composed composed = compose_world(slot);
        NiObject& o = objects_[slot];
        keep_last_full_world(o, composed.rows_set);
        o.world = composed.world;
        o.world_rows_set = composed.rows_set;
        reason = composed.reason;
    }
    NiObject& o = objects_[slot];
    // Most frames give the reason the object already holds (none for a root).
    if (o.world_reason != reason) o.world_reason.assign(reason);
    if (ni_event_world_all_rows(o.world_rows_set)) o.has_last_world = true;
    if (!o.is_light && o.active && o.kind == 5) {
        o.camera_matrix = o.world;
        // The camera matrix is the world with its third row reversed: (0, 0, 1) becomes (0, 0,
        // -1). The fourth element of the row stays as it is.
        for (int i = 0; i < 3; ++i) o.camera_matrix[2][i] = -o.camera_matrix[2][i];
        o.camera_rows_set = o.world_rows_set;
    }
    if (o.is_light) return;
    for (std::size_t k = 0; k < objects_[slot].children.size(); ++k)
        update_world(objects_[slot].children[k]);
}

// Climbs to the root and multiplies on the way back, changing nothing. A missing world is reported
// by unset row flags together with a reason, so a caller has to test the flags before it uses the
// matrix.
NiEventWorld::Composed NiEventWorld::compose_world(std::size_t slot) const {
    const NiObject& o = objects_[slot];
    Composed out;
    if (!o.is_light && o.kind == 3) {
        if (!o.present) {
            out.reason = kAbsentBillboardReason;
            return out;
        }
        if (!host_.camera_position) {
            out.reason = "0023e180: the camera object of 004ffc14 is not hosted";
            return out;
        }
        const std::optional<ZhVector> camera =
            host_slot(host_.camera_position, kNiEventWorldBundle, "camera_position", 0x004ffc14)();
        if (!camera) {
            out.reason = "0023e180 writes no world without a camera object (00159570)";
            return out;
        }
        // The position comes from the track, and the rotation is made afresh from the camera's
        // place, so the local rows of a billboard are not used.
        ZhVector p = o.position_track.value;
        if (o.parent >= 0) {
            const Composed parent = compose_world(static_cast<std::size_t>(o.parent));
            if (!ni_event_world_all_rows(parent.rows_set)) {
                out.reason = parent.reason;
                return out;
            }
            p = ni_transform_point(p, parent.world);
        }
        out.world = ni_billboard_matrix(*camera, p);
        out.rows_set = {true, true, true, true};
        return out;
    }
    if (composes_from_local(o)) {
        out.world = o.local;
        out.rows_set = o.local_rows_set;
        out.reason = local_world_reason(o);
        return out;
    }
    const NiObject& parent_object = objects_[static_cast<std::size_t>(o.parent)];
    if (!parent_object.is_light && parent_object.kind == 3) {
        out.reason = kUnderBillboardReason;
        return out;
    }
    const Composed parent = compose_world(static_cast<std::size_t>(o.parent));
    if (!ni_event_world_all_rows(parent.rows_set)) {
        // The parent's reason is handed down, so an object deep in a tree names the ancestor's
        // cause and not its own.
        out.reason = parent.reason;
        return out;
    }
    for (int i = 0; i < 4; ++i) {
        // Unset rows stay unset. A light under a parent gets just its position row, while other
        // objects get all four.
        if (!o.local_rows_set[i]) continue;
        out.world[i] = ni_transform_point(o.local[i], parent.world);
        out.rows_set[i] = true;
    }
    // Filled in even when all four rows are set, so a reason that is not empty does not by itself
    // mean that the world is missing.
    out.reason = kLightRowsReason;
    return out;
}

// ---------------------------------------------------------------- messages

void NiEventWorld::queue_message(Message message) {
    if (host_.shared_queue) {
        // The closure holds its own copy of the message but points to this world, so a world that
        // goes away must first have its entries dropped through pending_clear. apply gets an empty
        // snapshot, since there is none on this path.
        host_slot(host_.shared_queue, kNiEventWorldBundle,
                  "shared_queue")([this, message] { apply(message, {}, 0); });
        return;
    }
    // The number is taken when the message is queued, which lets deliver stop at a bound in the
    // order of queueing.
    message.sequence = next_message_sequence();
    queue_.push_back(message);
}

void NiEventWorld::queue_play_mode(std::size_t slot, std::uint32_t mode, bool from_parent,
                                   bool remote) {
    Message message;
    message.slot = static_cast<std::int32_t>(slot);
    message.mode = mode;
    message.origin_flag = from_parent;
    queue_message(message);
    // Just a command that started here is announced. One passed down by a parent follows from the
    // parent's own announcement, and a remote one came from another machine.
    if (host_.networked && !from_parent && !remote && host_.play_announce)
        host_slot(host_.play_announce, kNiEventWorldBundle, "play_announce")(objects_[slot].id,
                                                                             mode);
}

void NiEventWorld::queue_notice(std::size_t slot, std::int32_t value) {
    Message message;
    message.slot = static_cast<std::int32_t>(slot);
    message.is_notice = true;
    message.value = value;
    queue_message(message);
}

void NiEventWorld::queue_remote(std::uint32_t id, bool beam, std::uint64_t a, std::uint64_t b,
                                std::uint64_t c) {
    const std::int32_t slot = find(id);
    if (slot < 0) return;
    Message message;
    message.slot = slot;
    message.is_beam_hit = beam;
    message.beam_remote = beam;
    message.is_human_seen = !beam;
    message.seen_remote = !beam;
    // The words are stored in the order b, c, a, and apply reads them back from places 2, 0 and 1
    // as a, b and c. The two places have to change together.
    message.remote_words = {b, c, a};
    queue_message(message);
}

void NiEventWorld::queue_remote_beam_hit(std::uint32_t id, std::uint64_t a, std::uint64_t b,
                                         std::uint64_t c) {
    queue_remote(id, true, a, b, c);
}

void NiEventWorld::queue_remote_human_seen(std::uint32_t id, std::uint64_t a, std::uint64_t b,
                                           std::uint64_t c) {
    queue_remote(id, false, a, b, c);
}

std::uint64_t NiEventWorld::take_pending() {
    // One snapshot has to be delivered before the next is taken, or the swap would put its
    // messages back into queue_ and clear them.
    if (!snapshot_.empty()) ni_raise("take_pending() before the previous snapshot was delivered");
    std::swap(queue_, snapshot_);
    queue_.clear();
    return snapshot_.size();
}

// Applies the snapshot in order, in one go or in portions under the control of a pump. Messages
// queued by the handlers go to queue_ and wait for the next snapshot. A pump has to finish the
// snapshot before it returns.
void NiEventWorld::deliver(const Pump& pump) {
    std::vector<Message> local;
    local.swap(snapshot_);
    std::size_t delivered = 0;
    bool delivering = false;
    const auto deliver_through = [&](std::uint64_t bound) {
        if (delivering) ni_raise("recursive NI snapshot delivery");
        delivering = true;
        try {
            // The bound is included: with sequences 4, 7 and 9 a bound of 7 delivers the first two
            // and leaves 9 for a later call.
            while (delivered < local.size() && local[delivered].sequence <= bound) {
                // The count moves on before the message is applied, so a message that throws is
                // not applied a second time.
                const std::size_t position = delivered++;
                apply(local[position], local, position);
            }
        } catch (...) {
            delivering = false;
            throw;
        }
        delivering = false;
    };
    if (pump) {
        // The first function shows the pump the sequence of the next message, or nothing at the
        // end; the second delivers up to a bound.
        MessagePump handle{[&]() -> std::optional<std::uint64_t> {
                               if (delivered >= local.size()) return std::nullopt;
                               return local[delivered].sequence;
                           },
                           deliver_through};
        pump(handle);
        if (delivered != local.size())
            ni_raise("NI dispatch returned with an undelivered snapshot");
    } else {
        deliver_through(std::numeric_limits<std::uint64_t>::max());
    }
    // Keep the buffer for the next frame's snapshot.
    local.clear();
    if (snapshot_.empty() && snapshot_.capacity() < local.capacity()) snapshot_.swap(local);
}

void NiEventWorld::deliver_all() {
    deliver({});
}

void NiEventWorld::clear_pending() {
    // Messages already moved into snapshot_ are not dropped here.
    queue_.clear();
    if (host_.pending_clear) host_slot(host_.pending_clear, kNiEventWorldBundle, "pending_clear")();
}

// Handles one message. Authority decides whether the host's handlers are asked; without it,
// sightings, hits and notices are still recorded, as not handled, and a play mode is still
// applied. Outside a networked game authority is true.
void NiEventWorld::apply(const Message& message, std::span<const Message> snapshot,
                         std::size_t position) {
    bool authority = true;
    if (host_.networked) {
        authority = host_.message_authority
                        ? host_slot(host_.message_authority, kNiEventWorldBundle,
                                    "message_authority")(message, snapshot, position)
                        : host_.default_authority;
    }
    const NiObject& o = objects_[static_cast<std::size_t>(message.slot)];
    const std::uint64_t a = message.remote_words[2];
    const std::uint64_t b = message.remote_words[0];
    const std::uint64_t c = message.remote_words[1];
    if (message.is_human_seen) {
        bool handled = false;
        if (authority) {
            if (message.seen_remote) {
                if (host_.remote_seen_handler)
                    handled = host_slot(host_.remote_seen_handler, kNiEventWorldBundle,
                                        "remote_seen_handler")(o.id, a, b, c);
            } else if (host_.seen_handler) {
                handled = host_slot(host_.seen_handler, kNiEventWorldBundle, "seen_handler")(
                    o.id, message.actor);
            }
        }
        human_seen_.push_back({o.id, message.actor, handled});
        return;
    }
    if (message.is_beam_hit) {
        bool handled = false;
        if (authority) {
            if (message.beam_remote) {
                if (host_.remote_beam_hit_handler)
                    handled = host_slot(host_.remote_beam_hit_handler, kNiEventWorldBundle,
                                        "remote_beam_hit_handler")(o.id, a, b, c);
            } else if (host_.beam_hit_handler) {
                handled = host_slot(host_.beam_hit_handler, kNiEventWorldBundle, "beam_hit_handler",
                                    0x003c9420)(o.id, message.actor);
            }
        }
        beam_hits_.push_back({o.id, message.actor, message.hit_flags, handled});
        return;
    }
    if (message.is_notice) {
        const bool handled = authority && host_.notice_handler &&
                             host_slot(host_.notice_handler, kNiEventWorldBundle, "notice_handler")(
                                 o.id, message.value);
        notices_.push_back({o.id, message.value, handled});
        return;
    }
    // A true answer from the intercept swallows the command, whatever its mode.
    if (authority && host_.play_intercept &&
        host_slot(host_.play_intercept, kNiEventWorldBundle, "play_intercept")(o.id))
        return;
    apply_play_mode(static_cast<std::size_t>(message.slot), message.mode);
}

// Carries out play, stop or reset on one object. Children are reached through new messages, so
// their change comes when those are delivered and not in this call. An unknown mode is ignored for
// a light and raises for an event object.
void NiEventWorld::apply_play_mode(std::size_t slot, std::uint32_t mode) {
    NiObject& o = objects_[slot];
    if (o.is_light) {
        switch (mode) {
            case 0:
                o.rotation_tracks[0].active = true;
                o.rotation_tracks[1].active = true;
                o.playing = true;
                return;
            case 1:
                o.playing = false;
                return;
            case 2: {
                for (int axis = 0; axis < 2; ++axis) {
                    RotationTrack& track = o.rotation_tracks[axis];
                    track.time = 0.0f;
                    // In a rotation key element 0 is the time and element 1 the value, so this
                    // returns the track to its first value.
                    if (!track.keys.empty()) track.value = track.keys[0][1];
                }
                if (o.position_track.keys.empty() || o.switch_track.keys.empty())
                    ni_raise(
                        with_id("0023e900: the NIEventLight reset reads the first position / "
                                "switch key of ",
                                o.id, ", which has none"));
                o.position_track.time = 0.0f;
                o.switch_track.time = 0.0f;
                const auto& first = o.position_track.keys[0];
                // A light takes all four numbers of its first position key, while the reset of an
                // event object below sets the fourth to 1.0.
                o.position_track.value = {first[1], first[2], first[3], first[4]};
                o.local_rows_set = {false, false, false, true};
                o.local[3] = o.position_track.value;
                o.switch_track.state = o.switch_track.keys[0].state;
                advance(slot, 0.0f);
                o.playing = false;
                return;
            }
            default:
                return;
        }
    }
    switch (mode) {
        case 0:
            for (RotationTrack& track : o.rotation_tracks) track.active = true;
            // From here on the event clock runs and due events fire. Play does not set the clock
            // back, so playing after a stop goes on from where it stood.
            o.events_armed = true;
            for (std::size_t k = 0; k < o.children.size(); ++k)
                queue_play_mode(o.children[k], 0, true, false);
            o.playing = true;
            return;
        case 1:
            for (std::size_t k = 0; k < o.children.size(); ++k)
                queue_play_mode(o.children[k], 1, true, false);
            o.playing = false;
            return;
        case 2: {
            for (RotationTrack& track : o.rotation_tracks) {
                track.time = 0.0f;
                if (!track.keys.empty()) track.value = track.keys[0][1];
            }
            o.event_clock = -0.0f;
            // Events are disarmed before the advance further down, so the reset itself fires none
            // of them; the next play arms them again.
            o.events_armed = false;
            o.position_track.time = 0.0f;
            o.switch_track.time = 0.0f;
            const auto& first = o.position_track.keys[0];
            o.position_track.value = {first[1], first[2], first[3], 1.0f};
            // The local frame is rebuilt directly because the zero step below returns early for
            // most kinds if no track reports a change.
            rebuild_local(o);
            if (o.active && o.kind == 2) {
                if (!host_.particle_reset)
                    ni_raise(
                        "0023bb58: the particle asset's reset (virtuals +60 / +5c) is not hosted");
                host_slot(host_.particle_reset, kNiEventWorldBundle, "particle_reset",
                          0x0023bb58)(o.id);
            }
            advance(slot, 0.0f);
            objects_[slot].playing = false;
            for (std::size_t k = 0; k < objects_[slot].children.size(); ++k)
                queue_play_mode(objects_[slot].children[k], 2, true, false);
            return;
        }
        default:
            ni_raise("0023b7d0: SHUTTLE mode " + std::to_string(mode));
    }
}

std::vector<NiNoticeResult> NiEventWorld::take_notices() {
    // Hands over the records gathered since the last call and leaves an empty list, so each record
    // is returned once. The other take_ methods below work the same way.
    return std::exchange(notices_, {});
}
std::vector<NiBeamHitResult> NiEventWorld::take_beam_hits() {
    return std::exchange(beam_hits_, {});
}
std::vector<NiHumanSeenResult> NiEventWorld::take_human_seen() {
    return std::exchange(human_seen_, {});
}
std::vector<NiSoundRecord> NiEventWorld::take_sounds() {
    return std::exchange(sounds_, {});
}
std::vector<NiBlastRecord> NiEventWorld::take_blasts() {
    return std::exchange(blasts_, {});
}
std::vector<NiLightChange> NiEventWorld::take_light_changes() {
    return std::exchange(light_changes_, {});
}

}  // namespace tovik
