// The session's side of the pickup menu: when it opens and closes, the one
// open menu, the host that lends the session's services to the menu routines
// for one call, and the frame outputs each call leaves.

#include <string>

#include "combat_play_impl.h"

namespace tovik {

namespace {

namespace bf = backpack_field;

constexpr std::uint32_t kMenuBlockBase = 0x30000000;
// The player's record number, checked by MenuHost::unlocked. The partner's host uses 2 instead, so
// a question about one agent cannot be answered with the other's unlocks.
constexpr std::uint32_t kPlayerRecord = 1;
constexpr std::uint32_t kDisguiseTakenNotification = 0x004FF2B8;

std::string menu_hex8(std::uint32_t value) {
    return CombatPlaySession::hex8_text(value);
}

}  // namespace

// What one take or menu call works on: the taker (the player, or the
// co-op partner), its inventory operations and working armour, the menu's
// backpack and the call's notices.
struct PickupMenuTaker {
    // A message posted during a call, with the length of the backpack's event log at that moment.
    // The length is what later puts the message back in its place among the texts made from the
    // events.
    struct Notice {
        std::size_t events = 0;
        std::string text;
    };
    CombatPlaySession::Impl& s;
    std::uint64_t n = 0;
    std::uint64_t actor = 0;
    bool partner = false;
    // These members are references, so copying the struct into a host still leaves the host
    // working on the caller's own objects. The caller's operations, armour values and notice list
    // must outlive the host.
    WeaponInventoryOps& inventory;
    WeaponBackpackOps& backpack;
    // Working values for the length of the call. Changing them does not touch the actor; the
    // caller compares or writes them back afterwards.
    std::int32_t& armour;
    std::int32_t& armour_maximum;
    std::vector<Notice>& notices;
};

namespace {

// The frame-host operations the player's and the partner's hosts share.
template <class Base>
class BackpackMenuOps : public Base {
public:
    // The taker goes to this layer and the remaining arguments are forwarded to the base, because
    // the player's screen host needs several constructor arguments and the partner's frame host
    // none.
    template <class... BaseArgs>
    explicit BackpackMenuOps(const PickupMenuTaker& taker, BaseArgs&&... base)
        : Base(std::forward<BaseArgs>(base)...), t_(taker) {}

