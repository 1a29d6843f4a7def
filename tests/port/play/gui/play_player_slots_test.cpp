#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "error_text.h"
#include "gui_runtime.h"
#include "hud_object.h"
#include "localization.h"
#include "mission_script_host.h"
#include "play_gui_host.h"
#include "mission_script_world.h"
#include "one_player_session.h"
#include "gun_model.h"
#include "weapon_database.h"
#include "weapon_inventory.h"
#include "weapon_model_library.h"

namespace play_player_slots_test {

using namespace tovik;
using tovik::test::error_of;

// Record 0 the fallback, 1 a pistol of class 3, 2 a rifle of class 5.
WeaponDatabase level_weapons() {
    WeaponDatabase database;
    database.records.resize(3);
    const auto name = [&](std::size_t record, const std::string& text) {
        std::memcpy(database.records[record].bytes.data() + 128, text.data(), text.size());
    };
    name(0, "NONE");
    name(1, "PISTOL");
    name(2, std::string(32, 'R'));  // fills the field: no terminator
    set_weapon_record_u8(database.records[1], 48, 3);
    set_weapon_record_u8(database.records[1], 240, 9);
    set_weapon_record_u8(database.records[1], 188, 7);
    set_weapon_record_u32(database.records[1], 284, 0x11);
    set_weapon_record_u32(database.records[1], 316, 0x22);
    set_weapon_record_u32(database.records[1], 96, 5);
    set_weapon_record_u32(database.records[1], 100, 6);
    set_weapon_record_u32(database.records[1], 112, 1);
    set_weapon_record_u32(database.records[1], 116, 4);
    set_weapon_record_u8(database.records[2], 48, 5);
    return database;
}

struct Host {
    GuiFontSet fonts;
    PlayGuiHost host{&fonts, [](const std::string&) { return std::optional<std::string>(); }};
    gui::GuiRuntime runtime{host};
    WeaponDatabase weapons = level_weapons();
    Host() { host.runtime = &runtime; }
};

TEST(PlayPlayerSlots, WeaponRecordsAsTheEquipmentScreensReadThem) {
    Host t;
    PlayGuiHost& h = t.host;
    h.weapon_database = &t.weapons;
    const gui::GuiHost::WeaponRecord pistol = h.weapon_record(1);
    EXPECT_EQ(pistol.name, "PISTOL");
    EXPECT_EQ(pistol.kind, 9);
    EXPECT_EQ(pistol.alt_model, 0x11U);
    EXPECT_EQ(pistol.model, 0x22U);
    EXPECT_EQ(pistol.fire_rating, 5);
    EXPECT_EQ(pistol.damage, 6);
    EXPECT_EQ(pistol.clip, 1);
    EXPECT_EQ(pistol.clips, 4);
    EXPECT_EQ(pistol.weapon_class, 3);
    EXPECT_EQ(pistol.damage_kind, 7);
    EXPECT_EQ(pistol.present, 1);
    EXPECT_EQ(h.weapon_record(2).name, std::string(32, 'R'));
    EXPECT_EQ(h.weapon_record(40).name, "NONE");  // outside the database: record 0
    EXPECT_EQ(h.weapon_slot_class(1), 0);         // class 3 sits in slot 0
    EXPECT_EQ(h.weapon_slot_class(2), 3);
    EXPECT_EQ(h.weapon_count(), 3);

    h.loadout_list({2, 1, 2});
    h.loadout_list({});
    EXPECT_EQ(h.roster_map, (std::set<std::int32_t>{1, 2}));
    EXPECT_EQ(h.host_log, (std::vector<std::string>{"002bf090 loadout list: 3 rows of class 5",
                                                    "002bf090 loadout list: 0 rows"}));
}

TEST(PlayPlayerSlots, ThePlayersIdSoloAndInANetworkGame) {
    Host t;
    PlayGuiHost& h = t.host;
    EXPECT_EQ(error_of([&] { h.player_entry(0); }), "unhosted(0x3fb8d0): the player's id without the roster");
    EXPECT_EQ(h.player_entry(1).present, 0);  // solo: only player 0
    h.local_player = {77, true};
    EXPECT_EQ(h.player_entry(0).key, 77);
    EXPECT_EQ(h.player_entry(0).present, 1);
    t.runtime.network_game = true;
    EXPECT_EQ(h.player_entry(0).key, 77);  // no lookup: still solo
    h.network_roster_call = [](std::int32_t index) -> std::optional<std::uint32_t> {
        if (index == 1) return 0x02000001u;
        return std::nullopt;
    };
    EXPECT_EQ(h.player_entry(1).key, 0x02000001);
    EXPECT_EQ(h.player_entry(1).present, 1);
    EXPECT_EQ(h.player_entry(0).present, 0);
}

// The player's render model attach table: the weapon ids of the models at
// the player's attach points, -1 where none. A level without the combat
// session attaches nothing, a network game's neither; with it the weapon
// model library is needed, and a network game's scores actor is not handed
// to the host.
TEST(PlayPlayerSlots, ThePlayersAttachTableNamesTheAttachedWeapons) {
    Host t;
    PlayGuiHost& h = t.host;
    for (const std::int32_t item : h.player_attach_table(0).attach) EXPECT_EQ(item, -1);
    // Nor in a network game's rows, whose players carry no weapon then.
    t.runtime.network_game = true;
    for (const std::int32_t item : h.player_attach_table(1).attach) EXPECT_EQ(item, -1);
    t.runtime.network_game = false;
    test::OnePlayerSession player;
    h.player_actor = player.session.get();
    EXPECT_EQ(error_of([&] { h.player_attach_table(0); }),
              "unhosted(0x3927a0): the attached weapon models without --weapon-models");
    WeaponModelLibrary library(&t.weapons, {}, std::vector<std::uint8_t>(64, 0xE7));
    h.weapon_models = &library;
    // The session's player carries no modelled weapon: every point empty.
    const gui::AttachTable table = h.player_attach_table(0);
    for (const std::int32_t item : table.attach) EXPECT_EQ(item, -1);
    t.runtime.network_game = true;
    h.network_roster_call = [](std::int32_t) -> std::optional<std::uint32_t> { return std::nullopt; };
    // A player without a scores actor (left, or not arrived) carries nothing.
    for (const std::int32_t item : h.player_attach_table(0).attach) EXPECT_EQ(item, -1);
    // In a network game each player's table is its scores actor's: player
    // 2's carries item 2's model in hand, player 3 has no actor here.
    GunModel model;
    gun_store_byte(model, 0x40A, 2);
    gun_store_byte(model, 0x40B, 0);
    gun_store_byte(model, 0x40C, 1);
    const std::uint32_t handle = library.add_model(model, std::make_shared<const std::vector<std::uint8_t>>());
    std::vector<std::int32_t> asked;
    h.player_call_a = [&](std::int32_t index) -> std::optional<std::array<std::int32_t, 10>> {
        asked.push_back(index);
        if (index == 3) return std::nullopt;
        std::array<std::int32_t, 10> models{};
        if (index == 2) models[0] = static_cast<std::int32_t>(handle);
        return models;
    };
    struct Case {
        std::int32_t player;
        std::int32_t in_hand;  // -1: empty
    };
    for (const Case& c : {Case{0, -1}, Case{2, 2}}) {
        const gui::AttachTable got = h.player_attach_table(c.player);
        EXPECT_EQ(got.attach[0], c.in_hand) << c.player;
        for (std::size_t p = 1; p < got.attach.size(); ++p) EXPECT_EQ(got.attach[p], -1) << c.player;
    }
    for (const std::int32_t item : h.player_attach_table(3).attach) EXPECT_EQ(item, -1);
    EXPECT_EQ(asked, (std::vector<std::int32_t>{0, 2, 3}));
}

// The loadout screen's Accept: the points the play cannot change must match
// the player's, and the category points go to the combat session, whose
// answer the host log keeps; the observer hears the selection.
TEST(PlayPlayerSlots, TheLoadoutAcceptAppliesTheCategoryPoints) {
    Host t;
    PlayGuiHost& h = t.host;
    WeaponModelLibrary library(&t.weapons, {}, std::vector<std::uint8_t>(64, 0xE7));
    h.weapon_models = &library;
    test::OnePlayerSession player;
    h.player_actor = player.session.get();
    h.weapon_database = &player.database;
    std::array<std::int32_t, 10> loadout;
    loadout.fill(-1);
    // A differing hand point changes nothing and names the point.
    loadout[0] = 0;
    EXPECT_EQ(error_of([&] { h.inventory_from_loadout(loadout, 0); }),
              "unhosted(0x2bcb50): the loadout's point 0 (item 0) differs from the player's -1; the "
              "play's Accept applies only the category points and 4");
    EXPECT_TRUE(h.host_log.empty());
    loadout[0] = -1;
    std::vector<tovik::EquipmentLoadoutSelection> heard;
    h.loadout_accept_call = [&heard](const tovik::EquipmentLoadoutSelection& s) { heard.push_back(s); };
    // An emptied loadout with nothing drawn; then point 4 changes.
    h.inventory_from_loadout(loadout, 0);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].items, (std::array<std::int32_t, 5>{-1, -1, -1, -1, -1}));
    EXPECT_EQ(heard[0].hand, 0);
    EXPECT_FALSE(heard[0].has_point4_item);
    loadout[4] = 0;
    h.inventory_from_loadout(loadout, 0);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(heard[1].has_point4_item);
    EXPECT_EQ(heard[1].point4_item, 0);
    ASSERT_EQ(h.host_log.size(), 2u);
    EXPECT_EQ(h.host_log[0].rfind("002bcb50 accept: ", 0), 0u) << h.host_log[0];
}

