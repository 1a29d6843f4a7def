#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backpack_level.h"
#include "error_text.h"
#include "pickup_menu_screen.h"
#include "player_buttons.h"

#ifdef TOVIK_HAVE_GUI_FIXTURES
#include "gui_fixture_files.h"
#include "ie_file.h"
#endif

namespace combat_play_pickup_menu_test {

#ifdef TOVIK_HAVE_GUI_FIXTURES

using namespace tovik;
using tovik::test::error_of;
using tovik::test::backpack_level::Level;
using tovik::test::linked_level::kRifle;
namespace bf = backpack_field;

IeFile hud_file() {
    for (std::size_t i = 0; i < test::kGuiFixtureFileCount; ++i)
        if (std::string(test::kGuiFixtureFiles[i].name) == "pickup_menu_hud")
            return parse_ie_file(test::kGuiFixtureFiles[i].data, test::kGuiFixtureFiles[i].size);
    throw std::runtime_error("no pickup_menu_hud fixture");
}

// A level whose HUD screen carries the pickup menu, with the menu's strings.
struct MenuLevel {
    IeScreen screen{hud_file(), 0, nullptr};
    std::map<std::string, std::string> strings = {
        {"Exit", "Exit"},       {"Swap", "Swap"},         {"Available", "Available"},
        {"ammo", "Ammo "},      {"AmmoFull", "Full"},     {"DualWield", "Dual"},
        {"PickupWpn", "taken"}, {"PickupAmmo", "rounds"}, {"PickupArmor", "armour"},
        {"Drop", "Drop"},       {"Cancel", "Cancel"}};
    Level v;
    // The rifle carries three clips of ten. Without with_screen the session
    // has no screen for the menu, as a level whose HUD gives it none.
    explicit MenuLevel(const std::function<void(CombatPlayConfig&)>& more = {},
                       bool with_screen = true)
        : v([this, more, with_screen](CombatPlayConfig& c) {
              if (more) more(c);
              if (with_screen) c.menu_screen = &screen;
              c.localization = [this](std::string_view key) -> std::optional<std::string> {
                  const auto it = strings.find(std::string(key));
                  if (it == strings.end()) return std::nullopt;
                  return it->second;
              };
              c.agent_name = "Tovik";
          }) {}
    CombatPlaySession& s() {
        set_weapon_record_u32(v.l.database.records[kRifle], weapon_field::kClips, 3);
        return v.s;
    }
    void begin() {
        CombatPlayFrameInput in;
        in.dt = 0.1f;
        v.s.begin_frame(in);
    }
    // The rifle's name key "Rifle", localized "Long rifle".
    void name_rifle() { name(kRifle, "Rifle", "Long rifle"); }
    void name(std::int32_t id, const std::string& key, const std::string& text) {
        for (std::size_t k = 0; k <= key.size(); ++k)
            set_weapon_record_u8(v.l.database.records[static_cast<std::size_t>(id)],
                                 weapon_field::kDisplayKey + k,
                                 k < key.size() ? static_cast<std::uint8_t>(key[k]) : 0);
        strings[key] = text;
    }
    // A crate with one rifle copy of 10 loaded and 10 reserve rounds.
    std::uint32_t crate() {
        BackpackInvRecord r;
        r.version = 0x39;
        r.id_high = 0x12;
        r.id_low = 0x34;
        r.position = {5.0f, 6.0f, 0.0f};
        r.items[0] = {kRifle, 1, 2, 0};
        const std::uint64_t n = v.s.construct_crates({r}, {}).at(0);
        return v.s.backpacks()[n].address;
    }
};

std::vector<std::string> menu_lines(const CombatPlayFrame& frame) {
    std::vector<std::string> lines;
    for (const std::string& line : frame.lines)
        if (line.rfind("pickup menu: ", 0) == 0) lines.push_back(line.substr(13));
    return lines;
}

TEST(CombatPlayPickupMenu, CratePickupFrameByFrame) {
    MenuLevel m;
    CombatPlaySession& s = m.s();
    s.set_player_weapons(kRifle, -1);
    s.apply_remote_weapon_operation(0, 1, 2, 15);  // the player is 15 reserve rounds short
    const std::int32_t reserve = s.player_inventory().slots[2].reserve;
    const std::uint32_t crate = m.crate();
    (void)m.v.l.frame();

    // Frame 1: open and show.
    m.begin();
    EXPECT_EQ(s.open_pickup_menu(crate, 1, false), 0xD0000000u);
    EXPECT_EQ(error_of([&] { s.open_pickup_menu(crate, 1, false); }),
              "Combat play: 001762c0: a pickup menu while +178 is set");
    EXPECT_TRUE(s.pickup_menu_update());
    CombatPlayFrame frame = s.end_frame();
    std::vector<std::string> lines = menu_lines(frame);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "0036b180(0xb8, \"pickup_menu\", 0x27a) -> the menu d0000000");
    EXPECT_EQ(lines[1], "0036b180(0x68, \"pickup_menu\", 0x352) -> block d0000001");
    EXPECT_EQ(lines[2],
              "00259420 preview d4000000 (vtable 004dc4a0, +60 = 0, +64 = 7; 0040c240(0xf5) and "
              "003cf0e0 recorded)");
    EXPECT_EQ(lines[3], "0036b180(0x68, \"pickup_menu\", 0x35d) -> block d0000002");
    EXPECT_TRUE(frame.backpack_transactions.empty());  // the update changed nothing
    // The rounds-only offer: the player's side shows the rifle, the crate's side its total.
    ASSERT_NE(s.menu_preview(0xD4000001u), nullptr);
    EXPECT_EQ(s.menu_preview(0xD4000001u)->mode, 1);
    EXPECT_EQ(m.screen.text_objects.at(m.screen.elements.at(6).text_object).text, "Ammo (20)");

