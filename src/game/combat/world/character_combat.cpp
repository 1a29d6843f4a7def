/*
 * Serves the character code from combat: a look change's hit parts and attach slots go to the
 * actor side, and gear drawing gets a set of callbacks over both worlds. The callbacks capture the
 * worlds by reference and ask them at each call, so they must not outlive either one.
 */
#include "character_combat.h"

#include "actor_weapon_block.h"

namespace tovik {

void CombatHitModels::replace_hit_parts(std::uint64_t actor, std::vector<HitPart> parts) {
    actors_.body_switch(actor, std::move(parts));
}

void CombatHitModels::set_attach_slots(std::uint64_t actor, const AttachSet& slots) {
    actors_.set_attach_points(actor, slots, 1);
}

GearCombat gear_combat(CombatWorld& combat, ActorWorldCombat& actors) {
    GearCombat gear;
    gear.actor_count = [&actors] { return actors.actor_count(); };
    gear.attached_models = [&combat](std::uint64_t actor) {
        std::array<std::uint32_t, 10> models{};
        const AttachedModelTable& table = combat.attached_models(actor);
        for (std::size_t p = 0; p < models.size(); ++p)
            models[p] = static_cast<std::uint32_t>(table[p]);
        return models;
    };
    // The accessor takes a byte, so a bare cast would turn point 256 into 0 and answer for the
    // first point. Clamped to 0xFF it stays outside 0..9 and the accessor throws.
    gear.hidden_byte = [&combat](std::uint64_t actor, std::uint32_t point) {
        return combat.hidden_byte(actor, static_cast<std::uint8_t>(point > 0xFF ? 0xFF : point));
    };
    gear.render_byte = [&combat](std::uint64_t actor, std::uint32_t point) {
        return combat.render_byte(actor, static_cast<std::uint8_t>(point > 0xFF ? 0xFF : point));
    };
    gear.attach_point_matrix = [&actors](std::uint64_t actor,
                                         std::uint32_t point) -> std::optional<ConsoleMatrix> {
        // A point too large for a byte gives no matrix here, where the byte queries throw.
        if (point > 0xFF) return std::nullopt;
        const std::optional<CombatMatrix> frame =
            actors.attach_frame(actor, static_cast<std::uint8_t>(point));
        if (!frame) return std::nullopt;
        return console_matrix(*frame);
    };
    gear.live_shells = [&combat](std::uint64_t actor) {
        const ActorWeaponBlock& block = combat.actor_weapon_block(actor);
        std::vector<LiveShell> shells;
        for (const std::uint64_t index : shells_to_draw(block)) {
            const ShellRecord& shell = block.shells[index];
            shells.push_back({shell.mesh_data_offset, shell.mesh_block_count, shell_matrix(shell)});
        }
        return shells;
    };
    return gear;
}

}  // namespace tovik
