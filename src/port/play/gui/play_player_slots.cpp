// The player, equipment and profile slots of a level: the weapon database's
// records as the equipment screens read them, the player's id and the
// loadout screen's callbacks, and the agent record and ZIRI slots the play
// host hands on to the front end's session.

#include "combat_play.h"
#include "frontend_session.h"
#include "gui_runtime.h"
#include "hud_object.h"
#include "item_table.h"
#include "lan_net_core.h"
#include "localization.h"
#include "mission_script_host.h"
#include "play_gui_host.h"
#include "weapon_database.h"
#include "weapon_inventory.h"
#include "weapon_model_library.h"
#include "lan_net_object_manager.h"

namespace tovik {
namespace {

// Agent ids 256 to 259 stand for network clients 0 to 3, so subtracting the base gives the client
// number: 258 is client 2.
constexpr std::int32_t kFirstNetworkAgent = 256;
constexpr std::int32_t kNetworkAgents = 4;

// The item table's row, none outside it; the mission scripts are needed.
const ItemTable::Row* item_row(const MissionScriptHost* mission, std::uint32_t routine, std::int32_t item) {
    // Missing scripts throw under the caller's routine number, while an item below zero or at or
    // past the row count gives null. Each caller decides what null means: the text lookups answer
    // nothing, the model lookup throws.
    if (mission == nullptr) throw_play_gui_unhosted(routine, "the item table without the mission scripts");
    const std::vector<ItemTable::Row>& rows = mission->item_table.rows();
    if (item < 0 || static_cast<std::size_t>(item) >= rows.size()) return nullptr;
    return &rows[static_cast<std::size_t>(item)];
}

bool network_agent_id(std::uint32_t agent) {
    return agent >= kFirstNetworkAgent && agent < kFirstNetworkAgent + kNetworkAgents;
}

}  // namespace

// The address serves only to label the error, so each caller passes the routine it answers for.
const WeaponDatabase& PlayGuiHost::weapon_database_required(std::uint32_t address) const {
    if (weapon_database == nullptr) {
        throw_play_gui_unhosted(address, "the weapon database *004ffd30 without --combat");
    }
    return *weapon_database;
}

// The agent is ignored and the optional is engaged, so a caller testing for a value finds one for
// any id.
std::optional<std::string> PlayGuiHost::profile_agent_name(std::uint32_t) {
    return std::string();
}

std::vector<std::int32_t> PlayGuiHost::profile_bonus_vector(std::uint32_t agent, std::int32_t row) {
    FrontendSession& session = frontend_required(0x3334c0);
    // A network client's id must not reach the session's profile lookup here, so it throws with
    // the client number instead.
    if (network_agent_id(agent))
        throw_play_gui_unhosted(0x3334c0, "the network debrief's bonus vector of client " +
                                              std::to_string(agent - kFirstNetworkAgent));
    return session.profile_bonus_vector(agent, row);
}

// Ids 256 to 259 read the debrief data of that client, and other ids read the session's profile.
// Agent 257 at offset 8 becomes debrief byte 8 of client 1.
std::uint8_t PlayGuiHost::profile_byte(std::uint32_t agent, std::int32_t offset) {
    FrontendSession& session = frontend_required(0x1314f0);
    if (network_agent_id(agent))
        return session.debrief_byte(static_cast<std::uint8_t>(agent - kFirstNetworkAgent),
                                    static_cast<std::uint32_t>(offset));
    return session.profile_byte(agent, offset);
}

// Follows the same split as profile_byte. The debrief word comes back through a cast to signed, so
// a value with its top bit set appears negative.
std::int32_t PlayGuiHost::profile_word(std::uint32_t agent, std::int32_t offset) {
    FrontendSession& session = frontend_required(0x1314f0);
    if (network_agent_id(agent))
        return static_cast<std::int32_t>(session.debrief_word(static_cast<std::uint8_t>(agent - kFirstNetworkAgent),
                                                              static_cast<std::uint32_t>(offset)));
    return session.profile_word(agent, offset);
}

// There is no network branch here: an id of 256 or more goes to the session unchanged.
std::string PlayGuiHost::profile_string(std::uint32_t agent, std::int32_t offset) {
    return frontend_required(0x1314f0).profile_string(agent, offset);
}

// A missing front end counts as no archive, so this can be asked before any lookup that requires
// the session.
bool PlayGuiHost::ziri_archive_present() {
    return frontend != nullptr && frontend->ziri_archive_present();
}

std::int32_t PlayGuiHost::ziri_member_lookup(std::int32_t archive, const std::string& member) {
    return frontend_required(0x36d2a0).ziri_member_lookup(archive, member);
}

std::string PlayGuiHost::Loc_GetTextById(std::int32_t id) {
    return frontend_required(0x3fe650).Loc_GetTextById(id);
}

std::vector<gui::RatingRow> PlayGuiHost::agent_rating_rows(std::uint32_t agent) {
    FrontendSession& session = frontend_required(0x333600);
    if (network_agent_id(agent))
        throw_play_gui_unhosted(0x333600, "the network debrief's rating rows of client " +
                                              std::to_string(agent - kFirstNetworkAgent));
    return session.agent_rating_rows(agent);
}

gui::RankRow PlayGuiHost::agent_rank_row(std::uint32_t agent) {
    return frontend_required(0x336110).agent_rank_row(agent);
}

// The result -1 means there is no HUD object, which keeps that case apart from a HUD with 0
// messages.
std::int32_t PlayGuiHost::pda_quip_count() {
    return hud == nullptr ? -1 : static_cast<std::int32_t>(hud->pda_messages.size());
}

gui::QuipRecord PlayGuiHost::pda_quip_record(std::int32_t index) {
    if (hud == nullptr) throw_play_gui_unhosted(0x4542f4, "a HUD PDA quip record without the HUD object");
    // The bounds check of at() also covers negative indices: -1 becomes a huge size_t and throws
    // std::out_of_range.
    const HudObject::PdaRecord& record = hud->pda_messages.at(static_cast<std::size_t>(index));
    return {record.text, record.name, static_cast<std::uint8_t>(record.read ? 1 : 0)};
}

// Sets the flag that pda_quip_record returns as its last byte, so a later read of the same index
// reports 1.
void PlayGuiHost::pda_quip_replayed(std::int32_t index) {
    if (hud == nullptr) throw_play_gui_unhosted(0x454530, "the HUD PDA record's replayed byte without the HUD object");
    hud->pda_messages.at(static_cast<std::size_t>(index)).read = true;
}

// The log line is written after the load, so a load that throws leaves no entry.
// weapon_model_unload keeps the same order.
void PlayGuiHost::weapon_model_preload(std::int32_t item) {
    if (weapon_models == nullptr) throw_play_gui_unhosted(0x145710, "the weapon model preload without --weapon-models");
    weapon_models->load_weapon(item, 0);
    host_log.push_back("00145710(db, " + std::to_string(item) + ", 0)");
}

void PlayGuiHost::weapon_model_unload(std::int32_t item) {
    if (weapon_models == nullptr) throw_play_gui_unhosted(0x145630, "the weapon model unload without --weapon-models");
    weapon_models->release_weapon(item, true);
    host_log.push_back("00145630(db, " + std::to_string(item) + ", 1)");
}

// Two kinds of absence are kept apart: an item outside the table gives nullopt, while a row whose
// id has no text gives an empty string. The strings are demanded only once a row is found, so a
// bad item never throws for their sake.
std::optional<std::string> PlayGuiHost::item_name(std::int32_t item) {
    const ItemTable::Row* row = item_row(mission, 0x470270, item);
    if (row == nullptr) return std::nullopt;
    if (strings == nullptr) throw_play_gui_unhosted(0x3fdb40, "the item strings");
    return std::string(strings->text(row->name_id).value_or(""));
}

// Tests in the same order as item_name and differs in reading the row's description id.
std::optional<std::string> PlayGuiHost::item_description(std::int32_t item) {
    const ItemTable::Row* row = item_row(mission, 0x470240, item);
    if (row == nullptr) return std::nullopt;
    if (strings == nullptr) throw_play_gui_unhosted(0x3fdb40, "the item strings");
    return std::string(strings->text(row->description_id).value_or(""));
}

std::int32_t PlayGuiHost::item_resource_model(std::int32_t item) {
    const ItemTable::Row* row = item_row(mission, 0x4702a0, item);
    // An item outside the table throws here, because the plain integer result has no value set
    // aside for "none".
    if (row == nullptr) throw_play_gui_unhosted(0x4702a0, "item " + std::to_string(item) + " past the item table");
    return static_cast<std::int32_t>(row->model);
}

bool PlayGuiHost::has_equipment_player() {
    return player_actor != nullptr;
}

// Gives -1 when no slot is active or the slot number is above 7, which also keeps the array index
// within slots 0 to 7. is_held_weapon relies on a negative result meaning empty hands.
std::int32_t PlayGuiHost::held_weapon() {
    const WeaponInventory& inventory = player_actor_required(0x176110).player_inventory();
    if (inventory.active_slot == kNoSlot || inventory.active_slot > 7) return -1;
    return inventory.slots[inventory.active_slot].weapon_id;
}

gui::InventorySlots PlayGuiHost::inventory_slots() {
    const WeaponInventory& inventory = player_actor_required(0x454fd0).player_inventory();
    gui::InventorySlots slots;
    // The GUI array sets the loop bound, so the inventory must have at least that many slots;
    // enlarging the GUI array alone would read past them.
    for (std::size_t i = 0; i < slots.items.size(); ++i) slots.items[i] = inventory.slots[i].weapon_id;
    return slots;
}

// Builds a fresh list in the inventory's own order, so later changes to the inventory do not show
// in a list already returned.
std::vector<gui::ItemEntry> PlayGuiHost::item_list() {
    if (mission == nullptr)
        throw_play_gui_unhosted(0x470560, "the player's item list +3528 without the mission scripts");
    std::vector<gui::ItemEntry> list;
    for (const ItemInventory::Entry& entry : mission->player_inventory.entries())
        list.push_back({entry.item, entry.count});
    return list;
}

// Compares the addresses of the records, not the ids, so two item ids that the database resolves
// to one record count as the same weapon. The database is demanded first, so its absence throws
// even when the hands are empty.
bool PlayGuiHost::is_held_weapon(std::int32_t item) {
    const WeaponDatabase& database = weapon_database_required(0x1437e0);
    const std::int32_t held = held_weapon();
    if (held < 0) return false;
    return &database.record(item) == &database.record(held);
}

// A refusal reaches the log alone; the caller gets no result and has to ask is_held_weapon or
// held_weapon to learn what is in hand.
void PlayGuiHost::equip_weapon(std::int32_t item) {
    const bool equipped = player_actor_required(0x175ff0).equip_player_weapon(item);
    host_log.push_back("00175ff0(player, " + std::to_string(item) + ")" + (equipped ? "" : " refused"));
}

bool PlayGuiHost::goggles_active() { return player_actor_required(0x454c94).player_goggles_on() != 0; }

void PlayGuiHost::goggles_toggle() {
    player_actor_required(0x199860).switch_player_goggles();
    host_log.push_back("00199860(player)");
}

void PlayGuiHost::holster_weapon() {
    player_actor_required(0x143b60).holster_player();
    host_log.push_back("00143b60(player +3524)");
}

// The class is passed on as unsigned, so a negative one arrives as a very large number.
// clip_rounds converts it the same way.
std::int32_t PlayGuiHost::spare_rounds(std::int32_t slot_class) {
    return player_actor_required(0x143870).player_reserve_rounds(static_cast<std::uint32_t>(slot_class));
}

std::int32_t PlayGuiHost::clip_rounds(std::int32_t slot_class) {
    return player_actor_required(0x143940).player_loaded_rounds(static_cast<std::uint32_t>(slot_class));
}

bool PlayGuiHost::weapon_clip_test(std::int32_t item) {
    return player_actor_required(0x143710).player_item_uses_rounds(item);
}

// Without weapon models this answers nullopt where the preload and unload throw, so callers must
// handle a missing handle.
std::optional<std::uint32_t> PlayGuiHost::icon_hand_skeleton() {
    if (weapon_models == nullptr) return std::nullopt;
    const std::uint32_t handle = weapon_models->load_preload_list("icon_hand.skl");
    host_log.push_back("00147150(db, \"icon_hand.skl\") -> " + std::to_string(handle));
    return handle;
}

std::uint8_t PlayGuiHost::weapon_slot_class(std::int32_t item) {
    const tovik::WeaponRecord& record = weapon_database_required(0x143d20).record(item);
    // Byte 48 of the record holds the weapon class, the same byte inventory_from_loadout reads;
    // weapon_class_slot turns it into the slot class.
    return static_cast<std::uint8_t>(weapon_class_slot(weapon_record_u8(record, 48)));
}

gui::GuiHost::WeaponRecord PlayGuiHost::weapon_record(std::int32_t item) {
    return gui::weapon_record_view(weapon_database_required(0x147840).record(item));
}

// An index with no player returns the entry as constructed; key and present are set together, so
// present tells whether the key counts. A network game asks the roster for any index, while a solo
// level has a player at index 0 alone.
gui::PlayerEntry PlayGuiHost::player_entry(std::int32_t index) {
    gui::PlayerEntry entry;
    if (network_game()) {
        if (const std::optional<std::uint32_t> key = network_roster_call(index)) {
            entry.key = static_cast<std::int32_t>(*key);
            entry.present = 1;
        }
        return entry;
    }
    if (index != 0) return entry;
    // Throws rather than reporting a key that the roster has not filled in yet.
    if (!local_player.valid) throw_play_gui_unhosted(0x3fb8d0, "the player's id without the roster");
    entry.key = local_player.player;
    entry.present = 1;
    return entry;
}

// The byte record is left untouched; the answer is only whether the agent's record counts as
// loaded. In a network game that takes both a score agent and a nonzero loaded byte.
bool PlayGuiHost::player_agent_record(std::int32_t player, gui::AgentRecordBytes&) {
    if (network_game()) {
        const std::optional<ScoresRow> agent = network_score_agent(player);
        return agent && agent->loaded != 0;
    }
    // Of the four flag pairs, only first set with second clear gives false; with first clear the
    // answer is true whatever second holds.
    return !(listed_flags.first && !listed_flags.second);
}

std::string PlayGuiHost::agent_name(std::int32_t player) {
    return player_agent_name(player);
}

// Tries its sources in a fixed order: the network score agent, the front end's debrief, then the
// live player's counters. Each gives 0 for a statistic outside 0 to kLastCounter, and a solo call
// that finds no source throws.
std::int32_t PlayGuiHost::agent_statistic(std::int32_t player, std::int32_t statistic) {
    if (network_game()) {
        const std::optional<ScoresRow> agent = network_score_agent(player);
        // A player who left, or whose agent data has not come yet, counts
        // nothing: the scores page stays up for the others.
        if (!agent) {
            log_unhosted_once("333ee0 absent",
                              "00333ee0: a player without a network score agent (left or not arrived) counts 0");
            return 0;
        }
        if (statistic < 0 || statistic > AgentStatistics::kLastCounter) return 0;
        const std::size_t at = 4 * static_cast<std::size_t>(statistic);
        std::uint32_t value = 0;
        // Joins four bytes with the lowest first, whatever the machine's byte order. Statistic 3
        // starts at byte 12, and the bytes 44, 1, 0, 0 give 44 + 256 = 300. The cast to unsigned
        // before the shift keeps the top byte from shifting into a sign bit.
        for (std::size_t b = 0; b < 4; ++b) value |= static_cast<std::uint32_t>(agent->statistics[at + b]) << (8 * b);
        return static_cast<std::int32_t>(value);
    }
    const bool counted = statistic >= 0 && statistic <= AgentStatistics::kLastCounter;
    // The debrief is tested before the player actor, so while it is active its figures win even if
    // an actor still exists.
    if (debrief_active && frontend != nullptr) {
        if (!counted) return 0;
        return frontend->network_debrief_statistic(frontend->local_client(), statistic);
    }
    if (player_actor != nullptr && player_actor->agent_statistics()) {
        if (!counted) return 0;
        return static_cast<std::int32_t>(
            player_actor->agent_statistics()->value(static_cast<std::uint8_t>(statistic)));
    }
    throw_play_gui_unhosted(0x333ee0, "the agent statistics");
}

gui::AttachTable PlayGuiHost::player_attach_table(std::int32_t player) {
    // Without the combat session no player's model carries a weapon (the
    // debrief's figure of a level played without --combat, and a network
    // game's scores rows then): every point is empty.
    if (player_actor == nullptr) return {};
    if (weapon_models == nullptr) {
        throw_play_gui_unhosted(0x3927a0, "the attached weapon models without --weapon-models");
    }
    // A network game's table is that player's multiplayer scores actor's.
    std::optional<std::array<std::int32_t, 10>> scores_actor;
    if (network_game()) {
        // An unset callback and a callback that finds no actor both leave scores_actor empty, and
        // so share the empty table below.
        if (player_call_a) scores_actor = player_call_a(player);
        if (!scores_actor) {
            log_unhosted_once("3927a0 absent",
                              "003927a0: a player without a multiplayer scores actor (left or not arrived) "
                              "carries nothing");
            return {};
        }
    }
    // Outside a network game the player argument has no effect: the table is the local actor's.
    const std::array<std::int32_t, 10> models =
        scores_actor ? *scores_actor : player_actor_required(0x3927a0).player_attach_table();
    gui::AttachTable table;
    // A zero model means nothing is attached and leaves that point at the table's default. Other
    // points get the id from the model's info, not the model number itself.
    for (std::size_t p = 0; p < models.size(); ++p)
        if (models[p] != 0) table.attach[p] = weapon_models->model_info(models[p]).id;
    return table;
}

// Applies a loadout of ten points in three groups. Points 0, 1, 6 and 7 must already match the
// player, points 2, 3, 5, 8 and 9 are always sent, and point 4 is sent only when it differs. The
// player's own table is first rearranged so that guns in hand are compared at the points where the
// loadout lists them.
void PlayGuiHost::inventory_from_loadout(const std::array<std::int32_t, 10>& loadout, std::int32_t held_class) {
    // In a network game the player is the local client's scores actor.
    const std::int32_t local =
        network_game() && lan_core != nullptr ? static_cast<std::int32_t>(lan_core->object_manager().local_client_index()) : 0;
    // This is a local copy, so the moves below change the comparison and not what the player
    // carries.
    std::array<std::int32_t, 10> player = player_attach_table(local).attach;
    const WeaponDatabase& database = weapon_database_required(0x2bcb50);
    // A gun in the first hand is compared at its holster point by class.
    if (player[0] != -1) {
        const std::uint8_t weapon_class = weapon_record_u8(database.record(player[0]), 48);
        // The range keeps the class usable as an index into the ten points. With item 12 of class
        // 3 in hand, point 3 becomes 12 and point 0 becomes -1. Any other class leaves both hands
        // where they are, to be compared as points 0 and 1.
        if (weapon_class >= 1 && weapon_class <= 9) {
            player[weapon_class] = player[0];
            player[0] = -1;
            // A gun in the second hand is compared at point 4, so this move has to come before the
            // point 4 test further down.
            if (player[1] != -1) {
                player[4] = player[1];
                player[1] = -1;
            }
        }
    }
    // The check runs before anything is applied, so a mismatch throws with the player's equipment
    // unchanged.
    for (const std::size_t p : {0u, 1u, 6u, 7u}) {
        if (loadout[p] == player[p]) continue;
        throw_play_gui_unhosted(0x2bcb50, "the loadout's point " + std::to_string(p) + " (item " +
                                              std::to_string(loadout[p]) + ") differs from the player's " +
                                              std::to_string(player[p]) +
                                              "; the play's Accept applies only the category points and 4");
    }
    EquipmentLoadoutSelection selection;
    // Maps category to point by position: category 2, for example, takes its item from loadout
    // point 5.
    const std::array<std::size_t, kLoadoutCategories> points = {2, 3, 5, 8, 9};
    for (std::size_t i = 0; i < points.size(); ++i) selection.items[i] = loadout[points[i]];
    // The separate flag lets point 4 be emptied: without it, an empty item could not be told from
    // "leave this point alone".
    if (loadout[4] != player[4]) {
        selection.point4_item = loadout[4];
        selection.has_point4_item = true;
    }
    selection.hand = static_cast<std::uint8_t>(held_class);
    // The loadout is applied while the log line is being built, so this statement must stay even
    // if the logging goes. The callback follows it and therefore runs after the player has
    // changed.
    host_log.push_back("002bcb50 accept: " + player_actor_required(0x2bcb50).apply_equipment_loadout(selection));
    if (loadout_accept_call) loadout_accept_call(selection);
}

gui::ConnectionStatus PlayGuiHost::player_connection_status(std::int32_t player) {
    // Outside a network game no player has a link: a scores page with
    // connection icons hides them rather than ending the level.
    if (!network_game()) return {};
    // In a network game the callback is required, and its absence is an error rather than an empty
    // status.
    if (!player_call_b) throw std::runtime_error("0042b320: network score status is unavailable");
    return player_call_b(player);
}

void PlayGuiHost::unlocked_weapons(std::vector<std::int32_t>& list) {
    if (!unlocked_weapons_call) {
        throw_play_gui_unhosted(0x332ac0, "the agent's unlocked weapons without the front end's agent record");
    }
    // Replaces whatever the caller's list held instead of adding to it.
    list = unlocked_weapons_call();
}

std::int32_t PlayGuiHost::weapon_count() {
    return static_cast<std::int32_t>(weapon_database_required(0x2bf234).records.size());
}

void PlayGuiHost::loadout_list(const std::vector<std::int32_t>& list) {
    const WeaponDatabase& database = weapon_database_required(0x2bf090);
    // Adds the items to those stored by earlier calls; nothing is removed here.
    roster_map.insert(list.begin(), list.end());
    std::string line = "002bf090 loadout list: " + std::to_string(list.size()) + " rows";
    // The class is read from the first row alone, and an empty list leaves it out, since there is
    // no row 0 to look up.
    if (!list.empty()) line += " of class " + std::to_string(weapon_record_u8(database.record(list[0]), 48));
    host_log.push_back(line);
}

bool PlayGuiHost::dual_wield_perk() {
    if (!dual_wield_call) {
        throw_play_gui_unhosted(0x332f90, "the dual wield perk without the front end's agent record");
    }
    return dual_wield_call();
}

std::string PlayGuiHost::agent_rank() {
    if (!agent_rank_call) throw_play_gui_unhosted(0x336110, "the agent rank without the front end's agent record");
    // Both a missing callback and a callback without a rank throw, so the returned text is one the
    // callback supplied.
    const std::optional<std::string> rank = agent_rank_call();
    if (!rank) throw_play_gui_unhosted(0x336110, "the agent rank string");
    return *rank;
}

// The start callback is mandatory, and the log line follows it, so a start that throws is not
// recorded as done.
void PlayGuiHost::level_start_after_loadout() {
    if (!level_start_call) throw_play_gui_unhosted(0x36a0f0, "the level start after the loadout screen");
    level_start_call();
    host_log.push_back("004ffc29 = 0; 0036a0f0(0055a300)");
}

void PlayGuiHost::game_resume_after_loadout() {
    // Here an unset callback is a normal case: it means a solo game with nothing to send, and only
    // the log line differs.
    if (agent_data_send_call) {
        agent_data_send_call();
        host_log.push_back("0012eee0(G, 0, 0): full LAN AgentData sent after loadout Accept");
    } else {
        host_log.push_back("0012eee0(G, 0, 0): solo, returns");
    }
}

}  // namespace tovik
