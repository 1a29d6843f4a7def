#pragma once
// The partner command menu: a D-pad state machine over seven pages (choose a
// partner, the command top page, movement orders, fire orders, roles, a
// paged list of level tasks, the partner for a task). It owns no timing and
// no drawing; the frame loop hands it at most one press a frame, shows its
// page in the overlay's four-entry quick menu and posts each finished choice
// as one PartnerCommand per addressed partner.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "coop_partner_command.h"

namespace tovik {

struct CoopMenuTask {
    std::int32_t objective = 0;
    std::string name;
};

// A text id names an entry of the game's own text table; the label is shown
// when the table lacks it. An entry without a label shows nothing.
struct CoopMenuEntry {
    std::optional<std::string> text_id;
    std::optional<std::string> label;
    bool operator==(const CoopMenuEntry&) const = default;
};

enum class CoopMenuPage : std::int32_t {
    choose_partner = 0,
    command_top = 1,
    movement = 2,
    fire = 3,
    roles = 4,
    task_list = 5,
    task_partner = 6,
};

// D-pad directions.
inline constexpr std::uint8_t kCoopPadUp = 0;
inline constexpr std::uint8_t kCoopPadDown = 1;
inline constexpr std::uint8_t kCoopPadLeft = 2;
inline constexpr std::uint8_t kCoopPadRight = 3;
// All partners as a target.
inline constexpr std::int32_t kCoopAllPartners = 3;

struct CoopCommandMenuState {
    bool open = false;
    std::int32_t page = 0;
    std::int32_t target = 0;  // 0 to 2, or 3 for all
    std::uint64_t partner_count = 1;
    std::vector<CoopMenuTask> tasks;
    std::uint64_t list_page = 0;
    std::uint64_t chosen_task = 0;
};

struct CoopMenuPress {
    bool handled = false;
    bool issued = false;
    std::optional<std::uint8_t> order;
    std::optional<std::uint8_t> role;
    std::int32_t target = -1;
    std::optional<std::int32_t> task;
    bool no_tasks = false;
    bool operator==(const CoopMenuPress&) const = default;
};

// "Coop command menu: 1 to 3 partners" for any other count (the tasks are
// released all the same).
void coop_command_menu_open(CoopCommandMenuState& state, std::uint64_t partner_count,
                            std::vector<CoopMenuTask> tasks);
// Triangle.
CoopMenuPress coop_command_menu_cancel(CoopCommandMenuState& state);
CoopMenuPress coop_command_menu_press(CoopCommandMenuState& state, std::uint8_t direction);
// The current page's four entries, Up, Down, Left, Right.
std::array<CoopMenuEntry, 4> coop_command_menu(const CoopCommandMenuState& state);
std::optional<std::size_t> coop_command_menu_task_at(const CoopCommandMenuState& state,
                                                     std::uint8_t direction);

CoopMenuEntry coop_order_entry(std::uint8_t order);
const char* coop_order_word(std::uint8_t order);
CoopMenuEntry coop_role_entry(std::uint8_t role);
CoopMenuEntry coop_partner_entry(std::int64_t partner);
std::string coop_command_target_name(std::int32_t target);
std::vector<std::size_t> coop_command_addressees(std::int32_t target, std::uint64_t partner_count);

// The frame loop's side of the menu.

// Pad buttons the menu reads: the D-pad directions, then Triangle.
inline constexpr std::size_t kCoopMenuTriangle = 4;
using CoopMenuButtons = std::array<bool, 5>;

struct CoopMenuFrame {
    std::uint32_t frame = 0;
    bool paused = false;
    CoopMenuButtons down{};
    bool l1_held = false;
    std::uint64_t r1_pick = 0;  // object ID of the player's current R1 pick, 0 none
    bool pickup_menu_open = false;
    bool chooser_shown = false;
    std::string level;
    std::uint64_t partner_count = 0;
};

struct CoopMenuFrameHost {
    // The open level tasks with their objectives' display names.
    std::function<std::vector<CoopMenuTask>()> open_tasks;
    // The game text of an entry (its label when the table lacks the id).
    std::function<std::string(const CoopMenuEntry&)> entry_text;
    std::function<void(const std::array<std::string, 4>&)> show_quick_menu;
    std::function<void()> hide_quick_menu;
    std::function<void(const std::string&)> ticker;
    // Team-task posts: whether the partner holds one, and leaving it.
    std::function<bool(std::size_t)> holds_post;
    std::function<void(std::size_t)> leave_post;
};

struct CoopCommandMenuDriver {
    CoopCommandMenuState state;
    CoopMenuButtons previous{};
    CoopMenuButtons withheld{};  // held since the menu closed, read as released
};

// One frame: reads the press edges, runs the menu, shows its page, posts the
// commands and writes the lines. Returns the buttons withheld from the game.
CoopMenuButtons coop_command_menu_frame(CoopCommandMenuDriver& driver, const CoopMenuFrame& now,
                                        const CoopMenuFrameHost& host, CoopCommandSlots& slots,
                                        std::ostream& out);

}  // namespace tovik