    // Frame 2: cursor down on the only (last) entry does nothing and plays nothing.
    m.begin();
    s.pickup_menu_cursor_down();
    frame = s.end_frame();
    EXPECT_TRUE(frame.pickup_menu_sounds.empty());
    EXPECT_TRUE(frame.backpack_transactions.empty());

    // Frame 3: take the rifle the player holds: its rounds go to the reserve.
    m.begin();
    EXPECT_FALSE(s.pickup_menu_take());
    frame = s.end_frame();
    EXPECT_EQ(s.player_inventory().slots[2].reserve, reserve + 15);
    ASSERT_EQ(frame.pickup_menu_sounds.size(), 2u);
    EXPECT_EQ(frame.pickup_menu_sounds[0].name, "GS_CONFIRM");
    EXPECT_EQ(frame.pickup_menu_sounds[1].id, 0x004F17B0u);
    // Rounds moved by the rounds-only take leave no backpack or inventory
    // event behind, so no transaction is recorded.
    EXPECT_TRUE(frame.backpack_transactions.empty());
    EXPECT_EQ(frame.backpack_menu_messages,
              (std::vector<BackpackMenuMessage>{{0, crate, -1, -1, 5, std::nullopt}}));

    // Frame 4: the same take again moves nothing: no transaction, yet the
    // confirm sound still leaves with the flushed ledger.
    m.begin();
    s.pickup_menu_take();
    frame = s.end_frame();
    EXPECT_TRUE(frame.backpack_transactions.empty());
    ASSERT_EQ(frame.pickup_menu_sounds.size(), 1u);
    EXPECT_EQ(frame.pickup_menu_sounds[0].name, "GS_CONFIRM");
    EXPECT_EQ(menu_lines(frame),
              (std::vector<std::string>{"sound GS_CONFIRM (001ca010(msg, 3, name) -> "
                                        "003c9420(4ffb50, 1))"}));

    // Frame 5: close.
    m.begin();
    s.close_pickup_menu();
    frame = s.end_frame();
    lines = menu_lines(frame);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "003cb230 preview d4000000 (0.1)");
    EXPECT_EQ(lines.back(), "00100740 frees the menu d0000000; +128 = 0");
    EXPECT_FALSE(s.pickup_menu_open());
    EXPECT_EQ(error_of([&] { s.pickup_menu_take(); }),
              "Combat play: 00251920: no pickup menu is open");
}

