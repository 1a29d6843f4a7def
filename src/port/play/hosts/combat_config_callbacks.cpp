/*
 * Turns the services of a level, such as the mission scripts, terrain zones, lifts and LAN core,
 * into callbacks, and hands these to the combat session. make_combat_config_callbacks builds the
 * set first; the install functions then copy it into the session's config, the actor world and the
 * throw config, and combat_backpack_world reshapes the backpack part. A missing service leaves a
 * callback empty, gives a default or throws when the callback runs, depending on the callback. The
 * callbacks keep pointers and references to the services and the log stream, so these must outlive
 * every copy of them. Actor 0 stands for the local player throughout.
 */
#include "combat_config_callbacks.h"

#include <array>
#include <bit>
#include <ostream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "actor_world.h"
#include "actor_world_blast_objects.h"
#include "elevator.h"
#include "human_sync.h"
#include "lan_net_core.h"
#include "lan_net_generic_senders.h"
#include "mission_script_host.h"
#include "npc_ai_component.h"
#include "npc_ai_controller.h"
#include "npc_conversions.h"
#include "play_script_bindings.h"
#include "player_camera.h"
#include "population.h"
#include "world_los.h"
#include "zone_tracker.h"
#include "lan_net_engine_objects.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"
#include "lan_net_world_receives.h"

namespace tovik::play {
namespace {

// The draw level of the player when no player level is supplied, and of an actor that the level
// table does not list.
constexpr std::uint8_t kDefaultDrawLevel = 128;
constexpr float kDefaultInnocentChance = 0.3f;
// The one object kind that create_backpack_object also registers with the script host as a runtime
// backpack.
constexpr std::uint32_t kBackpackKind = 245;
// Tags a hit on a population record. combat_backpack_world hands out the same tag as its lift
// category, so the two uses must stay equal for a lift to be recognised.
constexpr std::uint32_t kGobSightTag = 0x004a46c8;
constexpr std::uint32_t kNieSightTag = 0x004a7058;
// The console byte set on the session host of a LAN game.
constexpr std::uint32_t kCombatLanHostByte = 0x005721C0;
// The console byte set while the LAN game runs.
constexpr std::uint32_t kCombatLanRunningByte = 0x005721D0;
// cNetNPCMsgs' disguise notice: its type (the character "9") and value.
// The local player's network state and its player block in the level
// memory, whose weapon record counts the player's weapon requests.
constexpr std::uint32_t kLocalNetworkState = 0x01D43A00;
constexpr std::uint32_t kLocalPlayerBlock = 0x01D40000;
// The byte of the selection table's chosen slot (6: none).
constexpr std::uint32_t kSelectedWeaponSlot = 0x01D43C84;
constexpr std::uint8_t kDisguiseNoticeType = 57;
constexpr std::uint8_t kDisguiseNoticeValue = 4;
// Sizes the table of client actors and bounds the client indexes written into it.
constexpr std::uint32_t kCombatClientSlots = 4;

// The mission's ToHitSettings fields, in the order of the record's floats.
constexpr const char* kToHitFields[] = {
    "runAccFactor",        "runAimFactor",        "kneelAccFactor",    "kneelAimFactor",
    "movingTargAccFactor", "crouchTargAccFactor", "rollTargAccFactor", "maxVelocity",
    "npcExtraAimTime",     "npcMovingTargVal",    "npcRollingTargVal", "reloadAimLoss",
    "npcNearDist",         "npcNearMul"};

// The script fields hold raw 32-bit words, so each is reinterpreted as a float and not converted:
// 0x3F800000 reads as 1.0. A field that holds another type makes std::get throw.
ToHitSettings read_to_hit_settings(MissionScriptHost& host) {
    std::array<float, 14> v{};
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] =
            std::bit_cast<float>(std::get<std::uint32_t>(host.to_hit.field(kToHitFields[i]).value));
    // Filled by position, so the order of kToHitFields must match the member order of
    // ToHitSettings; moving a name in one without the other would swap settings silently.
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13]};
}

