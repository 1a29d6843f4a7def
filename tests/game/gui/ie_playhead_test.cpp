/*
 * Checks how playheads move, how key tracks write their values into nodes, how node bounds come
 * out and how an element's rotation matrix is built. The playhead tests set up bare structs, while
 * the track and bounds tests build a small IeFile tree, load it into an IeScreen and drive it
 * through evaluate_node or set_track_time. A track keeps a cursor into its keys between
 * evaluations, so the order of calls on one screen is part of what is tested. Most tests walk a
 * table of cases, and the model test compares bit patterns computed outside this program.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "error_text.h"
#include "ie_file.h"
#include "ie_key_model.h"
#include "ie_screen.h"
#include "zh_math.h"

namespace tovik {
namespace {

using test::error_of;

// Fills the fields directly instead of going through set_range or seek, so a case can start from a
// state those would alter, such as a stopped playhead inside its range.
IePlayhead playhead(float time, float start, float end, float direction, bool bounce) {
    IePlayhead p;
    p.time = time;
    p.start = start;
    p.end = end;
    p.direction = direction;
    p.bounce = bounce;
    return p;
}

// Exact float equality is meant here: the tables use values such as 1.5 that single precision
// holds exactly. The label is what identifies the failing table row.
void expect_playhead(const IePlayhead& p, const IePlayhead& want, const std::string& label) {
    EXPECT_EQ(p.time, want.time) << label;
    EXPECT_EQ(p.start, want.start) << label;
    EXPECT_EQ(p.end, want.end) << label;
    EXPECT_EQ(p.direction, want.direction) << label;
    EXPECT_EQ(p.bounce, want.bounce) << label;
}

// Both orders of the two ends must give 5 to 10. A direction is kept while the time lies within
// the range, ends included, and is otherwise chosen to lead back to it: time 12 with direction 1
// becomes -1.
TEST(IePlayhead, SetRangeOrdersTheEndsAndPicksADirection) {
    const struct {
        float time, direction;
        float a, b;
        bool bounce;
        float want_direction;
    } cases[] = {
        {0, 0, 10, 5, false, 1},                               // before the range
        {7, 0, 10, 5, false, 1},                               // inside, stopped: forward
        {7, -1, 10, 5, false, -1},                             // inside, running backward: kept
        {7, 1, 5, 10, true, 1},    {12, 1, 10, 5, false, -1},  // past the range
        {10, 0, 5, 10, false, 1},                              // on the end counts as inside
        {5, -1, 5, 10, false, -1},
    };
    for (const auto& c : cases) {
        // The old range of -1 to -1 and the inverted bounce flag differ from the wanted values, so
        // a set_range that forgot to write one of them would fail.
        IePlayhead p = playhead(c.time, -1, -1, c.direction, !c.bounce);
        p.set_range(c.a, c.b, c.bounce);
        expect_playhead(
            p, playhead(c.time, 5, 10, c.want_direction, c.bounce),
            "time " + std::to_string(c.time) + " direction " + std::to_string(c.direction));
    }
}

// Passing an end loses the excess: 9 + 3 = 12 restarts at 0 rather than 2, or with bounce turns
// round at 10 rather than 8. Equal ends mean a target instead of a loop: 3 + 2 passes 4, so the
// time is held at 4 and the direction becomes 0.
TEST(IePlayhead, AdvanceRepeatsSwingsAndStops) {
    const struct {
        const char* label;
        IePlayhead before;
        float frames;
        IePlayhead after;
    } cases[] = {
        {"repeat drops the overshoot", playhead(9, 0, 10, 1, false), 3,
         playhead(0, 0, 10, 1, false)},
        {"bounce at the end", playhead(9, 0, 10, 1, true), 3, playhead(10, 0, 10, -1, true)},
        {"lands on the end and keeps running", playhead(9, 0, 10, 1, false), 1,
         playhead(10, 0, 10, 1, false)},
        {"repeat backward", playhead(1, 0, 10, -1, false), 2, playhead(10, 0, 10, -1, false)},
        {"bounce at the start", playhead(1, 0, 10, -1, true), 2, playhead(0, 0, 10, 1, true)},
        {"target reached forward", playhead(3, 4, 4, 1, false), 2, playhead(4, 4, 4, 0, false)},
        {"target reached backward", playhead(6, 4, 4, -1, false), 3, playhead(4, 4, 4, 0, false)},
        {"stopped", playhead(6, 0, 10, 0, false), 3, playhead(6, 0, 10, 0, false)},
        {"inside", playhead(2, 0, 10, -1, false), 0.5f, playhead(1.5f, 0, 10, -1, false)},
    };
    for (const auto& c : cases) {
        IePlayhead p = c.before;
        p.advance(c.frames);
        expect_playhead(p, c.after, c.label);
    }
}

TEST(IePlayhead, SeekAndSetTime) {
    // Starts with a wide range, bounce on and a backward direction, so the next check shows that
    // seek replaces all three: both ends become the target and bounce is cleared.
    IePlayhead p = playhead(4, 0, 10, -1, true);
    p.seek(4);
    expect_playhead(p, playhead(4, 4, 4, 1, false), "seek to the current time runs forward");
    p.advance(1);
    expect_playhead(p, playhead(4, 4, 4, 0, false), "and stops there");
    p.seek(1);
    EXPECT_EQ(p.direction, -1.0f);
    // The range of 1 to 1 left by the last seek survives, so a stopped playhead may hold a time
    // outside its range.
    p.set_time(8);
    expect_playhead(p, playhead(8, 1, 1, 0, false), "set_time stops");
}

IeFileNode file_node(const std::string& name) {
    IeFileNode n;
    n.name = name;
    // Three rows of an identity matrix followed by a zero translation, so positions pass into the
    // bounds unchanged unless a test replaces this.
    n.transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    return n;
}

IeFile file_of(IeFileNode root) {
    IeFile file;
    file.version = 2;
    file.root = std::move(root);
    return file;
}

// Suits the kinds that animate one number, 2 to 9; kinds 0 and 1 take their keys from
// vertex_tracks and colour_keys. The kind is not checked, which lets a test pass 10 to reach the
// unknown kind error.
IeFileTrack scalar_track(std::uint8_t kind, std::vector<IeScalarKey> keys) {
    IeFileTrack t;
    t.kind = kind;
    t.scalar_keys = std::move(keys);
    return t;
}

TEST(IeScreen, AdvanceStepsRunningElementsOfActiveNodesOnly) {
    IeFileNode root = file_node("root");
    IeFileNode a = file_node("a");
    IeFileNode b = file_node("b");
    b.children.push_back(file_node("c"));
    a.children.push_back(std::move(b));
    root.children.push_back(std::move(a));
    IeScreen screen(file_of(std::move(root)), 0, nullptr);  // root 0, a 1, b 2, c 3
    const std::int32_t ea = screen.start_node(1);
    const std::int32_t ec = screen.start_node(3);
    // A second element on the same node, to show that running or stopped belongs to the element
    // and not to its node.
    const std::int32_t stopped = screen.start_node(1);
    screen.element(ea).playhead.set_range(0, 100, false);
    screen.element(ec).playhead.set_range(0, 100, false);
    screen.set_element_time(stopped, 7);
    screen.advance(0.5f);  // 15 frames
    EXPECT_EQ(screen.element(ea).playhead.time, 15.0f);
    EXPECT_EQ(screen.element(ec).playhead.time, 15.0f);
    EXPECT_EQ(screen.element(stopped).playhead.time, 7.0f);
    // Advancing does not go below an inactive node, so c's element stays at 15 while a's, above
    // the inactive node, moves on to 30.
    screen.set_node_active(2, false, false);  // c stays active, its parent does not
    screen.advance(0.5f);
    EXPECT_EQ(screen.element(ea).playhead.time, 30.0f);
    EXPECT_EQ(screen.element(ec).playhead.time, 15.0f);
    // step_node takes frames rather than seconds and addresses the node directly, so the inactive
    // parent does not hold it back: 15 + 2 = 17.
    screen.step_node(3, 2);
    EXPECT_EQ(screen.element(ec).playhead.time, 17.0f);
    // The returned reference is the stored element itself, not a copy. Its time is 7, so playing
    // to 3 must run backward.
    EXPECT_EQ(&screen.play_element_to(stopped, 3), &screen.elements[stopped]);
    EXPECT_EQ(screen.elements[stopped].playhead.direction, -1.0f);
    // The index of a removed element is not handed on to another one here: using it is reported as
    // a use after removal, which differs from the null element error for index 9, which was never
    // given out.
    screen.remove_element(stopped);
    EXPECT_EQ(error_of([&] { screen.set_element_time(stopped, 1); }),
              "IE screen 003eee70: use of an element its node removed and freed");
    EXPECT_EQ(error_of([&] { screen.play_element_to(9, 1); }), "IE screen element: null element");
}

// One node carrying the given tracks, with one position per vertex sub-track.
IeScreen track_screen(std::vector<IeFileTrack> tracks, std::size_t positions = 0) {
    IeFileNode root = file_node("root");
    root.tracks = std::move(tracks);
    root.positions.assign(positions, {0, 0, 0});
    return IeScreen(file_of(std::move(root)), 0, nullptr);
}

// Between two ascending keys the value is linear, and outside them the nearest key holds. For the
// keys out of order, time 4 still falls between frames 0 and 10: 1 + 0.4 * (2 - 1) = 1.4.
TEST(IeScreen, ScalarKeyWalk) {
    const struct {
        std::vector<IeScalarKey> keys;
        float time, want;
    } cases[] = {
        {{{0, 0}, {10, 1}}, 2.5f, 0.25f},
        {{{0, 0}, {10, 1}}, -3, 0},
        {{{0, 0}, {10, 1}}, 12, 1},
        {{{0, 0}, {10, 1}}, 10, 1},
        {{{5, 2}, {5, 3}}, 5, 2},           // both keys at one frame: the first
        {{{0, 1}, {10, 2}, {5, 3}}, 7, 3},  // not ascending: the last key
        {{{0, 1}, {10, 2}, {5, 3}}, 4, 1.4f},
        {{{2, 6}}, 9, 6},
    };
    for (const auto& c : cases) {
        // Kind 5 writes rotation[2], where the result is read back. A new screen for each case
        // keeps one case's cursor from affecting the next.
        IeScreen screen = track_screen({scalar_track(5, c.keys)});
        screen.set_track_time(0, 0, c.time);
        EXPECT_FLOAT_EQ(screen.nodes[0].rotation[2], c.want) << c.time;
        EXPECT_EQ(screen.nodes[0].tracks[0].playhead.time, c.time);
        EXPECT_EQ(screen.nodes[0].tracks[0].playhead.direction, 0.0f);
    }
    // A track without keys leaves its field alone, so the scale keeps its initial 1 instead of
    // falling to 0.
    IeScreen empty = track_screen({scalar_track(8, {})});
    empty.set_track_time(0, 0, 3);
    EXPECT_EQ(empty.nodes[0].uv_scale[0], 1.0f);
}

TEST(IeScreen, EveryKindWritesItsField) {
    std::vector<IeFileTrack> tracks;
    IeFileTrack diffuse;
    diffuse.kind = 1;
    diffuse.colour_keys = {{0, 0.5f, 0.25f, 0.125f}};
    tracks.push_back(diffuse);
    // Each value is 10 plus the kind, so a number in the wrong field tells which track wrote it:
    // 12 in diffuse[3] comes from kind 2, 17 in uv_offset[1] from kind 7.
    for (std::uint8_t kind = 2; kind <= 9; ++kind)
        tracks.push_back(scalar_track(kind, {{0, 10.0f + kind}}));
    IeFileTrack vertex;
    vertex.kind = 0;
    // At time 5 the first sub-track is halfway between its keys, (1 + 11) / 2 = 6 for x. The
    // second has no keys, and the third has one that holds at every time.
    vertex.vertex_tracks = {{{0, 1, 2, 3}, {10, 11, 12, 13}}, {}, {{0, 4, 5, 6}}};
    tracks.push_back(vertex);
    IeScreen screen = track_screen(tracks, 3);
    // Set to something other than zero, so that a write by the empty sub-track would show.
    screen.nodes[0].positions[1] = {7, 8, 9};
    screen.evaluate_node(0, 5);
    const IeNode& n = screen.nodes[0];
    EXPECT_EQ(n.diffuse, (std::array<float, 4>{0.5f, 0.25f, 0.125f, 12}));
    EXPECT_EQ(n.rotation, (std::array<float, 3>{13, 14, 15}));
    EXPECT_EQ(n.uv_offset, (std::array<float, 2>{16, 17}));
    EXPECT_EQ(n.uv_scale, (std::array<float, 2>{18, 19}));
    EXPECT_EQ(n.positions, (std::vector<std::array<float, 3>>{{6, 7, 8}, {7, 8, 9}, {4, 5, 6}}));
    // The vertex track was added last, after the colour track and eight scalar ones, hence index
    // 9. Its empty sub-track still takes the new time although it writes no position.
    EXPECT_EQ(n.tracks[9].vertex_tracks[1].playhead.time, 5.0f);
}

// Cursors are put out of range by hand, which makes the walk fail with keys that are themselves in
// order. Each kind of key has its own error text, so the message also shows which walk failed.
TEST(IeScreen, KeyWalkFailuresKeepWhatWasWritten) {
    IeFileTrack diffuse;
    diffuse.kind = 1;
    diffuse.colour_keys = {{0, 0, 0, 0}, {10, 1, 1, 1}};
    IeFileTrack vertex;
    vertex.kind = 0;
    vertex.vertex_tracks = {{{0, 0, 0, 0}, {10, 10, 10, 10}}, {{0, 0, 0, 0}, {10, 10, 10, 10}}};
    const auto ramp = scalar_track(2, {{0, 0}, {10, 1}});
    IeScreen screen = track_screen(
        {ramp, diffuse, scalar_track(3, {{0, 0}, {10, 1}}), vertex, scalar_track(10, {})}, 2);
    IeNode& n = screen.nodes[0];
    const struct {
        std::size_t track;
        std::int32_t cursor;
        const char* error;
    } cases[] = {
        {1, 2, "IE screen 003f41c0: the key walk leaves the key array (keys not ascending)"},
        {2, -1, "IE screen 003f3e70: the key walk leaves the key array (keys not ascending)"},
        {4, 0, "IE screen 003f0bd0: unknown track kind"},
    };
    for (const auto& c : cases) {
        n.tracks[c.track].cursor = c.cursor;
        EXPECT_EQ(error_of([&] { screen.set_track_time(0, c.track, 5); }), c.error);
    }
    // Repairs the two tracks broken above and breaks the second vertex sub-track, so evaluate_node
    // gets through tracks 0 to 2 and one sub-track before it fails. The unknown kind in track 4 is
    // not reached.
    n.tracks[3].vertex_tracks[1].cursor = 7;
    n.tracks[1].cursor = 0;
    n.tracks[2].cursor = 0;
    EXPECT_EQ(error_of([&] { screen.evaluate_node(0, 2.5f); }),
              "IE screen 003f3ff0: the key walk leaves the key array (keys not ascending)");
    // The tracks before the failing one, and the sub-track before it, kept their values.
    EXPECT_EQ(n.diffuse, (std::array<float, 4>{0.25f, 0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(n.rotation[0], 0.25f);
    EXPECT_EQ(n.positions[0], (std::array<float, 3>{2.5f, 2.5f, 2.5f}));
    EXPECT_EQ(n.positions[1], (std::array<float, 3>{0, 0, 0}));
    // The screen has five tracks, 0 to 4. A bad track index is a std::out_of_range, unlike a bad
    // node index, which has an error text of its own.
    EXPECT_THROW(screen.set_track_time(0, 5, 1), std::out_of_range);
    // Handed straight to evaluate_track, a default-built track ends in the same error that kind 10
    // gives through set_track_time.
    IeTrack vertex_kind;
    EXPECT_EQ(error_of([&] { evaluate_track(n, vertex_kind, 1); }),
              "IE screen 003f0bd0: unknown track kind");
}

TEST(IeScreen, NodeBounds) {
    IeFileNode root = file_node("root");
    // Both x values lie beyond the 10000 at which the minimum starts, so x stays 10000 and the
    // width is 20000 - 10000. The rectangle's y and height come from z, here 5 to 7; the
    // positions' own y is not used.
    root.positions = {{20000, 0, 5}, {20000, 3, 7}};
    root.tracks.push_back(scalar_track(2, {{0, 0.5f}}));
    IeFileNode bare = file_node("bare");
    IeFileNode moved = file_node("moved");
    moved.transform = {2, 0, 0, 0, 1, 0, 0, 0, 3, 10, 0, -4};
    // Transformed x is 12 and 6, z is -1 and 2, giving x 6, width 6, y -1 and height 3. The y
    // values of 100 and -100 would stand out if they reached the rectangle.
    moved.positions = {{1, 100, 1}, {-2, -100, 2}};
    root.children = {bare, moved};
    IeScreen screen(file_of(root), 0, nullptr);
    const struct {
        std::int32_t node;
        float time;
        IeRect want;
    } cases[] = {
        {0, -1, {10000, 5, 10000, 2}},  // the extremes start at +-10000
        {1, 0, {0, 0, 0, 0}},           // no positions
        {2, -1, {6, -1, 6, 3}},         // x' = 2x + 10, z' = 3z - 4
    };
    for (const auto& c : cases) {
        const IeRect r = screen.evaluate_node(c.node, c.time);
        EXPECT_EQ(std::vector<float>({r.x, r.y, r.width, r.height}),
                  std::vector<float>({c.want.x, c.want.y, c.want.width, c.want.height}))
            << c.node;
    }
    EXPECT_EQ(screen.nodes[0].diffuse[3], 1.0f);  // a negative time leaves the tracks alone
    // Zero already counts as a time to evaluate, so the opacity key is applied now.
    screen.evaluate_node(0, 0);
    EXPECT_EQ(screen.nodes[0].diffuse[3], 0.5f);
    EXPECT_EQ(error_of([&] { screen.evaluate_node(3, 0); }), "IE screen node: null node");
}

#ifdef TOVIK_HAVE_IE_KEY_MODEL
// Reinterprets the words rather than converting them, so the inputs are the model's floats to the
// last bit.
std::vector<float> floats(const std::vector<std::uint32_t>& words) {
    std::vector<float> out;
    for (auto w : words) out.push_back(std::bit_cast<float>(w));
    return out;
}
#endif

// Random ascending tracks (some with two keys at one frame, some with values
// small enough for flushed products) evaluated at random times in random
// order, so that the walk starts from wherever the last one left the cursor.
TEST(IeScreen, TracksAndBoundsMatchTheFloatModel) {
#ifdef TOVIK_HAVE_IE_KEY_MODEL
    // With no cases the loop below would not run and the test would pass without checking
    // anything.
    ASSERT_FALSE(test::kIeKeyModelCases.empty());
    int failures = 0;
    // Stops after five failing cases to keep the output short when a change breaks them all.
    for (std::size_t c = 0; c < test::kIeKeyModelCases.size() && failures < 5; ++c) {
        const auto& model = test::kIeKeyModelCases[c];
        IeFileNode root = file_node("root");
        for (std::size_t i = 0; i < 12; ++i)
            root.transform[i] = std::bit_cast<float>(model.matrix[i]);
        for (std::size_t p = 0; p < 2; ++p) {
            root.positions.push_back({std::bit_cast<float>(model.positions[p * 3]),
                                      std::bit_cast<float>(model.positions[p * 3 + 1]),
                                      std::bit_cast<float>(model.positions[p * 3 + 2])});
        }
        IeFileTrack vertex;
        vertex.kind = 0;
        for (std::size_t s = 0; s < 2; ++s) {
            const auto f = floats(model.tracks[s]);
            // Added before its keys are read, so a sub-track without keys would still keep its
            // place and the next one would stay matched to its position.
            vertex.vertex_tracks.emplace_back();
            for (std::size_t k = 0; k + 3 < f.size(); k += 4) {
                vertex.vertex_tracks.back().push_back({f[k], f[k + 1], f[k + 2], f[k + 3]});
            }
        }
        IeFileTrack diffuse;
        diffuse.kind = 1;
        const auto d = floats(model.tracks[2]);
        for (std::size_t k = 0; k + 3 < d.size(); k += 4)
            diffuse.colour_keys.push_back({d[k], d[k + 1], d[k + 2], d[k + 3]});
        root.tracks = {vertex, diffuse};
        // In the order of the model's last three tracks: opacity goes to diffuse[3], rotation y to
        // rotation[1] and uv scale v to uv_scale[1].
        const std::uint8_t kinds[] = {2, 4, 9};
        for (std::size_t s = 0; s < 3; ++s) {
            const auto f = floats(model.tracks[3 + s]);
            std::vector<IeScalarKey> keys;
            for (std::size_t k = 0; k + 1 < f.size(); k += 2) keys.push_back({f[k], f[k + 1]});
            root.tracks.push_back(scalar_track(kinds[s], keys));
        }
        // One screen serves all times of a case. Building it inside the loop would reset the
        // cursors and lose the walks that start from an earlier position.
        IeScreen screen(file_of(root), 0, nullptr);
        const IeNode& n = screen.nodes[0];
        for (std::size_t t = 0; t < model.times.size(); ++t) {
            const IeRect r = screen.evaluate_node(0, std::bit_cast<float>(model.times[t]));
            // The order must match the layout of expected, since the two are compared word by
            // word.
            const float got[] = {n.positions[0][0],
                                 n.positions[0][1],
                                 n.positions[0][2],
                                 n.positions[1][0],
                                 n.positions[1][1],
                                 n.positions[1][2],
                                 n.diffuse[0],
                                 n.diffuse[1],
                                 n.diffuse[2],
                                 n.diffuse[3],
                                 n.rotation[1],
                                 n.uv_scale[1],
                                 r.x,
                                 r.y,
                                 r.width,
                                 r.height};
            std::vector<std::uint32_t> bits;
            // Compared as bits because float equality would accept -0 for 0 and reject a NaN that
            // matches.
            for (float v : got) bits.push_back(std::bit_cast<std::uint32_t>(v));
            // Each time owns 16 consecutive words: time 2 reads words 32 to 47.
            const std::vector<std::uint32_t> want(
                model.expected.begin() + static_cast<std::ptrdiff_t>(t * 16),
                model.expected.begin() + static_cast<std::ptrdiff_t>(t * 16 + 16));
            if (bits != want) {
                ++failures;
                ADD_FAILURE() << "case " << c << " time " << t << " ("
                              << std::bit_cast<float>(model.times[t]) << ")";
                // One report per case, so the limit of five counts cases and not times.
                break;
            }
        }
    }
#else
    GTEST_SKIP() << "no numpy when the build was configured: the key model was not worked out";
#endif
}

TEST(IeElement, RotationFromConsoleCosineAndSine) {
    const float a = 0.7f, b = -1.3f;
    // Taken from the same routines as the console's rather than from std, since the single-angle
    // cases are compared bit for bit.
    const float ca = zh_math::cosf(a), sa = zh_math::sinf(a);
    const float cb = zh_math::cosf(b), sb = zh_math::sinf(b);
    const struct {
        float a1, a2, a3;
        IeMatrix want;
    } cases[] = {
        {0, 0, 0, {{{1, 0, 0, 0}, {-0.0f, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}},
        {a, 0, 0, {{{1, 0, 0, 0}, {-0.0f, ca, sa, 0}, {0, -sa, ca, 0}, {0, 0, 0, 1}}}},
        {0, b, 0, {{{cb, 0, -sb, 0}, {-0.0f, 1, 0, 0}, {sb, -0.0f, cb, 0}, {0, 0, 0, 1}}}},
        {0, 0, a, {{{ca, sa, 0, 0}, {-sa, ca, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}},
    };
    for (const auto& c : cases) {
        IeElement e;
        // The wanted last row is 0, 0, 0, 1 in every case, so set_rotation must overwrite a
        // translation that was already there.
        e.matrix[3] = {5, 6, 7, 1};
        e.set_rotation(c.a1, c.a2, c.a3);
        for (std::size_t r = 0; r < 4; ++r) {
            for (std::size_t k = 0; k < 4; ++k) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(e.matrix[r][k]),
                          std::bit_cast<std::uint32_t>(c.want[r][k]))
                    << c.a1 << " " << c.a2 << " " << c.a3 << " at " << r << "," << k;
            }
        }
    }
    // All three angles: the rows of the rotation, within single precision.
    IeElement e;
    // The single-angle cases leave the products of several sines and cosines at zero, so this one
    // exercises them. The reference is worked out in double with the standard functions, hence a
    // tolerance instead of equal bits.
    e.set_rotation(0.3f, -0.8f, 1.1f);
    const double c1 = std::cos(0.3), s1 = std::sin(0.3), c2 = std::cos(-0.8), s2 = std::sin(-0.8);
    const double c3 = std::cos(1.1), s3 = std::sin(1.1);
    // With the first two angles at zero these rows shrink to c3, s3, 0 and -s3, c3, 0 and 0, 0, 1,
    // the last case of the table above.
    const double want[3][3] = {{c3 * c2, s1 * s2 + c1 * c2 * s3, s1 * s3 * c2 - c1 * s2},
                               {-s3, c1 * c3, s1 * c3},
                               {c3 * s2, c1 * s2 * s3 - s1 * c2, c1 * c2 + s1 * s2 * s3}};
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(e.matrix[r][k], want[r][k], 2e-6) << r << "," << k;
    }
    // A NaN angle is stopped by the cosine routine, whose error passes through set_rotation
    // unchanged.
    EXPECT_EQ(error_of([] { IeElement().set_rotation(0, NAN, 0); }), "cosf of a nonfinite value");
}

}  // namespace
}  // namespace tovik