    std::uint8_t active_slot() override { return t_.inventory.inventory.active_slot; }
    std::int32_t slot_weapon(std::uint32_t slot) override {
        // The slot indexes the array directly, so 7 is the last one accepted. The ammo routines
        // below use the looser byte_slot check, as they pass the number on instead of indexing
        // with it.
        if (slot >= 8) combat_play_fail(prefix() + ": an inventory slot outside the 8 slots");
        return t_.inventory.inventory.slots[slot].weapon_id;
    }
    std::int32_t backpack_armour() override {
        const WeaponBackpack& o = t_.backpack.object;
        // The armour field counts only while the armour count is nonzero; with a count of 0 the
        // answer is 0, whatever the field still holds.
        return backpack_field_i32(o, bf::kArmourCount) != 0 ? backpack_field_i32(o, bf::kArmour) : 0;
    }
    std::uint8_t backpack_kind() override { return backpack_field_u8(t_.backpack.object, bf::kCrate); }
    bool owner_present() override { return t_.backpack.owner_view().has_value(); }
    std::int32_t armour() override { return t_.armour; }
    std::int32_t armour_maximum() override { return t_.armour_maximum; }
    // Updates the call's working values. The actor's armour follows when the call's wrapper or
    // finish_pickup writes them back.
    void set_armour(std::int32_t armour, std::int32_t maximum) override {
        t_.armour = armour;
        t_.armour_maximum = maximum;
    }
    void clear_inventory_request() override { t_.inventory.inventory.inventory_request = -1; }
    bool shows_ammo() override { return true; }
    std::uint8_t slot_of_weapon(std::int32_t weapon) override {
        return static_cast<std::uint8_t>(WeaponInventory::slot_of_weapon(t_.inventory, weapon));
    }
    std::int32_t next_backpack_weapon(std::uint32_t backpack, std::int32_t weapon,
                                      bool back) override {
        mine(backpack, "00254ca0");
        return t_.backpack.neighbour(weapon, back);
    }
    bool backpack_has_weapon(std::uint32_t backpack, std::int32_t weapon, bool check) override {
        mine(backpack, "002558a0");
        return t_.backpack.has_or_remove_one(weapon, check);
    }
    bool weapon_uses_clips(std::int32_t weapon) override {
        // An ID of -1 asks about the weapon in hand. With no active slot, or an empty one, the
        // answer is false before any record is looked up, which keeps a negative ID away from the
        // database.
        if (weapon == -1) {
            const WeaponInventory& w = t_.inventory.inventory;
            if (w.active_slot > 7 || w.slots[w.active_slot].weapon_id < 0) return false;
            weapon = w.slots[w.active_slot].weapon_id;
        }
        return weapon_record_i32(t_.s.database.record(weapon), weapon_field::kClip) != 0;
    }
    std::uint8_t backpack_slot_flag(std::uint32_t backpack, std::int32_t weapon) override {
        mine(backpack, "002559d0");
        return t_.backpack.slot_flag(weapon);
    }
    std::optional<PickupMenuBackpackEntry> backpack_entry(std::uint32_t backpack,
                                                          std::int32_t weapon) override {
        mine(backpack, "00255500");
        const std::optional<BackpackTotals> totals = t_.backpack.totals(weapon);
        // A missing total means that the backpack does not hold the weapon, and is passed on as
        // nullopt so that it stays distinct from a weapon held with 0 rounds.
        if (!totals) return std::nullopt;
        return PickupMenuBackpackEntry{totals->last_reserve, totals->last_loaded, totals->sum};
    }
    PickupMenuWeaponRecord weapon_record(std::int32_t weapon) override {
        const WeaponRecord& r = t_.s.database.record(weapon);
        return {weapon_record_u8(r, weapon_field::kClass),
                weapon_record_i32(r, weapon_field::kClip),
                weapon_record_i32(r, weapon_field::kClips),
                weapon_record_string(r, weapon_field::kDisplayKey, 32),
                weapon_record_u8(r, weapon_field::kHoldClass),
                weapon_record_i32(r, weapon_field::kSkeletonPartHandle),
                weapon_record_i32(r, weapon_field::kModelHandle)};
    }
    std::int32_t reserve_ammo(std::uint32_t slot) override {
        return WeaponInventory::reserve_ammo(t_.inventory, byte_slot(slot));
    }
    std::int32_t loaded_ammo(std::uint32_t slot) override {
        return WeaponInventory::loaded_ammo(t_.inventory, byte_slot(slot));
    }
    std::int32_t clip_capacity(std::int32_t count) override {
        return WeaponInventory::clip_capacity(t_.inventory, count);
    }
    std::array<float, 4> player_sound_position() override {
        return t_.s.combat_actors->node_position(t_.actor, 255);
    }
    std::int32_t add_reserve_ammo(std::uint32_t slot, std::int32_t amount, bool flag) override {
        return WeaponInventory::add_reserve_ammo(t_.inventory, byte_slot(slot), amount, flag);
    }
    std::int32_t take_backpack_ammo(std::uint32_t backpack, std::int32_t weapon,
                                    std::int32_t amount) override {
        mine(backpack, "00255650");
        return t_.backpack.take(weapon, amount);
    }
    void clear_slot(std::uint32_t slot) override {
        WeaponInventory::clear_slot(t_.inventory, byte_slot(slot), false);
    }
    void inventory_add_weapon(std::int32_t weapon) override {
        WeaponInventory::add_weapon(t_.inventory, weapon, false, false);
    }
    void set_loaded_ammo(std::uint32_t slot, std::int32_t count) override {
        WeaponInventory::set_loaded_ammo(t_.inventory, byte_slot(slot), count);
    }
    void equip_slot(std::uint32_t slot) override {
        WeaponInventory::equip_slot(t_.inventory, byte_slot(slot));
    }
    void post_notice(const std::string& text) override {
        // The log's length is stored, not the number of events in this call: with 7 events logged
        // so far the notice stands before event 7. pickup_menu_call relies on these being
        // positions in the whole log.
        t_.notices.push_back({t_.backpack.events.size(), text});
    }
    void mark_backpack_taken(std::uint32_t backpack) override {
        mine(backpack, "00255a40");
        set_backpack_field_u32(t_.backpack.object, bf::kEviction, 1);
    }
    // Switching the goggles off belongs to the throw session, so a session without one fails here
    // instead of leaving the goggles on unnoticed.
    void switch_goggles_off() override {
        if (!t_.s.throws)
            combat_play_fail(
                "0025200c: the IR switch 00199590 needs the throw session (CombatPlayConfig::throws)");
        t_.s.throws->switch_ir(t_.actor, 0);
    }
    void put_weapon(std::uint32_t backpack, std::int32_t weapon, std::int32_t reserve,
                    std::int32_t loaded, std::uint8_t slot_flag) override {
        mine(backpack, "00255af0");
        t_.backpack.add(weapon, reserve, loaded, slot_flag);
    }
    std::pair<std::int32_t, std::int32_t> take_backpack_armour(std::uint32_t backpack) override {
        mine(backpack, "00255860");
        const BackpackArmour a = t_.backpack.pop_armour();
        return {a.armour, a.maximum};
    }
    void put_armour(std::uint32_t backpack, std::int32_t armour, std::int32_t maximum) override {
        mine(backpack, "00255a50");
        t_.backpack.push_armour(armour, maximum);
    }
    std::int32_t collect_ammo(std::uint32_t backpack) override {
        mine(backpack, "00255290");
        return t_.backpack.take_rounds(t_.inventory) ? 1 : 0;
    }
    void split_dual_ammo() override { WeaponInventory::split_dual_ammo(t_.inventory); }
    void message_backpack(std::uint32_t backpack, std::int32_t first, std::int32_t second,
                          std::uint8_t kind) override {
        // The actor is filled in for the partner alone; a message without one belongs to the
        // player.
        t_.s.frame.backpack_menu_messages.push_back(
            {t_.n, backpack, first, second, kind,
             t_.partner ? std::optional<std::uint64_t>(t_.actor) : std::nullopt});
    }

protected:
    std::string prefix() const { return t_.partner ? "partner pickup menu" : "pickup menu"; }
    // The menu routines name a backpack by address, while the host works on the one it was built
    // with. This check makes sure that both are the same before anything is read or taken; routine
    // merely labels the failure text.
    void mine(std::uint32_t backpack, const char* routine) const {
        if (backpack != t_.s.backpack_records.at(t_.n).address)
            combat_play_fail(std::string(routine) + (t_.partner
                                                         ? ": a backpack other than the partner's"
                                                         : ": a backpack other than the pickup menu's"));
    }
    // Accepts 0 to 255 and refuses 256 and above, so a slot cannot change when it is cut to a
    // byte. Whether the slot exists in the inventory is not decided here.
    std::uint32_t byte_slot(std::uint32_t slot) const {
        if (slot >= 256) combat_play_fail(prefix() + ": an inventory slot outside a byte");
        return slot;
    }

    PickupMenuTaker t_;
};

}  // namespace

// One menu call's host: the screen host over the HUD's screen, and the
// player's inventory, armour and the menu's backpack behind the routines.
class CombatPlaySession::Impl::MenuHost : public BackpackMenuOps<PickupMenuScreenHost> {
public:
    using Notice = PickupMenuTaker::Notice;

    // The screen is dereferenced here, so a menu must not get a host without one; open_pickup_menu
    // refuses to open in that case. strings() runs while the base is being built, so a missing
    // localization fails before any menu work begins.
    explicit MenuHost(const PickupMenuTaker& taker)
        : BackpackMenuOps<PickupMenuScreenHost>(taker, *taker.s.config.menu_screen,
                                                taker.s.menu_ledger, taker.s.config.menu_colours,
                                                strings(taker.s), taker.s.config.agent_name) {}

