/*
 * Turns the name of the pad in use into log lines and a pad state, and can supply that name from a
 * script instead of hardware. parse_simulated_pads checks the whole script up front, and
 * SimulatedControllers::advance then replays it frame by frame. The frame's pad name and key flag
 * have the form ControllerTracker::update takes. Both classes carry state from call to call, so
 * they expect frames in rising order.
 */
#include "controller_tracker.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "key_bindings.h"

namespace tovik {

namespace {

struct SimulatedPadName {
    std::string_view name;
    std::string_view display;
};

// "vigem" shares its display text with "sv4"; the bracketed script name added by
// simulated_pad_display_name tells them apart.
constexpr SimulatedPadName kHidPads[] = {
    {"sv3", "Sorvane 3 (USB)"},           {"sv4", "Sorvane 4 (USB)"},
    {"sv4bt", "Sorvane 4 (Bluetooth)"},   {"meridex", "Meridex (USB)"},
    {"meridexbt", "Meridex (Bluetooth)"}, {"vigem", "Sorvane 4 (USB)"},
};

std::runtime_error not_an_event(const std::string& item) {
    return std::runtime_error("simulated pads: '" + item +
                              "' is not <frame>:+<pad>, <frame>:-<pad> or <frame>:key");
}

// std::stoull with the conversion's messages spelled the same on every
// standard library, so a script's error reads alike on both platforms.
std::uint64_t read_frame_number(const std::string& text, std::size_t& used) {
    try {
        // used receives the count of characters read, which lets the caller refuse trailing text
        // such as "12a".
        return std::stoull(text, &used, 10);
    } catch (const std::out_of_range&) {
        throw std::out_of_range("stoull argument out of range");
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("invalid stoull argument");
    }
}

}  // namespace

// The first call only sets the baseline and counts neither a connect nor a disconnect. After that
// waiting_ can be true only while current_ is empty: losing the pad sets it, and a new pad or a
// key press clears it.
std::optional<std::string> ControllerTracker::update(const std::string& name, bool key_pressed) {
    if (!started_) {
        started_ = true;
        current_ = name;
        if (!name.empty()) return "Controller: " + name + " (Sorvane 2 mapping)";
        return std::string(
            "Controller: none at the start; the keyboard is the controller (pad state 6)");
    }
    if (name != current_) {
        const std::string old = std::exchange(current_, name);
        if (!name.empty()) {
            // A direct switch from one pad to another counts as a connect but not as a disconnect.
            ++connects_;
            const bool was_waiting = std::exchange(waiting_, false);
            if (!old.empty()) return "Controller: " + name + " now active (was " + old + ")";
            return "Controller: " + name + " connected (Sorvane 2 mapping)" +
                   (was_waiting ? "; pad state 6" : "");
        }
        ++disconnects_;
        if (controller_prompt_) {
            waiting_ = true;
            return "Controller: " + old +
                   " disconnected; no controller (pad state 0: the pad keeps its last values, "
                   "00369c50, and the "
                   "controller check 00465870 prompts after 3 frames)";
        }
        return "Controller: " + old +
               " disconnected; the keyboard is the controller (controller_prompt=0)";
    }
    // Reached only when the name did not change, so a key pressed in the very frame of the
    // disconnect does not end the wait.
    if (waiting_ && key_pressed) {
        waiting_ = false;
        return std::string(
            "Controller: a bound key was pressed; the keyboard is the controller (pad state 6, the "
            "controller "
            "check 00465870 closes its prompt)");
    }
    return std::nullopt;
}

int simulated_pad_xinput_slot(std::string_view name) {
    // The length test comes first, which makes name[6] valid and refuses longer forms such as
    // "xinput10".
    if (name.size() == 7 && name.starts_with("xinput") && name[6] >= '0' && name[6] <= '3')
        return name[6] - '0';
    for (const SimulatedPadName& pad : kHidPads) {
        if (pad.name == name) return -1;
    }
    throw std::runtime_error("simulated pads: unknown pad '" + std::string(name) +
                             "' (xinput0..xinput3, sv3, sv4, sv4bt, meridex, meridexbt, vigem)");
}

std::string simulated_pad_display_name(std::string_view name) {
    const int slot = simulated_pad_xinput_slot(name);
    std::string base;
    if (slot >= 0) {
        base = "XInput pad " + std::to_string(slot);
    } else {
        for (const SimulatedPadName& pad : kHidPads) {
            if (pad.name == name) base = pad.display;
        }
    }
    return base + " [simulated " + std::string(name) + "]";
}

std::vector<SimulatedControllerEvent> parse_simulated_pads(std::string_view text) {
    std::vector<SimulatedControllerEvent> events;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further comma the item runs to the end of the text, and start then lands one
        // past it, ending the loop. Empty items are skipped, so a trailing comma does no harm.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = trim_key_text(text.substr(start, comma - start));
        start = comma + 1;
        if (item.empty()) continue;
        const std::size_t colon = item.find(':');
        // Refusing an empty right side here is what makes action[0] below valid.
        if (colon == std::string::npos || colon == 0 || colon + 1 == item.size())
            throw not_an_event(item);
        const std::string number = item.substr(0, colon);
        std::size_t used = 0;
        // The standard conversion's own errors for no digits and overflow.
        const std::uint64_t frame = read_frame_number(number, used);
        if (used != number.size()) {
            throw std::runtime_error("simulated pads: '" + item + "' has no frame number");
        }
        const std::string action = item.substr(colon + 1);
        SimulatedControllerEvent event{frame, 2, {}};
        if (action != "key") {
            if (action[0] != '+' && action[0] != '-') throw not_an_event(item);
            event.kind = action[0] == '+' ? 0 : 1;
            event.pad = action.substr(1);
            // Called only for its exception: an unknown or empty pad name fails while parsing
            // rather than in the middle of a run.
            simulated_pad_xinput_slot(event.pad);
        }
        // advance stops at the first event later than its frame, so an event out of order would be
        // held back. Equal frames are allowed.
        if (!events.empty() && frame < events.back().frame) {
            throw std::runtime_error("simulated pads: the events must be in frame order ('" + item +
                                     "')");
        }
        events.push_back(std::move(event));
    }
    return events;
}

