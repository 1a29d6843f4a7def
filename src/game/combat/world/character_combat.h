#pragma once
// What the character code reads and changes of combat, served by the combat
// world and its actor side: the hit models a look change replaces, and the
// attached weapon models, attach frames and shells the gear drawing reads.

#include <cstdint>
#include <vector>

#include "actor_world_combat.h"
#include "combat_world.h"
#include "gun_model_draw.h"
#include "player_look.h"

namespace tovik {

// A look change's hit parts become a body switch (the gore follows the part
// count); its attach slots become the actor's built attach points.
class CombatHitModels final : public CharacterHitModels {
public:
    explicit CombatHitModels(ActorWorldCombat& actors) : actors_(actors) {}
    void replace_hit_parts(std::uint64_t actor, std::vector<HitPart> parts) override;
    void set_attach_slots(std::uint64_t actor, const AttachSet& slots) override;

private:
    ActorWorldCombat& actors_;
};

// The gear drawing's view of the combat world: actor count, attached models,
// hidden and render bytes, attach point frames and live shells. The
// backpacks and the thrown projectiles are the play session's and stay empty.
GearCombat gear_combat(CombatWorld& combat, ActorWorldCombat& actors);

}  // namespace tovik