    // Static because it is called for a base class argument, when the object itself does not exist
    // yet.
    static std::function<std::optional<std::string>(std::string_view)> strings(Impl& s) {
        if (!s.config.localization)
            combat_play_fail("00253070: the pickup menu's strings (003fdb50) need the localization");
        return s.config.localization;
    }

    // ---- First base ----
    std::vector<std::int32_t> backpack_items(std::uint32_t backpack, std::int32_t inventory,
                                             std::int32_t bound) override {
        if (inventory != 1) combat_play_fail("002553e0: an inventory other than the player's");
        mine(backpack, "002553e0");
        std::vector<std::int32_t> items = t_.backpack.list(t_.inventory.inventory);
        // The size is widened to a signed 64-bit value, so comparing it with the signed bound
        // needs no unsigned conversion. A list of exactly bound items passes; one more fails
        // instead of being cut short.
        if (static_cast<std::int64_t>(items.size()) > bound)
            combat_play_fail("002553e0: more items than the menu's bound");
        return items;
    }
    bool offers_carry(std::uint32_t backpack) override {
        mine(backpack, "00255e50");
        return t_.backpack.owner_allows(false);
    }
    bool offers_disguise(std::uint32_t backpack) override {
        mine(backpack, "00255d90");
        return t_.backpack.owner_allows(true);
    }
    void close_backpack_menu(std::uint32_t backpack) override {
        mine(backpack, "00255f10");
        t_.backpack.refresh();
    }

    // ---- The player's own ----
    bool networked() override { return static_cast<bool>(t_.s.config.backpack_message_bridge); }
    bool unlocked(std::uint32_t record, std::int32_t unlock) override {
        if (record != kPlayerRecord || unlock != 1)
            combat_play_fail("00332f90: an unlock other than the local player's 1");
        // The unlock is optional so that "not supplied" and "locked" stay apart: an absent value
        // fails, while a supplied false is a normal answer.
        if (!t_.s.config.dual_wield_unlock)
            combat_play_fail("00332f90: the agent-data unlock 1 is not supplied");
        return *t_.s.config.dual_wield_unlock;
    }
    std::int32_t item_model(std::int32_t item) override {
        if (!t_.s.config.item_table_handle)
            combat_play_fail("002526f0: the item table's +28 handle (004703b0) is not supplied");
        return t_.s.config.item_table_handle(item);
    }
    std::int32_t owner_item_count(std::int32_t item) override {
        return owner_items("002526f0").count(item);
    }
    std::int32_t player_item_count(std::int32_t item) override {
        return items_of(t_.s.config.player, "002526f0").count(item);
    }
    std::int32_t remove_owner_items(std::int32_t item, std::int32_t count) override {
        return owner_items("002523b0").remove(item, count, false);
    }
    void add_player_items(std::int32_t item, std::int32_t count) override {
        items_of(t_.s.config.player, "002523b0").add(item, count, false);
    }
    std::optional<std::string> item_name_of(std::int32_t item) override {
        if (!t_.s.config.item_name)
            combat_play_fail("002523b0: the item name 00470270 is not supplied");
        return t_.s.config.item_name(item);
    }
    void report_item_transfer(std::uint32_t backpack, std::int32_t item, std::int32_t count) override {
        t_.s.frame.item_transfers.push_back({t_.n, backpack, item, count});
    }
    std::int32_t local_client_index() override {
        if (!t_.s.config.lan_local_index)
            combat_play_fail("002524a8: the LAN local index is not supplied");
        return static_cast<std::int32_t>(*t_.s.config.lan_local_index);
    }
    void send_drop_message(std::uint32_t backpack, std::int32_t client) override {
        const CombatPlayConfig& c = t_.s.config;
        // networked() looks at the bridge alone, so a session that supplies the bridge must supply
        // lan_id_of as well before a drop message can be sent.
        if (!c.backpack_message_bridge || !c.lan_id_of)
            combat_play_fail("002524a8: the LAN backpack message bridge is not supplied");
        mine(backpack, "002524a8");
        c.backpack_message_bridge({0, static_cast<std::uint8_t>(client),
                                   backpack_field_u32(t_.backpack.object, bf::kObjectId),
                                   c.lan_id_of(c.player), kBackpackMessageEveryPeer,
                                   write_backpack_contents(t_.backpack)});
    }
    // Takes the disguise from the backpack's owner and tells the owner's AI that the player did
    // it. A backpack owned by the player fails, because the steps below act on another actor.
    void take_disguise() override {
        Impl& s = t_.s;
        const std::uint64_t owner = s.owner_index(backpack_field_u32(t_.backpack.object, bf::kOwner));
        if (owner == s.config.player)
            combat_play_fail(
                "002522c4: a kind-4 line on the player's own backpack (the player component's "
                "+1d8 00140e90 is not hosted)");
        SoloActorSimulation& actor = s.world.actor(owner);
        // The flag is cleared, and sent to the other consoles, only when the owner still has a
        // disguise. The notification below lies outside this test and is sent in either case.
        if (actor.root()[0] != 0 && actor.has_disguise() != 0) {
            actor.set_has_disguise(0);
            if (s.config.backpack_message_bridge) {
                if (!s.config.disguise_bridge)
                    combat_play_fail("002522c4: the LAN cNetNPCMsgs 0x39 disguise bridge is not supplied");
                s.config.disguise_bridge(owner, 0);
            }
        }
        ActorAiNotification notification;
        notification.key = kDisguiseTakenNotification;
        notification.sender = s.handles.at(s.config.player);
        actor.script_ai_notification(notification, false);
        s.line("002522c4: disguise taken from actor " + std::to_string(owner));
    }
    // The carry is not carried out here: a message naming the owner's handle is queued for the
    // player's actor, which acts on it when it handles its queue.
    void carry_owner() override {
        const std::uint64_t owner =
            t_.s.owner_index(backpack_field_u32(t_.backpack.object, bf::kOwner));
        t_.s.world.actor(t_.s.config.player).queue_target_message(t_.s.handles.at(owner), 5);
        t_.s.line("0025220c: carry pickup of actor " + std::to_string(owner));
    }

private:
    // Item lists are kept by object ID, so the actor index is translated before the lookup. The
    // reference is to the supplied list itself, and additions and removals through it are lasting.
    ItemInventory& items_of(std::uint64_t actor, const char* routine) {
        if (!t_.s.config.item_list_of)
            combat_play_fail(std::string(routine) + ": the item lists +3528 are not supplied");
        return t_.s.config.item_list_of(t_.s.actor_object_id(actor));
    }
    ItemInventory& owner_items(const char* routine) {
        const std::uint32_t owner = backpack_field_u32(t_.backpack.object, bf::kOwner);
        // An owner word of 0 means that nobody owns the backpack, so there is no item list to
        // count in or remove from. The check must come before owner_index turns the word into an
        // actor.
        if (owner == 0) combat_play_fail(std::string(routine) + ": the backpack has no owner +300");
        return items_of(t_.s.owner_index(owner), routine);
    }
};

// The co-op partner's twin of the player's frame host: no screen and no
// mission items; its sounds are the second agent's own.
class CombatPlaySession::Impl::PartnerMenuHost : public BackpackMenuOps<PickupMenuFrameHost> {
public:
    explicit PartnerMenuHost(const PickupMenuTaker& taker)
        : BackpackMenuOps<PickupMenuFrameHost>(taker) {}

