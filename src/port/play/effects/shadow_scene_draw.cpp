/*
 * Turns a frame's shadow slots and receiver batches into draw records in two passes. The first
 * gives each light or reflection slot the next layer number and a slot record; the second resolves
 * each batch record through its entry's slot list to a slot and that slot's layer. The second pass
 * reads the layer table the first one fills, so their order matters. An error thrown midway leaves
 * the output partly filled.
 */
#include "shadow_scene_draw.h"

#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host_slot.h"

namespace tovik {

namespace {

[[noreturn]] void raise_draw_frame_error(std::string_view text) {
    throw std::runtime_error("shadow scene: " + std::string(text));
}

// Marks a slot that owns no shadow-buffer layer; a real layer number is an index into the output
// slots and can't reach this value.
constexpr std::uint64_t kNoLayer = std::numeric_limits<std::uint64_t>::max();

ShadowSlotDraw slot_draw(const ShadowSceneFrame& scene, const ShadowSlot& slot,
                         const ShadowDrawSources& sources) {
    if (slot.caster >= sources.casters.size())
        raise_draw_frame_error("caster without overlay surfaces");
    ShadowSlotDraw d;
    d.clip = slot.clip;
    d.scale = slot.texture_scale;
    d.offset = slot.texture_offset;
    d.first_caster = sources.casters[slot.caster].first;
    d.caster_count = sources.casters[slot.caster].count;
    // The fog is worked out for light slots alone, and not even for those under shadow debug, so
    // its errors can't arise for a reflection.
    if (slot.type == ShadowSlot::kLight) {
        d.type = ShadowSlotDraw::kSilhouette;
        d.silhouette_colour =
            sources.shadow_debug ? 255.0f : static_cast<float>(shadow_fog_casters(scene, slot));
    } else {
        d.type = ShadowSlotDraw::kCharacter;
    }
    return d;
}

ShadowPassDraw pass_draw(const ShadowSlot& slot, std::uint64_t layer,
                         const ShadowSlotRecord& record, bool placed_normals,
                         const ShadowDrawSources& sources) {
    ShadowPassDraw p;
    p.clip = record.clip;
    p.scale = record.texture_scale;
    p.offset = record.texture_offset;
    p.facing = placed_normals ? slot.direction : record.direction;
    // Blood slots own no layer, so they return before the layer check below and leave the pass's
    // slot at its default.
    if (slot.type == ShadowSlot::kBlood) {
        p.type = ShadowPassDraw::kTextureProjector;
        p.projector_texture = host_slot(sources.blood_texture, "ShadowDrawSources", "blood_texture",
                                        " (no projector textures for the blood records)")(slot.tag);
        return p;
    }
    if (layer == kNoLayer) raise_draw_frame_error("slot without a shadow layer");
    p.slot = layer;
    p.type = slot.type == ShadowSlot::kLight ? ShadowPassDraw::kSilhouetteShadow
                                             : ShadowPassDraw::kCharacterShadow;
    return p;
}

}  // namespace

void shadow_draw_frame(const ShadowSceneFrame& scene, const ShadowDrawSources& sources,
                       ShadowDrawFrame& out) {
    out.slots.clear();
    out.receivers.clear();
    // Light and reflection slots take the shadow-buffer layers in slot order.
    std::vector<std::uint64_t> layers(scene.shadows.slots.size(), kNoLayer);
    for (std::size_t s = 0; s < scene.shadows.slots.size(); ++s) {
        const ShadowSlot& slot = scene.shadows.slots[s];
        if (slot.type != ShadowSlot::kLight && slot.type != ShadowSlot::kReflection) continue;
        // Taken before the push, so the layer number equals the index of the record about to be
        // added: slots of type light, blood, reflection get layer 0, none and 1.
        layers[s] = out.slots.size();
        out.slots.push_back(slot_draw(scene, slot, sources));
    }
    for (const ReceiverBatchList& list : scene.receiver_batches) {
        if (sources.receivers == nullptr || list.receiver >= sources.receivers->size())
            raise_draw_frame_error("receiver instance out of range");
        const ShadowReceiverInstance& instance = (*sources.receivers)[list.receiver];
        const ReceiverEntry& entry = scene.shadows.receivers.at(list.entry);
        // This reference holds until the next list adds its record, which may move the earlier
        // ones; nothing within one turn of the loop grows the receiver list.
        ShadowReceiverDraw& r = out.receivers.emplace_back();
        // Count A doubles as the start of the B surfaces: an instance with 5 A and 3 B surfaces is
        // drawn as 3 surfaces from number 5.
        r.first_surface = instance.surface_count_a;
        r.count = instance.surface_count_b;
        const bool placed =
            list.receiver < sources.placed_normals.size() && sources.placed_normals[list.receiver];
        for (const ReceiverBatch& batch : list.batches) {
            std::vector<ShadowPassDraw>& passes = r.pass_lists.emplace_back();
            for (std::size_t i = 0; i < batch.records.size(); ++i) {
                // The batch's first is its offset in the entry's slot list: with first 4, record 2
                // belongs to the slot named at position 6. An index past either list throws from
                // at.
                const std::uint64_t s = entry.slots.at(batch.first + i);
                passes.push_back(pass_draw(scene.shadows.slots.at(s), layers.at(s),
                                           batch.records[i], placed, sources));
            }
        }
    }
}

}  // namespace tovik
