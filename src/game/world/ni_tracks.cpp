#include "ni_tracks.h"

#include <cmath>
#include <string>

#include "float_lanes.h"

namespace tovik {

namespace {

float ni_tracks_ck(float x) {
    return ni_checked(x);
}

// The first i with key i's time <= t < key i+1's time; -1 when none (a NaN
// time, one before the first key or at or past the last).
template <class Keys, class TimeOf>
std::int32_t find_segment(const Keys& keys, float t, TimeOf time_of) {
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        if (time_of(keys[i]) <= t && t < time_of(keys[i + 1])) return static_cast<std::int32_t>(i);
    }
    return -1;
}

bool loop_key_outside(std::int32_t loop_key, std::size_t count) {
    return loop_key < 0 || static_cast<std::size_t>(loop_key) + 1 >= count;
}

[[noreturn]] void raise_loop_outside(std::string_view routine) {
    ni_raise(std::string(routine) + ": the loop key is outside the track");
}

// Where a Hermite track's time falls: segment i with its length c and the
// parameter s = a / c, or past the end without a loop (i -1). Looping moves
// the time to the loop key's own time, and a is that time (not an offset).
struct Segment {
    std::int32_t i = -1;
    float c = 0.0f;
    float s = 0.0f;
};

template <class Key>
Segment locate(const std::vector<Key>& keys, float& time, std::int32_t loop_key,
               std::string_view routine) {
    Segment at;
    at.i = find_segment(keys, time, [](const Key& k) { return k[0]; });
    float a = 0.0f;
    if (at.i >= 0) {
        at.c = ni_tracks_ck(keys[at.i + 1][0] - keys[at.i][0]);
        a = ni_tracks_ck(time - keys[at.i][0]);
    } else {
        if (loop_key == -1) return at;
        if (loop_key_outside(loop_key, keys.size())) raise_loop_outside(routine);
        at.i = loop_key;
        time = keys[at.i][0];
        at.c = ni_tracks_ck(keys[at.i + 1][0] - keys[at.i][0]);
        a = time;
    }
    at.s = ni_divide(a, at.c);
    return at;
}

std::int32_t loop_key_of(const PopulationTrack& track) {
    return ni_cvt_w_s(ni_tracks_ck(track.lead_value - 1.0f));
}

// Whether the segment from key i is stepped unchecked: its parameter and
// length, and both keys' marks (or, for keys without marks, their floats the
// step reads).
template <class Track, class Unmarked>
bool plain_segment(const Track& track, std::int32_t i, float s, float c, Unmarked unmarked) {
    const auto at = static_cast<std::size_t>(i);
    if (!track.marks.covers(at, track.keys.size())) return unmarked();
    // Without a branch: the three tests combined as bits.
    return (static_cast<unsigned>(track.marks.both_plain(at, track.keys.size())) &
            static_cast<unsigned>(ni_plain_hermite_input(s)) &
            static_cast<unsigned>(ni_plain_hermite_input(c))) != 0;
}

// Whether a key's floats from `first` on all pass.
template <std::size_t N>
bool plain_key(const std::array<float, N>& key, std::size_t first) {
    std::uint32_t outside = 0;
    for (std::size_t k = first; k < N; ++k)
        outside |= static_cast<std::uint32_t>(!ni_plain_hermite_input(key[k]));
    return outside == 0;
}

// Every step as it is: the inputs rule out what a check would change.
struct NiPlainStep {
    float operator()(float x) const { return x; }
};

}  // namespace