TEST(PlayPlayerSlots, TheLoadoutScreensCallbacks) {
    Host t;
    PlayGuiHost& h = t.host;
    std::vector<std::string> calls;
    h.player_call_b = [](std::int32_t player) { return gui::ConnectionStatus{0.5F * static_cast<float>(player), 1}; };
    // A solo level's players have no link: no status, the callback unasked;
    // a network game's is the callback's.
    EXPECT_EQ(h.player_connection_status(1).valid, 0);
    t.runtime.network_game = true;
    h.network_roster_call = [](std::int32_t) -> std::optional<std::uint32_t> { return std::nullopt; };
    EXPECT_EQ(h.player_connection_status(1).status, 0.5F);
    EXPECT_EQ(h.player_connection_status(1).valid, 1);
    t.runtime.network_game = false;
    h.network_roster_call = nullptr;
    h.unlocked_weapons_call = [] { return std::vector<std::int32_t>{4, 5}; };
    h.dual_wield_call = [] { return true; };
    h.agent_rank_call = [] { return std::optional<std::string>("Agent"); };
    h.level_start_call = [&] { calls.push_back("level start"); };
    std::vector<std::int32_t> unlocked{9};
    h.unlocked_weapons(unlocked);
    EXPECT_EQ(unlocked, (std::vector<std::int32_t>{4, 5}));
    EXPECT_TRUE(h.dual_wield_perk());
    EXPECT_EQ(h.agent_rank(), "Agent");
    h.level_start_after_loadout();
    h.game_resume_after_loadout();
    h.agent_data_send_call = [&] { calls.push_back("agent data"); };
    h.game_resume_after_loadout();
    EXPECT_EQ(calls, (std::vector<std::string>{"level start", "agent data"}));
    EXPECT_EQ(h.host_log, (std::vector<std::string>{"004ffc29 = 0; 0036a0f0(0055a300)",
                                                    "0012eee0(G, 0, 0): solo, returns",
                                                    "0012eee0(G, 0, 0): full LAN AgentData sent after loadout Accept"}));
    h.agent_rank_call = [] { return std::optional<std::string>(); };
    EXPECT_EQ(error_of([&] { h.agent_rank(); }), "unhosted(0x336110): the agent rank string");
    EXPECT_FALSE(h.loadout_unrestricted());
    h.roster_flag = 1;
    EXPECT_TRUE(h.loadout_unrestricted());
    EXPECT_EQ(h.profile_agent_name(3), std::optional<std::string>(""));
}

