#pragma once
// The one interface through which the GUI runtime and its screens reach the
// game: strings, fonts, screen files, the memory card and the agent profile,
// the mission HUD, vibration, sound and video options, the online lobby, the
// LAN session, the player's equipment and the network roster, the port pages
// and the string table. Its 317 operations keep a fixed order, because other
// parts of the system name them by slot number (the comment after each one).
// Every operation has a default: a neutral value, or an error naming the
// missing service and the console routine that needed it. Slots 113 and 114
// are reserved; they keep the numbering and raise an error naming the slot.
// The slots are listed once, in gui_host_slots.inl; the declarations here,
// the defaults, the slot numbers and the tests' recording host are all made
// from that list.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui_host_records.h"
#include "gui_input_event.h"

namespace tovik {

struct WeaponRecord;

// Raises "gui runtime: unhosted <what> (<address as eight hex digits>)".
[[noreturn]] void throw_gui_runtime_unhosted(std::uint32_t address, const std::string& what);

}  // namespace tovik

namespace tovik::gui {

struct Widget;
struct GuiInterfaceDecorator;
struct GuiInputEvent;

class GuiHost {
public:
    static constexpr std::size_t kSlotCount = 319;
    static constexpr std::uint32_t kLoadedAgent = 4096;

    struct BitmapTexture {
        std::int32_t texture = -1;  // -1: nothing was loaded
        std::int32_t width = 0;
        std::uint32_t height = 0;
    };

    struct LanHostRequest {
        std::string name;
        std::int32_t mission = 0;
        std::int32_t agents = 0;
        std::uint8_t filter = 0;
    };

    struct LanGame {
        std::uint64_t id = 0;
        std::string name;
        std::int32_t mission = -1;  // -1: not advertised
        std::int32_t agents = 1;
        std::int32_t capacity = 4;
        std::array<std::uint8_t, 3> advertised{};  // copied from the advertisement in its order
    };

    enum class LanJoin : std::int32_t {
        None = 0,
        Waiting = 1,
        Joined = 2,
        Refused = 3,
        Failed = 4
    };

    // The weapon database record of an item.
    struct WeaponRecord {
        std::string name;  // a string-table key
        std::uint8_t kind = 0;
        std::uint32_t alt_model = 0;
        std::uint32_t model = 0;
        std::int32_t fire_rating = 0;
        std::int32_t damage = 0;
        std::int32_t clip = 0;
        std::int32_t clips = 0;
        std::uint8_t weapon_class = 0;
        std::uint8_t damage_kind = 0;  // 7: non-lethal
        std::uint8_t present = 0;      // 0: no record for the item
    };

    // One entry of the network game's player map.
    struct NetworkPlayer {
        std::int32_t key = 0;  // bits 24-30: the player's slot number 1-4
        std::uint8_t local = 0;
        std::uint8_t status = 0;
        std::uint8_t headset = 0;
        std::uint8_t present = 0;  // 0: the index holds no player
    };

    GuiHost() = default;
    GuiHost(const GuiHost&) = delete;
    GuiHost& operator=(const GuiHost&) = delete;
    virtual ~GuiHost();  // 0

#define TOVIK_SLOT_DEFAULT_ARGUMENT(value) = value
#define TOVIK_GUI_SLOT(number, result, name, parameters, arguments, fallback) \
    virtual result name parameters;
#define TOVIK_GUI_CODE_SLOT(number, result, name, parameters, arguments) \
    virtual result name parameters;
#include "gui_host_slots.inl"
#undef TOVIK_GUI_CODE_SLOT
#undef TOVIK_GUI_SLOT
#undef TOVIK_SLOT_DEFAULT_ARGUMENT
};

// Each slot's number, by name: GuiHostSlot::lan_poll is 205.
enum class GuiHostSlot : std::uint16_t {
    destructor = 0,
#define TOVIK_GUI_SLOT(number, result, name, parameters, arguments, fallback) name = number,
#define TOVIK_GUI_CODE_SLOT(number, result, name, parameters, arguments) name = number,
#include "gui_host_slots.inl"
#undef TOVIK_GUI_CODE_SLOT
#undef TOVIK_GUI_SLOT
};

// Each slot's name, by number.
inline constexpr std::array<std::string_view, GuiHost::kSlotCount> kGuiHostSlotNames{
    "~GuiHost",
#define TOVIK_GUI_SLOT(number, result, name, parameters, arguments, fallback) #name,
#define TOVIK_GUI_CODE_SLOT(number, result, name, parameters, arguments) #name,
#include "gui_host_slots.inl"
#undef TOVIK_GUI_CODE_SLOT
#undef TOVIK_GUI_SLOT
};

// The view slot 233 gives of a WEAPONS.WDB record: its name (at most 32
// bytes at +128), the byte at +240, the words at +284, +316, +96, +100, +112
// and +116, the class byte at +48 and the byte at +188.
GuiHost::WeaponRecord weapon_record_view(const ::tovik::WeaponRecord& record);

namespace gui_host_slot_order {

inline constexpr std::uint16_t kListed[] = {
    0,
#define TOVIK_GUI_SLOT(number, result, name, parameters, arguments, fallback) number,
#define TOVIK_GUI_CODE_SLOT(number, result, name, parameters, arguments) number,
#include "gui_host_slots.inl"
#undef TOVIK_GUI_CODE_SLOT
#undef TOVIK_GUI_SLOT
};

constexpr bool numbered_in_order() {
    for (std::size_t i = 0; i < std::size(kListed); ++i)
        if (kListed[i] != i) return false;
    return std::size(kListed) == GuiHost::kSlotCount;
}

}  // namespace gui_host_slot_order

static_assert(gui_host_slot_order::numbered_in_order(),
              "GuiHost's slots are listed in slot order, each with its own number, 0 to 318");

}  // namespace tovik::gui