bool PositionTrack::step(float dt) {
    if (keys.empty()) ni_raise("0023d290 steps a position track without keys (reads key -1)");
    if (keys.size() == 1) return false;
    time = ni_tracks_ck(time + dt);
    const Segment at = locate(keys, time, loop_key, "0023d290");
    if (at.i < 0) {
        const auto& last = keys.back();
        time = last[0];
        value = {last[1], last[2], last[3], 1.0f};
        return true;
    }
    const float c = at.c, s = at.s;
    const auto& k0 = keys[at.i];
    const auto& k1 = keys[at.i + 1];
    const auto hermite = [&](auto& check) {
        const float s2 = check(s * s);
        const float s3 = check(s * s2);
        const float t1 = check(s2 * 3.0f);
        const float t2 = check(s3 * 2.0f);
        const float h00 = check(check(t2 - t1) + 1.0f);
        const float t3 = check(s2 * 2.0f);
        const float h10 = check(s + check(s3 - t3));
        const float t4 = check(s2 * 3.0f);
        const float t5 = check(s3 * -2.0f);
        const float h01 = check(t4 + t5);
        const float h11 = check(s3 - s2);
        std::array<float, 3> v;
        for (int axis = 0; axis < 3; ++axis) {
            const float p = check(check(0.0f - k1[5 + axis]) * c);
            const float q = check(k0[9 + axis] * c);
            const float r = check(k1[1 + axis] * h01);
            const float u = check(k0[1 + axis] * h00);
            const float e = check(r + u);
            const float g = check(check(q * h10) + e);
            v[axis] = check(check(p * h11) + g);
        }
        return v;
    };
    // The step's inputs, and two zeros to fill the run.
    const auto unmarked = [&] {
        const std::array<float, 16> inputs = {s,      c,      k0[1], k0[2], k0[3], k0[9],
                                              k0[10], k0[11], k1[1], k1[2], k1[3], k1[5],
                                              k1[6],  k1[7],  0.0f,  0.0f};
        return ni_plain_hermite_inputs(inputs);
    };
    if (plain_segment(*this, at.i, s, c, unmarked)) {
        // Unchecked, the three axes take the same operations in the same
        // order, so they run side by side in lanes: key floats 1..4 are the
        // value with its w of 1, 5..8 and 9..12 the tangents with a w of 0,
        // and the fourth lane's result is dropped for the w of 1.
        const float s2 = s * s;
        const float s3 = s * s2;
        const float t1 = s2 * 3.0f;
        const float t2 = s3 * 2.0f;
        const float h00 = (t2 - t1) + 1.0f;
        const float t3 = s2 * 2.0f;
        const float h10 = s + (s3 - t3);
        const float t4 = s2 * 3.0f;
        const float t5 = s3 * -2.0f;
        const float h01 = t4 + t5;
        const float h11 = s3 - s2;
        using L = FastLanes;
        const L::V lc = L::splat(c);
        const L::V p = L::mul(L::sub(L::splat(0.0f), L::load(&k1[5])), lc);
        const L::V q = L::mul(L::load(&k0[9]), lc);
        const L::V r = L::mul(L::load(&k1[1]), L::splat(h01));
        const L::V u = L::mul(L::load(&k0[1]), L::splat(h00));
        const L::V e = L::add(r, u);
        const L::V g = L::add(L::mul(q, L::splat(h10)), e);
        L::store(value.data(), L::add(L::mul(p, L::splat(h11)), g));
        value[3] = 1.0f;
        return true;
    }
    const std::array<float, 3> out = ni_checked_fast(hermite);
    value[0] = out[0];
    value[1] = out[1];
    value[2] = out[2];
    value[3] = 1.0f;
    return true;
}