TEST(PlayPlayerSlots, SlotsWithoutTheirServiceNameTheRoutine) {
    Host t;
    PlayGuiHost& h = t.host;
    struct Case {
        const char* slot;
        std::function<void()> call;
        std::string error;
    };
    const std::string no_frontend = "): the agent record without the front end (--frontend)";
    const std::string no_database = "): the weapon database *004ffd30 without --combat";
    std::vector<std::int32_t> list;
    const Case cases[] = {
        {"45", [&] { h.profile_bonus_vector(1, 0); }, "unhosted(0x3334c0" + no_frontend},
        {"52", [&] { h.profile_byte(257, 0); }, "unhosted(0x1314f0" + no_frontend},
        {"53", [&] { h.profile_word(1, 0); }, "unhosted(0x1314f0" + no_frontend},
        {"54", [&] { h.profile_string(1, 0); }, "unhosted(0x1314f0" + no_frontend},
        {"213", [&] { h.ziri_member_lookup(0, "A"); }, "unhosted(0x36d2a0" + no_frontend},
        {"291", [&] { h.Loc_GetTextById(3); }, "unhosted(0x3fe650" + no_frontend},
        {"296", [&] { h.agent_rating_rows(258); }, "unhosted(0x333600" + no_frontend},
        {"297", [&] { h.agent_rank_row(1); }, "unhosted(0x336110" + no_frontend},
        {"222", [&] { h.weapon_slot_class(1); }, "unhosted(0x143d20" + no_database},
        {"233", [&] { h.weapon_record(1); }, "unhosted(0x147840" + no_database},
        {"246", [&] { h.weapon_count(); }, "unhosted(0x2bf234" + no_database},
        {"247", [&] { h.loadout_list({1}); }, "unhosted(0x2bf090" + no_database},
        {"244", [&] { h.unlocked_weapons(list); },
         "unhosted(0x332ac0): the agent's unlocked weapons without the front end's agent record"},
        {"248", [&] { h.dual_wield_perk(); },
         "unhosted(0x332f90): the dual wield perk without the front end's agent record"},
        {"249", [&] { h.agent_rank(); }, "unhosted(0x336110): the agent rank without the front end's agent record"},
        {"253", [&] { h.level_start_after_loadout(); },
         "unhosted(0x36a0f0): the level start after the loadout screen"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.call), c.error) << c.slot;
    // A network game's connection status without the level's network roster.
    t.runtime.network_game = true;
    h.network_roster_call = [](std::int32_t) -> std::optional<std::uint32_t> { return std::nullopt; };
    EXPECT_EQ(error_of([&] { h.player_connection_status(0); }), "0042b320: network score status is unavailable");
    t.runtime.network_game = false;
    h.network_roster_call = nullptr;
    EXPECT_FALSE(h.ziri_archive_present());
    EXPECT_FALSE(h.has_equipment_player());
    EXPECT_TRUE(h.host_log.empty());
    EXPECT_TRUE(h.roster_map.empty());
}

}  // namespace play_player_slots_test