TEST(CombatPlayPickupMenu, TakingANewWeaponRecordsItsTransaction) {
    MenuLevel m;
    CombatPlaySession& s = m.s();
    m.name_rifle();
    const std::uint32_t crate = m.crate();
    m.begin();
    s.open_pickup_menu(crate, 1, false);
    EXPECT_FALSE(s.pickup_menu_take());
    CombatPlayFrame frame = s.end_frame();
    EXPECT_EQ(s.player_inventory().slots[2].weapon_id, kRifle);
    EXPECT_EQ(s.player_inventory().slots[2].loaded, 10);
    EXPECT_EQ(s.player_inventory().slots[2].reserve, 10);
    EXPECT_EQ(s.player_inventory().inventory_request, -1);
    ASSERT_EQ(frame.backpack_transactions.size(), 1u);
    const BackpackTransaction& t = frame.backpack_transactions[0];
    EXPECT_EQ(t.routine, "00251920");
    EXPECT_EQ(t.backpack, 0u);
    EXPECT_EQ(t.strings, (std::vector<std::string>{"Long rifle taken"}));
    EXPECT_FALSE(t.actor);
    ASSERT_EQ(frame.pickup_menu_sounds.size(), 2u);
    EXPECT_EQ(frame.pickup_menu_sounds[1].id, 0x004F1AF0u);
    EXPECT_EQ(frame.backpack_menu_messages,
              (std::vector<BackpackMenuMessage>{{0, crate, kRifle, -1, 2, std::nullopt}}));
}

TEST(CombatPlayPickupMenu, BackpackTriggerOpensTheMenu) {
    MenuLevel m;
    CombatPlaySession& s = m.s();
    const std::uint32_t crate = m.crate();
    CombatPlaySession::BackpackPickupRequest request;
    request.open_menu = 1;
    EXPECT_EQ(
        error_of([&] { s.backpack_pickup(0x999, request, true); }),
        "Combat play: 001774c8: a trigger to an object that is not a backpack of the session");
    // The player's press arrives as its box trigger, delivered before the
    // step opens its frame: the menu opens and the next frame reports it.
    s.backpack_pickup(0x120034, request, false);
    EXPECT_TRUE(s.pickup_menu_open());
    m.begin();
    EXPECT_EQ(request.open_menu, 1);
    EXPECT_EQ(backpack_field_u8(s.backpacks()[0].object, bf::kInUse), 1);
    CombatPlayFrame frame = s.end_frame();
    ASSERT_EQ(frame.backpack_transactions.size(), 1u);
    EXPECT_EQ(frame.backpack_transactions[0].routine, "001762c0");
    EXPECT_TRUE(frame.backpack_transactions[0].strings.empty());
    // The opening's ledger lines left with the trigger's flush.
    const std::vector<std::string> lines = menu_lines(frame);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "0036b180(0xb8, \"pickup_menu\", 0x27a) -> the menu d0000000");
    // A pickup from the network between frames, with the menu open: nothing more opens.
    EXPECT_NO_THROW(s.backpack_pickup(0x120034, request, true));
    (void)crate;
}

// A session given no screen for the menu names the missing screen whichever
// way the menu is asked for, and leaves no menu behind: a touch's menu
// request fails in the backpack's routine, a direct open in the session's.
TEST(CombatPlayPickupMenu, WithoutTheHudScreenTheMenuNamesTheMissingScreen) {
    MenuLevel m({}, false);
    CombatPlaySession& s = m.s();
    const std::uint32_t crate = m.crate();
    m.begin();
    CombatPlaySession::BackpackPickupRequest request;
    request.open_menu = 1;
    EXPECT_EQ(error_of([&] { s.backpack_pickup(0x120034, request, false); }),
              "Weapon backpack: 001762c0 creates the Triangle confirm menu 00253070 (HUD "
              "*004ffc2c screen +54) and no menu host is set");
    EXPECT_FALSE(s.pickup_menu_open());
    EXPECT_EQ(backpack_field_u8(s.backpacks()[0].object, bf::kInUse), 0);
    EXPECT_EQ(error_of([&] { s.open_pickup_menu(crate, 1, false); }),
              "Combat play: 001762c0 creates the Triangle confirm menu 00253070 (HUD *004ffc2c "
              "screen +54) and the session has no HUD screen");
    EXPECT_FALSE(s.pickup_menu_open());
    EXPECT_TRUE(s.end_frame().backpack_transactions.empty());
}

