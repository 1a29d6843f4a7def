/*
 * Builds the HUD's lookup callbacks over one shared, read-only set of sources. Position and pose
 * queries ask the combat session and then the fallback record, and the two text queries go through
 * the localization table. The factory moves the sources into shared ownership and the callbacks
 * keep them alive, so they may outlast the caller's copy. The localization table is held by plain
 * pointer and must outlive them.
 */
#include "hud_frame_callbacks.h"

#include <memory>
#include <stdexcept>

#include "localization.h"

namespace tovik::play {
namespace {

using SharedSources = std::shared_ptr<const HudFrameSources>;

// The combat session's position, else the fallback's; the caller's text
// when there is no combat session.
std::optional<HudPosition> combat_or_fallback_position(const HudFrameSources& sources,
                                                       std::uint32_t id, std::uint32_t kind,
                                                       const char* without_combat) {
    // The session is required even when the fallback could answer, so this check comes before both
    // lookups.
    if (!sources.combat_session) throw std::runtime_error(without_combat);
    if (sources.combat_position) {
        if (std::optional<HudPosition> found = sources.combat_position(id, kind)) return found;
    }
    if (sources.fallback) {
        // A record is returned even for an unknown object; its position counts only when found is
        // set.
        const HudObjectRecord record = sources.fallback(id);
        if (record.found) return record.position;
    }
    return std::nullopt;
}

std::optional<std::string> hud_localized(const HudFrameSources& sources, std::string_view key) {
    if (sources.localization == nullptr) return std::nullopt;
    const std::optional<std::string_view> text = sources.localization->text_for_key(key);
    if (!text) return std::nullopt;
    // The table hands out a view, so the text is copied into a string the caller owns.
    return std::string(*text);
}

}  // namespace

HudFrameCallbacks make_hud_frame_callbacks(HudFrameSources sources) {
    const SharedSources shared = std::make_shared<const HudFrameSources>(std::move(sources));
    HudFrameCallbacks callbacks;
    callbacks.tracker_position = [shared](std::uint32_t id, std::uint32_t kind) {
        return combat_or_fallback_position(
            *shared, id, kind,
            "003e9880: a target-lock tracker without the combat session (0040c540 not hosted)");
    };
    callbacks.edge_callout_position = [shared](std::uint32_t id, std::uint32_t kind) {
        return combat_or_fallback_position(
            *shared, id, kind,
            "002434f0: an hscallout_bottom callout without the combat session (0040c540 not "
            "hosted)");
    };
    // Unlike the position lookups, this works without a combat session: the answer then rests on
    // the fallback alone, and is false when that is empty too.
    callbacks.marker_object_alive = [shared](std::uint32_t id) {
        if (shared->combat_session && shared->combat_has_actor && shared->combat_has_actor(id))
            return true;
        return shared->fallback && shared->fallback(id).found;
    };
    callbacks.map_sprite_pose = [shared](std::uint32_t id) -> std::optional<IeMatrix> {
        // An empty pose from the session is no final answer; the fallback is still asked.
        if (shared->combat_session && shared->combat_blip_pose) {
            if (std::optional<IeMatrix> pose = shared->combat_blip_pose(id)) return pose;
        }
        if (shared->fallback) {
            const HudObjectRecord record = shared->fallback(id);
            if (record.found) return record.pose;
        }
        return std::nullopt;
    };
    callbacks.pda_text_of_key = [shared](const std::string& key) {
        return hud_localized(*shared, key);
    };
    callbacks.marker_label_text = [shared](std::string_view key) {
        return hud_localized(*shared, key);
    };
    return callbacks;
}

}  // namespace tovik::play
