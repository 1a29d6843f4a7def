/*
 * Decides whether a hit by a moving object is reported to the actor, and with which code. The hit
 * object's owner, activity and motion are fetched through host callbacks, and a missing owner, an
 * inactive object or zero motion ends the check quietly. The coming-down test runs first, and the
 * strike test only when it yields no code.
 */
#include "actor_contact.h"

#include <cmath>
#include <stdexcept>

#include "host_slot.h"

namespace tovik {
namespace {

constexpr const char* kBundle = "ActorContactHost";

[[noreturn]] void fail(const char* message) {
    throw std::runtime_error(message);
}

float v(float x) {
    if (!std::isfinite(x) || (x != 0.0f && !std::isnormal(x)))
        fail("Actor contact: unsupported nonfinite/subnormal arithmetic");
    return x;
}

}  // namespace

ActorContactResult detect_actor_contact(const ActorContactQuery& query,
                                        const ActorContactHost& h) {
    ActorContactResult result;
    if (!query.hit) return result;
    // Checks the callbacks before calling any, so an incomplete host fails before set_surface can
    // take effect.
    if (query.destination == 0 || !h.hit_object || !h.object_owner || !h.object_active ||
        !h.object_motion || !h.set_surface || !h.contact_normal_z || !h.standing_object ||
        !h.own_motion || !h.contact_normal || !h.report_contact)
        fail("Actor contact: complete live host and destination required");
    const std::uint64_t source = host_slot(h.hit_object, kBundle, "hit_object")();
    if (source == 0) fail("Actor contact: successful hit has no source object");
    const std::uint64_t owner = host_slot(h.object_owner, kBundle, "object_owner")(source);
    if (owner == 0) return result;
    if (!host_slot(h.object_active, kBundle, "object_active")(source)) return result;
    const std::array<float, 4> m = host_slot(h.object_motion, kBundle, "object_motion")(owner);
    for (const float c : m) v(c);
    if (m[0] == 0.0f && m[1] == 0.0f && m[2] == 0.0f && m[3] == 0.0f) return result;
    host_slot(h.set_surface, kBundle, "set_surface")(query.surface);
    std::uint16_t code = 0;
    if (m[2] < -0.01f) {
        const float n = v(host_slot(h.contact_normal_z, kBundle, "contact_normal_z")());
        if (n < -0.9397f) {
            const auto standing = host_slot(h.standing_object, kBundle, "standing_object");
            // An object the actor is standing on is not one coming down onto it; it still goes
            // through the strike test.
            if (standing(0) != source && standing(1) != source && standing(2) != source)
                code = 1282;
        }
    }
    if (code == 0) {
        const std::array<float, 4> o = host_slot(h.own_motion, kBundle, "own_motion")();
        std::array<float, 4> d{};
        for (int k = 0; k < 4; ++k) d[k] = v(v(m[k]) - v(o[k]));
        const std::array<float, 4> k = host_slot(h.contact_normal, kBundle, "contact_normal")();
        for (const float c : k) v(c);
        // Relative motion along the contact normal. With normal (0, 1, 0) and a difference of 35
        // in y, s is 35 and gives 1281; exactly 30 reports nothing.
        const float s = v(v(v(k[1] * d[1]) + v(k[0] * d[0])) + v(k[2] * d[2]));
        if (!(s > 30.0f)) return result;
        code = 1281;
    }
    result.present = 1;
    result.event = {query.destination, source, code, 1};
    host_slot(h.report_contact, kBundle, "report_contact")(result.event);
    return result;
}

}  // namespace tovik