// Goggles the player swaps for the crate's go into the crate switched off:
// the throw session's IR switch runs for the player.
TEST(CombatPlayPickupMenu, SwappedGogglesAreSwitchedOff) {
    constexpr std::int32_t kGoggles = 4, kOtherGoggles = 5;
    MenuLevel m(tovik::test::linked_level::with_throws);
    for (const std::int32_t id : {kGoggles, kOtherGoggles})
        set_weapon_record_u8(m.v.l.database.records[static_cast<std::size_t>(id)],
                             weapon_field::kClass, 6);
    m.name(kOtherGoggles, "Goggles", "IR goggles");
    CombatPlaySession& s = m.s();
    s.set_player_weapons(kGoggles, -1);
    const std::uint32_t slot = 6;
    ASSERT_EQ(s.player_inventory().slots[slot].weapon_id, kGoggles);
    BackpackInvRecord r;
    r.version = 0x39;
    r.id_high = 0x12;
    r.id_low = 0x35;
    r.position = {5.0f, 6.0f, 0.0f};
    r.items[0] = {kOtherGoggles, 1, 0, 0};
    const std::uint64_t n = s.construct_crates({r}, {}).at(0);
    m.begin();
    s.open_pickup_menu(s.backpacks()[n].address, 1, false);
    s.pickup_menu_take();
    CombatPlayFrame frame = s.end_frame();
    EXPECT_EQ(s.player_inventory().slots[slot].weapon_id, kOtherGoggles);
    ASSERT_TRUE(frame.throws_frame.has_value());
    ASSERT_FALSE(frame.throws_frame->ir_events.empty());
    EXPECT_EQ(frame.throws_frame->ir_events.back().actor, 0u);

    // Without the throw session the swap names what it needs.
    MenuLevel bare;
    for (const std::int32_t id : {kGoggles, kOtherGoggles})
        set_weapon_record_u8(bare.v.l.database.records[static_cast<std::size_t>(id)],
                             weapon_field::kClass, 6);
    bare.name(kOtherGoggles, "Goggles", "IR goggles");
    bare.s().set_player_weapons(kGoggles, -1);
    const std::uint64_t k = bare.v.s.construct_crates({r}, {}).at(0);
    bare.begin();
    bare.v.s.open_pickup_menu(bare.v.s.backpacks()[k].address, 1, false);
    EXPECT_EQ(error_of([&] { bare.v.s.pickup_menu_take(); }),
              "Combat play: 0025200c: the IR switch 00199590 needs the throw session "
              "(CombatPlayConfig::throws)");
}

// The owner's mission items are a menu entry of their own; taking it moves
// every one into the player's item list and reports the transfer.
TEST(CombatPlayPickupMenu, MissionItemsMoveToThePlayer) {
    constexpr std::int32_t kKeycard = 9;
    std::map<std::int32_t, ItemInventory> lists;
    MenuLevel m([&lists](CombatPlayConfig& c) {
        c.item_list_of = [&lists](std::int32_t id) -> ItemInventory& { return lists[id]; };
        c.item_table_handle = [](std::int32_t item) { return 0x7000 + item; };
        c.item_name = [](std::int32_t item) -> std::optional<std::string> {
            if (item == kKeycard) return "Keycard";
            return std::nullopt;
        };
    });
    CombatPlaySession& s = m.s();
    const std::uint64_t key = s.make_backpack(1, true);
    const std::uint64_t n = key - 0xB0000000u;
    const std::int32_t owner_id = backpack_field_i32(s.backpacks()[n].object, bf::kOwnerIdentity);
    lists[owner_id].add(kKeycard, 2, true);
    m.begin();
    s.open_pickup_menu(s.backpacks()[n].address, 1, false);
    for (int i = 0; i < 5; ++i) s.pickup_menu_cursor_down();
    s.pickup_menu_take();
    CombatPlayFrame frame = s.end_frame();
    EXPECT_EQ(lists[owner_id].count(kKeycard), 0);
    ASSERT_EQ(frame.backpack_transactions.size(), 1u);
    EXPECT_EQ(frame.backpack_transactions[0].strings, (std::vector<std::string>{"Keycard taken"}));
    EXPECT_EQ(owner_id, 101);                  // the NPC's object ID
    EXPECT_EQ(lists[100].count(kKeycard), 2);  // the player's
    EXPECT_EQ(frame.item_transfers,
              (std::vector<ItemTransferMessage>{{n, s.backpacks()[n].address, kKeycard, 2}}));
}

