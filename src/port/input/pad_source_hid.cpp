// The maker's HID pads as a pad source: a manager thread finds them (the
// system's HID devices, or the simulated pads' server ends) and each pad is
// read on a thread of its own, so polling never waits on a device.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "pad_platform.h"
#include "pad_source.h"
#include "simulated_pads.h"

namespace tovik::pads {

namespace {

std::int64_t hid_pad_steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct HidPad {
    std::string path;
    OpenedPad opened;
    std::optional<PadReport> report;
    std::int64_t last_activity = 0;
    std::uint64_t id = 0;
    std::atomic<bool> finished{false};
    std::thread reader;

    ~HidPad() {
        if (reader.joinable()) reader.join();
    }
};

class HidPadSource final : public PadSource {
public:
    explicit HidPadSource(SimulatedPads* simulated) : simulated_(simulated) {
        if (simulated_) manager_signal_ = &simulated_->change_signal();
        manager_ = std::thread([this] { run_manager(); });
    }

    ~HidPadSource() override {
        stopping_ = true;
        stop_->set();
        { std::lock_guard<std::mutex> hold(manager_signal_->lock); }
        manager_signal_->changed.notify_all();
        manager_.join();
        {
            std::lock_guard<std::mutex> hold(lock_);
            active_pad_ = nullptr;
        }
        // Each reader sees the stop, turns its motors off and ends; joined here.
        for (auto& pad : pads_) {
            if (pad->reader.joinable()) pad->reader.join();
        }
        pads_.clear();
    }

    std::string_view kind() const override { return simulated_ ? "simulated HID" : "HID"; }

    std::optional<PadReport> poll() override {
        std::lock_guard<std::mutex> hold(lock_);
        if (active_pad_ != nullptr && active_pad_->report) return active_pad_->report;
        return std::nullopt;
    }

    bool holds_pad() override {
        std::lock_guard<std::mutex> hold(lock_);
        return active_pad_ != nullptr && active_pad_->report.has_value();
    }

    void set_vibration(std::uint16_t request, bool owner) override {
        const std::uint16_t wanted = owner ? request : 0;
        std::lock_guard<std::mutex> hold(lock_);
        if (wanted == vibration_) return;
        vibration_ = wanted;
        if (active_pad_ != nullptr) active_pad_->opened.io->wake();
    }

private:
    // --- under the lock ---------------------------------------------------

    void choose_active() {
        active_pad_ = nullptr;
        for (const auto& pad : pads_) {
            if (pad->finished || !pad->report) continue;
            if (active_pad_ == nullptr || pad->last_activity > active_pad_->last_activity ||
                (pad->last_activity == active_pad_->last_activity && pad->id < active_pad_->id)) {
                active_pad_ = pad.get();
            }
        }
    }

    bool holds(const HidPad* pad) const {
        return std::any_of(pads_.begin(), pads_.end(),
                           [&](const auto& p) { return p.get() == pad; });
    }

    // --- threads -----------------------------------------------------------

    void run_manager() {
        while (!stopping_) {
            std::set<std::string> known = rejected_;
            std::vector<std::unique_ptr<HidPad>> gone;
            {
                std::lock_guard<std::mutex> hold(lock_);
                for (auto& pad : pads_) {
                    if (pad->finished) {
                        if (active_pad_ == pad.get()) active_pad_ = nullptr;
                        gone.push_back(std::move(pad));
                    }
                }
                std::erase(pads_, nullptr);
                for (const auto& pad : pads_) known.insert(pad->path);
                if (active_pad_ == nullptr) choose_active();
            }
            gone.clear();  // joins readers that have ended, without the lock

            const std::set<std::string> before = known;
            std::vector<OpenedPad> found =
                simulated_ ? open_simulated(known) : enumerate_hid_pads(known, stop_);
            for (const std::string& path : known) {
                if (before.count(path) == 0) rejected_.insert(path);
            }
            for (OpenedPad& opened : found) {
                auto pad = std::make_unique<HidPad>();
                pad->path = opened.path;
                pad->opened = std::move(opened);
                HidPad* raw = pad.get();
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    raw->id = next_pad_id_++;
                    pads_.push_back(std::move(pad));
                }
                raw->reader = std::thread([this, raw] {
                    run_reader(*raw);
                    raw->finished = true;
                    if (simulated_) simulated_->reader_ended(raw->path);
                });
            }

            std::unique_lock<std::mutex> hold(manager_signal_->lock);
            manager_signal_->changed.wait_for(hold, std::chrono::milliseconds(1000), [&] {
                return stopping_.load() || manager_signal_->set;
            });
            manager_signal_->set = false;  // an auto-reset event
        }
    }

