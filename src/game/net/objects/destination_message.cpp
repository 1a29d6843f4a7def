/*
 * Copies, packs and receives the message that steers a character to a point on a plane. Packing
 * compares the point with a kept copy of the last message packed, then writes 40 bytes either in
 * world terms or in the frame of a target object. Receiving rebuilds the message on the console
 * stack, undoes the target frame where the marker word says so, posts the message to the object
 * and destroys it. The two target routines are inverses, so their scales, offsets and signs must
 * change together.
 */
#include "destination_message.h"

#include "console_net_steps.h"
#include "game_messages.h"
#include "message_class_support.h"
#include "transform_nodes.h"

#include <array>
#include <bit>
#include <cmath>

namespace tovik::lan {

using namespace console_words;

namespace {

constexpr std::uint32_t kActionType = 0x55D480;
constexpr std::uint32_t kPrevious = 0x55A228;
constexpr std::uint32_t kRegistration = 0x55A210;
constexpr std::uint32_t kTag = 0x4BDD08;
constexpr std::uint32_t kNetMapSlot = 0x3FBB10;
constexpr std::uint32_t kLookupById = 0x40C540;

float rf(LevelLoadMemory& m, std::uint32_t a) {
    return std::bit_cast<float>(rd(m, a));
}
void wf(LevelLoadMemory& m, std::uint32_t a, float v) {
    wr(m, a, std::bit_cast<std::uint32_t>(v));
}
using Vec = std::array<float, 4>;
Vec row(const TransformMatrix& matrix, int r) {
    const auto at = static_cast<std::size_t>(4 * r);
    return {matrix[at], matrix[at + 1], matrix[at + 2], matrix[at + 3]};
}
float dot3(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// The plane distance carried into another frame: the plane through the
// point m·n moved by the translation t.
float moved_distance(const Vec& n, const Vec& t, float m) {
    // The result keeps the sign for which n·x plus the distance is 0 on the plane, and n must have
    // unit length. With n (0, 1, 0), m -3 and t (0, 2, 0), a plane at height 3 moves to height 5
    // and the result is -5.
    return -(n[0] * (t[0] - m * n[0]) + n[1] * (t[1] - m * n[1]) + n[2] * (t[2] - m * n[2]));
}
std::int32_t signed_half(std::uint32_t v) {
    return static_cast<std::int16_t>(v & 0xFFFF);
}

}  // namespace

std::uint32_t saturating_half(float value) {
    // The bounds come first because converting a float outside the 32-bit range is undefined in
    // C++. Inside it the value wraps rather than saturates: -8192.0 gives 0xE000, which
    // signed_half turns back into -8192, and 70000.0 gives 4464.
    if (std::isnan(value) || value >= 2147483648.0f) return 0xFFFF;
    if (value <= -2147483648.0f) return 0;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(value)) & 0xFFFF;
}

std::uint32_t clone_destination_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message) {
    const std::uint32_t copy = clone_header(m, h, message, 96, 0x4BDDE8, 1038);
    if (copy == 0) return 0;
    wr(m, copy, net::kActionMessageClass);
    wr(m, copy + 36, rd(m, message + 36));
    wr(m, copy + 40, rd(m, message + 40, 1), 1);
    copy_words(m, copy, message, 48, 88);
    wr(m, copy, kDestinationClass);
    wr(m, copy + 12, rd(m, message + 12));
    return copy;
}

std::uint32_t destroy_destination_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                      std::uint32_t flags) {
    return destroy_derived_message(m, h, message, flags, kDestinationClass,
                                   net::kActionMessageClass);
}

