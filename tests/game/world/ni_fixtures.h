#pragma once
// Population records of NI event objects and lights for the world tests, and
// a host that records what the world hands it.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ni_event_world.h"
#include "population.h"

namespace tovik::test {

inline std::uint32_t float_bits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

// Every entry of m has the bit pattern of want (row by row).
inline void expect_matrix_bits(const ZhMatrix& m, const std::array<std::uint32_t, 16>& want,
                               const char* name) {
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(float_bits(m[i / 4][i % 4]), want[i]) << name << " " << i;
}

// A position track of one key at `at` (tangents 0).
inline PopulationTrack ni_still_track(float x, float y, float z) {
    return PopulationTrack{10, 0.0f, {0.0f, x, y, z, 0, 0, 0, 0, 0, 0}};
}

// A straight move from `from` at time 0 to `to` at `seconds`, no loop.
inline PopulationTrack ni_move_track(std::array<float, 3> from, std::array<float, 3> to,
                                     float seconds) {
    return PopulationTrack{10, 0.0f, {0.0f,    from[0], from[1], from[2], 0, 0, 0, 0, 0, 0,
                                      seconds, to[0],   to[1],   to[2],   0, 0, 0, 0, 0, 0}};
}

// (time, on) keys.
inline PopulationTrack ni_switch_track(std::vector<std::pair<float, bool>> keys, float loop = 0) {
    PopulationTrack t{2, loop, {}};
    for (const auto& [time, on] : keys) {
        t.values.push_back(time);
        t.values.push_back(on ? 1.0f : 0.0f);
    }
    return t;
}

inline PopulationEventObject ni_object(std::uint32_t id, std::uint32_t kind,
                                       std::array<float, 3> at = {0, 0, 0}) {
    PopulationEventObject o;
    o.id = id;
    o.kind = kind;
    o.position_track = ni_still_track(at[0], at[1], at[2]);
    // One key at angle 0: an event object that plays steps all three.
    for (auto& r : o.rotation_tracks) r = PopulationTrack{4, 0.0f, {0, 0, 0, 0}};
    o.switch_track = PopulationTrack{2, 0.0f, {}};
    return o;
}

inline PopulationEventObject with_children(PopulationEventObject o,
                                           std::vector<std::uint32_t> child_ids) {
    for (const std::uint32_t id : child_ids) o.references_b.push_back({id >> 16, id & 0xFFFF});
    return o;
}

inline PopulationEventLight ni_light(std::uint32_t id, std::array<float, 3> at = {0, 0, 0}) {
    PopulationEventLight l;
    l.id = id;
    l.position_track = ni_still_track(at[0], at[1], at[2]);
    l.rotation_track_a = PopulationTrack{4, 0.0f, {0.0f, 0.5f, 0, 0}};
    l.rotation_track_b = PopulationTrack{4, 0.0f, {0.0f, 0.25f, 0, 0}};
    l.switch_track = PopulationTrack{2, 0.0f, {}};
    l.vector_a = {1.0f, 2.0f, 2.0f};
    return l;
}

// Delivers everything queued so far, as the frame router does.
inline void ni_deliver(NiEventWorld& world) {
    if (world.take_pending() != 0) world.deliver_all();
}

}  // namespace tovik::test
