/*
 * Turns a text script into pad events and plays them on pretend pads, making the script's thread
 * wait for the controller device where a HID pad is involved. parse_sim_pad_events checks the
 * whole script first, then apply routes an event to connect, disconnect or press. HID pads
 * exchange bytes through a server end: press writes input reports and the server's callback
 * decodes motor requests. XInput pads hold a state that the device queries by slot. lock_ guards
 * the pad map and its counters; pad_opened, report_parsed and reader_ended update them and notify
 * changed_, which ends the waits.
 */
#include "simulated_pads.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "pad_platform.h"

namespace tovik {

namespace {

constexpr auto kSeenWait = std::chrono::seconds(5);
constexpr std::uint32_t kNotConnected = 1167;  // ERROR_DEVICE_NOT_CONNECTED

// One row per pad name a script may use. HID rows have slot -1; XInput rows have report lengths of
// 0, since they exchange no reports.
struct PadKind {
    const char* name;
    bool is_xinput;
    int slot;
    PadModel model;
    bool bluetooth;
    std::uint64_t input_length;
    std::uint64_t output_length;
};
constexpr PadKind kKinds[] = {
    {"xinput0", true, 0, PadModel::Sorvane4, false, 0, 0},
    {"xinput1", true, 1, PadModel::Sorvane4, false, 0, 0},
    {"xinput2", true, 2, PadModel::Sorvane4, false, 0, 0},
    {"xinput3", true, 3, PadModel::Sorvane4, false, 0, 0},
    {"sv3", false, -1, PadModel::Sorvane3, false, 49, 49},
    {"sv4", false, -1, PadModel::Sorvane4, false, 64, 32},
    {"vigem", false, -1, PadModel::Sorvane4, false, 64, 32},
    {"sv4bt", false, -1, PadModel::Sorvane4, true, 547, 547},
    {"meridex", false, -1, PadModel::Meridex, false, 64, 48},
    {"meridexbt", false, -1, PadModel::Meridex, true, 78, 78},
};

// The result points into the constant table, so it stays valid for the whole run; null means the
// name is unknown.
const PadKind* find_kind(const std::string& name) {
    for (const PadKind& k : kKinds) {
        if (name == k.name) return &k;
    }
    return nullptr;
}

struct ButtonName {
    const char* name;
    std::uint16_t bit;
};
constexpr ButtonName kButtonNames[] = {
    {"l2", kPadL2},
    {"r2", kPadR2},
    {"l1", kPadL1},
    {"r1", kPadR1},
    {"triangle", kPadTriangle},
    {"circle", kPadCircle},
    {"cross", kPadCross},
    {"square", kPadSquare},
    {"select", kPadSelect},
    {"l3", kPadL3},
    {"r3", kPadR3},
    {"start", kPadStart},
    {"up", kPadUp},
    {"right", kPadRight},
    {"down", kPadDown},
    {"left", kPadLeft},
};

[[noreturn]] void fail(const std::string& text) {
    throw std::runtime_error("Simulated pad devices: " + text);
}

// Splits on '+' and ORs the bits, so a repeated button does no harm. "none" is accepted only as
// the whole text, and an empty part is refused: "l1+" fails on the part after the plus.
std::uint16_t parse_buttons(const std::string& text) {
    if (text == "none") return 0;
    std::uint16_t bits = 0;
    std::size_t at = 0;
    while (true) {
        const std::size_t plus = text.find('+', at);
        const std::string part = text.substr(at, plus == std::string::npos ? plus : plus - at);
        bool found = false;
        for (const ButtonName& b : kButtonNames) {
            if (part == b.name) {
                bits |= b.bit;
                found = true;
            }
        }
        if (!found) {
            fail("unknown button '" + part +
                 "' (l2 r2 l1 r1 triangle circle cross square select l3 r3 start up right down "
                 "left, or none)");
        }
        if (plus == std::string::npos) return bits;
        at = plus + 1;
    }
}

// The motor request in an output report a pad of this kind received.
bool decode_motors(PadModel model, bool bluetooth, const std::vector<std::uint8_t>& m,
                   std::uint16_t& motors) {
    std::uint8_t small = 0, large = 0;
    if (model == PadModel::Sorvane4 && bluetooth) {
        // The size test comes first in each branch, so that the short-circuit keeps the byte tests
        // and the reads below inside the message.
        if (m.size() < 8 || m[0] != 0x11 || m[1] < 0xC0 || !(m[3] & 1)) return false;
        small = m[6];
        large = m[7];
    } else if (model == PadModel::Sorvane4) {
        if (m.size() < 6 || m[0] != 0x05 || !(m[1] & 1)) return false;
        small = m[4];
        large = m[5];
    } else if (model == PadModel::Meridex && bluetooth) {
        if (m.size() < 7 || m[0] != 0x31 || m[2] != 0x10 || !(m[3] & 3)) return false;
        small = m[5];
        large = m[6];
    } else if (model == PadModel::Meridex) {
        if (m.size() < 5 || m[0] != 0x02 || !(m[1] & 3)) return false;
        small = m[3];
        large = m[4];
    } else if (model == PadModel::Sorvane3) {
        if (m.size() < 6 || m[0] != 0x01) return false;
        small = m[3];
        large = m[5];
    } else {
        return false;
    }
    // Strength goes in the high byte, and the small motor is reduced to on or off: large 0x80 with
    // small 0x05 gives 0x8001.
    motors = static_cast<std::uint16_t>(large << 8 | (small != 0 ? 1 : 0));
    return true;
}

// "<x>/<y>": two bytes in decimal.
std::array<std::uint8_t, 2> parse_stick(const std::string& text, const std::string& event) {
    std::array<std::uint8_t, 2> bytes{};
    const std::size_t slash = text.find('/');
    // Without a slash the first part is the whole text and the second is empty, which the digit
    // test refuses. In "1/2/3" the second part is "2/3", refused for its slash.
    const std::string parts[2] = {text.substr(0, slash),
                                  slash == std::string::npos ? std::string() : text.substr(slash + 1)};
    for (int i = 0; i < 2; ++i) {
        const std::string& part = parts[i];
        // The limit of three digits also keeps std::stoi within range, so 999 is the largest value
        // it meets before the test against 255.
        const bool digits = !part.empty() && part.size() <= 3 &&
                            part.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || std::stoi(part) > 255) {
            fail("bad left stick in '" + event + "' (@<x>/<y>, each 0 to 255)");
        }
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::stoi(part));
    }
    return bytes;
}