// The callbacks read the host when they are called, not now, so a change that the scripts make
// during the level takes effect at the next read. They hold the host by reference.
void add_mission_readers(CombatConfigCallbacks& c, MissionScriptHost& host) {
    c.to_hit_settings = [&host] { return read_to_hit_settings(host); };
    c.player_aim_time = [&host] {
        return read_script_float(host.context, "game::PlayerAimTimePct");
    };
    c.global_npc_skill = [&host] {
        return read_script_float(host.context, "game::globalNpcSkill");
    };
    c.npc_damage_aim_threshold = [&host] {
        return read_script_float(host.context, "game::NpcDmgAimThresh");
    };
    c.npc_ammo_range = [&host] {
        return std::array<float, 2>{read_script_float(host.context, "game::MinNpcAmmoPct"),
                                    read_script_float(host.context, "game::MaxNpcAmmoPct")};
    };
    c.create_backpack_object = [&host](std::uint32_t kind) {
        const std::uint32_t id = host.create_world_object(static_cast<std::int32_t>(kind)).id;
        // Registered before the ID is returned, so the host already knows the backpack when the
        // caller first uses it. Other kinds get a world object and no registration.
        if (kind == kBackpackKind) host.add_runtime_backpack(id);
        return id;
    };
    c.ensure_backpack_object = [&host](std::uint32_t key) { return host.runtime_backpack_id(key); };
    // Which backpack the step is for does not change when it runs.
    c.schedule_backpack_step = [&host](std::uint32_t, std::function<void()> step) {
        // The step is moved into the scripts' scheduler, which holds it until the delay is over.
        // Whatever the step captures has to stay valid until then.
        host.context.scheduler().schedule(static_cast<std::int32_t>(zh_delay_ms(0.1f)),
                                          std::move(step));
    };
    // The return type is spelled out because a lambda would otherwise return a copy, and changes
    // made to the inventory would not reach the host's list.
    c.item_inventory = [&host](std::int32_t actor) -> ItemInventory& {
        return host.item_list(static_cast<std::uint32_t>(actor));
    };
    c.item_resource = [&host](std::int32_t row) { return host.item_table.row_model(row); };
    c.item_name = [&host](std::int32_t row) -> std::optional<std::string> {
        const std::optional<Localization>& strings = host.objective_natives.inputs().localization;
        // Missing localization is a failure here, while a row whose text is missing gives an empty
        // string. The localization callback below is milder and answers none in both cases.
        if (!strings)
            throw std::runtime_error("00470270: the item name 003fdb80 needs the localization");
        return std::string(strings->text(host.item_table.row(row).name_id).value_or(""));
    };
    // The backpack pickups' texts (003fdb50) come from the scripts' string
    // table, read when a pickup asks.
    c.localization = [&host](std::string_view key) -> std::optional<std::string> {
        const std::optional<Localization>& strings = host.objective_natives.inputs().localization;
        if (!strings) return std::nullopt;
        const std::optional<std::string_view> text = strings->text_for_key(key);
        if (!text) return std::nullopt;
        // Copied into a string, so the result does not depend on how long the localization's own
        // storage lives.
        return std::string(*text);
    };
    // The script variable holds an integer, but the reader returns its bits as a float. Casting
    // the bits back recovers it: word 1 gives 1, where converting the float's value would give 0.
    // Only the low byte is kept.
    c.knife_damage = [&host] {
        return static_cast<std::uint8_t>(
            std::bit_cast<std::uint32_t>(read_script_float(host.context, "game::doKnifeDmg")));
    };
}

// Takes a pointer to the camera pointer, so the callbacks can be built before the camera is. Both
// levels are tested at each read, and the reader's name goes into the error.
const PlayerCamera& built_player_camera(const PlayerCamera* const* camera, const char* reader) {
    if (camera == nullptr || *camera == nullptr)
        throw std::runtime_error(std::string("Combat: the ") + reader +
                                 " read the camera before the player camera exists");
    return **camera;
}

}  // namespace

// Sorts a hit by the range its owner handle falls in. With 10 population records, 0xb0000003 is
// record 3 and yields its kind and ID, while 0xb000000a is past the records and throws.
BackpackSightHit backpack_sight_hit(std::uint64_t owner, const Population& population) {
    const std::uint64_t records = population.objects.size();
    if (owner >= 0xb0000000u && owner < 0xb0000000u + records) {
        const PopulationObject& record = population.objects[owner - 0xb0000000u];
        return {kGobSightTag, {record.kind, record.id}};
    }
    // A hit in this range carries only its tag; the two words stay 0 because there is no
    // population record to take them from.
    if (owner >= 0xa0000000u && owner <= 0xafffffffu) return {kNieSightTag, {0, 0}};
    // Owner 0 is still a hit, on geometry that nobody owns. It must not be confused with the empty
    // result that backpack_line_of_sight gives when nothing was hit.
    if (owner == 0) return {0, {0, 0}};
    throw std::runtime_error(
        "002561d0: the backpack's line of sight hit an object that is neither a GOB nor an NIE");
}

// Shared by the exact and the nearest lookup. No zone gives no region, and an index past the zone
// list throws through at.
std::optional<BackpackRegion> terrain_region_of(const ZoneView& view,
                                               std::optional<std::uint32_t> zone) {
    if (!zone) return std::nullopt;
    const std::uint32_t key = view.set->zones().at(*zone).key;
    // The third value says whether the zone is active at this moment; it is a snapshot and does
    // not follow later changes.
    return BackpackRegion{key, 1, static_cast<std::uint8_t>(ZoneTracker::is_active(view, key) ? 1 : 0),
                          0};
}