// The player's button hooks: a trigger message naming a backpack's object is
// the pickup, its requests read from the player's button state.
TEST(CombatPlayPickupMenu, ThePlayersTriggerOnABackpackIsItsPickup) {
    MenuLevel m;
    CombatPlaySession& s = m.s();
    m.name_rifle();
    m.crate();
    SoloActorSimulation& player = m.v.l.world.actor(0);
    player.button_state().use_flag = 1;  // open the menu
    HotboxTrigger trigger;
    trigger.target = 0x120034;
    trigger.message = 4;
    player.send_trigger(trigger);
    CombatPlayFrame frame = m.v.l.frame();
    ASSERT_EQ(frame.backpack_transactions.size(), 1u);
    EXPECT_EQ(frame.backpack_transactions[0].routine, "001762c0");
    EXPECT_TRUE(s.pickup_menu_open());
    EXPECT_EQ(player.button_state().use_flag, 1);

    // Backpacks in the world and data-only backpacks do not go together.
    EXPECT_EQ(
        error_of([] { Level both([](CombatPlayConfig& c) { c.backpacks_not_simulated = true; }); }),
        "Combat play: backpack_world and backpacks_not_simulated together");
}

TEST(CombatPlayPickupMenu, PartnerPickupThroughItsOwnMenuHost) {
    MenuLevel m;
    CombatPlaySession& s = m.s();
    m.name_rifle();
    m.v.l.world.actor(1).set_armour(20, 80);
    m.crate();
    EXPECT_EQ(error_of([&] { s.partner_pickup(0, 1, kRifle); }),
              "Combat play: a partner pickup outside begin_frame / end_frame");
    m.begin();
    EXPECT_EQ(error_of([&] { s.partner_pickup(0, 0, kRifle); }),
              "Combat play: partner_pickup: the taker is the player");
    EXPECT_EQ(error_of([&] { s.partner_pickup(5, 1, kRifle); }),
              "Combat play: partner_pickup: not a live simulated backpack");
    // A crate gives nothing on a walk-over; the transaction still records the armour.
    const BackpackTransaction walk = s.partner_pickup(0, 1, std::nullopt);
    EXPECT_EQ(walk.routine, "001762c0");
    EXPECT_EQ(walk.actor, 1u);
    EXPECT_EQ(walk.armour, 20u);
    EXPECT_EQ(walk.armour_maximum, 80u);
    EXPECT_EQ(s.combat_world().inventory(1).slots[2].weapon_id, -1);
    // The Cross on the rifle.
    const BackpackTransaction cross = s.partner_pickup(0, 1, kRifle);
    EXPECT_EQ(cross.routine, "00251920");
    ASSERT_FALSE(cross.strings.empty());
    EXPECT_EQ(cross.strings.back(), "Long rifle taken");
    EXPECT_EQ(s.combat_world().inventory(1).slots[2].weapon_id, kRifle);
    EXPECT_EQ(s.player_inventory().slots[2].weapon_id, -1);
    const CombatPlayFrame frame = s.end_frame();
    EXPECT_EQ(frame.backpack_transactions.size(), 2u);
    ASSERT_EQ(frame.backpack_menu_messages.size(), 1u);
    EXPECT_EQ(frame.backpack_menu_messages[0].actor, 1u);
    EXPECT_NE(std::find(frame.lines.begin(), frame.lines.end(),
                        "partner pickup menu: GS_CONFIRM (the second agent's own menu sound, not "
                        "played)"),
              frame.lines.end());
    ASSERT_EQ(frame.pickup_menu_sounds.size(), 1u);
    EXPECT_EQ(frame.pickup_menu_sounds[0].id, 0x004F1AF0u);
}