Sv2PadState held_state(std::uint16_t buttons) {
    Sv2PadState s;
    s.buttons = buttons;
    for (std::size_t i = 0; i < kPadPressureButtons.size(); ++i) {
        // Buttons are digital in a script, so a held pressure button reports full pressure and a
        // released one none.
        s.pressure[i] = (buttons & kPadPressureButtons[i]) ? 255 : 0;
    }
    return s;
}

}  // namespace

// What is known of one pad. The map owns it through a unique_ptr, so its address survives the move
// to another key in disconnect, and raw pointers to it stay good until the entry is erased. Fields
// that change after connect are used under lock_, apart from the server, which is called without
// it when writing or closing.
struct SimulatedPads::SimPad {
    std::string name;
    bool is_xinput = false;
    int xinput_slot = -1;
    PadModel model = PadModel::Sorvane4;
    bool bluetooth = false;
    std::uint64_t input_report_length = 0;
    std::uint64_t output_report_length = 0;
    // Stays empty for an XInput pad, which has no server either.
    std::string path;
    std::unique_ptr<pads::SimPadServer> server;
    Sv2PadState state;
    std::uint8_t report_counter = 0;
    // seen ends the wait in connect and removal_seen the one in disconnect.
    bool seen = false;
    bool removal_seen = false;
    // Counts reports written successfully; reports_consumed counts those the controller device
    // parsed. press compares the two to learn that its own report got through.
    std::uint64_t reports_written = 0;
    std::uint64_t reports_consumed = 0;
    std::uint16_t motors = 0;
    bool motors_known = false;
    std::uint64_t output_reports = 0;
};

