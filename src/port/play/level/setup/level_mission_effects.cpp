/*
 * Builds a level's particle, water, vision-noise and event-object effects and connects them to the
 * actor world and the mission scripts. The work comes in two calls: set_up_mission_particle_state
 * reads the archive indexes and makes the asset library and particle state, then
 * set_up_mission_ni_event_world loads further assets through them, rebuilds the particle world
 * from the finished definition list and creates the event world on top. The second call
 * dereferences what the first made, so the order is fixed. The callbacks installed on the way
 * capture the LevelMissionEffects object or things it owns by address; it must therefore stay
 * where it is while they can run, and its destructor unhooks the ones held by other objects.
 */
#include "level_mission_effects.h"
#include "disc_reading.h"

#include <cstring>
#include <ostream>
#include <stdexcept>

#include "actor_world.h"
#include "disc_image.h"
#include "effect_texture_lookups.h"
#include "material_table.h"
#include "mission_script_host.h"
#include "mod_set.h"
#include "ni_event_network.h"
#include "ni_event_sound.h"
#include "play_options.h"
#include "script_world_handlers.h"
#include "solo_actor_simulation.h"
#include "tdx_decoder.h"
#include "weapon_database.h"

namespace tovik::play {
namespace {

// Being noreturn, it lets a function end in this call without a return value, as
// roster_player_object and the throwing beam callbacks do.
[[noreturn]] void mission_effects_fail(const std::string& message) {
    throw std::runtime_error(message);
}

const DiscPath kParArchive = {"GAMEDATA", "COMMON", "PAR.HOG"};
const DiscPath kSpecfxArchive = {"GAMEDATA", "COMMON", "SPECFX.HOG"};

// Names are folded to upper case for lookup, so two members that differ only in case become one:
// "a.par" and "A.PAR" count as a single name in the set's size.
std::set<std::string> upper_members(const std::vector<std::string>& members) {
    std::set<std::string> names;
    for (const std::string& member : members) names.insert(mods::upper_ascii(member));
    return names;
}

// A PLR record's placement: its rotation rows, then its position.
particle::QuadMatrix plr_matrix(const PopulationPlayer& record) {
    // The basis holds nine values row by row, so row r starts at b[3 * r]. The position goes into
    // the fourth row, not the fourth column; the water splash matrix below has the same layout.
    const PopulationBasis& b = record.basis;
    return {{{b[0], b[1], b[2], 0.0f},
             {b[3], b[4], b[5], 0.0f},
             {b[6], b[7], b[8], 0.0f},
             {record.position.x, record.position.y, record.position.z, 1.0f}}};
}

// The SPECFX.HOG member an effect-table texture entry names, checked to be
// a loaded texture with a TDX header; the messages name the routine asking.
const std::string& effect_texture_member(const LevelMissionEffects& effects, std::int32_t handle,
                                         const std::string& not_loaded) {
    const std::vector<std::string>& textures = effects.particles->specfx_textures;
    // A handle is an index into specfx_textures. A negative one, as an unresolved entry has, and
    // one at or past the end both raise the caller's message: with 40 textures, 39 passes and 40
    // fails.
    if (handle < 0 || static_cast<std::size_t>(handle) >= textures.size())
        mission_effects_fail(not_loaded);
    // This is a reference into the texture list itself, so it must not be held across a change to
    // that list.
    return textures[static_cast<std::size_t>(handle)];
}

// The smallest accepted size follows from the last header field read in this code, the two-byte
// frame count at offset 34: 34 + 2 = 36. Callers can therefore read offsets 4, 6 and 34 without
// checking the size again.
std::vector<std::uint8_t> tdx_with_header(DiscImage& disc, const std::string& member,
                                          const std::string& routine) {
    std::vector<std::uint8_t> bytes = disc.read_hog_member(kSpecfxArchive, member);
    if (bytes.size() < 36) mission_effects_fail(routine + ": " + member + " has no TDX header");
    return bytes;
}

// Indexes the table as it is, without testing the loaded flag; callers test it themselves before
// they use the handle. Call it after load_effect_table has filled the table.
const EffectTableEntry& table_entry(const LevelMissionEffects& effects, std::size_t entry) {
    return effects.particles->table[entry];
}

// Wound effect IDs from the table.
void load_wounds(LevelMissionEffects& effects, std::ostream& out) {
    load_wound_effect_ids(effects.wounds, effects.particles->table);
    // The first four IDs must be real, since nothing later in this set-up fills them in. Further
    // IDs, the one the report calls unused, are not checked and may be printed as -1.
    for (std::size_t i = 0; i < 4; ++i) {
        if (effects.wounds[i] == -1)
            mission_effects_fail("Wound effect id " + std::to_string(i) +
                                 " (004933d0) is -1 after 001368d0: 00391300's later call at "
                                 "0022a308 (0022a220) would fill it and is not hosted");
    }
    out << "Wound effect ids (004933d0):";
    for (const std::int32_t id : effects.wounds) out << " " << id;
    out << " (exit, entry, code 0xc, code 0x10, unused; 00188140 -> 00232180)\n";
}

// The water sink: the splash and ripple textures of the table, its
// handlers over the particle state, made the actor world's sink.
void set_up_water(LevelMissionEffects& effects, const MissionEffectInputs& inputs,
                  std::ostream& out) {
    // Both entries must be loaded, but only the ripple must also name a readable texture, because
    // its frame count comes from that texture's header. The splash's member name serves the report
    // line alone, so a splash handle outside the list gives an empty name there and no error.
    const EffectTableEntry& splash = table_entry(effects, 0x28);
    const EffectTableEntry& ripple = table_entry(effects, 0x27);
    if (!splash.loaded || !ripple.loaded)
        mission_effects_fail("002b2a40: effect table entry 0x28 or 0x27 is not loaded");
    const std::string& ripple_member =
        effect_texture_member(effects, ripple.handle,
                              "002b2a40: the ripple entry 0x27 is not a loaded SPECFX.HOG texture");
    const std::vector<std::uint8_t> tdx = tdx_with_header(inputs.disc, ripple_member, "002b2a40");
    const std::uint16_t frames = tdx_header_u16(tdx, 34);
    const std::string splash_member =
        splash.handle >= 0 &&
                static_cast<std::size_t>(splash.handle) < effects.particles->specfx_textures.size()
            ? effects.particles->specfx_textures[static_cast<std::size_t>(splash.handle)]
            : std::string();

    auto sink = std::make_unique<PlayWaterSink>();
    sink->textures.splash_id = splash.handle;
    sink->textures.ripple_id = ripple.handle;
    sink->textures.ripple_frames = static_cast<std::uint8_t>(frames);
    // The sink ends up owned by effects, so this pointer outlives the handlers that capture it.
    // They look up the particle state through it at each call, and so see the particle world that
    // set_up_mission_ni_event_world puts in place later.
    LevelMissionEffects* owner = &effects;
    // A request is just queued here. step_level_water prints and empties such a list once per
    // call.
    sink->effect_handler = [owner](const WaterEffectRequest& request) {
        owner->water_requests.push_back(request);
    };
    // The splash of a struck water surface: the table's effect where it was
    // struck, upright.
    sink->particle_handler = [owner](std::int32_t kind, const WaterVector& point,
                                     const WaterVector&) {
        // An identity rotation with the struck point, all four components of it, as the position
        // row. The handler's last vector is left unnamed because the splash takes no direction
        // from it.
        const particle::QuadMatrix matrix{
            {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {point[0], point[1], point[2], point[3]}}};
        PlayParticleState& particles = *owner->particles;
        // The count goes up only when the spawn reports success, so it gives the effects that
        // really started and not the hits on water.
        if (spawn_table_effect(owner->effect_service, &particles.world, particles.table, kind,
                               matrix))
            ++owner->spawned_components;
    };
    // The actor world gets a plain pointer while effects takes the ownership two lines down.
    // Moving the unique_ptr does not move the sink, so the pointer stays good. water_world is
    // remembered so that the destructor can take the pointer back before the sink is destroyed.
    inputs.actors.set_water_sink_target(sink.get());
    effects.water_world = &inputs.actors;
    effects.water = std::move(sink);
    out << "Water effects (002b2a40): splash texture " << splash_member << " handle "
        << splash.handle << ", ripple texture " << ripple_member << " handle " << ripple.handle
        << ", " << frames << " frames; world manager +e4 (002b3070 at world setup)\n";
}

// The flares, then the noise texture of the vision modes.
void set_up_vision_noise(LevelMissionEffects& effects, const MissionEffectInputs& inputs,
                         std::ostream& out) {
    // The position in this list is the flare slot and the value is the effect-table entry, so the
    // order matters. Entries repeat: slots 4, 7 and 8 share 0x1d, and slots 5 and 6 share 0x1f,
    // which makes nine slots out of six entries.
    static constexpr std::array<std::size_t, 9> kFlares = {0x1b, 0x1e, 0x1c, 0x20, 0x1d,
                                                           0x1f, 0x1f, 0x1d, 0x1d};
    LevelVisionTextures vision;
    for (std::size_t i = 0; i < kFlares.size(); ++i) {
        const EffectTableEntry& entry = table_entry(effects, kFlares[i]);
        if (!entry.loaded)
            mission_effects_fail("00260a50: effect table entry " + std::to_string(kFlares[i]) +
                                 " is not loaded");
        vision.flares[i] = entry.handle;
    }
    // The noise entry is held to more than the flares: besides being loaded, it must name a member
    // of the texture list, since its image is read and decoded here. The flares pass on their
    // handles alone.
    const EffectTableEntry& noise = table_entry(effects, 0x21);
    const std::string not_loaded =
        "00260a50: the noise entry 0x21 is not a loaded SPECFX.HOG texture";
    if (!noise.loaded) mission_effects_fail(not_loaded);
    vision.noise_member = effect_texture_member(effects, noise.handle, not_loaded);
    const std::vector<std::uint8_t> tdx =
        tdx_with_header(inputs.disc, vision.noise_member, "00260a50");
    vision.width = tdx_header_u16(tdx, 4);
    vision.height = tdx_header_u16(tdx, 6);
    vision.frames = tdx_header_u16(tdx, 34);
    const Texture decoded = decode_tdx(tdx);
    // The sizes are taken from the header and the pixels from the decoder. Requiring both to agree
    // means that width, height and frames can be used to index the decoded image.
    if (decoded.width != vision.width || decoded.height != vision.height ||
        decoded.frame_count != vision.frames)
        mission_effects_fail("00260a50: the noise header disagrees with its decoded image");
    vision.noise = noise.handle;
    vision.image = decoded;
    out << "Vision noise (00260a50): " << vision.noise_member << " handle " << vision.noise << ", "
        << vision.width << " x " << vision.height << ", " << vision.frames
        << " frames; flare handles";
    for (const std::int32_t flare : vision.flares) out << " " << flare;
    out << " (the GOB glow 0025f270 reads the first, entry 0x1b)\n";
    // Stored as a whole at the end, so an error raised above leaves effects.vision as it was and
    // not half filled.
    effects.vision = vision;
}

// The effect table of SPECFX.HOG and everything derived from it.
void set_up_effect_table(LevelMissionEffects& effects, const MissionEffectInputs& inputs,
                         std::ostream& out) {
    // The index is kept twice: folded to upper case for lookups that ignore case, and as listed on
    // the disc for specfx_texture_handle. Both sets must be filled before load_effect_table runs,
    // because effect_texture_index answers -1 for every name while specfx_members is unset.
    const std::vector<std::string> listed = inputs.disc.hog_index(kSpecfxArchive);
    effects.specfx_members = upper_members(listed);
    effects.specfx_listed = std::set<std::string>(listed.begin(), listed.end());
    ParticleAssetLibrary& library = *effects.library;
    effects.particles->table = load_effect_table(
        [&library](const std::string& name) { return library.load_asset(name); },
        [&effects](const std::string& name) { return effect_texture_index(effects, name); });
    // From here on mission_actor_event_services hands out the table; before this it gives a null
    // pointer. The three set-ups at the end of this function read the table's entries and so must
    // follow the load.
    effects.effect_table = true;
    std::size_t resolved = 0;
    for (std::size_t i = 0; i < kFirstEffectTexture; ++i) {
        if (effects.particles->table[i].handle >= 0) ++resolved;
    }
    out << "Effect table (00236ff0): " << resolved << " of " << kFirstEffectTexture
        << " PAR entries resolved, " << effects.specfx_members->size()
        << " SPECFX.HOG textures; muzzle effects (00236a20) hosted (Checkpoint 131b)\n";
    load_wounds(effects, out);
    set_up_water(effects, inputs, out);
    set_up_vision_noise(effects, inputs, out);
}

// The NIE kind-2 records' particle assets.
void load_nie_particle_assets(LevelMissionEffects& effects, const Population& population) {
    for (const PopulationEventObject& record : population.event_objects) {
        // Records of another kind, and kind-2 records without an asset name, get no particle asset
        // and are not counted as unresolved.
        if (record.kind != 2 || record.label_b.empty()) continue;
        const std::int32_t asset = effects.library->load_asset(record.label_b);
        if (asset < 0) ++effects.nie_unresolved;
        // An unresolved asset is still recorded with its negative handle. If two records share an
        // ID, the later asset replaces the earlier one, while nie_names gets a line for each: two
        // records with ID 7 leave one asset and two names.
        effects.particles->nie_assets.insert_or_assign(record.id, ParticleObject(asset));
        effects.particles->nie_names.push_back({record.id, record.label_b});
    }
}

// The material effect table's particle and decal loaders, or its empty
// initialisation without --weapon-models.
void set_up_material_effects(LevelMissionEffects& effects, const MissionEffectInputs& inputs,
                             std::ostream& out) {
    MaterialPropertyTable* table = inputs.materials;
    if (table == nullptr) return;
    // This option is also what makes set_up_mission_particle_state read the SPECFX.HOG index, so
    // specfx_members is certain to be set when it is dereferenced in this branch.
    if (inputs.options.weapon_models) {
        ParticleAssetLibrary& library = *effects.library;
        PlayParticleState& particles = *effects.particles;
        const std::set<std::string>& members = *effects.specfx_members;
        table->resolve_effects(
            [&effects, &library](const std::string& name) {
                // Counted before the load, so the reported number is of requests and includes
                // names that do not resolve.
                ++effects.material_requests;
                return library.load_asset(name);
            },
            [&particles, &members, &out](const std::string& name) {
                return material_decal_index(particles, name, members, out);
            });
        out << "Material effects (004089f0): " << effects.material_requests << " effect requests, "
            << particles.decal_requests << " decal textures, " << particles.decal_misses
            << " not in SPECFX.HOG (" << members.size() << " SPECFX.HOG textures in all)\n";
    } else if (!table->defaults_installed()) {
        // Two empty loaders initialise the table without touching an asset. The defaults_installed
        // test keeps a table that already has its defaults from being resolved a second time.
        table->resolve_effects({}, {});
        out << "Material effects (004089f0): the empty table initialised (00409020: row 0 "
               "DEFAULT)\n";
    }
}

// The bounds of a loaded NIE model, or `missing` raised.
const WxmBounds& nie_model_bounds(const std::map<std::uint32_t, WxmBounds>* bounds,
                                  std::uint32_t id, const std::string& missing) {
    // No map at all and a map without this ID raise the same message. The reference returned
    // belongs to the caller's map, which must outlive the event world's use of it.
    if (bounds == nullptr) mission_effects_fail(missing);
    const auto found = bounds->find(id);
    if (found == bounds->end()) mission_effects_fail(missing);
    return found->second;
}

}  // namespace

// Lays down the single-player callbacks; set_up_mission_ni_event_world then changes some of them
// for a network level and replaces the blast. The closures copy pointers and keys out of `inputs`
// and do not hold `inputs` itself, but the worlds, maps and stream they point to must live as long
// as the host is in use.
void fill_ni_event_host(NiEventWorldHost& host, const MissionEffectInputs& inputs, std::ostream& out) {
    // A single-player level: this console drives its event objects.
    host.networked = false;
    host.default_authority = true;
    // This and the two beam callbacks below throw when they are called, not when they are
    // installed. A level whose event objects never need them runs normally.
    host.blast = [](const NiBlastRecord&) {
        mission_effects_fail("00239960: the blast 0021a200 is not hosted without --combat");
    };
    host.player_slot = [](int) -> std::optional<NiBeamPlayer> {
        mission_effects_fail("0023a7b8: the beam's player box (actor vt +88) needs --combat");
    };
    host.hit_volumes = [](std::uint64_t, const ZhVector&, const ZhVector&) -> std::int32_t {
        mission_effects_fail("0023af08: the beam's hit volumes 00188140 need --combat");
    };
    const std::map<std::uint32_t, WxmBounds>* bounds = inputs.nie_bounds;
    host.model_bounds = [bounds](std::uint32_t id) -> std::optional<WxmBounds> {
        return nie_model_bounds(
            bounds, id,
            "0023a250: NIE " + std::to_string(id) + " has no loaded model asset (0023c3c0)");
    };
    host.beam_bounds = [bounds](std::uint32_t id) {
        return nie_model_bounds(
            bounds, id, "0023a250: the beam NIE " + std::to_string(id) + " has no loaded asset");
    };
    ActorWorld& actors = inputs.actors;
    const std::uint64_t player = inputs.player;
    // Client 0 is this console's player; another client number has no camera player here. The
    // actor is looked up at each call, so the transform is the current one.
    host.camera_player_slot = [&actors, player](int client) -> std::optional<NiCameraPlayer> {
        if (client != 0) return std::nullopt;
        SoloActorSimulation& actor = actors.actor(player);
        return NiCameraPlayer{actor.handle(), actor.world_transform()};
    };
    host.light_manager = inputs.lights;
    // An event camera's look: the segment from just before the camera to
    // the player, the player's own actor left out; a hit is a blocked view.
    if (const NpcLosWorld* los = inputs.los) {
        // True means that something was hit between the two points, so the view is blocked. The
        // fallback in the else branch returns true for the same reason: without a collision world
        // the camera sees nobody. Its `told` flag lives in the closure and limits the note to the
        // first query.
        host.line_of_sight = [los](const NiLineOfSightQuery& query) {
            LosServiceRequest request;
            request.from = query.start;
            request.delta = query.direction;
            request.exclusions = {query.actor, query.zero};
            request.flags = query.four;  // the camera's query is answered at once (mode 0)
            return answer_los_request(*los, request).hit != 0;
        };
    } else {
        host.line_of_sight = [told = false, &out](const NiLineOfSightQuery&) mutable {
            if (!told) out << "NI event camera (0017e1b0): no collision world for its line of sight; it sees nobody\n";
            told = true;
            return true;
        };
    }
    MissionScriptHost* scripts = inputs.scripts;
    // Without a mission host the three handlers below stay unset. A callback that does not need
    // the scripts must be assigned above this return.
    if (scripts == nullptr) return;
    host.notice_handler = [scripts](std::uint32_t id, std::int32_t action) {
        return scripts->deliver_ni_notice(id, static_cast<std::uint8_t>(action));
    };
    const std::uint32_t player_key = inputs.player_key;
    // The actor passed with the hit is ignored. The handle given to the scripts is projected from
    // the player's key at the time of the hit.
    host.beam_hit_handler = [scripts, player_key](std::uint32_t id, std::uint64_t) {
        return scripts->deliver_beam(id, scripts->projected_actor_handle(player_key));
    };
    // No remote humans in a single-player level: the message names nobody.
    host.seen_handler = [scripts](std::uint32_t id, std::uint64_t) {
        return scripts->deliver_human_seen_by_id(id, std::nullopt);
    };
}

// Takes the first roster entry of kind 1 whose index lies inside the NPC records and returns that
// record's ID. An entry of kind 1 with an index past the end is passed over and the search goes
// on; if none fits, the call throws.
std::uint32_t roster_player_object(const std::vector<tovik::NpcRosterEntry>& roster,
                                   const Population& population) {
    for (const tovik::NpcRosterEntry& entry : roster) {
        if (entry.kind == 1 && entry.record_index < population.npcs.size())
            return population.npcs[static_cast<std::size_t>(entry.record_index)].id;
    }
    mission_effects_fail("gameSound: no roster entry for the player");
}

LevelMissionEffects::~LevelMissionEffects() {
    // The script world's event handlers hold a reference to the event world, so they are emptied
    // before ni_world is destroyed. The pointer is null if the event set-up never ran or had no
    // script world. The script world and the actor world must both still exist when this
    // destructor runs.
    if (script_world != nullptr) {
        script_world->event_play_handler = {};
        script_world->event_reset_handler = {};
        script_world->event_stop_handler = {};
        script_world->event_end_state_handler = {};
        script_world->event_enable_handler = {};
        script_world->event_camera_handler = {};
        remove_particle_object_handlers(*script_world);
    }
    // Destroyed by hand while the particle state and the other members are still alive, since its
    // host callbacks refer to them. The water sink is then detached, before member destruction
    // frees it.
    ni_world.reset();
    if (water_world != nullptr) water_world->set_water_sink_target(nullptr);
}

// Apart from the shared materials, the result holds plain pointers into `effects`, which must
// outlive the services. The pointer to the particle world stays valid when that world is rebuilt,
// as it is assigned in place.
ActorEventServices mission_actor_event_services(
    LevelMissionEffects& effects, std::shared_ptr<const MaterialPropertyTable> materials) {
    ActorEventServices services;
    services.materials = std::move(materials);
    services.effects = &effects.effect_service;
    services.particles = &effects.particles->world;
    services.effect_table = effects.effect_table ? &effects.particles->table : nullptr;
    return services;
}

// Each call makes a fresh lookup, but over the one shared texture list, so handles from separate
// calls index the same list that effect_texture_member reads.
std::int32_t effect_texture_index(LevelMissionEffects& effects, const std::string& name) {
    if (!effects.specfx_members) return -1;
    return specfx_texture_handle(effects.particles->specfx_textures, effects.specfx_listed)(name);
}

std::unique_ptr<LevelMissionEffects> set_up_mission_particle_state(
    const MissionEffectInputs& inputs, std::ostream& out) {
    // The players' particle files are read and parsed here.
    const DiscReadingScope reading;
    auto effects = std::make_unique<LevelMissionEffects>();
    effects->par_members = upper_members(inputs.disc.hog_index(kParArchive));
    DiscImage& disc = inputs.disc;
    const std::set<std::string>& members = effects->par_members;
    // The loader keeps references to the disc and to par_members. The member set lies in the heap
    // object, so returning the unique_ptr does not move it; the disc must last as long as assets
    // can be loaded.
    effects->library =
        std::make_unique<ParticleAssetLibrary>([&disc, &members](const std::string& name) {
            return read_par_file(name, members, [&disc](const std::string& member) {
                const std::vector<std::uint8_t> bytes = disc.read_hog_member(kParArchive, member);
                return std::string(bytes.begin(), bytes.end());
            });
        });
    // Starts without definitions, because more assets are still to be loaded.
    // set_up_mission_ni_event_world puts in the world with the full list.
    effects->particles =
        std::make_unique<PlayParticleState>(std::vector<particle::ParticleDefinition*>{});

    for (const PopulationPlayer& record : inputs.population.players) {
        PlrParticleRecord placement;
        placement.id = record.id;
        placement.name = record.model;
        placement.asset = ParticleObject(effects->library->load_asset(record.model), record.id);
        // An unresolved placement is counted but still added, so the list keeps one entry per
        // player record, in record order.
        if (placement.asset.effect < 0) ++effects->plr_unresolved;
        placement.matrix = plr_matrix(record);
        effects->particles->plr.push_back(std::move(placement));
    }
    out << "PLR particle placements (001c1ce0 / 001c59d0): " << effects->particles->plr.size()
        << " assets (004daa10), " << effects->plr_unresolved
        << " unresolved; zone members (00173d60), present by the zone tracker, updated by the "
           "traversal (00133420: +2d, +2c, not +2e) and drawn with --textured (0013e250 list "
           "5120)\n";
    // Without this option there is no effect table, water sink or vision texture, and
    // effect_texture_index answers -1.
    if (inputs.options.weapon_models) set_up_effect_table(*effects, inputs, out);
    return effects;
}

void set_up_mission_ni_event_world(LevelMissionEffects& effects, const MissionEffectInputs& inputs,
                                   std::ostream& out) {
    fill_ni_event_host(effects.host, inputs, out);
    // Must follow fill_ni_event_host, which sets the single-player values that the network set-up
    // then works on.
    if (inputs.network_core != nullptr) {
        netbind::network_ni_event_host(effects.host, *inputs.network_core,
                                       inputs.network_key_of_actor, out);
        if (inputs.scripts != nullptr) netbind::network_ni_event_scripts(effects.host, *inputs.scripts);
    }
    // The first player's active world objects are the camera stack: an event
    // camera switched on becomes its active camera; switched off, it leaves
    // the stack and the view falls back to what lies under it. It stands on
    // the stack by its population ID, the key the actor's world stack keeps
    // (the NI world's own camera handles lie beyond the population's keys).
    effects.host.camera_stack = [&effects, &actors = inputs.actors,
                                 player = inputs.player](std::uint32_t id, bool deactivate) {
        // ni_world is still null when this closure is made and is created further down, so it is
        // tested at each call. An ID that is no present camera throws before the player's stack is
        // touched.
        if (effects.ni_world == nullptr || !effects.ni_world->camera_object(id))
            mission_effects_fail("NI event camera " + ni_format_id(id) + " is no present camera");
        SoloActorSimulation& actor = actors.actor(player);
        if (deactivate) {
            actor.remove_world_object(id);
        } else {
            actor.push_world_object(id);
        }
    };
    // Replaces the blast that fill_ni_event_host installed. combat_blast is read at each blast, so
    // it can be assigned after this set-up has finished.
    effects.host.blast = [&effects](const NiBlastRecord& record) {
        if (!effects.combat_blast)
            mission_effects_fail("00239960: the blast 0021a200 is not hosted without --combat");
        effects.combat_blast(record);
    };
    load_nie_particle_assets(effects, inputs.population);
    set_up_material_effects(effects, inputs, out);

    // The weapons' bullet and impact effects, last, so the level's own
    // assets keep their handles.
    if (inputs.weapons != nullptr) {
        ParticleAssetLibrary& library = *effects.library;
        inputs.weapons->bind_effects([&library](const std::string& name) { return library.load_asset(name); });
    }
    PlayParticleState& particles = *effects.particles;
    // The definition list is taken here, after the player, effect-table, event, material and
    // weapon loads; a new load step belongs above this line to be part of it. The built-in handles
    // are applied afterwards, since they are set on the world that this assignment has just
    // replaced.
    particles.world = particle::ParticleWorld(effects.library->definition_list());
    apply_builtin_handles(particles.world, effects.library->builtin());
    NiEventWorldHost& host = effects.host;
    host.particle_update = [&particles](std::uint32_t id, float t,
                                        const std::optional<ZhMatrix>& world) {
        nie_particle_update(particles, id, t, world);
    };
    host.particle_presence = [&particles](std::uint32_t id, bool present) {
        nie_particle_presence(particles, id, present);
    };
    host.particle_reset = [&particles](std::uint32_t id) { nie_particle_reset(particles, id); };
    host.sound_manager = ni_event_sound(effects.sound_manager);
    out << "Particle assets: " << particles.nie_names.size() << " NIE kind-2 (004daa10), "
        << effects.library->size() << " PAR definitions loaded (00397b20 / 003a58e0), "
        << effects.nie_unresolved << " unresolved\n";

    // Created when the host has its callbacks, including the particle and sound ones assigned just
    // above.
    effects.ni_world = std::make_unique<NiEventWorld>(inputs.population, host);
    NiEventWorld& world = *effects.ni_world;
    if (SimulationScriptWorld* scripts = inputs.script_world) {
        // Remembered so that the destructor knows which script world to clear; the handlers below
        // capture the event world by reference.
        effects.script_world = scripts;
        // The second argument has no effect on the play. Like the other handlers here, this one
        // answers true whatever the event world did with the ID.
        scripts->event_play_handler = [&world](std::uint32_t id, bool) {
            world.play(id);
            return true;
        };
        scripts->event_reset_handler = [&world](std::uint32_t id) {
            world.reset(id);
            return true;
        };
        scripts->event_stop_handler = [&world](std::uint32_t id) {
            world.stop(id);
            return true;
        };
        scripts->event_end_state_handler = [&world](std::uint32_t id) {
            world.set_end_state(id);
            return true;
        };
        scripts->event_enable_handler = [&world, &out](std::uint32_t id, bool on) {
            world.set_enabled(id, on);
            out << "NIE " << id << (on ? " enabled (002378d0 -> 0023be50" : " disabled (002378a0 -> 0023bdc0")
                << ": +2c = " << (on ? 1 : 0) << " on it and its NIE children), kind "
                << world.kind(id) << "\n";
            return true;
        };
        // A present object that is no camera is still served.
        scripts->event_camera_handler = [&world](std::uint32_t id, bool deactivate) {
            world.camera_action(id, deactivate, false);
            return true;
        };
        install_particle_object_handlers(*scripts, particles);
    }
    out << "NI event objects: " << world.objects().size()
        << " (NIL: " << inputs.population.event_lights.size()
        << ", NIE: " << inputs.population.event_objects.size() << "), " << world.autoplay_count()
        << " autoplay Plays queued; updated every frame (0023e9b0 / +48); sounds recorded, "
           "kind-2 particle assets drawn with --textured (Checkpoint 122d), kind-1 models drawn "
           "with --objects (Checkpoint 132p), other rendering not drawn\n";
}

void step_level_water(ActorWorld& world, std::vector<WaterEffectRequest>& records,
                      std::uint64_t& total, float dt, std::uint32_t frame, std::ostream& out) {
    // The update comes first, so that requests the sink queues during it are reported with this
    // frame's number; for that, `records` must be the list the sink appends to. The list is then
    // added to the total and emptied, so no request is counted twice: a total of 3 with 2 new
    // requests becomes 5.
    world.water_effects().update(dt, world.water_actors());
    for (const WaterEffectRequest& record : records)
        out << "Water effect "
            << (record.kind == WaterEffectRequest::kStart ? "start (001ca0e0)" : "stop (001ca210)")
            << " at frame " << frame << ": slot " << record.slot << ", actor "
            << static_cast<std::int32_t>(record.key) << " (003c9420 to 004ffb50: recorded)\n";
    total += records.size();
    records.clear();
}

}  // namespace tovik::play