namespace play_player_slots_test {

// A level's mission scripts with no script over the world interface's own
// answers: only the item table is used.
struct Mission {
    MissionScriptWorld world;
    Population population = with_player();
    MissionScriptHost host{{}, population, world, MissionObjectiveInputs{}};

    static Population with_player() {
        Population p;
        PopulationNpc player;
        player.id = 1;
        p.npcs.push_back(player);
        return p;
    }
};

// STRINGS.DAT as the level has it (keys stored lower case).
Localization item_strings() {
    StringPool pool;
    for (const char* k : {"medkit", "d_medkit"}) {
        StringPoolEntry entry;
        std::copy(k, k + std::strlen(k), entry.key.begin());
        entry.text = std::string("text of ") + k;
        pool.entries.push_back(entry);
    }
    return Localization(pool);
}

TEST(PlayPlayerSlots, ItemsAndPdaQuipsOfTheLevel) {
    Host t;
    PlayGuiHost& h = t.host;
    EXPECT_EQ(h.pda_quip_count(), -1);  // no HUD object
    EXPECT_EQ(error_of([&] { h.item_name(0); }), "unhosted(0x470270): the item table without the mission scripts");
    EXPECT_EQ(error_of([&] { h.item_description(0); }),
              "unhosted(0x470240): the item table without the mission scripts");
    EXPECT_EQ(error_of([&] { h.item_resource_model(0); }),
              "unhosted(0x4702a0): the item table without the mission scripts");

    Mission mission;
    const Localization strings = item_strings();
    mission.host.item_table.register_item(strings, "medkit", "MEDKIT.SKL");
    mission.host.item_table.set_row_model(0, 12);
    h.mission = &mission.host;
    EXPECT_EQ(error_of([&] { h.item_name(0); }), "unhosted(0x3fdb40): the item strings");
    h.strings = &strings;
    EXPECT_EQ(h.item_name(0), std::optional<std::string>("text of medkit"));
    EXPECT_EQ(h.item_description(0), std::optional<std::string>("text of d_medkit"));
    EXPECT_EQ(h.item_resource_model(0), 12);
    EXPECT_EQ(h.item_name(1), std::nullopt);
    EXPECT_EQ(h.item_description(-1), std::nullopt);
    EXPECT_EQ(error_of([&] { h.item_resource_model(1); }), "unhosted(0x4702a0): item 1 past the item table");

    HudObject hud;
    hud.pda_messages = {{false, "Meet at the docks", "30_2_1"}, {true, "Go", "30_2_2"}};
    h.hud = &hud;
    EXPECT_EQ(h.pda_quip_count(), 2);
    const gui::QuipRecord first = h.pda_quip_record(0);
    EXPECT_EQ(first.text_key, "Meet at the docks");
    EXPECT_EQ(first.sound, "30_2_1");
    EXPECT_EQ(first.replayed, 0);
    h.pda_quip_replayed(0);
    EXPECT_EQ(h.pda_quip_record(0).replayed, 1);
    EXPECT_THROW(h.pda_quip_record(2), std::out_of_range);
    EXPECT_THROW(h.pda_quip_replayed(-1), std::out_of_range);
}

}  // namespace play_player_slots_test

