#include "controller_device.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "pad_platform.h"
#include "simulated_pads.h"

namespace tovik {

namespace {

std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr std::int64_t kXInputScanInterval = 1'000'000'000;

}  // namespace

struct HidPad {
    std::string path;
    pads::OpenedPad opened;
    std::optional<PadReport> report;
    std::int64_t last_activity = 0;
    std::uint64_t id = 0;
    std::atomic<bool> finished{false};
    std::thread reader;

    ~HidPad() {
        if (reader.joinable()) reader.join();
    }
};

struct ControllerDevice::Impl {
    std::mutex lock;  // pads, active_pad, reports, last_activity, vibration, next_pad_id
    std::vector<std::unique_ptr<HidPad>> pads;
    HidPad* active_pad = nullptr;
    std::shared_ptr<pads::PadStop> stop = pads::make_pad_stop();
    std::uint16_t vibration = 0;
    std::uint64_t next_pad_id = 0;
    std::thread manager;

    // The manager's wait: its own signal, or the simulated pads' change signal.
    SimChangeSignal own_signal;
    SimChangeSignal* manager_signal = &own_signal;
    std::atomic<bool> stopping{false};

    // XInput: used only by the polling thread.
    std::unique_ptr<pads::XInputApi> xinput;
    int xinput_slot = -1;
    std::uint16_t xinput_vibration = 0;
    bool xinput_vibration_applied = false;
    std::int64_t xinput_next_scan = 0;
    std::function<std::int64_t()> clock = steady_ns;

    SimulatedPads* simulated = nullptr;
    std::set<std::string> rejected;  // the manager's own

    // --- under the lock ---------------------------------------------------

    void choose_active() {
        active_pad = nullptr;
        for (const auto& pad : pads) {
            if (pad->finished || !pad->report) continue;
            if (active_pad == nullptr || pad->last_activity > active_pad->last_activity ||
                (pad->last_activity == active_pad->last_activity && pad->id < active_pad->id)) {
                active_pad = pad.get();
            }
        }
    }

    bool holds(const HidPad* pad) const {
        return std::any_of(pads.begin(), pads.end(), [&](const auto& p) { return p.get() == pad; });
    }

    // --- threads -----------------------------------------------------------

    void run_manager() {
        while (!stopping) {
            std::set<std::string> known = rejected;
            std::vector<std::unique_ptr<HidPad>> gone;
            {
                std::lock_guard<std::mutex> hold(lock);
                for (auto& pad : pads) {
                    if (pad->finished) {
                        if (active_pad == pad.get()) active_pad = nullptr;
                        gone.push_back(std::move(pad));
                    }
                }
                std::erase(pads, nullptr);
                for (const auto& pad : pads) known.insert(pad->path);
                if (active_pad == nullptr) choose_active();
            }
            gone.clear();  // joins readers that have ended, without the lock

            const std::set<std::string> before = known;
            std::vector<pads::OpenedPad> found =
                simulated ? open_simulated(known) : pads::enumerate_hid_pads(known, stop);
            for (const std::string& path : known) {
                if (before.count(path) == 0) rejected.insert(path);
            }
            for (pads::OpenedPad& opened : found) {
                auto pad = std::make_unique<HidPad>();
                pad->path = opened.path;
                pad->opened = std::move(opened);
                HidPad* raw = pad.get();
                {
                    std::lock_guard<std::mutex> hold(lock);
                    raw->id = next_pad_id++;
                    pads.push_back(std::move(pad));
                }
                raw->reader = std::thread([this, raw] {
                    run_reader(*raw);
                    raw->finished = true;
                    if (simulated) simulated->reader_ended(raw->path);
                });
            }

            std::unique_lock<std::mutex> hold(manager_signal->lock);
            manager_signal->changed.wait_for(hold, std::chrono::milliseconds(1000), [&] {
                return stopping.load() || manager_signal->set;
            });
            manager_signal->set = false;  // an auto-reset event
        }
    }