    // The partner's takes are treated as local ones even when the session has a message bridge for
    // the player's menu.
    bool networked() override { return false; }
    std::string localized_string(std::string_view key) override {
        if (!t_.s.config.localization)
            combat_play_fail("00251920: the partner's pickup strings (003fdb50) need the localization");
        return pickup_text_or_empty(t_.s.config.localization, key, "00251920", t_.s.menu_ledger.lines);
    }
    std::uint32_t player_record(std::uint32_t object, std::int32_t index) override {
        // The partner's own record is answered as 2, and unlocked() below accepts just that
        // number. The two must be changed together.
        if (object != kPickupMenuPlayer || index != -1)
            combat_play_fail("001314f0: a player other than the agent's own");
        return 2;
    }
    bool unlocked(std::uint32_t record, std::int32_t unlock) override {
        if (record != 2 || unlock != 1)
            combat_play_fail("00332f90: an unlock other than the partner's own 1");
        // Unlock 1 is the dual-wield unlock in the player's host; the partner is refused it,
        // whatever the player's config says.
        return false;
    }
    void set_preview_model(std::uint32_t, std::int32_t, std::uint8_t) override { no_screen("00259420"); }
    void set_element_preview(std::uint32_t, std::uint32_t) override { no_screen("003e7eb0"); }
    void set_element_text(std::uint32_t, const std::string&) override { no_screen("003e7ec0"); }
    void loop_element(std::uint32_t, float, float, bool) override { no_screen("003f4510"); }
    void play_element_to(std::uint32_t, float) override { no_screen("003f44e0"); }
    // A named menu sound becomes a line in the log, whereas play_sound_at below still passes
    // positioned sounds to the frame.
    void send_sound(std::string_view name, std::uint32_t, std::int32_t) override {
        t_.s.line("partner pickup menu: " + std::string(name) +
                  " (the second agent's own menu sound, not played)");
    }
    void play_sound_at(std::uint32_t sound, const std::array<float, 4>& position) override {
        t_.s.frame.pickup_menu_sounds.push_back({"", 0, sound, position});
    }
    std::int32_t item_model(std::int32_t) override { no_items(); }
    std::int32_t owner_item_count(std::int32_t) override { no_items(); }
    std::int32_t player_item_count(std::int32_t) override { no_items(); }
    std::int32_t remove_owner_items(std::int32_t, std::int32_t) override { no_items(); }
    void add_player_items(std::int32_t, std::int32_t) override { no_items(); }
    std::optional<std::string> item_name_of(std::int32_t) override { no_items(); }
    void report_item_transfer(std::uint32_t, std::int32_t, std::int32_t) override { no_items(); }

private:
    [[noreturn]] static void no_screen(const char* routine) {
        combat_play_fail(std::string(routine) +
                         ": the partner's menu draws on the second agent's own screen (not made here)");
    }
    // The noreturn mark lets the overrides above that promise a value consist of this call alone.
    [[noreturn]] static void no_items() {
        combat_play_fail("002526f0 / 002523b0: the partner takes no mission items (kind 5)");
    }
};

// Builds the menu and stores it as the session's one open menu. It needs a HUD screen, no other
// open menu, and a supplied increased_ammo_unlock, which is read below without a fallback. The
// returned handle later serves as the trigger's menu ID in backpack_pickup.
std::uint32_t CombatPlaySession::open_pickup_menu(std::uint32_t backpack, std::int32_t mode,
                                                  bool drop) {
    Impl& s = *impl_;
    if (s.open_menu) combat_play_fail("001762c0: a pickup menu while +178 is set");
    if (s.config.menu_screen == nullptr)
        combat_play_fail(
            "001762c0 creates the Triangle confirm menu 00253070 (HUD *004ffc2c screen +54) and "
            "the session has no HUD screen");
    CombatBackpack& record = s.backpack_at(backpack);
    // Backpack keys are the base plus the record's index, so a key of base + 3 gives record 3. The
    // record's address is a different number and is what the menu routines are given.
    const std::uint64_t n = record.key - kBackpackAddressBase;
    const std::uint32_t handle = s.menu_ledger.blocks - kMenuBlockBase;
    ++s.menu_ledger.blocks;
    s.menu_ledger.lines.push_back("0036b180(0xb8, \"pickup_menu\", 0x27a) -> the menu " +
                                  menu_hex8(handle));
    const std::uint64_t p = s.config.player;
    // The build only reads the inventory; a backpack touch may be opening the
    // menu with the player's host installed, which stays as it is.
    std::vector<WeaponInventoryEvent> inventory_events;
    WeaponInventoryHost inventory_host =
        s.combat_world->inventory_host(p, *s.config.increased_ammo_unlock, true);
    WeaponInventoryOps inventory{s.inventory(p), s.database, inventory_host, inventory_events};
    const WeaponBackpackHost host = s.weapon_host(n);
    WeaponBackpackOps ops{record.object, s.database, host, record.backpack_events};
    const ActorHealth& health = s.world.actor(p).health();
    // The host needs values it may write to, so it gets copies. They are dropped at the end,
    // unlike in pickup_menu_call, where changed armour goes back to the player.
    std::int32_t armour = health.armour;
    std::int32_t armour_maximum = health.max_armour;
    std::vector<Impl::MenuHost::Notice> notices;
    Impl::MenuHost menu_host(
        PickupMenuTaker{s, n, p, false, inventory, ops, armour, armour_maximum, notices});

    PickupMenuSource source;
    const WeaponBackpack& o = record.object;
    source.backpack = backpack;
    source.armour_count = backpack_field_i32(o, bf::kArmourCount);
    source.armour = backpack_field_i32(o, bf::kArmour);
    source.owner = backpack_field_u32(o, bf::kOwner);
    // Both the identity stored with the backpack and the owner's present object ID are handed
    // over, so the build can tell whether the owner is still the same object.
    source.owner_id = backpack_field_u32(o, bf::kOwnerIdentity);
    if (source.owner != 0) {
        const std::uint64_t owner = s.owner_index(source.owner);
        source.owner_current_id = static_cast<std::uint32_t>(s.actor_object_id(owner));
        // Mission items are listed only when item lists are supplied and the owner has not been
        // deleted; otherwise the menu is built without any.
        if (s.config.item_list_of && !s.world.deleted(owner)) {
            for (const ItemInventory::Entry& entry :
                 s.config.item_list_of(s.actor_object_id(owner)).entries())
                source.owner_items.emplace_back(entry.item, entry.count);
        }
    }
    // The menu is built in a local and moved into the session after the build and the notice
    // check. A failure on the way leaves no half-built menu open.
    Impl::OpenPickupMenu open;
    open.backpack = n;
    open.handle = handle;
    build_pickup_menu(open.menu, s.menu_panels, menu_host, 1, source, 1, mode, drop);
    if (!notices.empty()) combat_play_fail("00253070 sent a HUD message");
    // These two are set together here and cleared together in close_pickup_menu; keep them in
    // step.
    s.open_menu = std::move(open);
    s.menu_backpack = n;
    return handle;
}

// Moves the ledger's lines to the session log and its sounds to the frame. Both lists are cleared
// afterwards, because their strings have been moved out and a second flush must not repeat them.
void CombatPlaySession::Impl::flush_menu_ledger() {
    for (std::string& text : menu_ledger.lines) line("pickup menu: " + std::move(text));
    menu_ledger.lines.clear();
    for (PickupMenuSound& sound : menu_ledger.sounds) frame.pickup_menu_sounds.push_back(std::move(sound));
    menu_ledger.sounds.clear();
}

// Runs one menu routine against the open menu and settles its results: the inventory view and
// armour go back to the player, a transaction is recorded if something changed, and the new
// backpack events are applied. It needs an open menu and an open frame, since the outputs go into
// that frame.
void CombatPlaySession::Impl::pickup_menu_call(const char* routine,
                                               const std::function<void(MenuHost&)>& body) {
    if (!open_menu) combat_play_fail(std::string(routine) + ": no pickup menu is open");
    if (!in_frame)
        combat_play_fail(std::string(routine) +
                         ": a pickup menu call outside begin_frame / end_frame");
    const std::uint64_t n = open_menu->backpack;
    CombatBackpack& record = backpack_records.at(n);
    const std::uint64_t p = config.player;
    combat_actors->read_inventory_view(p, *combat_world);
    std::vector<WeaponInventoryEvent> inventory_events;
    WeaponInventoryOps inventory = combat_world->install_inventory_host(
        p, *config.increased_ammo_unlock, true, inventory_events);
    const ActorHealth& health = world.actor(p).health();
    const std::int32_t armour_before = health.armour;
    const std::int32_t maximum_before = health.max_armour;
    std::int32_t armour = armour_before;
    std::int32_t armour_maximum = maximum_before;
    // The event log belongs to the backpack and outlives the call. If it holds 5 events and this
    // call adds 2, first is 5 and only events 5 and 6 are reported and applied below.
    const std::size_t first = record.backpack_events.size();
    const WeaponBackpackHost host = weapon_host(n);
    WeaponBackpackOps ops{record.object, database, host, record.backpack_events};
    std::vector<MenuHost::Notice> notices;
    MenuHost menu_host(PickupMenuTaker{*this, n, p, false, inventory, ops, armour, armour_maximum,
                                       notices});
    body(menu_host);

    // The check runs before the view is written back, so an event it rejects does not reach the
    // actor through this call.
    combat_world->require_weapon_models(inventory_events);
    combat_actors->write_inventory_view(p, *combat_world);
    const bool armour_changed = armour != armour_before || armour_maximum != maximum_before;
    if (armour_changed) world.actor(p).set_armour(armour, armour_maximum);
    const std::vector<WeaponBackpackEvent> added(record.backpack_events.begin() +
                                                     static_cast<std::ptrdiff_t>(first),
                                                 record.backpack_events.end());
    bool changed = armour_changed || !notices.empty();
    // Backpack events of kinds 9 to 13 and inventory events of kind 7 do not count as a change. A
    // call that leaves just kinds 11 and 12 records no transaction, while a single kind 14, an
    // armour change or a notice does.
    for (const WeaponBackpackEvent& e : added) changed = changed || e.kind < 9 || e.kind > 13;
    for (const WeaponInventoryEvent& e : inventory_events) changed = changed || e.kind() != 7;
    if (changed) {
        BackpackTransaction t;
        t.backpack = n;
        t.routine = routine;
        t.events = added;
        t.inventory_events = inventory_events;
        std::size_t from = first;
        const CombatPlaySession& session = *owner_session;
        // Weaves the posted notices into the texts made from the events, in the order they arose.
        // With first at 5, a notice at 7 and 9 events in all, the result is the texts of events 5
        // and 6, the notice, then the texts of events 7 and 8. Each run is translated afresh, so a
        // weapon name from one run does not carry into the next.
        for (const MenuHost::Notice& notice : notices) {
            const std::vector<WeaponBackpackEvent> run(
                record.backpack_events.begin() + static_cast<std::ptrdiff_t>(from),
                record.backpack_events.begin() + static_cast<std::ptrdiff_t>(notice.events));
            for (std::string& text : session.pickup_strings(run)) t.strings.push_back(std::move(text));
            t.strings.push_back(notice.text);
            from = notice.events;
        }
        const std::vector<WeaponBackpackEvent> rest(
            record.backpack_events.begin() + static_cast<std::ptrdiff_t>(from),
            record.backpack_events.end());
        for (std::string& text : session.pickup_strings(rest)) t.strings.push_back(std::move(text));
        t.armour = static_cast<std::uint32_t>(armour);
        t.armour_maximum = static_cast<std::uint32_t>(armour_maximum);
        frame.backpack_transactions.push_back(std::move(t));
    }
    // The events are applied after the transaction has copied them. The ledger is flushed last, so
    // that it also takes the lines that pickup_strings adds about absent keys.
    apply_backpack_events(n, first);
    flush_menu_ledger();
}

void CombatPlaySession::pickup_menu_cursor_up() {
    Impl& s = *impl_;
    s.pickup_menu_call("00251690", [&s](Impl::MenuHost& host) {
        // The tovik:: prefix is needed: inside the class the plain name would find this member
        // function, not the free menu routine.
        tovik::pickup_menu_cursor_up(s.open_menu->menu, host);
    });
}

void CombatPlaySession::pickup_menu_cursor_down() {
    Impl& s = *impl_;
    s.pickup_menu_call("002517d0", [&s](Impl::MenuHost& host) {
        tovik::pickup_menu_cursor_down(s.open_menu->menu, host);
    });
}

// One method serves both directions; back chooses the routine name recorded in the transaction as
// well as the direction of the step.
void CombatPlaySession::pickup_menu_cycle(bool back) {
    Impl& s = *impl_;
    s.pickup_menu_call(back ? "00251370" : "00251500", [&s, back](Impl::MenuHost& host) {
        tovik::pickup_menu_cycle(s.open_menu->menu, host, back);
    });
}

bool CombatPlaySession::pickup_menu_take() {
    Impl& s = *impl_;
    // pickup_menu_call returns nothing, so the routine's answer leaves the closure through this
    // captured local. The closure runs before the call returns, which keeps the reference valid.
    bool result = false;
    s.pickup_menu_call("00251920", [&s, &result](Impl::MenuHost& host) {
        result = tovik::pickup_menu_take(s.open_menu->menu, host);
    });
    return result;
}

bool CombatPlaySession::pickup_menu_update() {
    Impl& s = *impl_;
    bool shown = false;
    s.pickup_menu_call("002526f0", [&s, &shown](Impl::MenuHost& host) {
        shown = update_pickup_menu(s.open_menu->menu, host);
    });
    return shown;
}

// Does nothing when no menu is open, so a repeated close is harmless. With one open it goes
// through pickup_menu_call and so needs an open frame, like the other menu calls.
void CombatPlaySession::close_pickup_menu() {
    Impl& s = *impl_;
    if (!s.open_menu) return;
    s.pickup_menu_call("00252fb0", [&s](Impl::MenuHost& host) {
        free_pickup_menu(s.open_menu->menu, host);
        s.menu_ledger.lines.push_back("00100740 frees the menu " + menu_hex8(s.open_menu->handle) +
                                      "; +128 = 0");
    });
    // The menu is reset after the call, not inside the closure, because freeing it and writing its
    // ledger line still read open_menu.
    s.open_menu.reset();
    s.menu_backpack.reset();
}

namespace {

// The end of a pickup without a menu call: the taker's inventory events
// checked, its view and armour written back, and the transaction of the
// backpack events since `first` with their pickup notices.
BackpackTransaction finish_pickup(CombatPlaySession::Impl& s, std::uint64_t n, std::uint64_t actor,
                                  std::size_t first, const char* routine,
                                  std::vector<WeaponInventoryEvent>& inventory_events,
                                  const BackpackTaker& taker) {
    s.combat_world->require_weapon_models(inventory_events);
    s.combat_actors->write_inventory_view(actor, *s.combat_world);
    // Armour is set here whether or not it changed, while a menu call writes it only on a
    // difference.
    s.world.actor(actor).set_armour(taker.armour, taker.armour_max);
    const std::vector<WeaponBackpackEvent>& all = s.backpack_records[n].backpack_events;
    BackpackTransaction t;
    t.backpack = n;
    t.routine = routine;
    // Takes the log from first to its end, so it covers all stages of a pickup that ran since
    // then.
    t.events.assign(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
    // The caller's inventory events are moved into the transaction; the caller must not read them
    // after this function returns.
    t.inventory_events = std::move(inventory_events);
    t.strings = s.owner_session->pickup_strings(t.events);
    t.armour = static_cast<std::uint32_t>(taker.armour);
    t.armour_maximum = static_cast<std::uint32_t>(taker.armour_max);
    return t;
}

}  // namespace

// Handles a trigger on a backpack for the player, from the local press or from the network. The
// request works both ways: it carries the wishes in, and its take_all and open_menu are
// overwritten with what the trigger holds after the operations ran.
void CombatPlaySession::backpack_pickup(std::uint32_t object_id, BackpackPickupRequest& request,
                                        bool from_network) {
    Impl& s = *impl_;
    const std::optional<std::uint64_t> found = live_backpack_of_object(object_id);
    if (!found || s.backpack_records[*found].address == 0)
        combat_play_fail("001774c8: a trigger to an object that is not a backpack of the session");
    // The player's press reaches here as its queued box trigger, which the
    // step's message pump delivers before it opens the combat frame; like a
    // network pickup it may come between frames, and its transaction and
    // lines go to the frame that opens next.
    (void)from_network;
    const std::uint64_t n = *found;
    const std::uint64_t p = s.config.player;
    s.combat_actors->read_inventory_view(p, *s.combat_world);
    std::vector<WeaponInventoryEvent> inventory_events;
    WeaponInventoryOps inventory = s.combat_world->install_inventory_host(
        p, *s.config.increased_ammo_unlock, true, inventory_events);
    const ActorHealth& health = s.world.actor(p).health();
    BackpackTaker taker{&inventory, health.armour, health.max_armour};
    BackpackTrigger trigger;
    trigger.enabled = trigger.present = trigger.valid = 1;
    trigger.client = s.config.lan_local_index.value_or(0);
    trigger.take_all = request.take_all != 0 ? 1 : 0;
    trigger.open_menu = request.open_menu != 0 ? 1 : 0;
    // 0 stands for "no menu open"; otherwise the trigger carries the handle that open_pickup_menu
    // returned.
    trigger.menu_id = s.open_menu ? s.open_menu->handle : 0;
    trigger.menu_mode = request.menu_mode;
    const std::size_t first = s.backpack_records[n].backpack_events.size();
    {
        // The host, the record reference and the operations end with this block, so none of them
        // is still in use when the new events are applied to the backpack records below.
        const WeaponBackpackHost host = s.weapon_host(n);
        CombatBackpack& record = s.backpack_records[n];
        WeaponBackpackOps ops{record.object, s.database, host, record.backpack_events};
        // A network pickup runs the trigger directly, while the local press enters through
        // message(); both work on the same trigger and taker.
        if (from_network)
            ops.trigger(trigger, taker);
        else
            ops.message(true, trigger, taker);
    }
    request.take_all = trigger.take_all;
    request.open_menu = trigger.open_menu;
    s.frame.backpack_transactions.push_back(
        finish_pickup(s, n, p, first, "001762c0", inventory_events, taker));
    s.apply_backpack_events(n, first);
    s.flush_menu_ledger();
}

// Gives the partner what it gets by walking over backpack n and then, if item is set, that one
// weapon as if chosen from a menu. Both stages share one inventory, one pair of armour values and
// one transaction, which is stored in the frame and also returned.
BackpackTransaction CombatPlaySession::partner_pickup(std::uint64_t n, std::uint64_t p,
                                                     std::optional<std::int32_t> item) {
    Impl& s = *impl_;
    if (!s.in_frame) combat_play_fail("a partner pickup outside begin_frame / end_frame");
    if (p == s.config.player) combat_play_fail("partner_pickup: the taker is the player");
    if (!s.config.backpack_world)
        combat_play_fail(
            "partner_pickup: the backpacks are not simulated (CombatPlayConfig::backpack_world)");
    if (n >= s.backpack_records.size() || s.backpack_records[n].destroyed != 0 ||
        s.backpack_records[n].address == 0)
        combat_play_fail("partner_pickup: not a live simulated backpack");
    s.combat_actors->read_inventory_view(p, *s.combat_world);
    std::vector<WeaponInventoryEvent> inventory_events;
    // The perk argument is false because the IncreasedAmmo perk belongs to the player;
    // partner_agent_view computes its capacities by the same rule.
    WeaponInventoryOps inventory = s.combat_world->install_inventory_host(p, false, true,
                                                                          inventory_events);
    const ActorHealth& health = s.world.actor(p).health();
    BackpackTaker taker{&inventory, health.armour, health.max_armour};
    const std::size_t first = s.backpack_records[n].backpack_events.size();
    {
        const WeaponBackpackHost host = s.weapon_host(n);
        CombatBackpack& record = s.backpack_records[n];
        WeaponBackpackOps ops{record.object, s.database, host, record.backpack_events};
        BackpackTrigger walk;
        walk.enabled = walk.present = walk.valid = 1;
        // The trigger names the backpack's present holder as its client and asks to take
        // everything. open_menu is left at its default, as no menu is wanted for the partner.
        walk.client = backpack_field_u32(record.object, bf::kHolder);
        walk.take_all = 1;
        ops.message(true, walk, taker);
    }
    s.apply_backpack_events(n, first);
    std::vector<PickupMenuTaker::Notice> notices;
    // Applying the walk-over's events can destroy the backpack, so it is tested again before the
    // menu stage. If it is gone, the requested item is skipped without a failure.
    if (item && s.backpack_records[n].destroyed == 0) {
        // The walk-over's events have been applied already, so the menu stage needs its own start.
        // With first at 3 and two events from the walk-over, second is 5, and events 3 and 4 are
        // not applied twice.
        const std::size_t second = s.backpack_records[n].backpack_events.size();
        {
            const WeaponBackpackHost host = s.weapon_host(n);
            CombatBackpack& record = s.backpack_records[n];
            WeaponBackpackOps ops{record.object, s.database, host, record.backpack_events};
            Impl::PartnerMenuHost menu_host(PickupMenuTaker{
                s, n, p, true, inventory, ops, taker.armour, taker.armour_max, notices});
            // A stand-alone menu with one line of kind 0, the requested weapon, lets the partner
            // use the same take routine as the player. The owner must be this record's address,
            // because the host's mine() check compares against it.
            PickupMenuRecord menu;
            menu.owner = record.address;
            menu.entries[0].kind = 0;
            menu.entries[0].value = *item;
            menu.count = 1;
            tovik::pickup_menu_take(menu, menu_host);
            // Does for the partner what close_backpack_menu does when the player's menu closes,
            // since this menu is not closed through a host call.
            ops.refresh();
        }
        s.apply_backpack_events(n, second);
    }
    BackpackTransaction t =
        finish_pickup(s, n, p, first, item ? "00251920" : "001762c0", inventory_events, taker);
    // The partner's notices follow all texts made from the events; they are not woven in by
    // position as in pickup_menu_call.
    for (const PickupMenuTaker::Notice& notice : notices) t.strings.push_back(notice.text);
    // Marks the transaction as the partner's.
    t.actor = p;
    s.frame.backpack_transactions.push_back(t);
    return t;
}

// Opens the pickup menu for dropping the held weapon when the input asks for it. Blocked input, an
// open menu, no active slot or an empty slot simply return; the missing backpack world fails only
// after all of these have passed.
void CombatPlaySession::drop_menu_stage(const PadCombatFields& pad) {
    Impl& s = *impl_;
    const CombatPlayFrameInput& in = s.input;
    // Either bit of 0x82 is enough to stop the drop: a byte of 0x02 or 0x80 returns here, while
    // 0x01 goes on to the next test.
    if ((pad.pad_byte_a & 0x82) != 0 || in.drop_blocks[0] != 0 || s.open_menu ||
        in.drop_value == 0.0f || in.drop_blocks[1] != 0 || in.drop_blocks[2] != 0)
        return;
    const WeaponInventory& weapons = s.inventory(s.config.player);
    if (weapons.active_slot >= kNoSlot) return;
    const std::int32_t held = weapons.slots[weapons.active_slot].weapon_id;
    if (held < 0) return;
    if (!s.config.backpack_world)
        combat_play_fail("0024c904: the player's backpack 00257640 is not hosted");
    const std::uint64_t key = s.make_backpack(s.config.player, false);
    const std::uint64_t n = s.backpack_by_key(key).key - kBackpackAddressBase;
    // The held weapon is marked as dropped before the menu is opened, so the build already finds
    // the mark in the backpack.
    s.run_backpack(n, [held](WeaponBackpackOps& ops) { ops.mark_dropped(held); });
    // The menu is opened by the record's address, with mode 0 and the drop flag set; the index n
    // would not be recognised there.
    open_pickup_menu(s.backpack_records[n].address, 0, true);
    s.line("player drop menu (0x0024c884): held item " + std::to_string(held) + " in backpack " +
           std::to_string(backpack_field_u32(s.backpack_records[n].object, bf::kObjectId)));
}

void CombatPlaySession::pickup_confirm_sound() {
    Impl& s = *impl_;
    s.frame.pickup_menu_sounds.push_back({"GS_CONFIRM", 1, 0, {}});
    s.line("pickup menu: sound GS_CONFIRM (0x0024c570 001ca010(msg, 3, name) -> 003c9420(004ffb50, "
           "1))");
}

// Adds the menu's part to the hooks that install_pad_hooks is filling. The closures keep a pointer
// to the session, so the hooks must not be called once it is gone.
void CombatPlaySession::fill_pickup_menu_hooks(PadCombatHooks& hooks) {
    hooks.menu_open = [this] { return pickup_menu_open(); };
    hooks.cursor_up = [this] { pickup_menu_cursor_up(); };
    hooks.cursor_down = [this] { pickup_menu_cursor_down(); };
    hooks.cycle_back = [this] { pickup_menu_cycle(true); };
    hooks.cycle_forward = [this] { pickup_menu_cycle(false); };
    hooks.take = [this] { return pickup_menu_take(); };
    hooks.close_menu = [this] { close_pickup_menu(); };
    hooks.confirm_sound = [this] { pickup_confirm_sound(); };
    hooks.object_gone = [this](std::uint32_t object_id) { pickup_menu_object_gone(object_id); };
}

// Closes the menu only when the vanished object is the backpack it shows; the loss of any other
// object leaves it open.
void CombatPlaySession::pickup_menu_object_gone(std::uint32_t object_id) {
    Impl& s = *impl_;
    if (!s.open_menu) return;
    if (backpack_field_u32(s.backpack_records.at(s.open_menu->backpack).object, bf::kObjectId) ==
        object_id)
        close_pickup_menu();
}

bool CombatPlaySession::pickup_menu_open() const {
    return impl_->open_menu.has_value();
}

// Returns null for an unknown handle. The pointer leads into the ledger's own table, so use it at
// once and do not keep it across menu calls.
const PickupMenuPreview* CombatPlaySession::menu_preview(std::uint32_t handle) const {
    const auto it = impl_->menu_ledger.previews.find(handle);
    return it == impl_->menu_ledger.previews.end() ? nullptr : &it->second;
}

// Turns a run of backpack events into the lines to show. Kind 11 sets the name, 12 the pickup
// text, 13 joins the two and 14 emits a line; other kinds are passed over. With name "A" and text
// "B", the run 11, 12, 13, 14 yields "A B", and 12, 14 yields just "B".
std::vector<std::string> CombatPlaySession::pickup_strings(
    const std::vector<WeaponBackpackEvent>& events) const {
    const Impl& s = *impl_;
    // A key the string pools lack is said in the menu's ledger, flushed with
    // the menu's other lines.
    std::vector<std::string>& lines = impl_->menu_ledger.lines;
    std::vector<std::string> out;
    const auto localized = [&s, &lines](const std::string& key) {
        if (!s.config.localization)
            combat_play_fail("003fdb50: the backpack pickup's strings need the localization");
        return pickup_text_or_empty(s.config.localization, key, "003fdb50", lines);
    };
    std::optional<std::string> name;
    std::optional<std::string> pickup;
    std::optional<std::string> formatted;
    for (const WeaponBackpackEvent& e : events) {
        switch (e.kind) {
            case 11:
                name = localized(weapon_record_string(s.database.records.at(e.a),
                                                      weapon_field::kDisplayKey, 32));
                break;
            case 12:
                if (e.a == kPickupWeaponLabel)
                    pickup = localized("PickupWpn");
                else if (e.a == kPickupArmourLabel)
                    pickup = localized("PickupArmor");
                else if (e.a == kPickupAmmoLabel)
                    pickup = localized("PickupAmmo");
                else
                    combat_play_fail("a backpack string that is not a pickup string");
                // A new pickup text makes the earlier joined line stale. Without this reset, a
                // text that is not followed by kind 13 would be emitted as the previous weapon's
                // line. The name is kept for a later join.
                formatted.reset();
                break;
            case 13:
                // The join needs a name and a pickup text from earlier in the same run, so events
                // must not be split between the kinds 11 to 13 of one message.
                if (!name || !pickup || e.a != kPickupLineFormat)
                    combat_play_fail("00128bd0: a pickup format without its name and string");
                formatted = *name + " " + *pickup;
                break;
            case 14:
                // The joined line takes precedence over the bare text. Nothing is cleared after
                // emitting, so a second kind 14 repeats the same line.
                if (formatted)
                    out.push_back(*formatted);
                else if (pickup)
                    out.push_back(*pickup);
                else
                    combat_play_fail("00242b00: a pickup message without its text");
                break;
            default:
                break;
        }
    }
    return out;
}

}  // namespace tovik