TEST(CombatPlayPickupMenu, DropMenuPutsTheHeldWeaponDown) {
    MenuLevel m;
    CombatPlaySession& s = m.s();
    PadCombatFields pad;
    CombatPlayFrameInput in;
    in.dt = 0.1f;
    in.drop_value = 1.0f;
    // Nothing held: nothing opens.
    s.set_player_weapons(-1, -1);
    s.begin_frame(in);
    s.drop_menu_stage(pad);
    EXPECT_FALSE(s.pickup_menu_open());
    (void)s.end_frame();

    s.set_player_weapons(kRifle, -1);
    CombatPlayFrameInput idle = in;
    idle.drop_value = 0.0f;
    s.begin_frame(idle);
    s.drop_menu_stage(pad);
    EXPECT_FALSE(s.pickup_menu_open());
    (void)s.end_frame();

    s.begin_frame(in);
    s.drop_menu_stage(pad);
    ASSERT_TRUE(s.pickup_menu_open());
    EXPECT_TRUE(s.pickup_menu_update());
    EXPECT_TRUE(s.pickup_menu_take());  // the drop variant's take answers true
    s.pickup_confirm_sound();
    const CombatPlayFrame frame = s.end_frame();
    const std::uint64_t n = s.backpacks().size() - 1;
    const std::uint32_t id = backpack_field_u32(s.backpacks()[n].object, bf::kObjectId);
    EXPECT_NE(
        std::find(frame.lines.begin(), frame.lines.end(),
                  "player drop menu (0x0024c884): held item 1 in backpack " + std::to_string(id)),
        frame.lines.end());
    EXPECT_EQ(s.player_inventory().slots[2].weapon_id, -1);
    EXPECT_EQ(m.v.totals(n, kRifle).sum, 40);  // its 10 loaded and 30 reserve rounds
    ASSERT_EQ(frame.backpack_transactions.size(), 1u);
    EXPECT_EQ(frame.pickup_menu_sounds.back().name, "GS_CONFIRM");
    // The backpack's object leaving the world closes the menu; another object does not.
    s.pickup_menu_object_gone(id + 1);
    EXPECT_TRUE(s.pickup_menu_open());
    m.begin();
    s.pickup_menu_object_gone(id);
    EXPECT_FALSE(s.pickup_menu_open());
    (void)s.end_frame();
}

TEST(CombatPlayPickupMenu, PlayerHooksReachTheMenu) {
    MenuLevel m;
    CombatPlaySession& s = m.s();
    // The session installed the menu's hooks in the player's actor.
    const PadCombatHooks& hooks = m.v.l.world.actor(0).pad_combat_hooks();
    m.name_rifle();
    const std::uint32_t crate = m.crate();
    m.begin();
    EXPECT_FALSE(hooks.menu_open());
    s.open_pickup_menu(crate, 1, false);
    EXPECT_TRUE(hooks.menu_open());
    hooks.cursor_down();  // cursor down on the only entry: nothing
    hooks.cycle_back();   // cycle back: the rifle is the crate's only one
    hooks.confirm_sound();
    EXPECT_FALSE(hooks.take());
    hooks.close_menu();
    EXPECT_FALSE(hooks.menu_open());
    const CombatPlayFrame frame = s.end_frame();
    // The confirm sound, then the take's confirm and its pickup sound.
    ASSERT_EQ(frame.pickup_menu_sounds.size(), 3u);
    EXPECT_EQ(frame.pickup_menu_sounds[0].name, "GS_CONFIRM");
    EXPECT_EQ(frame.pickup_menu_sounds[1].name, "GS_CONFIRM");
    EXPECT_EQ(frame.pickup_menu_sounds[2].id, 0x004F1AF0u);
    EXPECT_EQ(s.player_inventory().slots[2].weapon_id, kRifle);
}