    std::vector<pads::OpenedPad> open_simulated(std::set<std::string>& known) {
        std::vector<pads::OpenedPad> found;
        for (const SimHidDevice& device : simulated->hid_devices()) {
            if (known.count(device.path) != 0) continue;
            auto io = pads::open_simulated_pad(device.path, stop);
            if (!io) continue;  // tried again at the next scan
            pads::OpenedPad pad;
            pad.path = device.path;
            pad.io = std::move(io);
            pad.model = device.model;
            pad.bluetooth = device.bluetooth;
            pad.writable = true;
            pad.input_report_length = static_cast<std::uint32_t>(device.input_report_length);
            pad.output_report_length = static_cast<std::uint32_t>(device.output_report_length);
            pad.name_suffix = " [simulated " + device.name + "]";
            found.push_back(std::move(pad));
        }
        return found;
    }

    void write_output(HidPad& pad, std::uint16_t request) {
        const pads::OpenedPad& o = pad.opened;
        if (!o.writable) return;
        const std::vector<std::uint8_t> report = build_pad_output_report(
            o.model, o.bluetooth, o.output_report_length, request >= 256 ? 1 : 0,
            static_cast<std::uint8_t>(request & 0xFF));
        if (!report.empty()) o.io->write(report);
    }

    void run_reader(HidPad& pad) {
        const pads::OpenedPad& o = pad.opened;
        const std::string name = std::string(pad_model_name(o.model)) +
                                 (o.bluetooth ? " (Bluetooth" : " (USB") +
                                 (o.writable ? ")" : ", vibration unavailable)") + o.name_suffix;
        std::vector<std::uint8_t> buffer;
        {
            std::lock_guard<std::mutex> hold(lock);
            pad.report = PadReport{Sv2PadState{}, name};
            if (active_pad == nullptr) active_pad = &pad;
        }
        if (simulated) simulated->pad_opened(pad.path);
        o.io->wake();  // the first thing written is the pad's current request
        while (true) {
            const pads::PadEvent event = o.io->wait(buffer);
            if (event == pads::PadEvent::Ended) break;
            if (event == pads::PadEvent::Stop) {
                o.io->cancel();
                write_output(pad, 0);  // motors off
                break;
            }
            if (event == pads::PadEvent::Wake) {
                std::uint16_t request = 0;
                {
                    std::lock_guard<std::mutex> hold(lock);
                    if (active_pad == &pad) request = vibration;
                }
                write_output(pad, request);
                continue;
            }
            const std::optional<Sv2PadState> state = parse_pad_report(o.model, o.bluetooth, buffer);
            if (!state) continue;
            HidPad* previous = nullptr;
            {
                std::lock_guard<std::mutex> hold(lock);
                pad.report = PadReport{*state, name};
                if (pad_state_shows_activity(*state)) {
                    pad.last_activity = steady_ns();
                    if (active_pad != &pad) previous = active_pad;
                    active_pad = &pad;
                }
            }
            if (previous != nullptr) {
                // The old pad stops its motors, this one takes the request over.
                std::lock_guard<std::mutex> hold(lock);
                if (holds(previous) && !previous->finished) previous->opened.io->wake();
                pad.opened.io->wake();
            }
            if (simulated) simulated->report_parsed(pad.path);
        }
        std::lock_guard<std::mutex> hold(lock);
        pad.report.reset();
        if (active_pad == &pad) {
            choose_active();  // without a report this pad is left out
            // The new player's pad takes the motor request over.
            if (active_pad != nullptr) active_pad->opened.io->wake();
        }
    }

    // --- XInput ------------------------------------------------------------

    std::uint32_t xinput_get(int slot, XInputGamepad& gamepad) {
        if (simulated) {
            std::uint32_t packet = 0;
            return simulated->xinput_state(slot, gamepad, packet);
        }
        return xinput->get_state(slot, gamepad);
    }

