/*
 * Decides from corpse snapshots whether a dead NPC's body may go: its flags can forbid that
 * outright, a list of four or more lets its first eligible entry go at once, and otherwise
 * distance from the camera decides.
 */
#include "npc_death.h"

#include <stdexcept>

namespace tovik {

bool corpse_allows_removal(const NpcCorpseView& corpse) {
    if (corpse.enabled != 0 && corpse.present != 0 && corpse.retired == 0 && corpse.pickupable != 0)
        return false;
    return (corpse.ai_flags & 0x04) != 0;
}

namespace {

bool passes(const NpcCorpseView& v) {
    if (!corpse_allows_removal(v) || v.reserved != 0) return false;
    // Death word 7 holds the body back only with a stealth word of 128 or more; 7 with 127 still
    // passes.
    return !(v.death_word == 7 && v.stealth_word >= 128);
}

}  // namespace

bool dead_npc_removable(const NpcCorpseView& own, const std::vector<NpcCorpseView>& listed,
                        std::optional<std::size_t> own_index, const std::array<float, 4>& camera,
                        float search_radius) {
    if (own.life_state != 3 || !passes(own)) return false;
    if (listed.size() >= 4) {
        // The longest listed body that may go is the one to go first.
        for (std::size_t i = 0; i < listed.size(); ++i) {
            if (!passes(listed[i])) continue;
            if (own_index && *own_index == i) return true;
            // Just the first eligible entry matters; a body further down falls through to the
            // distance tests.
            break;
        }
    }
    if (!own.corpse_words) {
        throw std::runtime_error(
            "NPC dead removal 00159020: the actor's eye (virtual +c0) is not hosted");
    }
    const std::array<float, 4> p = own.corpse_words();
    const float dx = p[0] - camera[0];
    const float dy = p[1] - camera[1];
    const float dz = p[2] - camera[2];
    const float d2 = dx * dx + dy * dy + dz * dz;
    // Distances stay squared, so 400 means 20 units, a floor that applies before state_38 is
    // looked at.
    if (d2 < 400.0f) return false;
    if (own.state_38 == 128) return true;
    return d2 >= search_radius * search_radius;
}

}  // namespace tovik