void destination_to_target(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                           std::uint32_t target, std::uint32_t buffer) {
    const TransformMatrix world = transform_world_matrix(m, h, rd(m, target + 80));
    const Vec c = row(world, 0), f = row(world, 1), d = row(world, 2), e = row(world, 3);
    // Translation of the inverse transform, which holds only while the three axis rows are unit
    // length and at right angles. With unrotated axes and the target at (10, 0, 0), t is (-10, 0,
    // 0) and the point (12, 0, 5) is sent as (2, 0, 5).
    Vec t = e;
    if (!(e[0] == 0.0f && e[1] == 0.0f && e[2] == 0.0f))
        t = {-dot3(c, e), -dot3(f, e), -dot3(d, e), e[3]};
    const Vec p = {rf(m, message + 48), rf(m, message + 52), rf(m, message + 56), 0};
    wf(m, buffer + 8, dot3(c, p) + t[0]);
    wf(m, buffer + 12, dot3(f, p) + t[1]);
    wf(m, buffer + 16, dot3(d, p) + t[2]);
    wr(m, buffer + 20, rd(m, target + 12));
    const Vec n = {rf(m, message + 64), rf(m, message + 68), rf(m, message + 72), 0};
    const Vec turned = {dot3(c, n), dot3(f, n), dot3(d, n), 0};
    const float distance = moved_distance(turned, t, rf(m, message + 76));
    // Normal x goes in the low half and y in the high half, with 1.0 as 0x4000; z stays a full
    // float.
    wr(m, buffer + 24,
       (saturating_half(turned[1] * 16384.0f) << 16) | saturating_half(turned[0] * 16384.0f));
    wf(m, buffer + 28, turned[2]);
    wf(m, buffer + 32, distance);
    // Marks the relative form. A plain weight of 0 to 1 packs to at most 0x8000, so it cannot be
    // mistaken for this.
    wr(m, buffer + 38, 0xFFFF, 2);
}

std::uint32_t pack_destination_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                   std::uint32_t key, std::uint32_t type_slot, std::uint32_t size,
                                   std::uint32_t buffer) {
    // The first call compares against a blank message with its point at the origin, so a first
    // destination of exactly (0, 0, 0) is refused.
    if (rd(m, kPrevious) == 0) {
        std::uint32_t blank = 0;
        {
            const NetInterruptLock lock(m, h);
            blank = host_call(h, m, console::kAllocate, 0, 96, kTag, 709);
        }
        if (blank != 0) {
            construct_message(m, h, blank, kActionType);
            wr(m, blank, net::kActionMessageClass);
            wr(m, blank + 36, 0);
            wr(m, blank + 40, 13, 1);
            for (std::uint32_t offset = 48; offset <= 88; offset += 4) wr(m, blank + offset, 0);
            wr(m, blank, kDestinationClass);
        }
        wr(m, kPrevious, blank);
    }
    const std::uint32_t previous = rd(m, kPrevious);
    if (previous != 0) {
        bool same = true;
        // Only the point counts: a new heading, weight, plane or target alone sends nothing. Both
        // points are as the message holds them, before any change to the target's frame.
        for (std::uint32_t offset = 48; offset <= 56; offset += 4)
            same = same && rf(m, message + offset) == rf(m, previous + offset);
        if (same) return 0xFFFFFFFFu;
    }
    // Refused before the kept copy changes, so the same destination can be packed again with a
    // larger buffer.
    if (size < 40 || buffer == 0) return 0xFFFFFFFFu;
    net::write_message_12(m, h, net::Message12Kind::first, message, key, 0, size, buffer);
    const std::uint32_t target = rd(m, message + 88);
    if (target != 0 && rd(m, target + 80) != 0 && rd(m, target + 84) != 0) {
        destination_to_target(m, h, message, target, buffer);
    } else {
        for (std::uint32_t i = 0; i < 3; ++i)
            wr(m, buffer + 8 + 4 * i, rd(m, message + 48 + 4 * i));
        for (std::uint32_t i = 0; i < 4; ++i)
            wr(m, buffer + 20 + 4 * i, rd(m, message + 64 + 4 * i));
        wr(m, buffer + 38, saturating_half(rf(m, message + 84) * 32768.0f), 2);
    }
    // Heading keeps 1/8192 steps and survives the trip only from -4 up to just under 4: 1.5
    // travels as 12288, -1.5 as 0xD000.
    wr(m, buffer + 36, saturating_half(rf(m, message + 80) * 8192.0f), 2);
    std::uint32_t result = 0xFFFFFFFFu;
    if (type_slot != 0) {
        wr(m, type_slot, rd(m, kRegistration));
        result = 40;
    }
    {
        const NetInterruptLock lock(m, h);
        if (previous != 0) {
            host_call(h, m, virtual_of(m, previous, 8), previous, 0xFFFFFFFFu);
            host_call(h, m, console::kFree, 0, previous, kTag, 867);
        }
    }
    // The old copy is already freed, so this word must be replaced. If the clone gives 0, the next
    // call starts from a blank again.
    wr(m, kPrevious, host_call(h, m, virtual_of(m, message, 12), message));
    return result;
}