namespace play_player_slots_test {

TEST(PlayPlayerSlots, TheAgentOfAPlayerSoloAndInANetworkGame) {
    Host t;
    PlayGuiHost& h = t.host;
    gui::AgentRecordBytes record;
    struct Case {
        bool first, second, listed;
    };
    for (const Case c : {Case{false, false, true}, Case{true, false, false}, Case{true, true, true},
                         Case{false, true, true}}) {
        h.listed_flags = {c.first, c.second};
        EXPECT_EQ(h.player_agent_record(0, record), c.listed) << c.first << c.second;
    }
    EXPECT_EQ(error_of([&] { h.agent_name(0); }), "unhosted(0x336170): the agent name");
    EXPECT_EQ(error_of([&] { h.agent_statistic(0, 5); }), "unhosted(0x333ee0): the agent statistics");

    // The combat session's agent record counts the level.
    test::OnePlayerSession player;
    h.player_actor = player.session.get();
    player.session->agent_statistics() = AgentStatistics{};
    player.session->agent_statistics()->add(5, 3);
    EXPECT_EQ(h.agent_statistic(0, 5), 3);
    EXPECT_EQ(h.agent_statistic(0, 31), 0);
    EXPECT_EQ(h.agent_statistic(0, -1), 0);
    // Solo, the player's agent is named as the combat session's callouts name it.
    EXPECT_EQ(error_of([&] { h.agent_name(0); }), "unhosted(0x336170): the agent name");
    test::OnePlayerSession named(CalloutAgent{true, "Tovik"});
    h.player_actor = named.session.get();
    EXPECT_EQ(h.agent_name(0), "Tovik");
    h.net_call_277 = [](const std::string& name) { return std::optional<std::string>("<" + name + ">"); };
    EXPECT_EQ(h.network_agent_name(0), std::optional<std::string>("<Tovik>"));
    h.net_call_277 = nullptr;

    // A network game asks the front end's score agents: without the front
    // end no player has one.
    t.runtime.network_game = true;
    h.network_roster_call = [](std::int32_t) -> std::optional<std::uint32_t> { return 0x01000001u; };
    EXPECT_FALSE(h.player_agent_record(0, record));
    // A player without one (left, or not arrived) counts nothing and has
    // no name, and the page goes on.
    EXPECT_EQ(h.agent_statistic(0, 5), 0);
    EXPECT_EQ(h.agent_name(0), "");
    EXPECT_TRUE(record.empty());
}

}  // namespace play_player_slots_test

