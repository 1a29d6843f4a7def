/*
 * Sorts the results of device calls into success, ordinary failure and device loss, and keeps the
 * loss state in one process-wide record of atomics. A checked call first passes the injection
 * countdown, which may replace its result, and then the test that throws. The mark stays set until
 * clear_device_loss, so later losses before that are not counted again.
 */
#include "device_lost.h"

#include <atomic>
#include <cstdio>

namespace tovik {
namespace {

struct DeviceLossRecord {
    std::atomic<bool> lost{false};
    std::atomic<const char*> lost_at{nullptr};
    std::atomic<std::uint64_t> loss_count{0};
    std::atomic<std::int64_t> injection_countdown{-1};
    std::atomic<const char*> injection_label{nullptr};
    std::atomic<const char*> forced_label{nullptr};
};

DeviceLossRecord& record() {
    static DeviceLossRecord instance;
    return instance;
}

const char* printable(const char* label) { return label ? label : "unnamed step"; }

}  // namespace

bool is_device_loss_result(std::int32_t result) {
    const auto code = static_cast<std::uint32_t>(result);
    return code == device_removed_result || code == device_hung_result ||
           code == device_reset_result || code == driver_internal_error_result;
}

std::string step_failure_message(const char* label, std::string_view result_text) {
    std::string message = printable(label);
    message += " failed (";
    message += result_text;
    message += ')';
    return message;
}

std::string hresult_message(const char* label, std::int32_t result) {
    // Narrowing to 32 bits first stops sign extension where long has 64 bits, so at most eight
    // digits are printed.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%lx",
                  static_cast<unsigned long>(static_cast<std::uint32_t>(result)));
    return step_failure_message(label, std::string("HRESULT 0x") + digits);
}

bool mark_device_lost(const char* label) {
    DeviceLossRecord& r = record();
    // The exchange lets a single caller win: only the first mark stores its label and raises the
    // count.
    const bool was_lost = r.lost.exchange(true);
    if (!was_lost) {
        r.lost_at.store(label);
        r.loss_count.fetch_add(1);
    }
    return was_lost;
}

std::int32_t inject_device_loss(std::int32_t result, const char* label) {
    DeviceLossRecord& r = record();
    std::int64_t seen = r.injection_countdown.load();
    // Takes one step off the countdown, retrying with the reloaded value when another thread
    // changed it. Armed with 2, three calls see 2, 1 and 0; the third is the loss and leaves -1,
    // which is the disarmed state.
    while (seen >= 0 && !r.injection_countdown.compare_exchange_weak(seen, seen - 1)) {
    }
    if (seen == 0) {
        // Only a loss this injection causes names the arming label; a loss
        // already pending keeps its own story.
        if (!r.lost.load()) {
            const char* armed = r.injection_label.load();
            r.forced_label.store(armed);
        }
        mark_device_lost(label);
        return static_cast<std::int32_t>(device_removed_result);
    }
    if (is_device_loss_result(result)) mark_device_lost(label);
    return result;
}

void check_hresult(std::int32_t result, const char* label) {
    if (result >= 0) return;
    if (is_device_loss_result(result)) {
        // Does nothing more when inject_device_loss has already marked this loss.
        mark_device_lost(label);
        throw DeviceLost(static_cast<std::uint32_t>(result), hresult_message(label, result));
    }
    throw std::runtime_error(hresult_message(label, result));
}

void check_device_hresult(std::int32_t result, const char* label) {
    check_hresult(inject_device_loss(result, label), label);
}

void arm_device_loss_injection(std::int64_t countdown, const char* label) {
    DeviceLossRecord& r = record();
    // Label first, so a call that reaches the end of the new countdown finds its label in place.
    r.injection_label.store(label);
    r.injection_countdown.store(countdown < 0 ? -1 : countdown);
}

void disarm_device_loss_injection() { record().injection_countdown.store(-1); }

bool device_loss_marked() { return record().lost.load(); }

const char* device_lost_at() {
    const char* at = record().lost_at.load();
    return at ? at : "?";
}

const char* device_loss_forced_label() {
    DeviceLossRecord& r = record();
    return r.lost.load() ? r.forced_label.load() : nullptr;
}

std::uint64_t device_loss_count() { return record().loss_count.load(); }

std::int64_t device_loss_injection_countdown() { return record().injection_countdown.load(); }

void clear_device_loss() {
    DeviceLossRecord& r = record();
    // The label goes before the mark: in the other order, a loss injected between the two stores
    // could have its label erased.
    r.forced_label.store(nullptr);
    r.lost.store(false);
}

}  // namespace tovik
