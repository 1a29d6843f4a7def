/*
 * Builds, redraws, steers, applies and frees the menu that exchanges weapons, armour and items
 * between the player and a backpack. build_pickup_menu fills the record with entries and screen
 * elements, update_pickup_menu recomputes their texts and previews from the host's current state,
 * and pickup_menu_take moves the goods of the entry under the cursor; free_pickup_menu then
 * removes what the build created. These routines reach the screen and the game world through the
 * host. The screen half of that host maps one-based handles to screen indices and logs to a shared
 * ledger. A time_base above zero marks drop mode.
 */
#include "pickup_menu_screen.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "pad_weapon_block.h"

namespace tovik {

namespace {

constexpr std::uint32_t kMenuBlockSize = 0x68;
// Unsigned subtraction wraps on purpose: a counter of 5 gives block 0xd0000005, while the preview
// base turns the same counter into 0xd4000005. The two kinds of handle therefore stay apart, and
// neither is 0 for small counters.
constexpr std::uint32_t kBlockBase = 0x30000000;    // handle = counter - base
constexpr std::uint32_t kPreviewBase = 0x2c000000;  // handle = counter - base
constexpr std::size_t kTextBuffer = 64;
constexpr std::size_t kItemTextBuffer = 128;
constexpr std::uint32_t kRoundsSound = 0x004F17B0;
constexpr std::uint32_t kWeaponSound = 0x004F1AF0;
// update turns an active slot of exactly this value into weapon -1, and take treats this value or
// a higher one as nothing to drop.
constexpr std::uint8_t kNoWeaponSlot = 6;

[[noreturn]] void menu_fail(const std::string& sentence) {
    throw std::runtime_error(sentence);
}

[[noreturn]] void screen_fail(const std::string& sentence) {
    throw std::runtime_error("Pickup menu play: " + sentence);
}

std::string hex_of(std::uint32_t value) {
    // Eight hex digits and the terminator are the most a 32-bit value needs, so 12 bytes cannot
    // truncate.
    char text[12];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

std::string float_text(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// A text the console formats into a 64-byte stack buffer.
std::string checked_text(std::string text, const char* routine) {
    // The terminator takes the last byte, so 63 characters pass and 64 fail.
    if (text.size() >= kTextBuffer)
        menu_fail(std::string(routine) +
                  ": a pickup menu text of 0x40 bytes or more overruns its stack buffer");
    return text;
}

// The range tested is the array's, not menu.count, so an index of 3 in a two-entry menu passes
// here. Keeping the cursor below the count is left to the cursor functions.
PickupMenuEntry& selected(PickupMenuRecord& menu) {
    if (menu.cursor < 0 || menu.cursor > 4)
        menu_fail("pickup menu: the cursor +94 is outside the five entries");
    return menu.entries[static_cast<std::size_t>(menu.cursor)];
}

// Both the held and the offered weapon go through this choice, so the two sides of an entry pick
// their model by the same rule.
std::int32_t preview_model(const PickupMenuWeaponRecord& record) {
    return record.ammo_kind == 7 ? record.model_284 : record.model_316;
}

// Appends one entry, always with a player-side element and preview on panel1. A zero time_base
// also gives it a backpack side on panel2; otherwise element_b and preview_b stay as build reset
// them, and the later routines test them for zero.
void add_entry(PickupMenuRecord& menu, const PickupMenuPanels& panels, PickupMenuHost& host,
               std::uint8_t kind, std::int32_t value, std::int32_t time_base) {
    // The count is also the index of the next free entry, so it has to be tested before the
    // reference below is taken.
    if (menu.count >= static_cast<std::int32_t>(kPickupMenuEntries))
        menu_fail("00253070: a sixth pickup menu entry would overwrite the menu at +90");
    PickupMenuEntry& e = menu.entries[static_cast<std::size_t>(menu.count)];
    ++menu.count;
    e.kind = kind;
    e.value = value;
    e.taken = 0;
    const float t = static_cast<float>(time_base);
    // Runs once per panel. The element starts at the entry's time base and plays ten units on: 0
    // to 10 in the normal menu, 100 to 110 for a weapon in drop mode.
    const auto side = [&](std::uint32_t panel, std::int32_t line, std::uint32_t& element,
                          std::uint32_t& preview) {
        element = host.create_element(panel);
        host.set_element_time(element, t);
        host.play_element_to(element, t + 10.0f);
        const std::uint32_t text = host.element_text(element);
        host.set_text_byte(text, 0x10, 1);
        host.set_text_byte(text, 0x11, 1);
        host.set_text_colour(text, kPickupMenuColourBlock);
        const std::uint32_t block = host.allocate(kMenuBlockSize, "pickup_menu", line);
        // Without a block the preview stays 0. update then throws for the A side but skips the B
        // side.
        preview = block == 0 ? 0 : host.create_preview(block);
    };
    side(panels.panel1, 850, e.element_a, e.preview_a);
    // Any non-zero base makes the entry one-sided, including the 1 that build passes for armour in
    // drop mode.
    if (time_base != 0) {
        host.set_node_active(panels.panel2, false, true);
        return;
    }
    host.set_node_active(panels.panel2, true, true);
    side(panels.panel2, 861, e.element_b, e.preview_b);
}

}  // namespace

// ---- The frame host's defaults ----

std::int32_t PickupMenuFrameHost::local_client_index() {
    // take evaluates this as an argument of send_drop_message, and only for a networked drop. A
    // host that reports itself networked has to override both, or the drop ends in this exception.
    menu_fail("002524a8: the local client index (*00494178 / 002ebaf8) is not hosted");
}
void PickupMenuFrameHost::send_drop_message(std::uint32_t, std::int32_t) {
    menu_fail("002524a8: the multiplayer drop message (InventoryMsg 005061b0) is not hosted");
}
// take reaches this and take_disguise only while the host reports an owner.
void PickupMenuFrameHost::carry_owner() {
    menu_fail("0025220c: the kind-3 owner message 0x2b (003c9e30) is not hosted");
}
void PickupMenuFrameHost::take_disguise() {
    menu_fail("002522c4: the kind-4 owner +58 virtual +1d8 and message (003c9e30) are not hosted");
}

// ---- The screen host ----

PickupMenuScreenHost::PickupMenuScreenHost(
    IeScreen& screen, PickupMenuLedger& ledger, std::array<float, 4> colour,
    std::function<std::optional<std::string>(std::string_view)> strings,
    std::optional<std::string> agent_name)
    : screen_(screen),
      ledger_(ledger),
      colour_(colour),
      strings_(std::move(strings)),
      agent_name_(std::move(agent_name)) {}

// Handle 0 means none, so a handle is the screen index plus one: handle 1 is elements[0], and a
// handle equal to the size is still valid. The texts and nodes below follow the same scheme.
IeElement& PickupMenuScreenHost::live_element(std::uint32_t element, std::string_view routine) {
    if (element == 0 || element > screen_.elements.size())
        screen_fail(std::string(routine) + ": a null element (the original dereferences it)");
    return screen_.element(static_cast<std::int32_t>(element - 1));
}

IeTextObject& PickupMenuScreenHost::live_text(std::uint32_t text, std::string_view routine) {
    if (text == 0 || text > screen_.text_objects.size())
        screen_fail(std::string(routine) + ": a null text object (the original dereferences it)");
    return screen_.text_object(static_cast<std::int32_t>(text - 1));
}

std::uint32_t PickupMenuScreenHost::find_child(std::uint32_t node, std::string_view name) {
    if (node == 0 || node > screen_.nodes.size()) screen_fail("003eeb30: a null node");
    // If the screen answers -1, the added one turns it into handle 0, which create_element then
    // rejects as a null node.
    return static_cast<std::uint32_t>(screen_.find_child(static_cast<std::int32_t>(node - 1), name) + 1);
}

std::uint32_t PickupMenuScreenHost::create_element(std::uint32_t node) {
    if (node == 0 || node > screen_.nodes.size()) screen_fail("003ef010: a null node");
    return static_cast<std::uint32_t>(screen_.start_node(static_cast<std::int32_t>(node - 1)) + 1);
}

std::uint32_t PickupMenuScreenHost::element_node(std::uint32_t element) {
    return live_element(element, "element +70").node + 1;
}

std::uint32_t PickupMenuScreenHost::element_text(std::uint32_t element) {
    // A negative text_object marks an element without text; -1 becomes handle 0 here, and
    // live_text refuses it.
    return static_cast<std::uint32_t>(live_element(element, "element +74").text_object + 1);
}

void PickupMenuScreenHost::set_element_time(std::uint32_t element, float time) {
    // Called for its check alone, with the returned reference dropped. Without it, element 0 would
    // reach the screen as index -1.
    live_element(element, "003f45a0");
    screen_.set_element_time(static_cast<std::int32_t>(element - 1), time);
}

void PickupMenuScreenHost::play_element_to(std::uint32_t element, float time) {
    live_element(element, "003f44e0");
    screen_.play_element_to(static_cast<std::int32_t>(element - 1), time);
}

void PickupMenuScreenHost::set_element_text(std::uint32_t element, const std::string& text) {
    const IeElement& e = live_element(element, "003e7ec0");
    if (e.text_object < 0) screen_fail("003e7ec0: an element without a text object +74");
    screen_.set_text(e.text_object, text);
}

// A missing key gives an empty text and a line in the log instead of an exception, while a key
// whose text is empty leaves no line. The function object must not be empty, which is why
// localized_string tests it first.
std::string pickup_text_or_empty(const std::function<std::optional<std::string>(std::string_view)>& strings,
                                 std::string_view key, std::string_view routine,
                                 std::vector<std::string>& lines) {
    std::optional<std::string> text = strings(key);
    if (text) return *std::move(text);
    lines.push_back(std::string(routine) + ": \"" + std::string(key) +
                    "\" is not in the string pools (a NULL text): shown empty");
    return std::string();
}

std::string PickupMenuScreenHost::localized_string(std::string_view key) {
    if (!strings_) screen_fail("003fdb50: no string table");
    return pickup_text_or_empty(strings_, key, "003fdb50", ledger_.lines);
}

std::uint32_t PickupMenuScreenHost::player_record(std::uint32_t object, std::int32_t index) {
    if (object != kPickupMenuPlayer || index != -1)
        screen_fail("001314f0: only the local player (004ffb50, -1) is hosted");
    // The single record handle there is; agent_name_of accepts no other value.
    return 1;
}

std::string PickupMenuScreenHost::agent_name_of(std::uint32_t record) {
    if (record != 1) screen_fail("00336170: not the local player");
    // The name is checked at use, not at construction, so a drop menu, which shows no name, can be
    // built without one.
    if (!agent_name_) screen_fail("00336170: the local agent record's name is not supplied");
    return *agent_name_;
}

void PickupMenuScreenHost::set_text_byte(std::uint32_t text, std::uint32_t byte,
                                         std::uint8_t value) {
    // The assignment below relies on this test, because it sends whatever is neither 0x10 nor 0x11
    // to byte_5b.
    if (byte != 0x10 && byte != 0x11 && byte != 0x5b)
        screen_fail("text byte +" + hex_of(byte) + " is not modelled");
    IeTextObject& t = live_text(text, "text byte");
    (byte == 0x10 ? t.byte_10 : byte == 0x11 ? t.byte_11 : t.byte_5b) = value;
}

void PickupMenuScreenHost::set_text_colour(std::uint32_t text, std::uint32_t block) {
    // The block number only identifies the colour; the actual values are those given to the
    // constructor.
    if (block != kPickupMenuColourBlock) screen_fail("003d0810: a colour block other than 004f7e70");
    live_text(text, "003d0810").set_colour(colour_);
}

void PickupMenuScreenHost::set_node_active(std::uint32_t node, bool active, bool subtree) {
    if (node == 0 || node > screen_.nodes.size()) screen_fail("003eebe0: a null node");
    screen_.set_node_active(static_cast<std::int32_t>(node - 1), active, subtree);
}

std::uint32_t PickupMenuScreenHost::allocate(std::uint32_t size, std::string_view file,
                                             std::int32_t line) {
    if (size != kMenuBlockSize)
        screen_fail("0036b180: an allocation of " + hex_of(size) + " bytes");
    // No memory is reserved. The handle comes from the ledger's counter, which moves on by one per
    // block, so menus that share a ledger get different handles.
    const std::uint32_t handle = ledger_.blocks - kBlockBase;
    ++ledger_.blocks;
    ledger_.lines.push_back("0036b180(0x68, \"" + std::string(file) + "\", 0x" +
                            hex_of(static_cast<std::uint32_t>(line)) + ") -> block " +
                            hex_of(handle));
    return handle;
}

std::uint32_t PickupMenuScreenHost::create_preview(std::uint32_t block) {
    const std::uint32_t handle = ledger_.preview_count - kPreviewBase;
    ++ledger_.preview_count;
    // Model 0 with mode 7 is the same pair update sets for a weapon side that has nothing to show.
    ledger_.previews[handle] = PickupMenuPreview{block, 0, 7, false};
    ledger_.lines.push_back("00259420 preview " + hex_of(handle) +
                            " (vtable 004dc4a0, +60 = 0, +64 = 7; 0040c240(0xf5) and 003cf0e0 "
                            "recorded)");
    return handle;
}

void PickupMenuScreenHost::send_sound(std::string_view name, std::uint32_t target,
                                      std::int32_t value) {
    if (target != kPickupMenuPlayer)
        screen_fail("003c9420: a sound message to " + hex_of(target) +
                    " (only gameSound 004ffb50 is hosted)");
    // A message sound carries a name and the number 0, while play_sound_at records an empty name
    // with a number and a position. Readers of the ledger can tell the two apart by the name.
    ledger_.sounds.push_back({std::string(name), value, 0, {}});
    ledger_.lines.push_back("sound " + std::string(name) + " (001ca010(msg, 3, name) -> 003c9420(" +
                            hex_of(target) + ", " + std::to_string(value) + "))");
}

PickupMenuPreview& PickupMenuScreenHost::preview(std::uint32_t handle, std::string_view routine) {
    const auto it = ledger_.previews.find(handle);
    if (it == ledger_.previews.end())
        screen_fail(std::string(routine) + ": " + hex_of(handle) +
                    " is not a 00259420 preview of the menu");
    // A released preview keeps its map entry, so a second release or a late model change is
    // reported differently from a handle that was never created.
    if (it->second.released)
        screen_fail(std::string(routine) + ": the preview " + hex_of(handle) +
                    " was released (003cb230)");
    return it->second;
}

void PickupMenuScreenHost::release_preview(std::uint32_t handle, float time) {
    // Going through preview() makes a second release throw. The time is only written to the log.
    preview(handle, "003cb230").released = true;
    ledger_.lines.push_back("003cb230 preview " + hex_of(handle) + " (" + float_text(time) + ")");
}

void PickupMenuScreenHost::remove_element(std::uint32_t element) {
    live_element(element, "003e8eb0");
    screen_.remove_element(static_cast<std::int32_t>(element - 1));
}

void PickupMenuScreenHost::set_preview_model(std::uint32_t handle, std::int32_t model,
                                             std::uint8_t mode) {
    PickupMenuPreview& p = preview(handle, "00259420 +60 / +64");
    p.model = model;
    p.mode = mode;
}

void PickupMenuScreenHost::set_element_preview(std::uint32_t element, std::uint32_t handle) {
    IeElement& e = live_element(element, "003e7eb0");
    // Zero is let through and clears the element's data, which an entry whose preview block was
    // not allocated needs.
    if (handle != 0 && ledger_.previews.find(handle) == ledger_.previews.end())
        screen_fail("003e7eb0: element data " + hex_of(handle) + " is not a preview of the menu");
    e.bounds_id = handle;
}

void PickupMenuScreenHost::loop_element(std::uint32_t element, float start, float end, bool loop) {
    // The playhead's last argument has the opposite sense of loop, so passing loop on unchanged
    // would swap the two cases.
    live_element(element, "003f4510").playhead.set_range(start, end, !loop);
}

void PickupMenuScreenHost::play_sound_at(std::uint32_t sound, const std::array<float, 4>& position) {
    ledger_.sounds.push_back({"", 0, sound, position});
    ledger_.lines.push_back("sound " + hex_of(sound) + " at (" + float_text(position[0]) + ", " +
                            float_text(position[1]) + ", " + float_text(position[2]) +
                            ") (0020f860, +20 = 1, 003c9420(004ffb50, 0))");
}

// take gets here when the weapon it has just put into the backpack is of class 6.
void PickupMenuScreenHost::switch_goggles_off() {
    menu_fail("0025200c: the IR goggle switch 00199590(actor, 0) is not hosted");
}

// ---- The menu routines ----

void build_pickup_menu(PickupMenuRecord& menu, PickupMenuPanels& panels, PickupMenuHost& host,
                       std::uint32_t root, const PickupMenuSource& source, std::int32_t inventory,
                       std::int32_t mode, bool drop) {
    menu.owner = source.backpack;
    // The reset forgets the handles of earlier entries, so a menu that is still open has to go
    // through free_pickup_menu before it is built again.
    for (PickupMenuEntry& e : menu.entries) e = PickupMenuEntry{};
    menu.count = 0;
    menu.cursor = 0;
    // The base serves as start time and as mode flag at once: update and take recognise drop mode
    // by a value above 0, so the normal menu must keep 0.
    menu.time_base = drop ? 100 : 0;
    const auto widget = [&host](std::uint32_t node, std::string_view name) {
        return host.create_element(host.find_child(node, name));
    };
    menu.menu = widget(root, "itempickupmenu");
    menu.triangle = widget(root, "trianglebutton");
    menu.cross = widget(root, "xbutton");
    // The text panels and both entry panels are searched for below the menu's own node, so the
    // menu element has to exist first.
    const std::uint32_t menu_node = host.element_node(menu.menu);
    menu.inventory_text = widget(menu_node, "inventorytextpanel");
    menu.pickup_text = widget(menu_node, "pickuptextpanel");
    // Zero records that a drop widget was not created, and free_pickup_menu skips it on that
    // value.
    menu.triangle_drop = drop ? widget(root, "triangle_drop") : 0;
    menu.cross_drop = drop ? widget(root, "x_drop") : 0;

    const std::vector<std::int32_t> items = host.backpack_items(menu.owner, inventory, 5);
    if (items.size() > kPickupMenuEntries)
        menu_fail("002553e0: more than 5 items for the pickup menu");
    panels.panel1 = host.find_child(menu_node, "panel1");
    panels.panel2 = host.find_child(menu_node, "panel2");
    for (const std::int32_t item : items) add_entry(menu, panels, host, 0, item, menu.time_base);

    const bool carry = mode != 0 && host.offers_carry(menu.owner);
    const bool disguise = mode != 0 && host.offers_disguise(menu.owner);
    const std::int32_t armour = source.armour_count != 0 ? source.armour : 0;
    // Places for carry and disguise are reserved before armour gets one, although armour is listed
    // ahead of them. Four weapons and a carry offer make 4 + 1 = 5, which leaves armour out; three
    // weapons make 4, and armour fills the fifth place.
    if (menu.count + (carry ? 1 : 0) + (disguise ? 1 : 0) < 5 && armour > 0)
        add_entry(menu, panels, host, 2, -1, drop ? 1 : 0);
    if (carry) add_entry(menu, panels, host, 3, -1, 0);
    if (disguise) add_entry(menu, panels, host, 4, -1, 0);
    // The owner's items are listed only while the ID found at the owner now equals the one stored
    // with the backpack. An absent current ID skips them as well.
    if (source.owner != 0 && source.owner_current_id && *source.owner_current_id == source.owner_id) {
        std::int32_t listed = 0;
        for (const auto& [item, count] : source.owner_items) {
            // Items with a zero count take no place: counts of 0, 2 and 1 give two entries. The
            // limit of five covers this loop alone, and add_entry still guards the menu's total.
            if (count == 0 || listed >= 5) continue;
            ++listed;
            add_entry(menu, panels, host, 5, item, 0);
        }
    }

    const auto t = static_cast<float>(menu.time_base);
    host.set_element_time(menu.menu, t);
    // The panel opens by ten units for each entry after the first: three entries play it from 0 to
    // 20, or from 100 to 120 in drop mode.
    host.play_element_to(menu.menu, t + 10.0f * static_cast<float>(menu.count) - 10.0f);
    host.set_element_time(menu.triangle, t);
    host.play_element_to(menu.triangle, t + 7.0f);
    if (drop) {
        // The plain cross and triangle elements exist in both modes, so drop mode blanks their
        // texts and puts its labels on the two extra widgets.
        host.set_element_text(menu.cross, "");
        host.set_element_text(menu.cross_drop, host.localized_string("Drop"));
        host.set_element_text(menu.triangle_drop, host.localized_string("Cancel"));
        host.set_element_text(menu.triangle, "");
        host.set_element_text(menu.inventory_text, "");
        host.set_element_text(menu.pickup_text, "");
    } else {
        host.set_element_text(menu.triangle, host.localized_string("Exit"));
        host.set_element_text(menu.cross, host.localized_string("Swap"));
        host.set_element_text(menu.inventory_text,
                              host.agent_name_of(host.player_record(kPickupMenuPlayer, -1)));
        const std::uint32_t inventory_text = host.element_text(menu.inventory_text);
        host.set_text_byte(inventory_text, 0x10, 2);
        host.set_text_colour(inventory_text, kPickupMenuColourBlock);
        host.set_text_byte(inventory_text, 0x5b, 1);
        host.set_element_text(menu.pickup_text, host.localized_string("Available"));
        const std::uint32_t pickup_text = host.element_text(menu.pickup_text);
        host.set_text_byte(pickup_text, 0x10, 2);
        host.set_text_colour(pickup_text, kPickupMenuColourBlock);
    }
    host.set_element_time(menu.cross, t);
    host.play_element_to(menu.cross, t + 7.0f);
}

// Works out two previews and two texts per entry, A for the player's side and B for the
// backpack's, and writes them to the elements after the switch. The host is asked anew on each
// call, so goods that changed hands show at the next update. The result tells whether the menu has
// an entry at all.
bool update_pickup_menu(PickupMenuRecord& menu, PickupMenuFrameHost& host) {
    constexpr const char* kRoutine = "002526f0";
    const std::int32_t backpack_armour = host.backpack_armour();
    const std::string ammo = host.shows_ammo() ? host.localized_string("ammo") : std::string();
    const bool drop = menu.time_base > 0;
    // The first entry follows the weapon in hand, so changing weapons while the drop menu is open
    // changes what take will drop.
    if (drop) {
        const std::uint8_t active = host.active_slot();
        menu.entries[0].value = active == kNoWeaponSlot ? -1 : host.slot_weapon(active);
    }
    if (menu.count > 5) menu_fail("002526f0: the entry count +90 is beyond the five entries");
    const char* const no_entry =
        "002526f0: 00255500 found no backpack entry; its outputs are uninitialised stack words";
    for (std::int32_t i = 0; i < menu.count; ++i) {
        PickupMenuEntry& e = menu.entries[static_cast<std::size_t>(i)];
        std::string text_a;
        std::string text_b;
        const auto preview_a = [&](std::int32_t model, std::uint8_t mode) {
            if (e.preview_a == 0)
                menu_fail("002526f0: the entry's +c preview is null (the original writes through it)");
            host.set_preview_model(e.preview_a, model, mode);
        };
        // The B side may be missing, as in drop mode, where add_entry creates the A side alone; a
        // null A preview is an error.
        const auto preview_b = [&](std::int32_t model, std::uint8_t mode) {
            if (e.preview_b != 0) host.set_preview_model(e.preview_b, model, mode);
        };
        switch (e.kind) {
            case 0: {
                const std::int32_t w = e.value;
                const std::uint32_t slot = drop ? host.active_slot() : host.slot_of_weapon(w);
                const std::int32_t held = host.slot_weapon(slot);
                // Slots 0 and 1 form a pair, and a weapon in slot 1 means two are carried.
                // dual_possible is the case where a second copy of the weapon in slot 0 could go
                // into the free slot 1, provided unlock 1 is granted.
                const bool dual_now = slot == 0 && host.slot_weapon(1) >= 0;
                const bool dual_possible = slot == 0 && host.slot_weapon(1) < 0 && held == w &&
                                           host.unlocked(host.player_record(kPickupMenuPlayer, -1), 1);
                const bool offered = host.backpack_has_weapon(menu.owner, w, true);
                const bool clips = host.weapon_uses_clips(w);
                const bool flagged = host.backpack_slot_flag(menu.owner, w) != 0;
                // Fetched for every weapon but demanded only by the branches that print it, so a
                // missing entry stops the update only when its numbers are needed.
                const std::optional<PickupMenuBackpackEntry> entry = host.backpack_entry(menu.owner, w);
                if (held < 0) {
                    preview_a(0, 7);
                } else {
                    const PickupMenuWeaponRecord r = host.weapon_record(held);
                    std::int32_t reserve = host.reserve_ammo(slot);
                    std::int32_t loaded = host.loaded_ammo(slot);
                    // This slot shows a bare count, so 3 in reserve reads (3) with no loaded part.
                    if (slot == 4) {
                        text_a = "(" + std::to_string(reserve) + ")";
                    } else if (clips) {
                        // The counts of slot 0 cover both guns of a pair, and the text shows one
                        // gun's share: 15 loaded and 45 in reserve read as 7/22, since the
                        // division drops the remainder.
                        if (dual_now) {
                            reserve /= 2;
                            loaded /= 2;
                        }
                        // The comparison uses the reserve after halving. With a clip of 15 and a
                        // capacity of 4 clips, a single gun is full at 60, and a pair carrying 120
                        // is full too.
                        const std::string full =
                            host.clip_capacity(r.clips) * r.clip == reserve
                                ? host.localized_string("AmmoFull")
                                : std::string();
                        const std::string first =
                            dual_now ? host.localized_string("DualWield") : std::string();
                        text_a = first + " (" + std::to_string(loaded) + "/" +
                                 std::to_string(reserve) + ")\n" + full;
                    }
                    preview_a(preview_model(r), 7);
                }
                // take applies the same two conditions, so a weapon shown as empty here is not
                // handed over there either.
                if (!offered || (w == held && flagged)) {
                    preview_b(0, 7);
                } else if (w == held && !dual_possible && slot != 4) {
                    if (!entry) menu_fail(no_entry);
                    // The player already has this weapon and cannot carry a second, so its rounds
                    // are the only thing on offer: a total of 12 adds (12) after the ammo word.
                    // With a total of 0 the text is empty and the preview is left as the last call
                    // set it.
                    if (entry->total != 0) {
                        preview_b(0, 1);
                        text_b = ammo + "(" + std::to_string(entry->total) + ")";
                    }
                } else {
                    // Reached for a different weapon, a possible second one, or slot 4. Loaded and
                    // reserve rounds are printed apart because take also transfers them
                    // separately.
                    preview_b(preview_model(host.weapon_record(w)), 7);
                    if (slot == 4) {
                        if (!entry) menu_fail(no_entry);
                        text_b = "(" + std::to_string(entry->reserve) + ")";
                    } else if (clips) {
                        if (!entry) menu_fail(no_entry);
                        text_b = "(" + std::to_string(entry->loaded) + "/" +
                                 std::to_string(entry->reserve) + ")";
                    }
                }
                break;
            }
            case 2:
                preview_a(0, 2);
                text_a = std::to_string(host.armour());
                preview_b(0, 2);
                text_b = std::to_string(backpack_armour);
                break;
            case 3:
            case 4:
                preview_b(0, e.kind == 3 ? 4 : 6);
                preview_a(0, 7);
                break;
            case 5: {
                if (!host.owner_present())
                    menu_fail("00252d88: 00470560 on a null owner list (reads address 4)");
                const std::int32_t model = host.item_model(e.value);
                const std::int32_t owned = host.owner_item_count(e.value);
                if (owned > 0) {
                    preview_b(model, 7);
                    // A single item is shown by its model alone; the number appears from two
                    // upwards, on the player's side too.
                    if (owned > 1) text_b = std::to_string(owned);
                } else {
                    preview_b(0, 7);
                }
                const std::int32_t mine = host.player_item_count(e.value);
                if (mine > 0) {
                    preview_a(model, 7);
                    if (mine >= 2) text_a = std::to_string(mine);
                } else {
                    preview_a(0, 7);
                }
                break;
            }
            default:
                menu_fail("002526f0: a kind-1 / unknown entry formats stale text buffers");
        }
        // Localised words make the length vary, so the finished texts of every kind pass through
        // the limit here, before an element receives them.
        text_a = checked_text(std::move(text_a), kRoutine);
        text_b = checked_text(std::move(text_b), kRoutine);
        host.set_element_preview(e.element_a, e.preview_a);
        if (e.element_b != 0) host.set_element_preview(e.element_b, e.preview_b);
        host.set_element_text(e.element_a, text_a);
        if (e.element_b != 0) host.set_element_text(e.element_b, text_b);
        const auto t = static_cast<float>(menu.time_base);
        // The selected entry cycles between 20 and 35 units past the base, while the others go to
        // 10, the point the build played them to. A cursor move therefore becomes visible at the
        // next update, and the B side does not take part in the loop.
        if (i == menu.cursor)
            host.loop_element(e.element_a, t + 20.0f, t + 35.0f, true);
        else
            host.play_element_to(e.element_a, t + 10.0f);
        if (e.element_b != 0) host.play_element_to(e.element_b, t + 10.0f);
    }
    return menu.count > 0;
}

void pickup_menu_cursor_up(PickupMenuRecord& menu, PickupMenuFrameHost& host) {
    // The cursor stops at the ends without wrapping, and a refused move makes no sound.
    if (menu.cursor < 1) return;
    host.send_sound("GS_SELECT", kPickupMenuPlayer, 1);
    --menu.cursor;
}

void pickup_menu_cursor_down(PickupMenuRecord& menu, PickupMenuFrameHost& host) {
    // Adding one first also covers an empty menu: 0 + 1 >= 0 returns and leaves the cursor at 0.
    if (menu.cursor + 1 >= menu.count) return;
    host.send_sound("GS_SELECT", kPickupMenuPlayer, 1);
    ++menu.cursor;
}

// Replaces entry values by the backpack's neighbouring weapons. The step runs on a temporary copy
// from which only the values are written back, so the real cursor stays where it was.
void pickup_menu_cycle(PickupMenuRecord& menu, PickupMenuFrameHost& host, bool back) {
    // The combat world's cycle step runs on the entries' values and the cursor.
    PickupCycleMenu cycle;
    cycle.backpack = static_cast<std::int32_t>(menu.owner);
    cycle.cursor = menu.cursor;
    for (std::size_t i = 0; i < kPickupMenuEntries; ++i) cycle.entries[i].value = menu.entries[i].value;
    // The callbacks below hold references to the host and the menu, so this object must not
    // outlive the call.
    PickupCycleHost cycle_host;
    cycle_host.backpack_value_step = [&host, &menu](std::int32_t, std::int32_t value,
                                                    std::int32_t direction) {
        // A direction of 0 means back, the same value passed to pickup_menu_step below, and it
        // becomes true for the host.
        return host.next_backpack_weapon(menu.owner, value, direction == 0);
    };
    cycle_host.send_message = [&host](std::string_view text, std::uint32_t receiver,
                                      std::int32_t count) { host.send_sound(text, receiver, count); };
    pickup_menu_step(cycle, cycle_host, back ? 0 : 1);
    for (std::size_t i = 0; i < kPickupMenuEntries; ++i) menu.entries[i].value = cycle.entries[i].value;
}

// Applies the entry under the cursor. The result is true for kinds 3 and 4, even without an owner,
// and for a drop that moved a weapon or found no active slot. Weapon trades outside drop mode,
// armour and items give false.
bool pickup_menu_take(PickupMenuRecord& menu, PickupMenuFrameHost& host) {
    const std::array<float, 4> pos = host.player_sound_position();
    host.send_sound("GS_CONFIRM", kPickupMenuPlayer, 1);
    PickupMenuEntry& e = selected(menu);
    const bool drop = menu.time_base > 0;
    const bool crate = host.backpack_kind() == 1;
    const char* const no_entry =
        "00251920: 00255500 found no backpack entry; its outputs are uninitialised stack words";
    bool result = false;
    switch (e.kind) {
        case 0: {
            const std::int32_t w = e.value;
            std::uint32_t slot = host.slot_of_weapon(w);
            if (drop) {
                slot = host.active_slot();
                // Leaves before the shared steps at the end, so no ammo is collected and no drop
                // message goes out; the confirm sound has already been sent.
                if (slot >= kNoWeaponSlot) return true;
            }
            const std::int32_t held = host.slot_weapon(slot);
            const bool dual_now = slot == 0 && host.slot_weapon(1) >= 0;
            bool offered = host.backpack_has_weapon(menu.owner, w, true);
            bool same = offered && held == w;
            // A flagged copy counts as not offered. With same cleared as well, the code below sees
            // a held weapon to put down and nothing to pick up.
            if (same && host.backpack_slot_flag(menu.owner, w) != 0) same = offered = false;
            const std::optional<PickupMenuBackpackEntry> entry = host.backpack_entry(menu.owner, w);
            std::uint32_t target = slot;
            bool second_weapon = false;
            // A second copy goes to slot 1. same stays true, so swap is false below and the first
            // gun keeps its place and its rounds.
            if (slot == 0 && !dual_now && same &&
                host.unlocked(host.player_record(kPickupMenuPlayer, -1), 1)) {
                target = 1;
                second_weapon = true;
            }
            if (same && !second_weapon) {
                if (!entry) menu_fail(no_entry);
                // The backpack loses just what the player could accept: if it holds 40 rounds and
                // this returns 25, then 25 are taken out. At 0 there is neither a sound nor a
                // crate message.
                const std::int32_t n = host.add_reserve_ammo(slot, entry->total, false);
                host.take_backpack_ammo(menu.owner, w, n);
                if (n > 0) {
                    host.play_sound_at(kRoundsSound, pos);
                    if (crate) host.message_backpack(menu.owner, -1, -1, 5);
                }
                break;
            }
            // An entry without a weapon ends here, before any slot is cleared.
            if (e.value < 0) break;
            const bool swap = !same && held >= 0;
            // Read before the slots are cleared, because the equip test below needs the slot that
            // was in use when the player confirmed.
            const std::uint8_t active = host.active_slot();
            std::int32_t taken = -1;
            std::int32_t reserve = 0;
            std::int32_t loaded = 0;
            if (swap) {
                // The rounds have to be read before clear_slot. A pair is split into two equal
                // guns: 60 in reserve and 20 loaded become 30 and 10, and the backpack later
                // receives that share twice.
                reserve = host.reserve_ammo(slot);
                loaded = host.loaded_ammo(slot);
                if (dual_now) {
                    host.clear_slot(1);
                    reserve /= 2;
                    loaded /= 2;
                }
                host.clear_slot(slot);
            }
            if (offered) {
                host.play_sound_at(kWeaponSound, pos);
                const PickupMenuWeaponRecord r = host.weapon_record(w);
                // The weapon goes in before its rounds, since the two ammo calls that follow
                // address the slot it is meant to occupy.
                host.inventory_add_weapon(w);
                if (!entry) menu_fail(no_entry);
                host.set_loaded_ammo(target, entry->loaded);
                const std::int32_t got = host.add_reserve_ammo(target, entry->reserve, false);
                // The neighbour is looked up while the weapon is still in the backpack, as the
                // search starts from it.
                const std::int32_t next = host.next_backpack_weapon(menu.owner, w, false);
                // For ammo kind 1 the accepted rounds are taken out of the backpack. For other
                // kinds backpack_has_weapon is called with false for its effect and its answer is
                // dropped, unlike the calls with true, which ask whether the weapon is there.
                if (r.ammo_kind == 1)
                    host.take_backpack_ammo(menu.owner, w, got);
                else
                    host.backpack_has_weapon(menu.owner, w, false);
                taken = w;
                const std::string notice =
                    host.localized_string(r.name) + " " + host.localized_string("PickupWpn");
                if (notice.size() >= kTextBuffer)
                    menu_fail("00251920: a pickup menu text of 0x40 bytes or more overruns its "
                              "stack buffer");
                host.post_notice(notice);
                // The new weapon is put in the hand only if the one it replaces was there; a trade
                // in another slot leaves the hand alone.
                if (active == slot && swap) host.equip_slot(target);
                // The entry moves on once the backpack has no more of this weapon. In a swap the
                // value set here is overwritten below by the weapon put down.
                if (!host.backpack_has_weapon(menu.owner, w, true)) e.value = next;
            }
            std::int32_t dropped = -1;
            if (swap) {
                host.mark_backpack_taken(menu.owner);
                host.put_weapon(menu.owner, held, reserve, loaded, 0);
                // The entry now names the weapon just put down, so confirming again trades it
                // back.
                e.value = held;
                if (host.weapon_record(held).weapon_class == 6) host.switch_goggles_off();
                if (dual_now) host.put_weapon(menu.owner, held, reserve, loaded, 0);
                dropped = held;
            }
            if (taken >= 0 || dropped >= 0) {
                if (crate) host.message_backpack(menu.owner, taken, dropped, 2);
                if (dropped != 0) host.clear_inventory_request();
                result = drop;
            }
            break;
        }
        case 2: {
            const std::int32_t maximum = host.armour_maximum();
            // Both of the player's values are read before set_armour overwrites them. A player
            // with 50 who takes 100 leaves the 50 in the backpack; a player with none still puts 0
            // there, but the backpack is not marked as taken.
            const std::int32_t a = host.armour();
            if (crate) host.message_backpack(menu.owner, -1, -1, 2);
            const auto [na, nm] = host.take_backpack_armour(menu.owner);
            host.set_armour(na, nm);
            host.put_armour(menu.owner, a, maximum);
            if (a != 0) host.mark_backpack_taken(menu.owner);
            break;
        }
        case 3:
            if (host.owner_present()) host.carry_owner();
            result = true;
            break;
        case 4:
            if (host.owner_present()) host.take_disguise();
            result = true;
            break;
        case 5: {
            // taken holds the number moved, so a second confirm does not repeat the transfer or
            // its notice. If nothing was moved it remains 0 and the entry can be tried again.
            if (e.taken != 0) break;
            if (!host.owner_present())
                menu_fail("002523a4: the kind-5 take reads a null owner's +3528 (address 3528)");
            // 10000 is only the amount asked for; the number the host returns is what the player
            // receives.
            const std::int32_t n = host.remove_owner_items(e.value, 10000);
            e.taken = n;
            host.add_player_items(e.value, n);
            const std::optional<std::string> name = host.item_name_of(e.value);
            if (!name) menu_fail("002523f8: 00470270 gave a null item name to sprintf's %s");
            const std::string notice = *name + " " + host.localized_string("PickupWpn");
            // Item notices have the larger buffer: 127 characters fit, against 63 for a weapon
            // notice.
            if (notice.size() >= kItemTextBuffer)
                menu_fail("00251920: a pickup menu text overruns its stack buffer");
            host.post_notice(notice);
            host.report_item_transfer(menu.owner, e.value, n);
            break;
        }
        default:
            break;
    }
    // These steps follow each kind that leaves the switch, even when nothing changed hands.
    host.collect_ammo(menu.owner);
    host.split_dual_ammo();
    if (host.networked() && drop) host.send_drop_message(menu.owner, host.local_client_index());
    return result;
}

// Expects a record from a finished build, because the five common elements are removed without a
// zero test. The handles stay in the record afterwards, so this must run once per build: the
// screen host rejects a preview that was already released.
void free_pickup_menu(PickupMenuRecord& menu, PickupMenuHost& host) {
    host.close_backpack_menu(menu.owner);
    for (const std::uint32_t element : {menu.menu, menu.triangle, menu.cross, menu.inventory_text,
                                        menu.pickup_text})
        host.remove_element(element);
    if (menu.triangle_drop != 0) host.remove_element(menu.triangle_drop);
    if (menu.cross_drop != 0) host.remove_element(menu.cross_drop);
    // The test comes before the decrement, so the unsigned index visits 4, 3, 2, 1, 0 and stops
    // without wrapping. It covers the whole array instead of the count, with the zero tests
    // skipping sides that were not created.
    for (std::size_t i = kPickupMenuEntries; i-- > 0;) {
        const PickupMenuEntry& e = menu.entries[i];
        if (e.preview_a != 0) host.release_preview(e.preview_a, 0.1f);
        if (e.preview_b != 0) host.release_preview(e.preview_b, 0.1f);
        if (e.element_a != 0) host.remove_element(e.element_a);
        if (e.element_b != 0) host.remove_element(e.element_b);
    }
}

}  // namespace tovik