// Can answer none even when the level has zones, if zone_of finds none for the point. The nearest
// lookup below answers whenever there is at least one zone.
std::optional<BackpackRegion> terrain_region_at(const ZoneView& view, const CombatPoint& position) {
    return terrain_region_of(view,
                             view.set->zone_of(view.current, {position[0], position[1], position[2]}));
}

// The closures copy single members out of the services struct, not the struct itself, so the
// struct may be gone once this returns. What its pointers lead to may not.
CombatConfigCallbacks make_combat_config_callbacks(const CombatConfigServices& s,
                                                   std::ostream& out) {
    CombatConfigCallbacks c;
    c.npc_team = [world = s.world, controller_of = s.controller_of](std::uint64_t actor) {
        // The player is answered before the world is looked at, so team 0 comes back even when no
        // world is supplied.
        if (actor == 0) return std::int32_t{0};
        if (world == nullptr || actor >= world->size())
            throw std::out_of_range("invalid vector subscript");
        // A missing lookup function and an actor without a controller end in the same error. No
        // default team is made up for either.
        NpcAiController* controller = controller_of ? controller_of(actor) : nullptr;
        if (controller == nullptr)
            throw std::runtime_error("Combat: an actor without an NPC figure");
        return team(controller->component);
    };
    // The hook is held by pointer and tested at each call, so one that is filled in or cleared
    // after this point is respected. Without a hook the marker event is dropped.
    c.object_marker = [hook = s.object_marker_hook](std::int32_t object, std::uint32_t mode) {
        if (hook != nullptr && *hook) (*hook)(object, mode);
    };
    // The session's ID map is asked first and the blast objects only when it has no entry, so an
    // object known to both gets the map's ID.
    c.host_object_id = [ids = s.object_ids, blasts = s.blast_objects](
                           std::uint64_t object) -> std::optional<std::int32_t> {
        if (ids != nullptr) {
            const auto found = ids->find(object);
            if (found != ids->end()) return found->second;
        }
        if (blasts != nullptr) return blasts->object_id_of(object);
        return std::nullopt;
    };
    c.light_level_of_actor = [light = s.light_level](std::uint64_t actor) {
        return light ? light(actor) : 0;
    };
    // Levels are read through pointers at call time, so later changes show. The player has its own
    // source and is never looked up in the table.
    c.actor_draw_level = [player = s.player_draw_level,
                          levels = s.draw_levels](std::uint64_t actor) {
        if (actor == 0) return std::uint32_t{player != nullptr ? *player : kDefaultDrawLevel};
        if (levels != nullptr) {
            const auto found = levels->find(actor);
            if (found != levels->end()) return std::uint32_t{found->second};
        }
        return std::uint32_t{kDefaultDrawLevel};
    };
    // Zero stands for an unknown frame rate when no source is supplied, so a reader must not
    // divide by it without a test.
    c.frame_rate = [rate = s.frame_rate] { return rate != nullptr ? *rate : 0.0f; };
    c.hit_innocent_npc_chance = [host = s.host] {
        return host == nullptr ? kDefaultInnocentChance
                               : read_script_float(host->context, "game::HitInnocentNpcChance");
    };
    // The aim view takes camera_matrix and the aim point below takes rig_matrix. They are separate
    // matrices of the same camera and cannot stand in for each other.
    c.aim_view_camera = [camera = s.player_camera] {
        return CombatMatrix(built_player_camera(camera, "aim view").camera_matrix);
    };
    c.aim_point_camera = [camera = s.player_camera] {
        return CombatMatrix(built_player_camera(camera, "aim point").rig_matrix);
    };
    // Without a script host these readers all stay empty. Code that uses one must test it or bring
    // its own default, as the knife damage does at the end.
    if (s.host != nullptr) add_mission_readers(c, *s.host);
    // The sender of an actor's "Message": the session's object ID of an actor,
    // the scripts' player for handle 0.
    c.deliver_message = [host = s.host, object_id = s.session_object_id](std::uint64_t actor) {
        if (host == nullptr) return false;
        // Passed as a function, so the sender is worked out only if the host asks for it, and a
        // missing ID lookup throws only then. It refers to this call's variables and must not be
        // kept after the call.
        const auto sender = [host, &object_id, actor]() -> std::pair<std::uint32_t, bool> {
            if (actor == 0) return {host->objects.player_id, true};
            if (!object_id)
                throw std::runtime_error(
                    "Combat: an actor's Message before the combat session exists");
            return {static_cast<std::uint32_t>(object_id(actor)), true};
        };
        return host->deliver_actor_message_resolved("Message", sender);
    };
    // Looks the zones up afresh at each call, so the tracker may be built after the callbacks. A
    // zone set that is not finalized is refused in the same way as a missing one.
    const auto zones_of = [zones = s.zones]() -> const ZoneView& {
        const ZoneView* view = zones ? zones() : nullptr;
        if (view == nullptr || view->set == nullptr || !view->set->finalized())
            throw std::runtime_error("Combat: a backpack placed before the zone tracker exists");
        return *view;
    };
    c.backpack_region = [zones_of](const CombatPoint& position) {
        return terrain_region_at(zones_of(), position);
    };
    // Picks the zone whose box centre is closest, not the one that contains the point: a point
    // inside a large zone can get a small neighbour whose centre is nearer.
    c.backpack_region_nearest = [zones_of](const CombatPoint& position) {
        const ZoneView& view = zones_of();
        std::optional<std::uint32_t> nearest;
        float best = 0.0f;
        const std::vector<TerrainZone>& all = view.set->zones();
        for (std::size_t i = 0; i < all.size(); ++i) {
            float squared = 0.0f;
            for (std::size_t a = 0; a < 3; ++a) {
                // Half the sum of the bounds is the centre on one axis. A box from 0 to 10 has its
                // centre at 5, so the point (5, 5, 8) scores 0 + 0 + 9 = 9. Squares order the same
                // way as distances, so no root is needed.
                const float d = (all[i].min[a] + all[i].max[a]) * 0.5f - position[a];
                squared += d * d;
            }
            // The first zone is taken whatever its distance, so the starting value of best does
            // not matter. The strict comparison keeps the earlier zone on a tie.
            if (!nearest || squared < best) {
                nearest = static_cast<std::uint32_t>(i);
                best = squared;
            }
        }
        return terrain_region_of(view, nearest);
    };
    // Needs both the sight data and the population, since a hit has to be matched to its record.
    // Otherwise the callback stays empty and the backpack world gets no line of sight.
    if (s.player_los != nullptr && s.population != nullptr) {
        c.backpack_line_of_sight = [los = s.player_los, population = s.population](
                                       const CombatPoint& from,
                                       const CombatPoint& to) -> std::optional<BackpackSightHit> {
            WorldLosQuery query;
            query.from = {from[0], from[1], from[2], 1.0f};
            // The query takes a start and an offset, not two end points: from (1, 2, 3) to (1, 2,
            // 0) gives the offset (0, 0, -3). The fourth value is 1 for the point and 0 for the
            // offset.
            query.delta = {to[0] - from[0], to[1] - from[1], to[2] - from[2], 0.0f};
            const WorldLosHit hit = world_los_query(*los, query);
            if (hit.hit == 0) return std::nullopt;
            // Without an owner lookup each hit counts as owner 0, which backpack_sight_hit reports
            // as a hit with tag 0.
            const std::uint64_t owner =
                los->geometry_owner ? los->geometry_owner(hit.source.geometry) : 0;
            return backpack_sight_hit(owner, *population);
        };
    }
    if (s.lifts != nullptr) {
        c.backpack_rides_lift = [lifts = s.lifts, &out](std::uint32_t backpack, std::uint32_t key,
                                                        std::uint32_t lift) {
            // Held by reference so that the rider joins the level's own lift; a copy would lose it
            // when the callback ends.
            ElevatorGOBJ& carrier = lifts->lift(lift);
            carrier.add_rider({backpack, key});
            out << "Backpack 0x" << std::hex << backpack << " (+c 0x" << key << std::dec
                << ") rides lift " << lift << " (00256630 -> +84, " << carrier.riders().size()
                << " riders)\n";
        };
    }
    // Everything in this block is set only when there is a LAN core, and the callbacks keep the
    // bare pointer to it. In solo play they stay empty, which is how the installers tell the two
    // cases apart.
    if (s.lan && s.lan->core != nullptr) {
        lan::LanNetCore* core = s.lan->core;
        // Key 0 means that the actor has no network key. The send callbacks below rely on this to
        // skip such actors.
        c.npc_lan_key = [core, of = s.lan->key_of_actor](std::uint64_t actor) -> std::uint32_t {
            if (actor == 0) return core->object_manager().local_player_key();
            return of ? of(actor) : 0;
        };
        // The reverse of npc_lan_key: the local key maps back to actor 0. An unknown key gives
        // none and not 0, which would name the local player.
        c.combat_actor_of_key =
            [core, of = s.lan->actor_of_key](std::uint32_t key) -> std::optional<std::uint64_t> {
            if (key == core->object_manager().local_player_key()) return std::uint64_t{0};
            return of ? of(key) : std::nullopt;
        };
        c.send_kill_statistics = [core, &out](std::uint32_t victim, std::uint32_t killer,
                                              std::uint8_t type, std::uint8_t category) {
            tovik::lan::send_kill_statistics(*core, victim, killer, type, category);
            out << "LAN (A8): 00186f30 sent cNetUpdateStatsMsg for victim +c 0x"
                << lan::hex8_text(victim) << " to killer 0x" << lan::hex8_text(killer) << " (type "
                << static_cast<unsigned>(type) << ", category " << static_cast<unsigned>(category)
                << "); no local credit\n";
        };
        // The marker for every peer becomes -1, the form in which send_backpack takes it; any
        // other destination is narrowed to 16 bits as a single peer.
        c.send_backpack_message = [core](const BackpackMessage& m) {
            tovik::lan::send_backpack(*core, m.type, m.owner, m.backpack, m.target,
                                m.destination == kBackpackMessageEveryPeer
                                    ? std::int16_t{-1}
                                    : static_cast<std::int16_t>(m.destination),
                                m.contents);
        };
        // The thrower's key; none for an actor without one, which sends nothing.
        const auto key_of = [key = c.npc_lan_key](std::uint64_t actor) { return key(actor); };
        // Carries the bits of the floats, not rounded values: 1.0 travels as 0x3F800000.
        // Converting the numbers instead would lose the fractions.
        const auto words = [](const CombatPoint& p) {
            return std::array<std::int32_t, 3>{std::bit_cast<std::int32_t>(p[0]),
                                               std::bit_cast<std::int32_t>(p[1]),
                                               std::bit_cast<std::int32_t>(p[2])};
        };
        c.lan_send_grenade = [core, key_of, words, &out](std::uint64_t owner, std::uint32_t target,
                                                         const CombatPoint& position, float value) {
            const std::uint32_t key = key_of(owner);
            // Leaves before both the send and the log line, so the log lists only messages that
            // were sent. The other send callbacks in this block follow the same order.
            if (key == 0) return;
            const std::array<std::int32_t, 3> at = words(position);
            tovik::lan::send_grenade(*core, key, target, at.data(), std::bit_cast<std::uint32_t>(value));
            out << "LAN generic21 sent owner 0x" << lan::hex8_text(key) << " target 0x"
                << lan::hex8_text(target) << "\n";
        };
        c.lan_send_star_throw = [core, key_of, words, &out](std::uint64_t owner,
                                                            std::uint32_t target,
                                                            const CombatPoint& position) {
            const std::uint32_t key = key_of(owner);
            if (key == 0) return;
            const std::array<std::int32_t, 3> at = words(position);
            tovik::lan::send_star_throw(*core, key, target, at.data());
            out << "LAN generic4 sent owner 0x" << lan::hex8_text(key) << " target 0x"
                << lan::hex8_text(target) << "\n";
        };
        c.lan_send_goggles = [core, key_of, &out](std::uint64_t actor, std::uint8_t mode) {
            const std::uint32_t key = key_of(actor);
            if (key == 0) return;
            // Any mode other than zero is sent as 1, so the message carries plain on or off.
            tovik::lan::send_goggles(*core, key, mode != 0 ? 1 : 0);
            out << "LAN generic2 sent target 0x" << lan::hex8_text(key) << " goggles "
                << (mode != 0 ? "on" : "off") << "\n";
        };
        c.lan_send_melee_attack = [core, key_of, &out](std::uint64_t owner, std::int32_t target,
                                                       bool takedown) {
            const std::uint32_t key = key_of(owner);
            if (key == 0) return;
            tovik::lan::send_melee_attack(*core, key, static_cast<std::uint32_t>(target), takedown);
            out << "LAN generic5 sent owner 0x" << lan::hex8_text(key) << " target 0x"
                << lan::hex8_text(static_cast<std::uint32_t>(target)) << " takedown "
                << (takedown ? 1 : 0) << "\n";
        };
        // The taser names its target by handle; the message carries the
        // object ID the other consoles know it by. The int is the aim of an
        // attach (mode 1) and the node of a fire (mode 0).
        c.lan_send_taser = [core, key_of, words, &out, object_id = s.session_object_id](
                               std::uint64_t owner, std::uint8_t mode, std::uint64_t target,
                               bool flag, std::int32_t value, const CombatPoint& position) {
            const std::uint32_t key = key_of(owner);
            if (key == 0) return;
            // Stays -1 when there is no target and goes out as 0xFFFFFFFF. The ID lookup is needed
            // only for a real target, so a shot at nothing works without it.
            std::int32_t target_id = -1;
            if (target != 0) {
                if (!object_id)
                    throw std::runtime_error(
                        "LAN taser send: the combat session's object IDs are not hosted");
                target_id = object_id(target);
            }
            const std::array<std::int32_t, 3> at = words(position);
            // One value fills one of two fields, cut to its low byte. With value 0x123, mode 1
            // sends 0x23 and 0, mode 0 sends 0 and 0x23, and another mode sends 0 in both.
            const auto low = [value](bool use) {
                return use ? static_cast<std::uint8_t>(value & 0xFF) : std::uint8_t{0};
            };
            tovik::lan::send_taser(*core, key, mode, static_cast<std::uint32_t>(target_id), at.data(),
                             low(mode == 1), flag ? 1 : 0, low(mode == 0));
            out << "LAN generic20 sent owner 0x" << lan::hex8_text(key) << " target 0x"
                << lan::hex8_text(static_cast<std::uint32_t>(target_id)) << " mode "
                << static_cast<unsigned>(mode) << "\n";
        };
        c.lan_send_shock = [core, key_of, &out](std::uint64_t target, std::uint8_t lethal,
                                                float duration, float value) {
            // The key is that of the actor being shocked, not of the one who fired, unlike the
            // throw and melee messages above.
            const std::uint32_t key = key_of(target);
            if (key == 0) return;
            tovik::lan::send_shock(*core, key, lethal, duration, value);
            out << "LAN generic8 sent target 0x" << lan::hex8_text(key) << " lethal "
                << static_cast<unsigned>(lethal) << " duration " << duration << " value " << value
                << "\n";
        };
        // The result is indexed by client number. An empty slot means no human there, which
        // differs from a slot holding 0, the local player.
        c.combat_client_actors = [core, humans = s.lan->remote_human_actors] {
            std::array<std::optional<std::uint64_t>, 4> actors;
            const std::uint32_t local = core->object_manager().local_client_index();
            if (local < kCombatClientSlots) actors[local] = 0;
            // The map of humans is asked for at each call, so players who join or leave are seen.
            // Clients with an index of 4 or more are left out to stay inside the array.
            if (humans)
                for (const auto& [client, actor] : humans())
                    if (client < kCombatClientSlots) actors[client] = actor;
            return actors;
        };
        c.send_disguise_pickup = [core, key_of](std::uint64_t actor, std::uint8_t value) {
            // Outside a running LAN game the pickup is quietly not sent. Once the game runs, a
            // sender without a registered NPC block is an error and not a skip.
            if (core->memory.read(kCombatLanRunningByte, 1) == 0) return;
            const std::uint32_t key = key_of(actor);
            if (key == 0 || !core->object_manager().npc_blocks.contains(key))
                throw std::runtime_error("0014ac90: disguise pickup sender without a registered NPC");
            core->level_network().send_npc_message(key, kDisguiseNoticeType, kDisguiseNoticeValue, value, 0, 0);
        };
        // The first two kinds of record return from inside the switch; only an aim point reaches
        // the code after it. A new kind that breaks out would be published as an aim point too.
        c.send_targeting = [core, key_of, humans = s.lan->remote_human_actors, world = s.world,
                            object_id = s.session_object_id](const TargetingRecord& record) {
            switch (record.kind) {
                case TargetingRecordKind::no_target:
                    core->humans().clear_local_target();
                    return;
                case TargetingRecordKind::target: {
                    // Starts as the session's object ID and is replaced by the network key when
                    // the target turns out to be another console's human. For other targets the
                    // object ID is what gets published.
                    auto named = static_cast<std::uint32_t>(record.target_id);
                    if (humans && object_id && world != nullptr) {
                        // The humans come as actor indexes; the session knows
                        // an actor's object ID by its handle.
                        for (const auto& [client, actor] : humans()) {
                            const std::uint32_t key = key_of(actor);
                            // The index is checked against the world before the actor is fetched,
                            // because the list of humans comes from outside and could name an
                            // actor that the world does not hold.
                            if (key != 0 && actor < world->size() &&
                                object_id(world->actor(actor).handle()) == record.target_id) {
                                named = key;
                                break;
                            }
                        }
                    }
                    core->humans().publish_local_target(named, static_cast<std::uint8_t>(record.subtarget));
                    return;
                }
                case TargetingRecordKind::aim_point:
                    break;
            }
            core->humans().publish_local_aim_point(record.point[0], record.point[1], record.point[2]);
        };
        c.select_lan_entry = [core, &out](std::int32_t weapon_id) {
            // The selection runs before the log line, which reads the chosen slot back from memory
            // and so reports the new slot.
            core->humans().select_local_target_slot(weapon_id);
            out << "LAN 002493c0: the player's weapon switch selects item " << weapon_id << " (slot "
                << core->memory.read(kSelectedWeaponSlot, 1) << " of the selection table)\n";
        };
        // Counts a weapon request in the local player's records. The callback after it clears the
        // active mark in the same two records, so both must be given the same addresses.
        c.bump_targeting_counter = [core] {
            lan::state_count_weapon_request(core->memory, kLocalNetworkState, kLocalPlayerBlock);
        };
        c.clear_targeting_slot = [core] {
            lan::state_clear_weapon_active(core->memory, kLocalNetworkState, kLocalPlayerBlock);
        };
        c.send_human_flag = [core, key_of, &out](std::uint64_t actor, std::uint8_t kind,
                                                 std::uint8_t value) {
            const std::uint32_t key = key_of(actor);
            if (key == 0) return;
            tovik::lan::send_human_flag(*core, key, kind, value);
            out << "LAN generic3 sent target 0x" << lan::hex8_text(key) << " flag "
                << static_cast<unsigned>(kind) << " value " << static_cast<unsigned>(value) << "\n";
        };
        // These two values are read once, here, so the core must already know its client index and
        // host byte when the callbacks are built. The session host's index is a function instead
        // and is read again at each use.
        c.lan_local_index = core->object_manager().local_client_index();
        c.lan_host_byte = static_cast<std::uint8_t>(core->memory.read(kCombatLanHostByte, 1));
        c.session_host_index = [core] { return std::uint32_t{core->world_receives().session_host_client_index()}; };
        c.bind_backpack = [core](std::uint32_t network_id, std::uint32_t peer,
                                 std::uint32_t address) {
            // The peer number is cut to 16 bits to fit the binding, so it has to be within 0 to
            // 65535.
            core->engine_objects().bind_backpack_key(network_id, static_cast<std::uint16_t>(peer), address);
        };
        c.release_backpack = [core](std::uint32_t network_id, std::uint32_t address) {
            core->engine_objects().release_backpack_binding(network_id, static_cast<std::int32_t>(address));
        };
    }
    return c;
}