bool RotationTrack::step_active(float dt) {
    if (keys.empty())
        ni_raise("00239a90 steps an active rotation track without keys (reads key -1)");
    time = ni_tracks_ck(time + dt);
    const Segment at = locate(keys, time, loop_key, "00239a90");
    if (at.i < 0) {
        time = keys.back()[0];
        value = keys.back()[1];
        active = false;
        return true;
    }
    const float c = at.c, s = at.s;
    const auto& k0 = keys[at.i];
    const auto& k1 = keys[at.i + 1];
    const auto hermite = [&](auto& check) {
        const float p = check(-k1[2] * c);
        const float q = check(k0[3] * c);
        const float s2 = check(s * s);
        const float s3 = check(s * s2);
        const float t1 = check(s2 * 3.0f);
        const float h00 = check(check(check(s3 * 2.0f) - t1) + 1.0f);
        const float h01 = check(check(s3 * -2.0f) + t1);
        const float u = check(k0[1] * h00);
        const float e = check(k1[1] * h01 + u);
        const float h10 = check(s + check(s3 - check(s2 * 2.0f)));
        const float h11 = check(s3 - s2);
        const float g = check(h10 * q + e);
        return check(h11 * p + g);
    };
    // The same products and sums as a position axis: the same range rules
    // out what a check would change.
    const auto unmarked = [&] {
        const std::array<float, 16> inputs = {s, c, k0[1], k0[3], k1[1], k1[2]};
        return ni_plain_hermite_inputs(inputs);
    };
    if (plain_segment(*this, at.i, s, c, unmarked)) {
        NiPlainStep unchecked;
        value = hermite(unchecked);
    } else {
        value = ni_checked_fast(hermite);
    }
    return true;
}

namespace {

// Whether ni_checked leaves v as it is: zero or a finite normal value.
bool unchanged_by_check(float v) {
    const std::uint32_t doubled = std::bit_cast<std::uint32_t>(v) << 1;
    return (doubled == 0) | (doubled - 0x01000000u < 0xFE000000u);
}

// The lanes (0..2) of v that pass ni_plain_hermite_input, as bits 0..2.
unsigned plain_lanes(FastLanes::V v) {
    using L = FastLanes;
    const L::V magnitude =
        L::bit_and(v, L::bits(0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu));
    const L::V zero = L::less_equal(magnitude, L::splat(0.0f));
    const L::V inside = L::bit_and(L::greater_equal(magnitude, L::splat(0x1p-16f)),
                                   L::less_equal(magnitude, L::splat(0x1p16f)));
    const int bytes = L::byte_mask(L::as_int(L::bit_or(zero, inside)));
    return (bytes & 1u) | ((bytes >> 3) & 2u) | ((bytes >> 6) & 4u);
}

struct KeyColumns {
    FastLanes::V time, value, tangent_a, tangent_b;
};

bool step_one_by_one(std::array<RotationTrack, 3>& tracks, float dt) {
    bool turned = false;
    for (RotationTrack& track : tracks) turned = track.step(dt) || turned;
    return turned;
}

}  // namespace

