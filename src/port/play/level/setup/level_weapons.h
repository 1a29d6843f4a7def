#pragma once
// The level's weapons (with --combat): the weapon database and its reticle
// list, the weapon model library with the level's preloaded items (with
// --weapon-models or a loadout), and the player's attach model, whose slots
// hold the weapons the player carries.

#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "figure_builder.h"
#include "level_body.h"
#include "level_load_callbacks.h"
#include "level_player.h"
#include "skm_model.h"
#include "weapon_database.h"
#include "weapon_model_library.h"

namespace tovik {
struct DiscImage;
}

namespace tovik::play {

struct LevelWeapons {
    // Owned by pointer: the model library keeps the database's address.
    std::unique_ptr<WeaponDatabase> database;
    WeaponReticleList reticles;
    // COMMON/WPNHOG.HOG's members, which the library's readers index for its
    // loads on demand; held by pointer so that the readers outlive a move.
    std::unique_ptr<IndexedArchive> wpnhog;
    std::unique_ptr<WeaponModelLibrary> models;  // with weapon models only
    std::vector<std::int32_t> preloaded;
    std::vector<SkmModel> hard_meshes;  // the player's is appended
    std::optional<ActorAttachModel> attach_model;
};

struct LevelWeaponsRequest {
    DiscImage& disc;
    const std::string& level;
    const std::vector<std::uint8_t>& population_bytes;  // DATA.POP
    bool weapon_models = false;  // --weapon-models, or turned on by a loadout
    const PlayerDescription& player;
    std::span<const CharacterPart> parts;  // the player's character's
    const PlayerLod1& lod1;
    std::ostream& out;
};

LevelWeapons load_level_weapons(const LevelWeaponsRequest& request);

}  // namespace tovik::play
