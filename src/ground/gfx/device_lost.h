#pragma once
// Device-loss checks: every checked result of a display device call passes
// through here. A failure becomes an exception with a uniform message; the
// four results that mean the device is gone are recorded once in a
// process-wide record and raise `tovik::DeviceLost`. A test countdown can turn
// the N-th checked call after arming into a loss.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tovik {

// The display device is gone; its owner drops it and makes a new one.
class DeviceLost : public std::runtime_error {
public:
    DeviceLost(std::uint32_t result, const std::string& message)
        : std::runtime_error(message), result_(result) {}
    std::uint32_t result() const { return result_; }

private:
    std::uint32_t result_;
};

// Results that mean a lost device (DXGI removed, hung, reset, driver error).
inline constexpr std::uint32_t device_removed_result = 0x887A0005u;
inline constexpr std::uint32_t device_hung_result = 0x887A0006u;
inline constexpr std::uint32_t device_reset_result = 0x887A0007u;
inline constexpr std::uint32_t driver_internal_error_result = 0x887A0020u;

bool is_device_loss_result(std::int32_t result);

// label + " failed (" + result_text + ")": the one shape of every failure
// message of the graphics layer, whatever formatter named the result.
std::string step_failure_message(const char* label, std::string_view result_text);
// label + " failed (HRESULT 0x" + lower-case hexadecimal without padding + ")".
std::string hresult_message(const char* label, std::int32_t result);

// Marks a loss; returns whether one was already marked. Labels are static
// texts: the record keeps the pointer.
bool mark_device_lost(const char* label);
// The countdown step, then the loss test; returns the (possibly replaced)
// result.
std::int32_t inject_device_loss(std::int32_t result, const char* label);
// Loss results raise DeviceLost, other negative results a runtime error;
// 0 and above return.
void check_hresult(std::int32_t result, const char* label);
// check_hresult(inject_device_loss(result, label), label).
void check_device_hresult(std::int32_t result, const char* label);

// Arms the countdown: the (countdown + 1)-th checked call after this is an
// injected loss. The label is stored before the countdown.
void arm_device_loss_injection(std::int64_t countdown, const char* label);
void disarm_device_loss_injection();

bool device_loss_marked();
// Label of the call that marked the last loss, "?" when none was recorded.
const char* device_lost_at();
// The arming label of an injected loss while that loss is marked, else null.
const char* device_loss_forced_label();
std::uint64_t device_loss_count();
std::int64_t device_loss_injection_countdown();
// What a device re-creation does before each attempt: forget the forced
// label and the mark (lost_at and the count are kept).
void clear_device_loss();

}  // namespace tovik
