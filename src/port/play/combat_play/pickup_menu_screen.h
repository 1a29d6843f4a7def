#pragma once
// The HUD's pickup menu ("Triangle confirm menu"): the menu record in the
// console's layout and the translated menu routines that build it from the
// HUD screen's interface elements (00253070), refresh its texts and previews
// (002526f0), move its cursor (00251690, 002517d0), cycle an entry
// (00251370, 00251500), take the selected entry (00251920) and free it
// (00252fb0). The routines reach everything through two interfaces; the
// screen host answers the screen, allocation, preview and sound requests over
// an IeScreen and writes a ledger of what the console would have allocated
// and sent. Nodes and elements are named by index + 1 (0 none); blocks are
// 0xD0000000 + n and previews 0xD4000000 + n, never reused in a session.
//
// The routines raise plain std::runtime_error texts such as
//   "002526f0: a pickup menu text of 0x40 bytes or more overruns its stack buffer"
//   "00253070: a sixth pickup menu entry would overwrite the menu at +90"
//   "pickup menu: the cursor +94 is outside the five entries"
// and the screen host "Pickup menu play: <sentence>".

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ie_screen.h"

namespace tovik {

inline constexpr std::uint32_t kPickupMenuPlayer = 0x004FFB50;  // gameSound / the local player
inline constexpr std::uint32_t kPickupMenuColourBlock = 0x004F7E70;
inline constexpr std::uint32_t kPickupMenuEntries = 5;

struct PickupMenuEntry {
    std::uint8_t kind = 0;  // 0 weapon, 2 armour, 3 carry, 4 disguise, 5 mission item
    std::int32_t value = 0;
    std::int32_t taken = 0;
    std::uint32_t preview_a = 0;
    std::uint32_t preview_b = 0;
    std::uint32_t element_a = 0;
    std::uint32_t element_b = 0;
};

// 0xb8 bytes on the console; the messages name fields by these offsets.
struct PickupMenuRecord {
    std::uint32_t owner = 0;                                     // +0
    std::array<PickupMenuEntry, kPickupMenuEntries> entries{};  // +4
    std::int32_t count = 0;                                      // +90
    std::int32_t cursor = 0;                                     // +94
    std::int32_t time_base = 0;                                  // +98
    std::uint32_t menu = 0;                                      // +9c itempickupmenu
    std::uint32_t triangle = 0;                                  // +a0 trianglebutton
    std::uint32_t cross = 0;                                     // +a4 xbutton
    std::uint32_t inventory_text = 0;                            // +a8 inventorytextpanel
    std::uint32_t pickup_text = 0;                               // +ac pickuptextpanel
    std::uint32_t triangle_drop = 0;                             // +b0
    std::uint32_t cross_drop = 0;                                // +b4
};

struct PickupMenuSource {
    std::uint32_t backpack = 0;
    std::int32_t armour_count = 0;  // +740
    std::int32_t armour = 0;        // +744
    std::uint32_t owner = 0;        // +768
    std::uint32_t owner_id = 0;     // +772
    std::optional<std::uint32_t> owner_current_id;
    std::vector<std::pair<std::int32_t, std::int32_t>> owner_items;  // (item, count)
};

struct PickupMenuPanels {
    std::uint32_t panel1 = 0;
    std::uint32_t panel2 = 0;
};

struct PickupMenuPreview {
    std::uint32_t value = 0;  // the block it was made over
    std::int32_t model = 0;   // "+60"
    std::uint8_t mode = 7;    // "+64"
    bool released = false;
    friend bool operator==(const PickupMenuPreview&, const PickupMenuPreview&) = default;
};

struct PickupMenuSound {
    std::string name;
    std::int32_t value = 0;
    std::uint32_t id = 0;  // the sound descriptor; 0 for a named sound
    std::array<float, 4> position{};
    friend bool operator==(const PickupMenuSound&, const PickupMenuSound&) = default;
};

struct PickupMenuLedger {
    std::map<std::uint32_t, PickupMenuPreview> previews;
    std::uint32_t blocks = 0;
    std::uint32_t preview_count = 0;
    std::vector<std::string> lines;
    std::vector<PickupMenuSound> sounds;
};

struct PickupMenuBackpackEntry {
    std::int32_t reserve = 0;
    std::int32_t loaded = 0;
    std::int32_t total = 0;
};

struct PickupMenuWeaponRecord {
    std::uint8_t weapon_class = 0;  // +48
    std::int32_t clip = 0;          // +112
    std::int32_t clips = 0;         // +116
    std::string name;               // +128, the localization key
    std::uint8_t ammo_kind = 0;     // +240
    std::int32_t model_284 = 0;
    std::int32_t model_316 = 0;
};

// The first base: the screen and the backpack's listing, in slot order.
class PickupMenuHost {
public:
    virtual ~PickupMenuHost() = default;
    virtual std::uint32_t find_child(std::uint32_t node, std::string_view name) = 0;
    virtual std::uint32_t create_element(std::uint32_t node) = 0;
    virtual std::uint32_t element_node(std::uint32_t element) = 0;
    virtual std::uint32_t element_text(std::uint32_t element) = 0;
    virtual void set_element_time(std::uint32_t element, float time) = 0;
    virtual void play_element_to(std::uint32_t element, float time) = 0;
    virtual void set_element_text(std::uint32_t element, const std::string& text) = 0;
    virtual std::string localized_string(std::string_view key) = 0;
    virtual std::uint32_t player_record(std::uint32_t object, std::int32_t index) = 0;
    virtual std::string agent_name_of(std::uint32_t record) = 0;
    virtual void set_text_byte(std::uint32_t text, std::uint32_t byte, std::uint8_t value) = 0;
    virtual void set_text_colour(std::uint32_t text, std::uint32_t block) = 0;
    virtual void set_node_active(std::uint32_t node, bool active, bool subtree) = 0;
    virtual std::vector<std::int32_t> backpack_items(std::uint32_t backpack, std::int32_t inventory,
                                                     std::int32_t bound) = 0;
    virtual bool offers_carry(std::uint32_t backpack) = 0;
    virtual bool offers_disguise(std::uint32_t backpack) = 0;
    virtual std::uint32_t allocate(std::uint32_t size, std::string_view file, std::int32_t line) = 0;
    virtual std::uint32_t create_preview(std::uint32_t block) = 0;
    virtual void send_sound(std::string_view name, std::uint32_t target, std::int32_t value) = 0;
    virtual void release_preview(std::uint32_t preview, float time) = 0;
    virtual void remove_element(std::uint32_t element) = 0;
    virtual void close_backpack_menu(std::uint32_t backpack) = 0;
};

// The second base: the taker's inventory and armour, the backpack's
// contents and the frame's outputs, in slot order.
class PickupMenuFrameHost {
public:
    virtual ~PickupMenuFrameHost() = default;
    virtual std::uint8_t active_slot() = 0;
    virtual std::int32_t slot_weapon(std::uint32_t slot) = 0;
    virtual std::int32_t backpack_armour() = 0;
    virtual std::uint8_t backpack_kind() = 0;
    virtual bool owner_present() = 0;
    virtual std::int32_t armour() = 0;
    virtual std::int32_t armour_maximum() = 0;
    virtual void set_armour(std::int32_t armour, std::int32_t maximum) = 0;
    virtual void clear_inventory_request() = 0;
    virtual bool shows_ammo() = 0;
    virtual bool networked() = 0;
    virtual std::string localized_string(std::string_view key) = 0;
    virtual std::uint32_t player_record(std::uint32_t object, std::int32_t index) = 0;
    virtual bool unlocked(std::uint32_t record, std::int32_t unlock) = 0;
    virtual std::uint8_t slot_of_weapon(std::int32_t weapon) = 0;
    virtual std::int32_t next_backpack_weapon(std::uint32_t backpack, std::int32_t weapon,
                                              bool back) = 0;
    virtual bool backpack_has_weapon(std::uint32_t backpack, std::int32_t weapon, bool check) = 0;
    virtual bool weapon_uses_clips(std::int32_t weapon) = 0;
    virtual std::uint8_t backpack_slot_flag(std::uint32_t backpack, std::int32_t weapon) = 0;
    virtual std::optional<PickupMenuBackpackEntry> backpack_entry(std::uint32_t backpack,
                                                                  std::int32_t weapon) = 0;
    virtual PickupMenuWeaponRecord weapon_record(std::int32_t weapon) = 0;
    virtual std::int32_t reserve_ammo(std::uint32_t slot) = 0;
    virtual std::int32_t loaded_ammo(std::uint32_t slot) = 0;
    virtual std::int32_t clip_capacity(std::int32_t count) = 0;
    virtual void set_preview_model(std::uint32_t preview, std::int32_t model, std::uint8_t mode) = 0;
    virtual void set_element_preview(std::uint32_t element, std::uint32_t preview) = 0;
    virtual void set_element_text(std::uint32_t element, const std::string& text) = 0;
    virtual void loop_element(std::uint32_t element, float start, float end, bool loop) = 0;
    virtual void play_element_to(std::uint32_t element, float time) = 0;
    virtual void send_sound(std::string_view name, std::uint32_t target, std::int32_t value) = 0;
    virtual std::array<float, 4> player_sound_position() = 0;
    virtual void play_sound_at(std::uint32_t sound, const std::array<float, 4>& position) = 0;
    virtual std::int32_t add_reserve_ammo(std::uint32_t slot, std::int32_t amount, bool flag) = 0;
    virtual std::int32_t take_backpack_ammo(std::uint32_t backpack, std::int32_t weapon,
                                            std::int32_t amount) = 0;
    virtual void clear_slot(std::uint32_t slot) = 0;
    virtual void inventory_add_weapon(std::int32_t weapon) = 0;
    virtual void set_loaded_ammo(std::uint32_t slot, std::int32_t count) = 0;
    virtual void equip_slot(std::uint32_t slot) = 0;
    virtual void post_notice(const std::string& text) = 0;
    virtual void mark_backpack_taken(std::uint32_t backpack) = 0;
    virtual void switch_goggles_off() = 0;
    virtual void put_weapon(std::uint32_t backpack, std::int32_t weapon, std::int32_t reserve,
                            std::int32_t loaded, std::uint8_t slot_flag) = 0;
    virtual std::pair<std::int32_t, std::int32_t> take_backpack_armour(std::uint32_t backpack) = 0;
    virtual void put_armour(std::uint32_t backpack, std::int32_t armour, std::int32_t maximum) = 0;
    virtual std::int32_t collect_ammo(std::uint32_t backpack) = 0;
    virtual void split_dual_ammo() = 0;
    virtual void message_backpack(std::uint32_t backpack, std::int32_t first, std::int32_t second,
                                  std::uint8_t kind) = 0;
    virtual std::int32_t item_model(std::int32_t item) = 0;
    virtual std::int32_t owner_item_count(std::int32_t item) = 0;
    virtual std::int32_t player_item_count(std::int32_t item) = 0;
    virtual std::int32_t remove_owner_items(std::int32_t item, std::int32_t count) = 0;
    virtual void add_player_items(std::int32_t item, std::int32_t count) = 0;
    virtual std::optional<std::string> item_name_of(std::int32_t item) = 0;
    virtual void report_item_transfer(std::uint32_t backpack, std::int32_t item,
                                      std::int32_t count) = 0;
    virtual std::int32_t local_client_index();
    virtual void send_drop_message(std::uint32_t backpack, std::int32_t client);
    virtual void carry_owner();
    virtual void take_disguise();
};

// The screen side of both interfaces over the HUD's screen; the backpack
// and inventory operations are the derived host's.
class PickupMenuScreenHost : public PickupMenuHost, public PickupMenuFrameHost {
public:
    PickupMenuScreenHost(IeScreen& screen, PickupMenuLedger& ledger, std::array<float, 4> colour,
                         std::function<std::optional<std::string>(std::string_view)> strings,
                         std::optional<std::string> agent_name);