    std::optional<PadReport> poll_xinput() {
        if (!xinput && !simulated) return std::nullopt;
        XInputGamepad gamepad;
        bool have = false;
        if (xinput_slot >= 0) {
            if (xinput_get(xinput_slot, gamepad) == 0) {
                have = true;
            } else {
                xinput_slot = -1;
                xinput_vibration_applied = false;
            }
        }
        if (!have) {
            if (!simulated) {
                const std::int64_t now = clock();
                if (now < xinput_next_scan) return std::nullopt;
                xinput_next_scan = now + kXInputScanInterval;
            }
            for (int slot = 0; slot < 4 && !have; ++slot) {
                if (xinput_get(slot, gamepad) == 0) {
                    xinput_slot = slot;
                    have = true;
                }
            }
            if (!have) return std::nullopt;
        }
        PadReport report{pad_state_from_xinput(gamepad),
                         "XInput pad " + std::to_string(xinput_slot)};
        if (simulated) report.name += " [simulated xinput" + std::to_string(xinput_slot) + "]";
        return report;
    }

    std::uint32_t xinput_set(int slot, const XInputVibration& v) {
        if (simulated) return simulated->xinput_vibration(slot, v);
        return xinput->set_state(slot, v);
    }
};

ControllerDevice::ControllerDevice(SimulatedPads* simulated_pads)
    : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.simulated = simulated_pads;
    if (simulated_pads) {
        d.manager_signal = &simulated_pads->change_signal();
    } else {
        d.xinput = pads::load_xinput();
    }
    d.manager = std::thread([&d] { d.run_manager(); });
}

ControllerDevice::ControllerDevice(std::unique_ptr<pads::XInputApi> xinput,
                                   std::function<std::int64_t()> now_ns)
    : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.xinput = std::move(xinput);
    if (now_ns) d.clock = std::move(now_ns);
    d.manager = std::thread([&d] { d.run_manager(); });
}

ControllerDevice::~ControllerDevice() {
    Impl& d = *impl_;
    d.stopping = true;
    d.stop->set();
    { std::lock_guard<std::mutex> hold(d.manager_signal->lock); }
    d.manager_signal->changed.notify_all();
    d.manager.join();
    std::vector<std::unique_ptr<HidPad>> pads;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        d.active_pad = nullptr;
    }
    // Each reader sees the stop, turns its motors off and ends; joined here.
    for (auto& pad : d.pads) {
        if (pad->reader.joinable()) pad->reader.join();
    }
    d.pads.clear();
    if (d.xinput_slot >= 0 && d.xinput_vibration_applied && d.xinput_vibration != 0 &&
        (d.simulated || (d.xinput && d.xinput->can_set_state()))) {
        d.xinput_set(d.xinput_slot, xinput_vibration(0, 0));
    }
}

std::optional<PadReport> ControllerDevice::poll() {
    Impl& d = *impl_;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        if (d.active_pad != nullptr && d.active_pad->report) return d.active_pad->report;
    }
    return d.poll_xinput();
}

void ControllerDevice::set_vibration(std::uint8_t small, std::uint8_t large) {
    Impl& d = *impl_;
    const auto request = static_cast<std::uint16_t>(small << 8 | large);
    bool hid_active = false;
    {
        std::lock_guard<std::mutex> hold(d.lock);
        if (request != d.vibration) {
            d.vibration = request;
            if (d.active_pad != nullptr) d.active_pad->opened.io->wake();
        }
        hid_active = d.active_pad != nullptr;
    }
    if (hid_active) {
        d.xinput_vibration_applied = false;
        return;
    }
    if (d.xinput_slot < 0) {
        d.xinput_vibration_applied = false;
        return;
    }
    if (!d.simulated && !(d.xinput && d.xinput->can_set_state())) return;
    if (d.xinput_vibration_applied && request == d.xinput_vibration) return;
    if (d.xinput_set(d.xinput_slot, xinput_vibration(small, large)) == 0) {
        d.xinput_vibration = request;
        d.xinput_vibration_applied = true;
    }
}

std::unique_ptr<ControllerDevice> make_controller_device(SimulatedPads* simulated_pads) {
    return std::make_unique<ControllerDevice>(simulated_pads);
}

}  // namespace tovik