bool ni_step_turning_rotation_tracks(std::array<RotationTrack, 3>& tracks, float dt) {
    // Everything up to the last stores is worked out aside, so that a step
    // that meets anything but the plain case leaves the tracks as they were
    // and steps them one by one instead (which raises where a step would).
    std::array<float, 3> times;
    std::array<const std::array<float, 4>*, 3> from;
    for (std::size_t k = 0; k < 3; ++k) {
        const RotationTrack& track = tracks[k];
        const std::size_t count = track.keys.size();
        if (!track.active || count < 2 || track.marks.count != count)
            return step_one_by_one(tracks, dt);
        times[k] = track.time + dt;
        if (!unchanged_by_check(times[k])) return step_one_by_one(tracks, dt);
        const std::int32_t i = find_segment(track.keys, times[k],
                                            [](const std::array<float, 4>& key) { return key[0]; });
        if (i < 0 || !track.marks.both_plain(static_cast<std::size_t>(i), count))
            return step_one_by_one(tracks, dt);
        from[k] = &track.keys[static_cast<std::size_t>(i)];
    }
    using L = FastLanes;
    // Lanes 0..2 are the three tracks (lane 3 repeats track 2): the
    // columns of the segments' first keys and of their next keys (time,
    // value, tangent A, tangent B).
    const auto columns = [](const float* a, const float* b, const float* c) {
        const L::I ra = L::as_int(L::load(a)), rb = L::as_int(L::load(b));
        const L::I rc = L::as_int(L::load(c));
        const L::I low = L::unpack_low_i32(ra, rb);
        const L::I high = L::unpack_low_i32(L::shift_lanes_down<2>(ra), L::shift_lanes_down<2>(rb));
        const L::I low_c = L::unpack_low_i32(rc, rc);
        const L::I high_c =
            L::unpack_low_i32(L::shift_lanes_down<2>(rc), L::shift_lanes_down<2>(rc));
        return KeyColumns{L::as_float(L::unpack_low_i64(low, low_c)),
                          L::as_float(L::unpack_high_i64(low, low_c)),
                          L::as_float(L::unpack_low_i64(high, high_c)),
                          L::as_float(L::unpack_high_i64(high, high_c))};
    };
    const KeyColumns first = columns(from[0]->data(), from[1]->data(), from[2]->data());
    const KeyColumns next =
        columns((from[0] + 1)->data(), (from[1] + 1)->data(), (from[2] + 1)->data());
    const L::V t0 = first.time, v0 = first.value, b0 = first.tangent_b;
    const L::V t1 = next.time, v1 = next.value, a1 = next.tangent_a;
    // As locate: the length c and the parameter s = a / c. Where c and s
    // pass ni_plain_hermite_input, neither check changes them, and the
    // check of a cannot change s: a flushed denormal a gives the same
    // signed zero as s, and any other s lies outside the plain range.
    const L::V c = L::sub(t1, t0);
    const L::V s = L::div(L::sub(L::set(times[0], times[1], times[2], times[2]), t0), c);
    if ((plain_lanes(c) & plain_lanes(s)) != 7u) return step_one_by_one(tracks, dt);
    // The unchecked Hermite sum of RotationTrack::step_active, per lane.
    const L::V p = L::mul(L::bit_xor(a1, L::splat(-0.0f)), c);
    const L::V q = L::mul(b0, c);
    const L::V s2 = L::mul(s, s);
    const L::V s3 = L::mul(s, s2);
    const L::V t = L::mul(s2, L::splat(3.0f));
    const L::V h00 = L::add(L::sub(L::mul(s3, L::splat(2.0f)), t), L::splat(1.0f));
    const L::V h01 = L::add(L::mul(s3, L::splat(-2.0f)), t);
    const L::V u = L::mul(v0, h00);
    const L::V e = L::add(L::mul(v1, h01), u);
    const L::V h10 = L::add(s, L::sub(s3, L::mul(s2, L::splat(2.0f))));
    const L::V h11 = L::sub(s3, s2);
    const L::V g = L::add(L::mul(h10, q), e);
    std::array<float, 4> values;
    L::store(values.data(), L::add(L::mul(h11, p), g));
    for (std::size_t k = 0; k < 3; ++k) {
        tracks[k].time = times[k];
        tracks[k].value = values[k];
    }
    return true;
}

bool SwitchTrack::step_keys(float dt) {
    if (keys.empty()) ni_raise("0023d6d0 steps a switch track without keys (reads key -1)");
    time = ni_tracks_ck(time + dt);
    const bool old = state;
    const std::int32_t i = find_segment(keys, time, [](const SwitchKey& k) { return k.time; });
    if (i >= 0) {
        state = keys[i].state;
        return state != old;
    }
    if (loop_key == -1) {
        time = keys.back().time;
        state = keys.back().state;
        return true;
    }
    if (loop_key_outside(loop_key, keys.size())) raise_loop_outside("0023d6d0");
    time = ni_tracks_ck(keys[loop_key].time + ni_tracks_ck(time - keys.back().time));
    state = keys[loop_key].state;
    return state != old;
}

PositionTrack ni_read_position_keys(const PopulationTrack& track, std::string_view label) {
    if (track.floats_per_key != 10) ni_raise(std::string(label) + ": keyframes are not 10 floats");
    PositionTrack out;
    for (std::size_t k = 0; k + 10 <= track.values.size(); k += 10) {
        const float* v = track.values.data() + k;
        out.keys.push_back(
            {v[0], v[1], v[2], v[3], 1.0f, v[4], v[5], v[6], 0.0f, v[7], v[8], v[9], 0.0f});
        out.marks.mark(out.keys.size() - 1, plain_key(out.keys.back(), 1));
    }
    if (out.keys.empty()) ni_raise(std::string(label) + " reads key 0 of an empty keyframe track");
    out.loop_key = loop_key_of(track);
    const auto& first = out.keys.front();
    out.value = {first[1], first[2], first[3], 1.0f};
    return out;
}