TEST(CombatPlayPickupMenu, CarryAndDisguiseOfTheOwner) {
    MenuLevel m;
    CombatPlaySession& s = m.s();
    SoloActorSimulation& owner = m.v.l.world.actor(1);
    owner.set_pickupable(1);
    owner.set_has_disguise(1);
    const std::uint64_t key = s.make_backpack(1, true);
    m.begin();
    s.open_pickup_menu(static_cast<std::uint32_t>(key), 1, false);
    s.pickup_menu_cursor_down();  // the disguise entry after the carry entry
    EXPECT_TRUE(s.pickup_menu_take());
    EXPECT_EQ(owner.has_disguise(), 0);
    s.pickup_menu_cursor_up();
    EXPECT_TRUE(s.pickup_menu_take());
    const CombatPlayFrame frame = s.end_frame();
    for (const char* line :
         {"002522c4: disguise taken from actor 1", "0025220c: carry pickup of actor 1"})
        EXPECT_NE(std::find(frame.lines.begin(), frame.lines.end(), line), frame.lines.end())
            << line;
}

TEST(CombatPlayPickupMenu, TextBufferSecondMenuAndRefusals) {
    MenuLevel m;
    CombatPlaySession& s = m.s();
    s.set_player_weapons(kRifle, -1);  // full: the "AmmoFull" line shows
    const WeaponSlot rifle = s.player_inventory().slots[2];
    const std::uint32_t crate = m.crate();
    const std::string base =
        " (" + std::to_string(rifle.loaded) + "/" + std::to_string(rifle.reserve) + ")\n";
    m.begin();
    s.open_pickup_menu(crate, 1, false);
    EXPECT_EQ(error_of([&] { s.pickup_menu_cursor_up(); }), "");  // inside the frame
    m.strings["AmmoFull"] = std::string(63 - base.size(), 'F');
    EXPECT_TRUE(s.pickup_menu_update());
    m.strings["AmmoFull"] = std::string(64 - base.size(), 'F');
    EXPECT_EQ(error_of([&] { s.pickup_menu_update(); }),
              "002526f0: a pickup menu text of 0x40 bytes or more overruns its stack buffer");
    EXPECT_TRUE(s.pickup_menu_open());  // a failed call leaves the menu open
    s.close_pickup_menu();
    (void)s.end_frame();
    EXPECT_EQ(error_of([&] { s.pickup_menu_update(); }),
              "Combat play: 002526f0: no pickup menu is open");

    // The second menu's blocks and previews follow the first's; the first's
    // released previews still answer.
    m.begin();
    EXPECT_EQ(s.open_pickup_menu(crate, 1, false), 0xD0000003u);
    (void)s.end_frame();
    EXPECT_EQ(error_of([&] { s.pickup_menu_cursor_down(); }),
              "Combat play: 002517d0: a pickup menu call outside begin_frame / end_frame");
    ASSERT_NE(s.menu_preview(0xD4000002u), nullptr);
    EXPECT_FALSE(s.menu_preview(0xD4000002u)->released);
    ASSERT_NE(s.menu_preview(0xD4000000u), nullptr);
    EXPECT_TRUE(s.menu_preview(0xD4000000u)->released);
    EXPECT_EQ(s.menu_preview(0xD4000009u), nullptr);
}

#endif

// The build routine over a host that lists what a test gives it: a backpack
// holds three slots, so only such a host can offer the menu six weapons.
class ListingHost : public tovik::PickupMenuHost {
public:
    std::vector<std::int32_t> items;
    bool carry = false;
    std::vector<std::string> calls;

