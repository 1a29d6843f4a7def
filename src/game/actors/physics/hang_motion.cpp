/*
 * Turns motion names into requests for the host and logs each one handed over, raises view
 * priorities together with a record of what was raised, and applies a pose to a four-component
 * vector through the shared checked arithmetic.
 */
#include "hang_motion.h"

#include <stdexcept>

#include "jump_vector.h"

namespace tovik {

const CheckedArithmetic kHangingArithmetic{"Actor hanging: nonfinite arithmetic", true};

ActorHangViewScope::ActorHangViewScope(bool& open) : open_(open) {
    // Throws before the flag is touched. The destructor of a scope that failed to open does not
    // run, so the outer scope's flag stays set.
    if (open_) throw std::runtime_error("Solo actor: nested jump/hang physical views");
    open_ = true;
}

ActorHangViewScope::~ActorHangViewScope() {
    open_ = false;
}

void raise_view_priority(ActorHangPhysicalView& view, std::uint32_t bit) {
    raise_motion_priority(view.motion_priority, bit);
    // The mask keeps the shift within 32 bits.
    view.raised_priority |= 1u << (bit & 31);
}

MotionTiming blend_timing(float blend) {
    return make_ledge_timing(blend, blend);
}

void install_hang_motion(HangMotionList& list, const ActorHangMotionHost& host,
                         std::string_view name, MotionInstallMode mode, const MotionTiming& timing,
                         const MotionEventBindings& bindings, std::uint64_t actor,
                         std::vector<MotionPhaseHook> timed_events) {
    const ActorMotionRegistration registration = host.register_slider(name);
    // Returning before the list entry is made keeps unresolved names out of the list.
    if (!registration.has_node) return;
    MotionRequest request = build_ledge_motion_request(registration, timing, bindings, actor);
    request.phase_hooks = std::move(timed_events);
    list.emplace_back(std::string(name), static_cast<std::int32_t>(mode));
    host.play_motion(request, mode);
}

std::array<float, 4> transform_by_pose(const std::array<float, 4>& v,
                                       const std::array<float, 4>& rotation,
                                       const std::array<float, 4>& translation) {
    const CheckedArithmetic& k = kHangingArithmetic;
    // Checked explicitly because the w = 1 path never reads translation[3].
    k.check(translation);
    const std::array<float, 4> r = rotate_jump_vector_checked(k, v, rotation);
    if (v[3] == 1.0f)
        return {k.add(r[0], translation[0]), k.add(r[1], translation[1]),
                k.add(r[2], translation[2]), 1.0f};
    // The translation is scaled by w: with w = 0.5 a translation of 4 adds 2, and with w = 0 only
    // the rotation remains.
    return {k.add(k.mul(translation[0], v[3]), r[0]), k.add(k.mul(translation[1], v[3]), r[1]),
            k.add(k.mul(translation[2], v[3]), r[2]), k.mul(translation[3], v[3])};
}

}  // namespace tovik