// Adapts the combat callbacks to the shapes that the backpack code takes. Optional services that
// are empty stay empty here as well, so the backpack code can tell that they are missing.
BackpackWorld combat_backpack_world(const CombatConfigCallbacks& c) {
    BackpackWorld w;
    w.allocate_object_id = c.create_backpack_object;
    // A backpack lands on what is below it: the hit's tag, then the GOB
    // record's kind (3: a lift) and ID.
    w.lift_category = kGobSightTag;
    // region_at can come back empty for a point outside the zones; region_below picks the nearest
    // zone and is empty only when the level has none.
    w.region_at = c.backpack_region;
    w.region_below = c.backpack_region_nearest;
    if (c.backpack_line_of_sight)
        w.line_of_sight = [sight = c.backpack_line_of_sight](
                              const BackpackPoint& start,
                              const BackpackPoint& vector) -> std::optional<BackpackLosHit> {
            // The backpack code gives a start and an offset, while the sight callback wants two
            // end points: start (0, 5, 0) with offset (0, -3, 0) ends at (0, 2, 0). The start's
            // fourth value is carried over.
            const CombatPoint to{start[0] + vector[0], start[1] + vector[1], start[2] + vector[2],
                                 start[3]};
            const std::optional<BackpackSightHit> hit = sight(start, to);
            if (!hit) return std::nullopt;
            return BackpackLosHit{hit->tag, hit->words[0], hit->words[1]};
        };
    if (c.backpack_rides_lift)
        w.add_lift_rider = [rides = c.backpack_rides_lift](
                               std::uint32_t lift, std::uint32_t address, std::uint32_t object_id) {
            // The two sides order their arguments differently: the lift comes first here and last
            // in the callback. All three are plain 32-bit numbers, so the compiler would not
            // notice a mix-up.
            rides(address, object_id, lift);
        };
    w.deferred_release = c.schedule_backpack_step;
    return w;
}

