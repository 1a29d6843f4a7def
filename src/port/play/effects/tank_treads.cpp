/*
 * Checks tread models, reads the speeds set in their materials and writes new speeds to their
 * animators, each time starting from an id looked up in the host's model map. Reading goes to the
 * model's material data while writing goes to the entry's animators.
 */
#include "tank_treads.h"

#include <bit>
#include <stdexcept>
#include <string>

#include "ni_event_world.h"
#include "tank_create_body.h"

namespace tovik::play {
namespace {

const TreadModelEntry& tread_entry(const std::map<std::uint32_t, TreadModelEntry>& models, std::uint32_t id) {
    const auto found = models.find(id);
    // An unknown id raises, so the two speed methods need a map entry even where they accept one
    // with no model or no animators.
    if (found == models.end()) throw std::out_of_range("invalid map<K, T> key");
    return found->second;
}

}  // namespace

bool TankTreadHost::tread_model_check(std::uint32_t id) const {
    const std::uint32_t kind = tank_nie_world(world).kind(id);
    // The kind is tested before the map is searched, so an id of another kind is reported as such
    // even when it has no model loaded. Failure is always a throw; the method never returns false.
    if (kind != 1 && kind != 3 && kind != 6) {
        throw std::runtime_error("Tank 00287ad4: tread model NIE " + std::to_string(id) + " is kind " +
                                 std::to_string(kind) + " (0023c180 answers 0)");
    }
    const auto found = models.find(id);
    if (found == models.end() || found->second.model == nullptr) {
        throw std::runtime_error("Tank 00287ab0: the asset of tread model NIE " + std::to_string(id) +
                                 " (0023c3c0) is not loaded");
    }
    return true;
}

std::vector<std::array<float, 2>> TankTreadHost::tread_speeds(std::uint32_t id) const {
    const TreadModelEntry& entry = tread_entry(models, id);
    std::vector<std::array<float, 2>> speeds;
    if (entry.model == nullptr) return speeds;
    const std::vector<WxmMaterial>& materials = entry.model->materials;
    // Stops once two speeds are found, so later materials aren't examined. With material kinds 0,
    // 1, 1, 2 the second and third give the speeds and the last raises nothing.
    for (std::uint64_t i = 0; i < entry.material_count && speeds.size() < 2; ++i) {
        const std::uint64_t at = entry.first_material + i;
        if (at >= materials.size()) {
            throw std::runtime_error("Tank: tread model NIE " + std::to_string(id) +
                                     " names a material past its model's");
        }
        const WxmMaterial& material = materials[static_cast<std::size_t>(at)];
        const int kind = material_animation_kind(material.flags);
        if (kind == 0) continue;
        if (kind == 2) {
            throw std::runtime_error("Tank 00287af4: a texture-frame animator on tread model NIE " +
                                     std::to_string(id) + " (its +14 / +18 are not speeds)");
        }
        // The animation words hold float bits, so they are reinterpreted rather than converted as
        // numbers.
        speeds.push_back({std::bit_cast<float>(material.animation[0]), std::bit_cast<float>(material.animation[1])});
    }
    return speeds;
}

void TankTreadHost::set_tread_speed(std::uint32_t id, std::uint64_t index, float u, float v) const {
    const TreadModelEntry& entry = tread_entry(models, id);
    // An entry without animators ignores the speed whatever the index is. Once it has some, an
    // index past the end and an animator of another type both end in the error below.
    if (entry.animators.empty()) return;
    auto* scroll = index < entry.animators.size()
                       ? dynamic_cast<UvScrollAnimator*>(entry.animators[static_cast<std::size_t>(index)])
                       : nullptr;
    if (scroll == nullptr) {
        throw std::runtime_error("Tank 002859e8: tread animator " + std::to_string(index) + " of NIE " +
                                 std::to_string(id) + " is not a UV scroll");
    }
    scroll->u_rate = u;
    scroll->v_rate = v;
}

}  // namespace tovik::play