    std::uint32_t find_child(std::uint32_t node, std::string_view name) override;
    std::uint32_t create_element(std::uint32_t node) override;
    std::uint32_t element_node(std::uint32_t element) override;
    std::uint32_t element_text(std::uint32_t element) override;
    void set_element_time(std::uint32_t element, float time) override;
    void play_element_to(std::uint32_t element, float time) override;
    void set_element_text(std::uint32_t element, const std::string& text) override;
    std::string localized_string(std::string_view key) override;
    std::uint32_t player_record(std::uint32_t object, std::int32_t index) override;
    std::string agent_name_of(std::uint32_t record) override;
    void set_text_byte(std::uint32_t text, std::uint32_t byte, std::uint8_t value) override;
    void set_text_colour(std::uint32_t text, std::uint32_t block) override;
    void set_node_active(std::uint32_t node, bool active, bool subtree) override;
    std::uint32_t allocate(std::uint32_t size, std::string_view file, std::int32_t line) override;
    std::uint32_t create_preview(std::uint32_t block) override;
    void send_sound(std::string_view name, std::uint32_t target, std::int32_t value) override;
    void release_preview(std::uint32_t preview, float time) override;
    void remove_element(std::uint32_t element) override;
    void set_preview_model(std::uint32_t preview, std::int32_t model, std::uint8_t mode) override;
    void set_element_preview(std::uint32_t element, std::uint32_t preview) override;
    void loop_element(std::uint32_t element, float start, float end, bool loop) override;
    void play_sound_at(std::uint32_t sound, const std::array<float, 4>& position) override;
    void switch_goggles_off() override;

protected:
    IeScreen& screen_;
    PickupMenuLedger& ledger_;

private:
    IeElement& live_element(std::uint32_t element, std::string_view routine);
    IeTextObject& live_text(std::uint32_t text, std::string_view routine);
    PickupMenuPreview& preview(std::uint32_t handle, std::string_view routine);

