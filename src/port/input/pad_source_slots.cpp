// Pads in numbered slots as a pad source, read by the polling thread itself:
// a slot in use is read at every poll and kept while it answers; without one
// the slots are scanned in order, at most once a rescan interval, since
// asking an empty XInput slot is slow.

#include <chrono>

#include "pad_source.h"

namespace tovik::pads {

namespace {

constexpr int kPadSlotCount = 4;

std::int64_t slot_pad_steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class SlotPadSource final : public PadSource {
public:
    SlotPadSource(std::string kind, std::unique_ptr<PadSlots> slots, std::int64_t rescan_ns,
                  std::function<std::int64_t()> now_ns)
        : kind_(std::move(kind)),
          slots_(std::move(slots)),
          rescan_ns_(rescan_ns),
          clock_(now_ns ? std::move(now_ns) : std::function<std::int64_t()>(slot_pad_steady_ns)) {}

    ~SlotPadSource() override {
        // Motors left running stop with the device.
        if (slot_ >= 0 && applied_ && sent_ != 0 && slots_->can_set_state()) {
            slots_->set_state(slot_, xinput_vibration(0, 0));
        }
    }

    std::string_view kind() const override { return kind_; }

    std::optional<PadReport> poll() override {
        XInputGamepad gamepad;
        bool have = false;
        if (slot_ >= 0) {
            if (slots_->get_state(slot_, gamepad) == 0) {
                have = true;
            } else {
                slot_ = -1;
                applied_ = false;
            }
        }
        if (!have) {
            if (rescan_ns_ > 0) {
                const std::int64_t now = clock_();
                if (now < next_scan_) return std::nullopt;
                next_scan_ = now + rescan_ns_;
            }
            for (int slot = 0; slot < kPadSlotCount && !have; ++slot) {
                if (slots_->get_state(slot, gamepad) == 0) {
                    slot_ = slot;
                    have = true;
                }
            }
            if (!have) return std::nullopt;
        }
        return PadReport{pad_state_from_xinput(gamepad), slots_->pad_name(slot_)};
    }

    bool holds_pad() override { return slot_ >= 0; }

    void set_vibration(std::uint16_t request, bool owner) override {
        if (slot_ < 0) {
            applied_ = false;
            return;
        }
        if (!slots_->can_set_state()) return;
        // A pad that is not the player's keeps its motors off.
        const std::uint16_t wanted = owner ? request : 0;
        if (!owner && !applied_) return;  // never driven: nothing to stop
        if (applied_ && wanted == sent_) return;
        const auto small = static_cast<std::uint8_t>(wanted >> 8);
        const auto large = static_cast<std::uint8_t>(wanted & 0xFF);
        if (slots_->set_state(slot_, xinput_vibration(small, large)) == 0) {
            sent_ = wanted;
            applied_ = true;
        }
    }

private:
    std::string kind_;
    std::unique_ptr<PadSlots> slots_;
    std::int64_t rescan_ns_;
    std::function<std::int64_t()> clock_;
    int slot_ = -1;
    std::uint16_t sent_ = 0;
    bool applied_ = false;
    std::int64_t next_scan_ = 0;
};

}  // namespace

std::unique_ptr<PadSource> make_slot_pad_source(std::string kind, std::unique_ptr<PadSlots> slots,
                                                std::int64_t rescan_ns,
                                                std::function<std::int64_t()> now_ns) {
    return std::make_unique<SlotPadSource>(std::move(kind), std::move(slots), rescan_ns,
                                           std::move(now_ns));
}

}  // namespace tovik::pads