    std::uint32_t find_child(std::uint32_t, std::string_view) override { return 1; }
    std::uint32_t create_element(std::uint32_t) override { return ++elements; }
    std::uint32_t element_node(std::uint32_t) override { return 1; }
    std::uint32_t element_text(std::uint32_t) override { return 1; }
    void set_element_time(std::uint32_t, float) override {}
    void play_element_to(std::uint32_t, float) override {}
    void set_element_text(std::uint32_t, const std::string&) override {}
    std::string localized_string(std::string_view key) override { return std::string(key); }
    std::uint32_t player_record(std::uint32_t, std::int32_t) override { return 1; }
    std::string agent_name_of(std::uint32_t) override { return "Tovik"; }
    void set_text_byte(std::uint32_t, std::uint32_t, std::uint8_t) override {}
    void set_text_colour(std::uint32_t, std::uint32_t) override {}
    void set_node_active(std::uint32_t, bool, bool) override {}
    std::vector<std::int32_t> backpack_items(std::uint32_t, std::int32_t, std::int32_t) override {
        calls.push_back("items");
        return items;
    }
    bool offers_carry(std::uint32_t) override { return carry; }
    bool offers_disguise(std::uint32_t) override { return false; }
    std::uint32_t allocate(std::uint32_t, std::string_view, std::int32_t) override {
        calls.push_back("allocate");
        return 0xD0000000u + blocks++;
    }
    std::uint32_t create_preview(std::uint32_t block) override { return block + 0x04000000u; }
    void send_sound(std::string_view, std::uint32_t, std::int32_t) override {}
    void release_preview(std::uint32_t, float) override {}
    void remove_element(std::uint32_t) override {}
    void close_backpack_menu(std::uint32_t) override {}

private:
    std::uint32_t elements = 0;
    std::uint32_t blocks = 0;
};

TEST(PickupMenuBuild, SixWeaponsAreRefusedBeforeAnEntryAndFivePlusCarryOverrun) {
    struct Case {
        std::vector<std::int32_t> items;
        bool carry;
        std::string error;
        std::size_t allocations;  // the entries' blocks made before the refusal
    };
    const std::vector<Case> cases = {
        {{1, 2, 3, 4, 5, 6}, false, "002553e0: more than 5 items for the pickup menu", 0},
        {{1, 2, 3, 4, 5},
         true,
         "00253070: a sixth pickup menu entry would overwrite the menu at +90",
         10},
        {{1, 2, 3, 4, 5}, false, "", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        ListingHost host;
        host.items = c.items;
        host.carry = c.carry;
        tovik::PickupMenuRecord menu;
        tovik::PickupMenuPanels panels;
        tovik::PickupMenuSource source;
        source.backpack = 0xB0000000u;
        EXPECT_EQ(tovik::test::error_of([&] {
                      tovik::build_pickup_menu(menu, panels, host, 1, source, 1, 1, false);
                  }),
                  c.error);
        EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "allocate"),
                  static_cast<std::ptrdiff_t>(c.allocations));
        EXPECT_EQ(menu.count, static_cast<std::int32_t>(c.allocations / 2));
    }
}

// A weapon text the disc's string pools lack (an item record naming no key,
// or a key the pools never held) shows empty with one line naming it, where
// a NULL text once ended the level at the crate's menu.
TEST(PickupMenuText, AKeyThePoolsLackShowsEmptyWithOneLine) {
    const std::function<std::optional<std::string>(std::string_view)> strings =
        [](std::string_view key) -> std::optional<std::string> {
        if (key == "PickupWpn") return std::string("picked up");
        return std::nullopt;
    };
    struct Case {
        const char* key;
        std::string text;
        std::vector<std::string> lines;
    };
    for (const Case& c : {Case{"PickupWpn", "picked up", {}},
                          Case{"", "", {"003fdb50: \"\" is not in the string pools (a NULL text): shown empty"}},
                          Case{"Swap", "", {"003fdb50: \"Swap\" is not in the string pools (a NULL text): shown empty"}}}) {
        SCOPED_TRACE(c.key);
        std::vector<std::string> lines;
        EXPECT_EQ(pickup_text_or_empty(strings, c.key, "003fdb50", lines), c.text);
        EXPECT_EQ(lines, c.lines);
    }
}

}  // namespace combat_play_pickup_menu_test