std::vector<SimPadEvent> parse_sim_pad_events(const std::string& text) {
    std::vector<SimPadEvent> events;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t comma = text.find(',', at);
        const std::string event =
            text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const bool last = comma == std::string::npos;
        // One past the end stops the loop after the last event, while a comma as the last
        // character leaves one more round with an empty event.
        at = last ? text.size() + 1 : comma + 1;
        // "10:+sv4," is therefore one event, but an empty script has no event before it and is
        // refused as malformed.
        if (last && event.empty() && !events.empty()) break;  // a trailing comma
        auto malformed = [&]() {
            fail("malformed event '" + event +
                 "' (<frame>:+<pad>, <frame>:-<pad> or <frame>:<pad>=<buttons>)");
        };
        const std::size_t colon = event.find(':');
        if (event.empty() || colon == std::string::npos || colon == 0) malformed();
        const std::string frame_text = event.substr(0, colon);
        std::size_t used = 0;
        long long frame = 0;
        try {
            frame = std::stoll(frame_text, &used, 10);
        } catch (const std::invalid_argument&) {
            malformed();
        }
        // std::stoll stops at the first character that is no digit, so "12x" gives 12 with used at
        // 2 of 3 characters and is refused here.
        if (used != frame_text.size() || frame < 0) malformed();
        const std::string rest = event.substr(colon + 1);
        if (rest.empty()) malformed();
        SimPadEvent e;
        e.frame = frame;
        if (rest[0] == '+' || rest[0] == '-') {
            e.kind = rest[0] == '+' ? 0 : 1;
            e.pad = rest.substr(1);
        } else {
            const std::size_t equals = rest.find('=');
            if (equals == std::string::npos) malformed();
            e.kind = 2;
            e.pad = rest.substr(0, equals);
            std::string buttons = rest.substr(equals + 1);
            // The stick is cut off before the buttons are parsed: "5:sv4=l1+cross@128/0" leaves
            // "l1+cross" for parse_buttons and the bytes 128 and 0 for the stick.
            if (const std::size_t at_sign = buttons.find('@'); at_sign != std::string::npos) {
                e.left_stick = parse_stick(buttons.substr(at_sign + 1), event);
                buttons.resize(at_sign);
            }
            e.buttons = parse_buttons(buttons);
        }
        // This also catches an empty name, as in "5:+".
        if (find_kind(e.pad) == nullptr) {
            fail("unknown pad '" + e.pad +
                 "' (xinput0..xinput3, sv3, sv4, sv4bt, meridex, meridexbt, vigem)");
        }
        // Equal frames are allowed, so several events can share a frame and keep their script
        // order.
        if (!events.empty() && e.frame < events.back().frame) fail("frames must not decrease");
        events.push_back(std::move(e));
        if (last) break;
    }
    return events;
}

SimulatedPads::SimulatedPads() = default;

SimulatedPads::~SimulatedPads() {
    std::map<std::string, std::unique_ptr<SimPad>> pads;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The pads are taken out under the lock but closed without it, because a server callback
        // still at work may need lock_. The local map dies at the end of this body, while the
        // mutex and the condition variables still exist.
        pads.swap(pads_);
    }
    for (auto& [key, pad] : pads) {
        if (pad->server) pad->server->close();
    }
}

std::unique_ptr<SimulatedPads> make_simulated_pads() {
    return std::make_unique<SimulatedPads>();
}

std::string SimulatedPads::apply(const SimPadEvent& event) {
    switch (event.kind) {
        case 0:
            connect(event.pad);
            return "connected " + event.pad;
        case 1:
            disconnect(event.pad);
            return "disconnected " + event.pad;
        default: {
            press(event.pad, event.buttons, event.left_stick);
            char hex[8];
            // Four hex digits and the terminator fit, as the buttons are 16 bits wide.
            std::snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(event.buttons));
            std::string text = event.pad + " held 0x" + hex;
            if (event.left_stick) {
                text += " left stick " + std::to_string((*event.left_stick)[0]) + "/" +
                        std::to_string((*event.left_stick)[1]);
            }
            return text;
        }
    }
}

