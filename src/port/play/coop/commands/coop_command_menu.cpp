/*
 * Runs the partner command menu from button edges to posted commands. coop_command_menu_frame
 * finds the new presses, opens, cancels or advances the menu state, and redraws the page that
 * coop_command_menu builds. A finishing press closes the menu and comes back as a CoopMenuPress,
 * which the same frame turns into one PartnerCommand per receiver. The entries shown and the
 * meaning of each direction are held in separate places, so a change to a page has to be made in
 * both. Buttons stay withheld from the game while the menu is open and, after it closes, until
 * they are released.
 */
#include "coop_command_menu.h"

#include <iterator>
#include <ostream>
#include <stdexcept>

#include "coop_orders.h"
#include "coop_roles.h"

namespace tovik {

namespace {

struct MenuPageRow {
    bool navigates;
    bool roles;
    std::array<std::uint8_t, 4> codes;  // next page, or order / role + 1; 0 none
};

// Rows are indexed by page number and codes by direction. On page 1, Up leads to page 2, Down to
// 3, Left to 4, and Right does nothing. On page 3, Up has code 5, which is order 4, "Weapons
// free". The two task pages have no row because their choices depend on the task list and partner
// count. The order of codes must match the entries coop_command_menu shows.
constexpr MenuPageRow kMenuPages[] = {
    {true, false, {1, 1, 1, 1}},  {true, false, {2, 3, 4, 0}}, {false, false, {1, 2, 3, 4}},
    {false, false, {5, 6, 7, 0}}, {false, true, {1, 3, 2, 4}},
};

struct MenuOrderRow {
    const char* text_id;
    const char* label;
    const char* word;
};

// The index is the order number that the page codes reach as code - 1, so rows cannot be moved on
// their own. A null text id leaves the entry with its label only.
constexpr MenuOrderRow kMenuOrders[] = {
    {"QC_ITEM_17", "Follow", "follow"},
    {"QC_ITEM_18", "Stay", "hold"},
    {nullptr, "Go there", "go there"},
    {nullptr, "Regroup", "regroup"},
    {nullptr, "Weapons free", "weapons free"},
    {nullptr, "Hold fire", "hold fire"},
    {nullptr, "Attack my target", "attack my target"},
};

constexpr const char* kMenuRoleLabels[] = {"Level tasks", "Cover me", "Hold here", "Follow me"};

[[noreturn]] void menu_fail(const std::string& message) {
    throw std::runtime_error(message);
}

void check_menu_direction(std::uint8_t direction) {
    if (direction > 3) menu_fail("Coop command menu: D-pad direction out of range");
}

CoopMenuEntry menu_label(const char* label) {
    return {std::nullopt, std::string(label)};
}

// Closes the menu but keeps the tasks and chosen_task, which the frame code still reads to name
// the task. The caller adds the order, role or task to the returned press.
CoopMenuPress menu_issue(CoopCommandMenuState& state, std::int32_t target) {
    state.open = false;
    CoopMenuPress press;
    press.handled = true;
    press.issued = true;
    press.target = target;
    return press;
}

std::array<CoopMenuEntry, 4> partner_entries(const CoopCommandMenuState& state, bool all) {
    std::array<CoopMenuEntry, 4> entries;
    // Stops at three because the fourth entry, Right, is kept for "All".
    for (std::uint64_t i = 0; i < state.partner_count && i < 3; ++i) {
        entries[i] = coop_partner_entry(static_cast<std::int64_t>(i));
    }
    if (all) entries[3] = menu_label("All");
    return entries;
}

}  // namespace

void coop_command_menu_open(CoopCommandMenuState& state, std::uint64_t partner_count,
                            std::vector<CoopMenuTask> tasks) {
    // Checked before the first write, so a refused count leaves the state as it was.
    if (partner_count < 1 || partner_count > 3) {
        menu_fail("Coop command menu: 1 to 3 partners");
    }
    state.open = true;
    state.partner_count = partner_count;
    // A lone partner needs no choosing: the menu starts on the command page with target 0.
    // Otherwise the target stays at all partners until the first page sets it.
    state.page = partner_count == 1 ? static_cast<std::int32_t>(CoopMenuPage::command_top)
                                    : static_cast<std::int32_t>(CoopMenuPage::choose_partner);
    state.target = partner_count == 1 ? 0 : kCoopAllPartners;
    state.tasks = std::move(tasks);
    state.list_page = 0;
    state.chosen_task = 0;
}

CoopMenuPress coop_command_menu_cancel(CoopCommandMenuState& state) {
    if (!state.open) return CoopMenuPress{};
    state.open = false;
    CoopMenuPress press;
    press.handled = true;
    // Issued with no order, role or task, which the frame code reports as a plain close.
    press.issued = true;
    return press;
}

CoopMenuPress coop_command_menu_press(CoopCommandMenuState& state, std::uint8_t d) {
    // Tested before the direction, so a closed menu ignores even an out-of-range direction instead
    // of throwing.
    if (!state.open) return CoopMenuPress{};
    check_menu_direction(d);
    CoopMenuPress press;
    press.handled = true;
    const std::int32_t page = state.page;
    const std::uint64_t n = state.tasks.size();
    // Handled ahead of the page table because "Level tasks" opens the task list instead of issuing
    // a role. With no tasks the menu closes, and no_tasks tells the frame code why.
    if (page == static_cast<std::int32_t>(CoopMenuPage::roles) && d == kCoopPadUp) {
        if (state.tasks.empty()) {
            press = menu_issue(state, state.target);
            press.no_tasks = true;
            return press;
        }
        state.page = static_cast<std::int32_t>(CoopMenuPage::task_list);
        state.list_page = 0;
        return press;
    }
    if (page == static_cast<std::int32_t>(CoopMenuPage::task_list)) {
        if (n > 4 && d == kCoopPadDown) {
            // Three tasks fit beside "Next page", so the page count is n / 3 rounded up: 7 tasks
            // give 9 / 3 = 3 pages, and list_page runs 0, 1, 2 and back to 0.
            state.list_page = (state.list_page + 1) % ((n + 2) / 3);
            return press;
        }
        const std::optional<std::size_t> task = coop_command_menu_task_at(state, d);
        // A direction without a task still counts as handled and leaves the menu on this page.
        if (!task) return press;
        state.chosen_task = *task;
        if (state.partner_count == 1) {
            press = menu_issue(state, 0);
            press.task = state.tasks[*task].objective;
            return press;
        }
        state.page = static_cast<std::int32_t>(CoopMenuPage::task_partner);
        return press;
    }
    if (page == static_cast<std::int32_t>(CoopMenuPage::task_partner)) {
        // A task goes to a single partner, so Right, which means all partners on the first page,
        // does nothing here. With two partners only Up and Down choose.
        if (d == kCoopPadRight || d >= state.partner_count) return press;
        press = menu_issue(state, d);
        press.task = state.tasks[state.chosen_task].objective;
        return press;
    }
    // The task pages have returned by now, so what remains must be a row of kMenuPages; this keeps
    // the index below within the table.
    if (page < 0 || page > static_cast<std::int32_t>(CoopMenuPage::roles)) {
        menu_fail("Coop command menu: bad menu");
    }
    const MenuPageRow& row = kMenuPages[page];
    const std::uint8_t code = row.codes[d];
    if (code == 0) return press;
    if (row.navigates) {
        if (page == static_cast<std::int32_t>(CoopMenuPage::choose_partner)) {
            if (d != kCoopPadRight && d >= state.partner_count) return press;
            // The direction serves as the target directly: Up, Down and Left are partners 0 to 2,
            // and Right has the same value, 3, as kCoopAllPartners.
            state.target = d;
        }
        state.page = code;
        return press;
    }
    // Codes are stored one higher than the order or role so that 0 can mean no choice; code 1 on
    // the movement page is order 0.
    press = menu_issue(state, state.target);
    if (row.roles) {
        press.role = static_cast<std::uint8_t>(code - 1);
    } else {
        press.order = static_cast<std::uint8_t>(code - 1);
    }
    return press;
}

std::array<CoopMenuEntry, 4> coop_command_menu(const CoopCommandMenuState& state) {
    switch (state.page) {
        case 0:
            return partner_entries(state, true);
        case 1:
            return {CoopMenuEntry{std::string("QC_MENU_4"), std::string("Command")},
                    menu_label("Fire"), menu_label("Tasks"), CoopMenuEntry{}};
        case 2:
            return {coop_order_entry(0), coop_order_entry(1), coop_order_entry(2),
                    coop_order_entry(3)};
        case 3:
            return {coop_order_entry(4), coop_order_entry(5), coop_order_entry(6), CoopMenuEntry{}};
        case 4:
            return {coop_role_entry(kCoopRoleTasks), coop_role_entry(kCoopRoleHold),
                    coop_role_entry(kCoopRoleCover), coop_role_entry(kCoopRoleFollow)};
        case 5: {
            std::array<CoopMenuEntry, 4> entries;
            const std::size_t n = state.tasks.size();
            auto task_entry = [&](std::size_t i) {
                return i < n ? menu_label(state.tasks[i].name.c_str()) : CoopMenuEntry{};
            };
            // Must place the tasks as coop_command_menu_task_at reads them. With 5 tasks on list
            // page 1, first is 3, so Up shows task 3, Left task 4, and Right is blank.
            if (n > 4) {
                const std::size_t first = state.list_page * 3;
                entries = {task_entry(first), menu_label("Next page"), task_entry(first + 1),
                           task_entry(first + 2)};
            } else {
                for (std::size_t i = 0; i < 4; ++i) entries[i] = task_entry(i);
            }
            return entries;
        }
        case 6:
            return partner_entries(state, false);
        default:
            menu_fail("Coop command menu: bad menu");
    }
}

std::optional<std::size_t> coop_command_menu_task_at(const CoopCommandMenuState& state,
                                                     std::uint8_t d) {
    check_menu_direction(d);
    const std::size_t n = state.tasks.size();
    std::size_t index = d;
    // Up to four tasks map straight from direction to index. Beyond that, Left on list page 1
    // gives 1 * 3 + 1 = task 4, and an index past the end yields nothing.
    if (n >= 5) {
        constexpr std::int32_t kSlots[] = {0, -1, 1, 2};  // Down is "Next page"
        if (kSlots[d] < 0) return std::nullopt;
        index = state.list_page * 3 + static_cast<std::size_t>(kSlots[d]);
    }
    if (index < n) return index;
    return std::nullopt;
}

CoopMenuEntry coop_order_entry(std::uint8_t order) {
    if (order >= std::size(kMenuOrders)) menu_fail("Coop command menu: unknown order");
    const MenuOrderRow& row = kMenuOrders[order];
    CoopMenuEntry entry = menu_label(row.label);
    if (row.text_id != nullptr) entry.text_id = row.text_id;
    return entry;
}

const char* coop_order_word(std::uint8_t order) {
    if (order >= std::size(kMenuOrders)) menu_fail("Coop command menu: unknown order");
    return kMenuOrders[order].word;
}

CoopMenuEntry coop_role_entry(std::uint8_t role) {
    if (role >= std::size(kMenuRoleLabels)) menu_fail("Coop command menu: unknown role");
    return menu_label(kMenuRoleLabels[role]);
}

CoopMenuEntry coop_partner_entry(std::int64_t partner) {
    // Partners count from 0 here but from 1 in texts, so partner 1 reads "Partner 2" with the text
    // id "PlayerName2".
    if (partner < 0 || partner > 2) {
        menu_fail("Coop command menu: no partner " + std::to_string(partner + 1));
    }
    const std::string n = std::to_string(partner + 1);
    return {"PlayerName" + n, "Partner " + n};
}

std::string coop_command_target_name(std::int32_t target) {
    if (target == kCoopAllPartners) return "all partners";
    if (target < 0 || target > 2) menu_fail("Coop command menu: target out of range");
    return "partner " + std::to_string(target + 1);
}

std::vector<std::size_t> coop_command_addressees(std::int32_t target, std::uint64_t partner_count) {
    std::vector<std::size_t> addressees;
    if (target == kCoopAllPartners) {
        for (std::size_t i = 0; i < partner_count; ++i) addressees.push_back(i);
        return addressees;
    }
    if (target < 0 || static_cast<std::uint64_t>(target) >= partner_count) {
        // Widened before adding 1 so that the largest 32-bit target cannot overflow in the
        // message.
        menu_fail("Coop command menu: no partner " + std::to_string(std::int64_t{target} + 1));
    }
    addressees.push_back(static_cast<std::size_t>(target));
    return addressees;
}

CoopMenuButtons coop_command_menu_frame(CoopCommandMenuDriver& driver, const CoopMenuFrame& now,
                                        const CoopMenuFrameHost& host, CoopCommandSlots& slots,
                                        std::ostream& out) {
    CoopMenuButtons pressed{};
    for (std::size_t k = 0; k < pressed.size(); ++k) {
        // A press is the change from up to down, so holding a button acts once. A withheld button
        // is let go on the first frame it reads as up.
        pressed[k] = now.down[k] && !driver.previous[k];
        driver.withheld[k] = driver.withheld[k] && now.down[k];
    }
    // Updated before the early return, so a button held through a pause does not look like a new
    // press afterwards.
    driver.previous = now.down;
    if (now.partner_count == 0 || now.paused) return driver.withheld;

    CoopCommandMenuState& state = driver.state;
    const bool was_open = state.open;
    CoopMenuPress press;
    if (was_open) {
        // Triangle wins over the D-pad. Of several directions pressed together, the first in the
        // order Up, Down, Left, Right counts, and the others are dropped.
        if (pressed[kCoopMenuTriangle]) {
            press = coop_command_menu_cancel(state);
        } else {
            for (std::uint8_t d = 0; d < 4; ++d) {
                if (pressed[d]) {
                    press = coop_command_menu_press(state, d);
                    break;
                }
            }
        }
    } else if (pressed[kCoopPadUp] && !now.pickup_menu_open && !now.chooser_shown) {
        // The opening Up is not also passed to coop_command_menu_press, so it cannot choose the
        // first entry in the same frame.
        coop_command_menu_open(state, now.partner_count,
                               host.open_tasks ? host.open_tasks() : std::vector<CoopMenuTask>{});
    }

    auto text_of = [&](const CoopMenuEntry& entry) -> std::string {
        if (host.entry_text) return host.entry_text(entry);
        return entry.label.value_or("");
    };
    const std::string prefix =
        "Coop command menu (port-only) at frame " + std::to_string(now.frame) + ": ";

    // Redraws on opening and after a handled press, even one that changed nothing; idle frames
    // neither redraw nor log.
    if (state.open && (!was_open || press.handled)) {
        std::array<std::string, 4> texts;
        const std::array<CoopMenuEntry, 4> entries = coop_command_menu(state);
        for (std::size_t k = 0; k < 4; ++k) texts[k] = text_of(entries[k]);
        if (host.show_quick_menu) host.show_quick_menu(texts);
        out << prefix << (was_open ? "" : "opened, ") << "menu " << state.page << " (Up \""
            << texts[0] << "\", Down \"" << texts[1] << "\", Left \"" << texts[2] << "\", Right \""
            << texts[3] << "\")";
        // The target is worth naming only once the first page has set it, and only with several
        // partners.
        if (state.page >= 1 && state.partner_count >= 2) {
            out << ", for " << coop_command_target_name(state.target);
        }
        out << "\n";
    }

    if (press.issued) {
        if (host.hide_quick_menu) host.hide_quick_menu();
        const char* left_for = nullptr;
        std::vector<std::size_t> receivers;
        auto who = [&](std::int32_t target) {
            return target == kCoopAllPartners ? std::string("All")
                                              : text_of(coop_partner_entry(target));
        };
        // The tests below ask whether a value is present, not whether it is nonzero, so order 0
        // and role 0 count as choices.
        if (press.no_tasks) {
            out << prefix << "Level tasks: no task is open in " << now.level << "\n";
            if (host.ticker) host.ticker("No level tasks open");
        } else if (press.task) {
            // The task pages yield only a single partner, never the all-partners value, so the
            // target can index the slots directly.
            const std::size_t partner = static_cast<std::size_t>(press.target);
            PartnerCommand command;
            command.order = kCoopOrderFollow;
            command.role = kCoopRoleTasks;
            command.task = *press.task;
            slots[partner] = command;
            const std::string& name = state.tasks[state.chosen_task].name;
            const std::string ticker = text_of(coop_partner_entry(press.target)) + ": " + name;
            if (host.ticker) host.ticker(ticker);
            out << prefix << "level task \"" << name << "\" (objective " << *press.task << ") to "
                << coop_command_target_name(press.target) << "; ticker \"" << ticker << "\"\n";
            receivers.push_back(partner);
            left_for = " leaves its post (the player's task)";
        } else if (press.role) {
            receivers = coop_command_addressees(press.target, state.partner_count);
            for (std::size_t j = 0; j < receivers.size(); ++j) {
                PartnerCommand command;
                // A role also carries a matching order: hold for the hold role, follow for the
                // others.
                command.order = *press.role == kCoopRoleHold ? kCoopOrderHold : kCoopOrderFollow;
                command.role = *press.role;
                // The addressee is the place among the receivers, not the partner's number: sent
                // to partner index 2 alone it is 0, sent to three partners it runs 0, 1, 2.
                command.addressee = j;
                slots[receivers[j]] = command;
            }
            const std::string ticker =
                who(press.target) + ": " + text_of(coop_role_entry(*press.role));
            if (host.ticker) host.ticker(ticker);
            out << prefix << "role \"" << coop_role_word(*press.role) << "\" to "
                << coop_command_target_name(press.target) << "; ticker \"" << ticker << "\"\n";
            left_for = " leaves its post (the player's role)";
        } else if (press.order) {
            receivers = coop_command_addressees(press.target, state.partner_count);
            for (std::size_t j = 0; j < receivers.size(); ++j) {
                PartnerCommand command;
                command.order = *press.order;
                command.target = now.r1_pick;
                command.addressee = j;
                command.shoulder = now.l1_held ? 1 : 0;
                slots[receivers[j]] = command;
            }
            const std::string ticker =
                who(press.target) + ": " + text_of(coop_order_entry(*press.order));
            if (host.ticker) host.ticker(ticker);
            out << prefix << "order \"" << coop_order_word(*press.order) << "\" to "
                << coop_command_target_name(press.target) << " (R1 pick 0x" << std::hex
                << now.r1_pick << std::dec << "); ticker \"" << ticker << "\"\n";
            // Relies on the movement orders being numbered up to regroup and the fire orders after
            // it.
            if (*press.order <= kCoopOrderRegroup) {
                left_for = " leaves its post (the player's order)";
            } else {
                receivers.clear();  // fire orders keep the partner at its post
            }
        } else {
            out << prefix << "closed (Triangle)\n";
        }
        if (left_for != nullptr) {
            for (const std::size_t i : receivers) {
                // Partners without a post are skipped, and with no holds_post callable nobody is
                // told to leave.
                if (!host.holds_post || !host.holds_post(i)) continue;
                if (host.leave_post) host.leave_post(i);
                out << "Coop team task (port-only, 132pw5) at frame " << now.frame << ": partner "
                    << i + 1 << left_for << "\n";
            }
        }
    }

    if (was_open || state.open) {
        // The button that closed the menu is still down, so it is remembered here and hidden until
        // released; otherwise the game would act on the same Triangle or D-pad press.
        if (!state.open) driver.withheld = now.down;
        // was_open makes the closing frame count too, so the five buttons are withheld on that
        // frame whether they are down or not.
        return CoopMenuButtons{true, true, true, true, true};
    }
    return driver.withheld;
}

}  // namespace tovik