// Callbacks copied as they are stay empty when unset. Those that need a wrapper are tested first,
// because a wrapper around an empty callback would look set and fail when called.
void install_combat_config_callbacks(const CombatConfigCallbacks& c, CombatPlayConfig& config) {
    config.team_of = c.npc_team;
    // Each target marker event reaches the object markers as (object, mode),
    // the mode being the event's kind.
    if (c.object_marker)
        config.target_marker = [marker = c.object_marker](std::int32_t kind, std::int32_t object) {
            // The event arrives as kind then object and leaves as object then mode, so the swap is
            // deliberate.
            marker(object, static_cast<std::uint32_t>(kind));
        };
    config.hit_innocent_npc_chance = c.hit_innocent_npc_chance;
    config.aim_view_camera = c.aim_view_camera;
    config.aim_point_camera = c.aim_point_camera;
    config.video_frame_rate = c.frame_rate;
    config.to_hit_of = c.to_hit_settings;
    config.item_list_of = c.item_inventory;
    config.localization = c.localization;
    // The pickup menu's mission items: the model handle the level loaded
    // into the item's row (+28) and its shown name.
    if (c.item_resource)
        config.item_table_handle = [resource = c.item_resource](std::int32_t item) {
            return static_cast<std::int32_t>(resource(item));
        };
    config.item_name = c.item_name;
    // The backpacks' world objects come from the mission script host; the
    // session names the services a level leaves out when a backpack needs them.
    if (c.create_backpack_object) config.backpack_world = combat_backpack_world(c);
    // The session's kill statistics bridge and its LAN keys (the backpacks'
    // too) take actor indexes and keys as signed words.
    if (c.npc_lan_key) {
        // Keys with the top bit set turn negative as signed words. No bits are lost:
        // kill_stats_send below casts them back, so 0x81000001 comes out unchanged.
        config.kill_stats_lan_value = [key = c.npc_lan_key](std::uint64_t actor) {
            return static_cast<std::int32_t>(key(actor));
        };
        config.lan_id_of = c.npc_lan_key;
    }
    if (c.combat_actor_of_key) config.actor_of_lan_id = c.combat_actor_of_key;
    if (c.send_backpack_message) {
        // The backpack message callback stands for the whole LAN group, which is set together with
        // it, so the values and bridges copied here are valid whenever it is.
        config.backpack_message_bridge = c.send_backpack_message;
        config.lan_local_index = c.lan_local_index;
        config.lan_byte = c.lan_host_byte;
        // Both arguments are ignored: whatever object is asked about, the answer is the index of
        // the current session host.
        config.lan_object_index = [host = c.session_host_index](std::uint32_t, std::uint32_t) {
            return host();
        };
        config.netmap_bridge = c.bind_backpack;
        config.backpack_notice_bridge = c.release_backpack;
    }
    // Copied without a test. In solo play these are empty, and the config then holds empty
    // callbacks for them.
    config.goggles_message = c.lan_send_goggles;
    config.remote_humans = c.combat_client_actors;
    config.disguise_bridge = c.send_disguise_pickup;
    config.targeting_record_sink = c.send_targeting;
    config.weapon_switch_override = c.select_lan_entry;
    config.weapon_stage_notice = c.bump_targeting_counter;
    if (c.send_kill_statistics)
        config.kill_stats_send = [send = c.send_kill_statistics](
                                     std::int32_t victim, std::int32_t killer, std::uint8_t type,
                                     std::uint8_t category) {
            send(static_cast<std::uint32_t>(victim), static_cast<std::uint32_t>(killer), type,
                 category);
        };
}