void SimulatedPads::connect(const std::string& name) {
    const PadKind* kind = find_kind(name);
    if (kind == nullptr) fail("unknown pad '" + name + "'");
    // Held through the set-up below; only the wait at the end lets it go, and that is when the
    // controller device's calls can get in.
    std::unique_lock<std::mutex> hold(lock_);
    if (pads_.count(name) != 0) fail(name + " is already connected");
    auto pad = std::make_unique<SimPad>();
    pad->name = name;
    pad->is_xinput = kind->is_xinput;
    pad->xinput_slot = kind->slot;
    pad->model = kind->model;
    pad->bluetooth = kind->bluetooth;
    pad->input_report_length = kind->input_length;
    pad->output_report_length = kind->output_length;
    if (pad->is_xinput) {
        pad->seen = true;  // the controller device finds it at its next poll
        pads_[name] = std::move(pad);
        return;
    }
    pad->path = pads::simulated_pad_path(name);
    pad->server = pads::create_sim_pad_server(pad->path, name);
    SimPad* raw = pad.get();
    // The pad must be in the map before the device is woken, since hid_devices and pad_opened find
    // it there.
    pads_[name] = std::move(pad);
    // The callback takes lock_, which this thread holds, so start must not run it on this thread.
    raw->server->start(
        [this, raw](const std::vector<std::uint8_t>& message) {
            std::uint16_t motors = 0;
            // Decoding needs no lock, because model and bluetooth do not change once the pad is
            // connected.
            const bool decoded = decode_motors(raw->model, raw->bluetooth, message, motors);
            std::lock_guard<std::mutex> inner(lock_);
            // Counted even when the report holds no motor request.
            ++raw->output_reports;
            if (!decoded) return;
            raw->motors = motors;
            raw->motors_known = true;
        },
        std::max<std::size_t>(raw->output_report_length, 78) + 16);
    {
        // change_.lock is taken while lock_ is held. Code that holds change_.lock must therefore
        // not call a method that takes lock_, or the two threads could block each other.
        std::lock_guard<std::mutex> signal(change_.lock);
        change_.set = true;
    }
    change_.changed.notify_all();
    if (!changed_.wait_for(hold, kSeenWait, [&] { return raw->seen; })) {
        fail("the controller device did not see " + name + "'s connection within 5 s");
    }
}

void SimulatedPads::disconnect(const std::string& name) {
    std::unique_lock<std::mutex> hold(lock_);
    auto it = pads_.find(name);
    if (it == pads_.end()) fail(name + " is not connected");
    std::unique_ptr<SimPad> pad = std::move(it->second);
    pads_.erase(it);
    // Nothing to wait for: with the entry gone, xinput_state answers that the slot is not
    // connected.
    if (pad->is_xinput) return;
    // The pad is kept under a second key until its reader ends. hid_devices skips that key, and
    // reader_ended looks for it to set removal_seen.
    const std::string key = name + "#unplugged";
    SimPad* raw = pad.get();
    std::unique_ptr<SimPad> older = std::move(pads_[key]);
    pads_[key] = std::move(pad);
    // Closing can end in callbacks and calls that take lock_, so it happens without the lock.
    hold.unlock();
    older.reset();
    raw->server->close();  // the controller device's reader then fails its read
    hold.lock();
    // The result is copied out before the erase, which destroys the pad that raw points to.
    const bool seen = changed_.wait_for(hold, kSeenWait, [&] { return raw->removal_seen; });
    pads_.erase(key);
    if (!seen) fail("the controller device did not see " + name + "'s removal within 5 s");
}