SimulatedControllerFrame SimulatedControllers::advance(std::uint64_t frame) {
    SimulatedControllerFrame out;
    // next_ survives between calls, so each event is applied once, and a call that skips frames
    // catches up on those between.
    for (; next_ < events_.size() && events_[next_].frame <= frame; ++next_) {
        const SimulatedControllerEvent& event = events_[next_];
        if (event.kind == 2) {
            // A key press counts only in its own frame; one caught up later is just logged.
            if (event.frame == frame) out.key_pressed = true;
            out.messages.push_back("key press");
            continue;
        }
        const bool connect = event.kind == 0;
        const int slot = simulated_pad_xinput_slot(event.pad);
        if (slot >= 0) {
            if (connect) {
                xinput_slots_.insert(slot);
            } else {
                xinput_slots_.erase(slot);
            }
        } else {
            // Erasing first avoids duplicates and moves a reconnected pad to the back, where the
            // pad in use is taken from. With sv3 then sv4 connected, another +sv3 makes sv3 the
            // one in use.
            std::erase(hid_pads_, event.pad);
            if (connect) hid_pads_.push_back(event.pad);
        }
        out.messages.push_back((connect ? "connected " : "disconnected ") + event.pad);
    }
    std::string pad;
    if (!hid_pads_.empty()) {
        pad = hid_pads_.back();
    } else {
        // The chosen slot is kept while it stays connected: with slot 1 in use, connecting slot 0
        // changes nothing, and removing slot 1 then picks 0, the first in the ordered set. The
        // starting value -1 is never in the set, so the first choice also goes through here.
        if (!xinput_slots_.contains(chosen_slot_)) {
            chosen_slot_ = xinput_slots_.empty() ? -1 : *xinput_slots_.begin();
        }
        if (chosen_slot_ >= 0) pad = "xinput" + std::to_string(chosen_slot_);
    }
    if (!pad.empty()) out.pad = simulated_pad_display_name(pad);
    return out;
}

}  // namespace tovik
