/*
 * Loads what a level needs to arm its actors: the weapon database and reticles, optionally the
 * weapon models, and then the player's attach model built from body parts and a hard mesh. The
 * database comes first because the models and the final report read it.
 */
#include "level_weapons.h"

#include <ostream>

#include "character_gore.h"
#include "disc_image.h"
#include "disc_reading.h"
#include "level_load_callbacks.h"
#include "play_accessors.h"

namespace tovik::play {

namespace {

constexpr std::uint32_t kLevelWeaponsPartNodes = 21;

DiscPath level_weapons_common(const std::string& archive) {
    return {"GAMEDATA", "COMMON", archive};
}

void load_weapon_models(const LevelWeaponsRequest& request, LevelWeapons& weapons) {
    DiscImage& disc = request.disc;
    const DiscReadingScope reading;  // the archives and the models read from them
    weapons.wpnhog =
        std::make_unique<IndexedArchive>(index_archive(disc, level_weapons_common("WPNHOG.HOG")));
    GunHogSource source{weapons.wpnhog->members, read_member_by_index(disc, *weapons.wpnhog),
                        read_after_member(disc, *weapons.wpnhog)};
    std::vector<std::uint8_t> error_texture =
        disc.read(disc.file(level_weapons_common("ERROR.TDX")));
    // The library receives a plain pointer to the database, which lives on the heap, so the
    // address survives the returned struct being moved. The source and the texture are moved in
    // and must not be used here afterwards.
    weapons.models = std::make_unique<WeaponModelLibrary>(weapons.database.get(), std::move(source),
                                                          std::move(error_texture));
    {
        const DiscReadingScope population_reading;
        // The population bytes are already in memory, so no disc read happens here and the file is
        // noted by hand.
        note_disc_read({"GAMEDATA", request.level, "DATA.POP"});  // read with the population
        weapons.preloaded = read_pop_weapon_list(request.population_bytes);
    }
    {
        // The level's own weapon archive, read only while the items load.
        const IndexedArchive wpn = index_archive(disc, {"GAMEDATA", request.level, "WPN.HOG"});
        const WeaponModelArchive archive{wpn.members, read_member_by_index(disc, wpn),
                                         read_after_member(disc, wpn)};
        weapons.models->load_mission_weapons(weapons.preloaded, &archive);
    }
    std::uint64_t with_model = 0;
    std::uint64_t shells = 0;
    // Counted after the mission weapons are loaded, since a record's model value stays 0 until
    // then. The loop covers the whole database, not just the preloaded items.
    for (const WeaponRecord& record : weapons.database->records) {
        if (weapon_record_value(record) != 0) ++with_model;
        if (weapons.models->shell_info(record).present) ++shells;
    }
    request.out << "Weapon models (001457c0): " << weapons.preloaded.size() << " preloaded items, "
                << with_model << " records with a model (+13c), "
                << weapons.models->textures().size() << " textures; " << shells
                << " shell records (00147880, db+cc)\n";
}

}  // namespace

LevelWeapons load_level_weapons(const LevelWeaponsRequest& request) {
    DiscImage& disc = request.disc;
    LevelWeapons weapons;
    {
        const DiscReadingScope reading;
        weapons.database = std::make_unique<WeaponDatabase>(
            WeaponDatabase::parse(disc.read(disc.file(level_weapons_common("WEAPONS.WDB")))));
        weapons.reticles = build_weapon_reticles(*weapons.database);
    }

    // Skipping the models does not end the load: the attach model below is built either way.
    if (request.weapon_models) {
        load_weapon_models(request, weapons);
    } else {
        request.out << "Weapon models: not loaded (no --weapon-models or --loadout): record +13c "
                       "stays 0, so no actor (player or NPC) attaches or draws a held gun\n";
    }

    const PlayerDescription& player = request.player;
    std::vector<HitPart> parts;
    for (std::size_t i = 0; i < request.parts.size(); ++i) {
        const std::uint8_t kind = part_hit_class(request.parts[i].name);
        // The second mesh list may be shorter than the part list. With three parts and two such
        // meshes, the third part gets null. The meshes are referred to by address, not copied, so
        // the request's parts must stay alive while these entries are used.
        parts.push_back(HitPart{&request.parts[i].mesh,
                                i < request.lod1.meshes.size() ? request.lod1.meshes[i] : nullptr,
                                kind, kind});
    }
    {
        const DiscReadingScope reading;
        // Stored before its address is taken below; adding another hard mesh later could move the
        // elements and leave that address stale.
        weapons.hard_meshes.push_back(read_skm_model(
            disc.read_hog_member(level_weapons_common("MANSKM.HOG"), player.hard_mesh),
            kLevelWeaponsPartNodes));
    }
    weapons.attach_model = make_actor_attach_model(*player.skeleton_definition, std::move(parts),
                                                   &weapons.hard_meshes.back(), {});
    std::uint64_t written = 0;
    std::uint64_t model_parts = 0;
    // The attach model can be absent, in which case the report shows 0 parts and 0 slots.
    if (weapons.attach_model) {
        model_parts = weapons.attach_model->parts.size();
        // The comparison adds 1 for each slot marked present, so the total is the number of slots
        // filled, not the number available.
        for (const AttachSlot& slot : weapons.attach_model->slots) written += slot.present != 0;
    }
    request.out << "Combat: " << weapons.database->records.size()
                << " weapon records; player model " << model_parts << " parts, hard mesh "
                << player.hard_mesh << " with " << written << " attach slots written\n";
    return weapons;
}

}  // namespace tovik::play
