// Playheads, the stepping of a screen, key tracks and node bounds. All of it
// is single precision with every product and sum flushed as the console's
// unit gives it, so that animations land on the same frames and values.

#include <cstddef>
#include <span>

#include "console_float.h"
#include "ie_screen.h"
#include "zh_math.h"

namespace tovik {

// Direction 0 means stopped, so the playhead stays at t until seek or set_range starts it again.
void IePlayhead::set_time(float t) {
    time = t;
    direction = 0.0f;
}

// Makes the range a single point, which advance treats as a place to stop. From time 10, seek(4)
// in steps of 2 gives 8, 6, 4; the next step would give 2, so time is set to 4 and the direction
// to 0.
void IePlayhead::seek(float target) {
    bounce = false;
    start = target;
    end = target;
    direction = target >= time ? 1.0f : -1.0f;
}

// Outside the range the playhead is sent towards it: for 10 to 20, time 5 runs forwards and 25
// backwards. Inside, a moving playhead keeps its direction and a stopped one starts forwards.
void IePlayhead::set_range(float a, float b, bool swing) {
    if (a > b) std::swap(a, b);
    start = a;
    end = b;
    if (a > time) {
        direction = 1.0f;
    } else if (b >= time) {
        if (direction != 1.0f && direction != -1.0f) direction = 1.0f;
    } else {
        direction = -1.0f;
    }
    bounce = swing;
}

// Only the end being moved towards is tested, so a playhead may enter its range from outside. With
// the range 10 to 20, a step of 3 from 19 gives 22: swinging sets 20 and turns back, looping sets
// 10, and a range of one point stops.
void IePlayhead::advance(float frames) {
    if (direction == 0.0f) return;
    const float t = add_flush_denormal(mul_flush_denormal(frames, direction), time);
    time = t;
    // Strict comparisons: landing exactly on an end is handled next step.
    if (direction > 0.0f && t > end) {
        if (bounce) {
            time = end;
            direction = -direction;
        } else if (start != end) {
            time = start;  // the overshoot is dropped
        } else {
            time = end;
            direction = 0.0f;
        }
    } else if (direction < 0.0f && t < start) {
        if (bounce) {
            time = start;
            direction = -direction;
        } else if (start != end) {
            time = end;
        } else {
            time = start;
            direction = 0.0f;
        }
    }
}

// Puts the element at the given time and stops it there, whereas play_element_to runs to the
// target over later calls of advance.
IeElement& IeScreen::set_element_time(std::int32_t element_index, float time) {
    IeElement& e = element(element_index);
    e.playhead.set_time(time);
    return e;
}

IeElement& IeScreen::play_element_to(std::int32_t element_index, float target) {
    IeElement& e = element(element_index);
    e.playhead.seek(target);
    return e;
}

void IeScreen::advance(float seconds) {
    // Playheads count in frames, 30 to the second: half a second is 15 frames. The walk starts at
    // node 0.
    step_node(0, mul_flush_denormal(seconds, 30.0f));
}

// Moves the playheads of the node's elements, then descends to its children. Track playheads are
// not moved here; set_track_time sets those.
void IeScreen::step_node(std::int32_t node_index, float frames) {
    // An inactive node stops the descent: its subtree stays where it is.
    if (!node(node_index).active) return;
    for (std::int32_t index : nodes[static_cast<std::size_t>(node_index)].elements) {
        elements[static_cast<std::size_t>(index)].playhead.advance(frames);
    }
    for (std::int32_t child : nodes[static_cast<std::size_t>(node_index)].children) {
        step_node(child, frames);
    }
}

namespace {

// Gives the key types one shape, a time and N values, so that walk_keys serves scalars, colours
// and vertices alike.
template <std::size_t N>
struct KeyView {
    float time;
    std::array<float, N> values;
};

KeyView<1> view(const IeScalarKey& k) {
    return {k.time, {k.value}};
}
KeyView<3> view(const IeColourKey& k) {
    return {k.time, {k.red, k.green, k.blue}};
}
KeyView<3> view(const IeVertexKey& k) {
    return {k.time, {k.x, k.y, k.z}};
}

// Writes the keys' values at time x into out, starting the search at the
// cursor the previous walk left. Returns false, having written nothing,
// when the walk leaves the array (an invalid cursor or keys that are not
// ascending); an empty array writes nothing and succeeds.
template <class Key, std::size_t N>
bool walk_keys(std::span<const Key> keys, float x, std::int32_t& cursor,
               std::array<float*, N> out) {
    const auto n = static_cast<std::int32_t>(keys.size());
    if (n == 0) return true;
    auto write = [&](const KeyView<N>& k) {
        for (std::size_t v = 0; v < N; ++v) *out[v] = k.values[v];
    };
    const auto first = view(keys[0]);
    // Times up to the first key hold its value, and times from the last key on hold the last. A
    // single key is thus fully handled by these two tests, and beyond them x lies strictly between
    // the first and last times.
    if (x <= first.time) {
        write(first);
        cursor = 0;
        return true;
    }
    const auto last = view(keys[static_cast<std::size_t>(n - 1)]);
    // Written as a negation so that a NaN time also ends here, with the last key's values.
    if (!(x < last.time)) {
        write(last);
        cursor = n - 1;
        return true;
    }
    std::int32_t i = cursor;
    // Checked only now because the two cases above set the cursor afresh, so they also work with
    // an invalid one.
    if (i < 0 || i >= n) return false;
    auto time_at = [&](std::int32_t k) { return view(keys[static_cast<std::size_t>(k)]).time; };
    // Back up while x lies before key i, then go forward until x is no later than key i + 1.
    // Starting from the stored cursor keeps the walk short when time moves in small steps.
    while (x < time_at(i)) {
        if (--i < 0) return false;
    }
    while (true) {
        if (i + 1 >= n) return false;
        if (!(x > time_at(i + 1))) break;
        ++i;
    }
    cursor = i;
    const auto lo = view(keys[static_cast<std::size_t>(i)]);
    const auto hi = view(keys[static_cast<std::size_t>(i + 1)]);
    // Linear blend, each key weighted by the distance to the other. For keys of 2 at time 10 and 6
    // at time 20, x = 12 gives a = 2, b = 8 and (2 * 8 + 6 * 2) / 10 = 2.8.
    const float a = sub_flush_denormal(x, lo.time);
    const float b = sub_flush_denormal(hi.time, x);
    const float scale = reciprocal_flush(sub_flush_denormal(hi.time, lo.time));
    for (std::size_t v = 0; v < N; ++v) {
        const float sum = add_flush_denormal(mul_flush_denormal(lo.values[v], b),
                                             mul_flush_denormal(hi.values[v], a));
        *out[v] = mul_flush_denormal(sum, scale);
    }
    return true;
}

constexpr std::string_view kWalkLeaves = "the key walk leaves the key array (keys not ascending)";

}  // namespace

// Writes the track's value into the one node field its kind names; an empty track leaves the field
// unchanged. Kind 0 has no case and raises, so vertex tracks must go through set_track_time.
void evaluate_track(IeNode& node, IeTrack& track, float time) {
    if (track.kind == 1) {
        auto& d = node.diffuse;
        // Writes red, green and blue only. The fourth component belongs to kind 2, so a colour
        // track and an opacity track on one node do not overwrite each other.
        if (!walk_keys<IeColourKey, 3>(track.colour_keys, time, track.cursor,
                                       {&d[0], &d[1], &d[2]})) {
            raise_ie_screen_error("003f41c0", kWalkLeaves);
        }
        return;
    }
    float* field = nullptr;
    switch (track.kind) {
        case 2:
            field = &node.diffuse[3];
            break;
        case 3:
            field = &node.rotation[0];
            break;
        case 4:
            field = &node.rotation[1];
            break;
        case 5:
            field = &node.rotation[2];
            break;
        case 6:
            field = &node.uv_offset[0];
            break;
        case 7:
            field = &node.uv_offset[1];
            break;
        case 8:
            field = &node.uv_scale[0];
            break;
        case 9:
            field = &node.uv_scale[1];
            break;
        default:
            // This must not return: field would still be null when walk_keys writes through it.
            raise_ie_screen_error("003f0bd0", "unknown track kind");
    }
    if (!walk_keys<IeScalarKey, 1>(track.scalar_keys, time, track.cursor, {field})) {
        raise_ie_screen_error("003f3e70", kWalkLeaves);
    }
}

// Places the track's playhead, which also stops it, and applies the value at once. A vertex track
// has one sub-track per moved vertex, each with its own playhead and cursor.
void IeScreen::set_track_time(std::int32_t node_index, std::size_t track_index, float time) {
    IeNode& n = node(node_index);
    IeTrack& track = n.tracks.at(track_index);
    track.playhead.set_time(time);
    if (track.kind != 0) {
        evaluate_track(n, track, time);
        return;
    }
    for (IeVertexTrack& sub : track.vertex_tracks) {
        sub.playhead.set_time(time);
        // Skipped before the vertex is looked up, so an empty sub-track changes no position and
        // its index is not checked.
        if (sub.keys.empty()) continue;
        auto& p = n.positions.at(sub.vertex);
        if (!walk_keys<IeVertexKey, 3>(sub.keys, time, sub.cursor, {&p[0], &p[1], &p[2]})) {
            raise_ie_screen_error("003f3ff0", kWalkLeaves);
        }
    }
}

// Returns the node's bounds in x and z as left, top, width and height. A negative time leaves the
// tracks alone and measures the node as it stands. Otherwise the tracks run first, since vertex
// tracks move the positions measured below.
IeRect IeScreen::evaluate_node(std::int32_t node_index, float time) {
    IeNode& n = node(node_index);
    if (!(time < 0.0f)) {
        for (std::size_t t = 0; t < n.tracks.size(); ++t) set_track_time(node_index, t, time);
    }
    const IeMatrix& m = n.matrix;
    // The limits start reversed, so a node with no positions keeps min above max and yields the
    // default rectangle.
    float min_x = 10000.0f, max_x = -10000.0f, min_z = 10000.0f, max_z = -10000.0f;
    // One coordinate of the point as a row vector times the matrix, with the translation in row 3:
    // on an otherwise identity matrix with m[3][0] = 5, x = 2 becomes 7. Only the node's own
    // matrix is applied.
    auto along = [&](const std::array<float, 3>& p, std::size_t col) {
        float v = add_flush_denormal(mul_flush_denormal(p[0], m[0][col]),
                                     mul_flush_denormal(p[1], m[1][col]));
        v = add_flush_denormal(v, mul_flush_denormal(p[2], m[2][col]));
        return add_flush_denormal(v, m[3][col]);
    };
    for (const auto& p : n.positions) {
        const float x = along(p, 0);
        const float z = along(p, 2);
        if (x < min_x) min_x = x;
        if (x > max_x) max_x = x;
        if (z < min_z) min_z = z;
        if (z > max_z) max_z = z;
    }
    if (min_x > max_x || min_z > max_z) return {};
    return {min_x, min_z, sub_flush_denormal(max_x, min_x), sub_flush_denormal(max_z, min_z)};
}

// For row vectors, as in evaluate_node, this turns by a2 about y, then a3 about z, then a1 about
// x. With a3 alone at a quarter turn the x axis goes to y. The order matters, as other orders give
// other matrices.
void IeElement::set_rotation(float a1, float a2, float a3) {
    const float c1 = zh_math::cosf(a1), s1 = zh_math::sinf(a1);
    const float c2 = zh_math::cosf(a2), s2 = zh_math::sinf(a2);
    const float c3 = zh_math::cosf(a3), s3 = zh_math::sinf(a3);
    auto mul = [](float a, float b) { return mul_flush_denormal(a, b); };
    auto add = [](float a, float b) { return add_flush_denormal(a, b); };
    auto sub = [](float a, float b) { return sub_flush_denormal(a, b); };
    // Replaces the whole matrix, the last row included, so any translation held there is cleared
    // and has to be set again afterwards.
    matrix = IeMatrix{{
        {mul(c3, c2), add(mul(s1, s2), mul(mul(c1, c2), s3)),
         sub(mul(mul(s1, s3), c2), mul(c1, s2)), 0.0f},
        {-s3, mul(c1, c3), mul(s1, c3), 0.0f},
        {mul(c3, s2), sub(mul(mul(c1, s2), s3), mul(s1, c2)),
         add(mul(c1, c2), mul(mul(s1, s2), s3)), 0.0f},
        {0.0f, 0.0f, 0.0f, 1.0f},
    }};
}

}  // namespace tovik