namespace play_player_slots_test {

TEST(PlayPlayerSlots, WeaponModelsArePreloadedAndUnloadedByItem) {
    Host t;
    PlayGuiHost& h = t.host;
    EXPECT_EQ(error_of([&] { h.weapon_model_preload(1); }),
              "unhosted(0x145710): the weapon model preload without --weapon-models");
    EXPECT_EQ(error_of([&] { h.weapon_model_unload(1); }),
              "unhosted(0x145630): the weapon model unload without --weapon-models");
    // Item 1's record names a model the library already holds: each use
    // takes a reference, each release gives one back.
    WeaponModelLibrary library(&t.weapons, {}, std::vector<std::uint8_t>(64, 0xE7));
    GunModel model;
    const std::string name = "GUN";
    for (std::size_t i = 0; i <= name.size(); ++i)
        gun_store_byte(model, i, i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
    gun_store_u32(model, 0x41C, 0);
    const std::uint32_t handle = library.add_model(model, std::make_shared<const std::vector<std::uint8_t>>());
    set_weapon_record_u32(t.weapons.records[1], 316, handle);
    h.weapon_models = &library;
    const auto references = [&] { return gun_record_word(library.model(handle), 0x41C); };
    const std::uint32_t before = references();
    h.weapon_model_preload(1);
    h.weapon_model_preload(1);
    EXPECT_EQ(references(), before + 2);
    h.weapon_model_unload(1);
    EXPECT_EQ(references(), before + 1);
    h.weapon_model_unload(1);
    EXPECT_EQ(references(), before);
    EXPECT_EQ(h.host_log, (std::vector<std::string>{"00145710(db, 1, 0)", "00145710(db, 1, 0)",
                                                    "00145630(db, 1, 1)", "00145630(db, 1, 1)"}));
}

// The equipment pane reads the combat session's player inventory and equips
// and holsters through it; each change leaves its line in the host log.
TEST(PlayPlayerSlots, TheEquipmentPaneEquipsAndHolstersThePlayersWeapon) {
    Host t;
    PlayGuiHost& h = t.host;
    test::OnePlayerSession player;
    h.player_actor = player.session.get();
    h.weapon_database = &player.database;
    EXPECT_EQ(h.held_weapon(), -1);  // nothing in hand
    EXPECT_FALSE(h.is_held_weapon(0));
    ASSERT_TRUE(player.session->set_player_weapons(0, -1));
    const WeaponInventory& inventory = player.session->player_inventory();
    ASSERT_NE(inventory.active_slot, kNoSlot);
    EXPECT_EQ(h.held_weapon(), 0);
    EXPECT_TRUE(h.is_held_weapon(0));
    const gui::InventorySlots slots = h.inventory_slots();
    for (std::size_t i = 0; i < slots.items.size(); ++i) EXPECT_EQ(slots.items[i], inventory.slots[i].weapon_id) << i;
    EXPECT_TRUE(h.weapon_clip_test(0));
    EXPECT_EQ(h.clip_rounds(inventory.active_slot), player.session->player_loaded_rounds(inventory.active_slot));
    EXPECT_EQ(h.spare_rounds(inventory.active_slot), inventory.slots[inventory.active_slot].reserve);
    EXPECT_FALSE(h.goggles_active());
    // The goggles switch goes through the player's flashlight, whose lights
    // the one-player session does not give; the goggles stay off and the
    // host logs nothing.
    EXPECT_EQ(error_of([&] { h.goggles_toggle(); }),
              "Combat play: the flashlight's point lights (0045b610 / 0045ae70) need the level's light pools "
              "(CombatPlayConfig::lights)");
    EXPECT_FALSE(h.goggles_active());
    h.holster_weapon();
    EXPECT_EQ(h.held_weapon(), -1);
    h.equip_weapon(0);
    EXPECT_EQ(h.held_weapon(), 0);
    h.equip_weapon(50);  // not carried
    EXPECT_EQ(h.host_log, (std::vector<std::string>{"00143b60(player +3524)", "00175ff0(player, 0)",
                                                    "00175ff0(player, 50) refused"}));
}

TEST(PlayPlayerSlots, TheEquipmentPaneWithoutItsServicesNamesTheRoutine) {
    Host t;
    PlayGuiHost& h = t.host;
    struct Case {
        const char* slot;
        std::function<void()> call;
        std::string error;
    };
    const std::string no_player = "): the player actor without --combat";
    const Case cases[] = {
        {"219", [&] { h.held_weapon(); }, "unhosted(0x176110" + no_player},
        {"220", [&] { h.inventory_slots(); }, "unhosted(0x454fd0" + no_player},
        {"221", [&] { h.item_list(); },
         "unhosted(0x470560): the player's item list +3528 without the mission scripts"},
        {"223", [&] { h.is_held_weapon(1); }, "unhosted(0x1437e0): the weapon database *004ffd30 without --combat"},
        {"224", [&] { h.equip_weapon(1); }, "unhosted(0x175ff0" + no_player},
        {"225", [&] { h.goggles_active(); }, "unhosted(0x454c94" + no_player},
        {"226", [&] { h.goggles_toggle(); }, "unhosted(0x199860" + no_player},
        {"228", [&] { h.holster_weapon(); }, "unhosted(0x143b60" + no_player},
        {"229", [&] { h.spare_rounds(0); }, "unhosted(0x143870" + no_player},
        {"230", [&] { h.clip_rounds(0); }, "unhosted(0x143940" + no_player},
        {"231", [&] { h.weapon_clip_test(0); }, "unhosted(0x143710" + no_player},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.call), c.error) << c.slot;
    EXPECT_TRUE(h.host_log.empty());
}

// The hand icon of the weapon screens is a model the weapon models load by
// name; without them there is none and nothing is asked.
TEST(PlayPlayerSlots, TheHandIconModelComesFromTheWeaponModels) {
    Host t;
    PlayGuiHost& h = t.host;
    EXPECT_EQ(h.icon_hand_skeleton(), std::nullopt);
    EXPECT_TRUE(h.host_log.empty());
    WeaponModelLibrary library(&t.weapons, {}, std::vector<std::uint8_t>(64, 0xE7));
    h.weapon_models = &library;
    // The library's source has no ICON_HAND.HOG: handle 0, still an answer.
    EXPECT_EQ(h.icon_hand_skeleton(), std::optional<std::uint32_t>(0));
    EXPECT_EQ(h.host_log, std::vector<std::string>{"00147150(db, \"icon_hand.skl\") -> 0"});
}

}  // namespace play_player_slots_test