void destination_from_target(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                             std::uint32_t wire, std::uint32_t scratch) {
    const std::uint32_t packed = rd(m, wire + 24);
    Vec n = {static_cast<float>(signed_half(packed)) * (1.0f / 16384.0f),
             static_cast<float>(signed_half(packed >> 16)) * (1.0f / 16384.0f), rf(m, wire + 28),
             0};
    // Truncating x and y to 16 bits leaves the normal slightly off unit length, which
    // moved_distance relies on.
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const float inverse = 1.0f / length;
    for (int i = 0; i < 3; ++i) n[static_cast<std::size_t>(i)] *= inverse;
    float distance = rf(m, wire + 32);
    Vec p = {rf(m, message + 48), rf(m, message + 52), rf(m, message + 56), rf(m, message + 60)};
    const std::uint32_t key = rd(m, wire + 20);
    if (key != 0xFFFFFFFFu) {
        wr(m, scratch, key);
        if (const std::uint32_t object = host_call(h, m, kLookupById, scratch); object != 0) {
            if (const std::uint32_t component = rd(m, object + 80); component != 0) {
                const TransformMatrix world = transform_world_matrix(m, h, component);
                const Vec c = row(world, 0), f = row(world, 1), d = row(world, 2),
                          e = row(world, 3);
                Vec turned{};
                Vec moved{};
                for (std::size_t i = 0; i < 4; ++i) {
                    turned[i] = n[0] * c[i] + n[1] * f[i] + n[2] * d[i];
                    moved[i] = p[0] * c[i] + p[1] * f[i] + p[2] * d[i] + p[3] * e[i];
                }
                // Uses the normal already turned to world axes and the target's own translation,
                // the reverse of the step made when packing.
                distance = moved_distance(turned, e, distance);
                p = moved;
                n = turned;
            }
            // Written only when the lookup finds an object; otherwise the 0 set by the receiver
            // stays.
            wr(m, message + 88, object);
        }
    }
    for (std::uint32_t i = 0; i < 4; ++i) wf(m, message + 48 + 4 * i, p[i]);
    for (std::uint32_t i = 0; i < 3; ++i) wf(m, message + 64 + 4 * i, n[i]);
    wf(m, message + 76, distance);
    // The marker took the place of the weight on the wire, so a relative destination gets full
    // weight.
    wf(m, message + 84, 1.0f);
}

std::uint32_t receive_destination_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t wire,
                                      std::uint32_t frame) {
    const Busy busy(m);
    if (!session_running(m)) return 40;
    // The 96-byte message ends at frame - 16, clear of the scratch word at frame - 8 used for the
    // key lookup.
    const std::uint32_t message = frame - 112;
    construct_received_message(m, h, message, kActionType, wire);
    wr(m, message, net::kActionMessageClass);
    const auto destroy = [&] {
        wr(m, message, net::kActionMessageClass);
        host_call(h, m, net::kDestroyMessage, message, 0);
    };
    try {
        wr(m, message + 36, 0);
        wr(m, message + 40, 13, 1);
        for (std::uint32_t i = 0; i < 3; ++i) wr(m, message + 48 + 4 * i, rd(m, wire + 8 + 4 * i));
        wf(m, message + 60, 1.0f);
        // In the relative form these words are the key, packed normal and distance, not a plain
        // plane. destination_from_target overwrites them, but takes its point from +48, so the
        // copying must come first.
        for (std::uint32_t i = 0; i < 4; ++i) wr(m, message + 64 + 4 * i, rd(m, wire + 20 + 4 * i));
        wf(m, message + 80, static_cast<float>(signed_half(rd(m, wire + 36, 2))) * 0x1.0p-13f);
        wf(m, message + 84, std::fmin(static_cast<float>(rd(m, wire + 38, 2)) * 0x1.0p-15f, 1.0f));
        wr(m, message + 88, 0);
        wr(m, message, kDestinationClass);
        if (rd(m, wire + 38, 2) == 0xFFFF) destination_from_target(m, h, message, wire, frame - 8);
        // With no slot for the key the message is dropped, and the wire size is still returned.
        if (const std::uint32_t slot = host_call(h, m, kNetMapSlot, rd(m, wire + 4)); slot != 0)
            host_call(h, m, net::kPostToObject, message, rd(m, slot), 0);
    } catch (...) {
        destroy();
        throw;
    }
    destroy();
    return 40;
}

}  // namespace tovik::lan