void SimulatedPads::press(const std::string& name, std::uint16_t buttons,
                          const std::optional<std::array<std::uint8_t, 2>>& left_stick) {
    Sv2PadState state = held_state(buttons);
    if (left_stick) {
        state.left_x = (*left_stick)[0];
        state.left_y = (*left_stick)[1];
    }
    std::unique_lock<std::mutex> hold(lock_);
    auto it = pads_.find(name);
    if (it == pads_.end()) fail(name + " is not connected");
    SimPad* pad = it->second.get();
    pad->state = state;
    // An XInput pad takes no report; the stored state is handed over when xinput_state is next
    // called.
    if (pad->is_xinput) return;
    const std::uint64_t n = pad->reports_written;
    // The counter goes into the report and wraps from 255 to 0.
    const std::vector<std::uint8_t> report = zent_report_from_sv2(
        pad->model, pad->bluetooth, pad->input_report_length, state, pad->report_counter++);
    hold.unlock();
    // Only this thread connects, presses and disconnects, so the pad stays.
    const pads::SimWrite written = pad->server->write(report);
    hold.lock();
    if (written == pads::SimWrite::Failed) fail("writing " + name + "'s input report failed");
    if (written == pads::SimWrite::NotRead) fail(name + "'s input report was not read");
    ++pad->reports_written;
    // The device may have parsed the report before this wait starts. That is no loss, as the count
    // is tested first: the first press has n = 0 and passes once reports_consumed is 1.
    if (!changed_.wait_for(hold, kSeenWait, [&] { return pad->reports_consumed >= n + 1; })) {
        fail("the controller device did not see " + name + "'s input report within 5 s");
    }
}

std::vector<SimHidDevice> SimulatedPads::hid_devices() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<SimHidDevice> list;
    for (const auto& [key, pad] : pads_) {
        // No pad name in the table contains '#', so the test drops just the pads being unplugged.
        if (pad->is_xinput || key.find('#') != std::string::npos) continue;
        list.push_back({pad->path, pad->name, pad->model, pad->bluetooth, pad->input_report_length,
                        pad->output_report_length});
    }
    return list;
}

SimulatedPads::SimPad* SimulatedPads::pad_at(const std::string& path) {
    // A plain name sorts before the same name with "#unplugged", so a connected pad wins over an
    // old one at the same path.
    for (auto& [key, pad] : pads_) {
        if (pad->path == path) return pad.get();
    }
    return nullptr;
}

void SimulatedPads::pad_opened(const std::string& path) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (SimPad* pad = pad_at(path)) pad->seen = true;
    }
    // The waits share one condition variable but test different things, so all waiters are woken
    // and each checks its own.
    changed_.notify_all();
}

void SimulatedPads::report_parsed(const std::string& path) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (SimPad* pad = pad_at(path)) ++pad->reports_consumed;
    }
    changed_.notify_all();
}

void SimulatedPads::reader_ended(const std::string& path) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (auto& [key, pad] : pads_) {
            // A reader that ends while its pad is still plugged in changes nothing.
            if (key.find("#unplugged") != std::string::npos && pad->path == path) {
                pad->removal_seen = true;
            }
        }
    }
    changed_.notify_all();
}

std::uint32_t SimulatedPads::xinput_state(int slot, XInputGamepad& gamepad, std::uint32_t& packet) {
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& [key, pad] : pads_) {
        if (pad->is_xinput && pad->xinput_slot == slot) {
            gamepad = xinput_gamepad_from_sv2(pad->state);
            packet = static_cast<std::uint32_t>(pad->reports_written);
            return 0;
        }
    }
    // The caller's gamepad and packet are left untouched in this case.
    return kNotConnected;
}

std::uint32_t SimulatedPads::xinput_vibration(int slot, const XInputVibration& vibration) {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& [key, pad] : pads_) {
        if (pad->is_xinput && pad->xinput_slot == slot) {
            // Scales 0 to 65535 down to 0 to 255 and shifts it up, giving the layout decode_motors
            // uses: 65535 / 257 = 255 becomes 0xFF00, plus 1 when the right motor runs.
            pad->motors = static_cast<std::uint16_t>((vibration.wLeftMotorSpeed / 257) * 256 +
                                                     (vibration.wRightMotorSpeed != 0 ? 1 : 0));
            pad->motors_known = true;
            return 0;
        }
    }
    return kNotConnected;
}

bool SimulatedPads::motors(const std::string& name, std::uint16_t& motors) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = pads_.find(name);
    // An unconnected pad and one without a motor request look the same to the caller, and motors
    // is not written.
    if (it == pads_.end() || !it->second->motors_known) return false;
    motors = it->second->motors;
    return true;
}

std::uint64_t SimulatedPads::output_reports(const std::string& name) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = pads_.find(name);
    return it == pads_.end() ? 0 : it->second->output_reports;
}

}  // namespace tovik
