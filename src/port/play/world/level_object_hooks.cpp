/*
 * Turns population records and disc archives into what the other world hooks look up: packed
 * reference keys, model bounds and animation clips, and chooses the camera for a frame. The
 * archive readers work on a caller's disc and return decoded values; the bounds cache is the one
 * piece of state kept between calls. Data that cannot be used, such as a reference too large to
 * pack, throws instead of being skipped.
 */
#include "level_object_hooks.h"
#include "disc_reading.h"

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "disc_image.h"
#include "hog_archive.h"
#include "ie_screen.h"
#include "host_slot.h"
#include "interact_triggers.h"
#include "ni_event_world.h"
#include "npc_ai_component.h"
#include "path_world.h"
#include "world_message_routing.h"

namespace tovik::play {

std::vector<std::uint32_t> pathed_reference_keys(const PopulationObject& record) {
    std::vector<std::uint32_t> keys;
    for (const PopulationReference& reference : record.references_a) {
        // The first half must fit 8 bits and the second 16, so two different pairs can never pack
        // to one key. The pair (3, 0x12) becomes 0x30012.
        if (reference.first >= 256 || reference.second > 0xffff) {
            throw std::runtime_error("Pathed object " + std::to_string(record.id) +
                                     ": a reference that is not a 0040c480 key");
        }
        keys.push_back((reference.first << 16) | reference.second);
    }
    return keys;
}

void trace_pathed_start(const LevelObjectLists& lists, PathWorld& paths, std::ostream& trace) {
    for (const auto& [kind, id] : lists.world_objects) {
        if (kind != 2) continue;
        const PathMotion& motion = paths.receiver(id);
        // A receiver is asked for pathed objects alone, and one that stands still at the start
        // leaves no trace line.
        if (motion.stopped()) continue;
        trace << "Pathed object " << id << " set moving toward waypoint " << motion.stop_target()
              << " at level start\n";
    }
}

ObjectsHogReader objects_hog_reader(DiscImage& disc, const std::string& level_folder) {
    // The reader holds the disc by reference and the folder name by copy: the disc must outlive
    // it, the caller's string need not.
    return [&disc, level_folder](const std::string& member) {
        return disc.read_hog_member({"GAMEDATA", level_folder, "OBJECTS.HOG"}, member);
    };
}

std::optional<WxmBounds> WxmBoundsCache::population_wxm_bounds(
    const std::vector<PopulationObject>& records, std::uint64_t position) {
    // The position is an index into the records, not an object ID; one past the end throws.
    const PopulationObject& record = records.at(position);
    if (record.model == "no_wxm") return std::nullopt;
    if (const auto cached = cache_.find(record.model); cached != cache_.end()) {
        return cached->second;
    }
    // The last four characters are cut whatever they are: "crate.nif" gives CRATE, so CRATE.WXM is
    // read from CRATE.HOG.
    std::string stem = record.model.size() < 4 ? record.model
                                               : record.model.substr(0, record.model.size() - 4);
    for (char& c : stem) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    const std::vector<std::uint8_t> nested =
        host_slot(reader_, "WxmBoundsCache", "reader")(stem + ".HOG");
    const WxmBounds bounds = read_wxm_header(hog_member_span(nested, stem + ".WXM"));
    // The key is the model name as the record spells it. A read that throws never gets here, so
    // the next call tries again.
    cache_.emplace(record.model, bounds);
    return bounds;
}

AnimationClip read_level_animation_clip(DiscImage& disc, const std::string& member,
                                        std::uint32_t bone_count) {
    const DiscReadingScope reading;
    const std::vector<std::uint8_t> bytes =
        disc.read_hog_member({"GAMEDATA", "COMMON", "SKALEVEL.HOG"}, member);
    return read_animation_clip(bytes, bone_count);
}

float fixed_camera_fov() { return std::bit_cast<float>(0x3f11361eu); }

// The player camera is the starting point, an active takedown replaces it, and a nonzero handle
// that finds a camera wins over both. NI event objects are searched before the level's camera
// records.
CameraFrame ni_event_camera_frame(const CameraFrameSources& sources) {
    CameraFrame frame =
        host_slot(sources.player_camera, "CameraFrameSources", "player_camera")();
    if (sources.camera_override) {
        if (const std::optional<CameraFrame> takedown = sources.camera_override()) frame = *takedown;
    }
    const std::uint64_t handle =
        host_slot(sources.camera_handle, "CameraFrameSources", "camera_handle")();
    if (handle == 0) return frame;
    // An NI event camera stands on the camera stack by its population ID,
    // as a CAM camera does: the actor's world stack keeps population keys.
    if (sources.ni_world != nullptr && handle <= 0xFFFFFFFFu) {
        // The range test above must come before this narrowing: handle 0x100000005 would otherwise
        // become 5 and find the wrong camera.
        const auto id = static_cast<std::uint32_t>(handle);
        if (sources.ni_world->camera_object(id)) {
            const std::optional<ZhMatrix> matrix = sources.ni_world->camera_matrix(id);
            if (!matrix) {
                throw std::runtime_error("NI event camera +50 transform has unestablished rows");
            }
            return {*matrix, fixed_camera_fov()};
        }
    }
    if (sources.cameras != nullptr) {
        for (const PopulationCamera& camera : *sources.cameras) {
            if (camera.id != handle) continue;
            return {object_transform({camera.position.x, camera.position.y, camera.position.z},
                                     camera.basis),
                    fixed_camera_fov()};
        }
    }
    // A handle that names no camera here falls back to the player or takedown frame chosen above.
    return frame;
}

}  // namespace tovik::play