RotationTrack ni_read_rotation_keys(const PopulationTrack& track) {
    RotationTrack out;
    if (track.values.empty() || track.floats_per_key == 0) return out;
    if (track.floats_per_key != 4) ni_raise("rotation keys are not 4 floats");
    for (std::size_t k = 0; k + 4 <= track.values.size(); k += 4) {
        const float* v = track.values.data() + k;
        out.keys.push_back({v[0], v[1], v[2], v[3]});
        out.marks.mark(out.keys.size() - 1, plain_key(out.keys.back(), 1));
    }
    out.loop_key = loop_key_of(track);
    out.value = out.keys.front()[1];
    return out;
}

SwitchTrack ni_read_switch_keys(const PopulationTrack& track) {
    SwitchTrack out;
    if (track.values.empty()) {
        out.keys.push_back({0.0f, true});
    } else {
        if (track.floats_per_key != 2) ni_raise("switch keys are not 2 floats");
        for (std::size_t k = 0; k + 2 <= track.values.size(); k += 2) {
            const float v = track.values[k + 1];
            out.keys.push_back({track.values[k], v != 0.0f || std::isnan(v)});
        }
        out.loop_key = loop_key_of(track);
    }
    out.state = out.keys.front().state;
    return out;
}

std::array<ZhVector, 3> ni_euler_rows(float x, float y, float z) {
    constexpr float kDegree = 0.017453292f;  // 0x3C8EFA35
    const float ax = ni_tracks_ck(x * kDegree);
    const float ay = ni_tracks_ck(y * kDegree);
    const float az = ni_tracks_ck(z * kDegree);
    return zh_euler_rows(ax, ay, az);
}

ZhMatrix ni_euler_matrix(float x, float y, float z, const ZhVector& translation) {
    const std::array<ZhVector, 3> rows = ni_euler_rows(x, y, z);
    return {rows[0], rows[1], rows[2], translation};
}

ZhMatrix ni_billboard_matrix(const ZhVector& camera, const ZhVector& object) {
    ZhVector d;
    for (int i = 0; i < 4; ++i) d[i] = ni_tracks_ck(camera[i] - object[i]);
    const float r2 =
        ni_tracks_ck(ni_tracks_ck(d[2] * d[2]) +
                     ni_tracks_ck(ni_tracks_ck(d[1] * d[1]) + ni_tracks_ck(d[0] * d[0])));
    if (r2 == 0.0f) ni_raise("0023e180: the camera at the billboard's position (vrsqrt of 0)");
    const float k = ni_tracks_ck(1.0f / std::sqrt(std::fabs(r2)));
    const float nx = ni_tracks_ck(d[0] * k), ny = ni_tracks_ck(d[1] * k),
                nz = ni_tracks_ck(d[2] * k);
    const float r0x = ni_tracks_ck(ni_tracks_ck(1.0f * ny) - nz * 0.0f);
    const float r0y = ni_tracks_ck(ni_tracks_ck(nz * 0.0f) - nx * 1.0f);
    const float r0z = ni_tracks_ck(ni_tracks_ck(0.0f * nx) - ny * 0.0f);
    ZhMatrix m;
    m[0] = {r0x, r0y, r0z, 0.0f};
    m[1] = {nx, ny, nz, d[3]};
    m[2] = {ni_tracks_ck(ni_tracks_ck(nz * r0y) - r0z * ny),
            ni_tracks_ck(ni_tracks_ck(nx * r0z) - r0x * nz),
            ni_tracks_ck(ni_tracks_ck(ny * r0x) - r0y * nx), 0.0f};
    m[3] = object;
    return m;
}

}  // namespace tovik