    std::array<float, 4> colour_;
    std::function<std::optional<std::string>(std::string_view)> strings_;
    std::optional<std::string> agent_name_;
};

// A weapon text by its localization key (003fdb50). A key the disc's string
// pools lack reads as a NULL text on the console; here it shows empty where
// the text would stand and `lines` gains one line naming the key and
// `routine`, so a missing string never ends the level.
std::string pickup_text_or_empty(const std::function<std::optional<std::string>(std::string_view)>& strings,
                                 std::string_view key, std::string_view routine,
                                 std::vector<std::string>& lines);

// The menu routines.
void build_pickup_menu(PickupMenuRecord& menu, PickupMenuPanels& panels, PickupMenuHost& host,
                       std::uint32_t root, const PickupMenuSource& source, std::int32_t inventory,
                       std::int32_t mode, bool drop);                               // 00253070
bool update_pickup_menu(PickupMenuRecord& menu, PickupMenuFrameHost& host);          // 002526f0
void pickup_menu_cursor_up(PickupMenuRecord& menu, PickupMenuFrameHost& host);       // 00251690
void pickup_menu_cursor_down(PickupMenuRecord& menu, PickupMenuFrameHost& host);     // 002517d0
void pickup_menu_cycle(PickupMenuRecord& menu, PickupMenuFrameHost& host, bool back);  // 00251370/500
bool pickup_menu_take(PickupMenuRecord& menu, PickupMenuFrameHost& host);            // 00251920
void free_pickup_menu(PickupMenuRecord& menu, PickupMenuHost& host);                 // 00252fb0

}  // namespace tovik