    std::vector<OpenedPad> open_simulated(std::set<std::string>& known) {
        std::vector<OpenedPad> found;
        for (const SimHidDevice& device : simulated_->hid_devices()) {
            if (known.count(device.path) != 0) continue;
            auto io = open_simulated_pad(device.path, stop_);
            if (!io) continue;  // tried again at the next scan
            OpenedPad pad;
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

    static void write_output(HidPad& pad, std::uint16_t request) {
        const OpenedPad& o = pad.opened;
        if (!o.writable) return;
        const std::vector<std::uint8_t> report = build_pad_output_report(
            o.model, o.bluetooth, o.output_report_length, request >= 256 ? 1 : 0,
            static_cast<std::uint8_t>(request & 0xFF));
        if (!report.empty()) o.io->write(report);
    }

    void run_reader(HidPad& pad) {
        const OpenedPad& o = pad.opened;
        const std::string name = std::string(pad_model_name(o.model)) +
                                 (o.bluetooth ? " (Bluetooth" : " (USB") +
                                 (o.writable ? ")" : ", vibration unavailable)") + o.name_suffix;
        std::vector<std::uint8_t> buffer;
        {
            std::lock_guard<std::mutex> hold(lock_);
            pad.report = PadReport{Sv2PadState{}, name};
            if (active_pad_ == nullptr) active_pad_ = &pad;
        }
        if (simulated_) simulated_->pad_opened(pad.path);
        o.io->wake();  // the first thing written is the pad's current request
        while (true) {
            const PadEvent event = o.io->wait(buffer);
            if (event == PadEvent::Ended) break;
            if (event == PadEvent::Stop) {
                o.io->cancel();
                write_output(pad, 0);  // motors off
                break;
            }
            if (event == PadEvent::Wake) {
                std::uint16_t request = 0;
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    if (active_pad_ == &pad) request = vibration_;
                }
                write_output(pad, request);
                continue;
            }
            const std::optional<Sv2PadState> state = parse_pad_report(o.model, o.bluetooth, buffer);
            if (!state) continue;
            HidPad* previous = nullptr;
            {
                std::lock_guard<std::mutex> hold(lock_);
                pad.report = PadReport{*state, name};
                if (pad_state_shows_activity(*state)) {
                    pad.last_activity = hid_pad_steady_ns();
                    if (active_pad_ != &pad) previous = active_pad_;
                    active_pad_ = &pad;
                }
            }
            if (previous != nullptr) {
                // The old pad stops its motors, this one takes the request over.
                std::lock_guard<std::mutex> hold(lock_);
                if (holds(previous) && !previous->finished) previous->opened.io->wake();
                pad.opened.io->wake();
            }
            if (simulated_) simulated_->report_parsed(pad.path);
        }
        std::lock_guard<std::mutex> hold(lock_);
        pad.report.reset();
        if (active_pad_ == &pad) {
            choose_active();  // without a report this pad is left out
            // The new player's pad takes the motor request over.
            if (active_pad_ != nullptr) active_pad_->opened.io->wake();
        }
    }

    std::mutex lock_;  // pads_, active_pad_, reports, last_activity, vibration_, next_pad_id_
    std::vector<std::unique_ptr<HidPad>> pads_;
    HidPad* active_pad_ = nullptr;
    std::shared_ptr<PadStop> stop_ = make_pad_stop();
    std::uint16_t vibration_ = 0;
    std::uint64_t next_pad_id_ = 0;

    // The manager's wait: its own signal, or the simulated pads' change signal.
    SimChangeSignal own_signal_;
    SimChangeSignal* manager_signal_ = &own_signal_;
    std::atomic<bool> stopping_{false};

    SimulatedPads* simulated_ = nullptr;
    std::set<std::string> rejected_;  // the manager's own
    std::thread manager_;             // last: started once everything above is made
};

}  // namespace

std::unique_ptr<PadSource> make_hid_pad_source(SimulatedPads* simulated) {
    return std::make_unique<HidPadSource>(simulated);
}

}  // namespace tovik::pads