void install_combat_actor_callbacks(const CombatConfigCallbacks& c, ActorWorld& world) {
    if (c.send_human_flag) world.set_state_report(c.send_human_flag);
    // The callback goes on the local player only, who is actor 0. The world has to be filled
    // before this runs: with no actors yet, nothing is installed and no error is raised.
    if (c.clear_targeting_slot && world.size() > 0)
        world.actor(0).set_button_callback(c.clear_targeting_slot);
}

void install_combat_throw_callbacks(const CombatConfigCallbacks& c, CombatThrowConfig& throws) {
    // The start notices of this console's throws are what the other
    // consoles replay: hold class 1 a grenade, 7 a star.
    if (c.lan_send_grenade) throws.throw_start_class1 = c.lan_send_grenade;
    if (c.lan_send_star_throw) throws.throw_start_class7 = c.lan_send_star_throw;
    if (c.lan_send_melee_attack)
        throws.melee_hook = [send = c.lan_send_melee_attack](std::uint64_t actor,
                                                             std::int32_t target_id,
                                                             std::uint8_t takedown) {
            // The hook passes the takedown as a byte and any value other than zero counts as one.
            send(actor, target_id, takedown != 0);
        };
    if (c.lan_send_taser) throws.taser_hook = c.lan_send_taser;
    if (c.lan_send_shock) throws.stun_message = c.lan_send_shock;
    // A knife's contact deals its damage while the scripts' doKnifeDmg is
    // set; a level played without the scripts keeps the engine's default
    // of it (1), so a stab still lands instead of ending the level.
    throws.knife_damage = c.knife_damage ? c.knife_damage : [] { return std::uint8_t{1}; };
}

std::int32_t effect_table_value(const EffectTable& table, std::int32_t entry) {
    // The order of the tests matters: the sign and the size are checked before the entry is
    // touched, so the loaded flag is only read at a valid index. An entry in range but not loaded
    // fails like one out of range, and no default handle is returned.
    if (entry < 0 || static_cast<std::size_t>(entry) >= table.size() ||
        !table[static_cast<std::size_t>(entry)].loaded)
        throw std::runtime_error("00236f20(" + std::to_string(entry) +
                                 "): no loaded effect table entry");
    return table[static_cast<std::size_t>(entry)].handle;
}

}  // namespace tovik::play
