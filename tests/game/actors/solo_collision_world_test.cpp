/*
 * Builds small collision worlds from generated COL bytes and checks which triangles a box query
 * returns, in what order and to which bit. The square, with two triangles on known coordinates,
 * serves where an answer can be worked out by hand. The random pieces are checked against an
 * independent reference: a brute-force scan in double precision, or worlds that hold a single
 * piece each. Queries go through a scratch that the caller keeps between calls, and its hits and
 * valid members show what was reused from the previous answer. Handles count from 1 in the order
 * of adding, so vectors kept beside a world are indexed with the handle minus one.
 */
#include "solo_collision_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "col5_fixture.h"
#include "error_text.h"
#include "fp_control.h"

namespace tovik::solo_collision_world_test {

using test::Col5ChildDesc;
using test::Col5Desc;
using test::error_of;
using Scratch = SoloCollisionWorld::ExpandScratch;

// Full text of the error raised for a handle that names no geometry. It is compared with what
// error_of returns, which is an empty string when the call succeeds.
constexpr const char* kUnknown = "Unknown COL geometry handle";

// Sixteen floats, four to a row. Points are row vectors, so the move sits in elements 12 to 14 and
// not in every fourth element.
CollisionTransform identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

CollisionTransform translated(float x, float y, float z) {
    CollisionTransform m = identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// Two triangles in the plane z = 0 on [0, 4] x [0, 4], one leaf.
Col5Desc square() {
    Col5Desc desc;
    desc.vertices = {{0, 0, 0, 1}, {4, 0, 0, 1}, {0, 4, 0, 1}, {4, 4, 0, 1}};
    // Both triangles wind the same way, so their normals both point to +z. The number after the
    // vertex indices picks the surface: triangle 0 uses surface 0 and triangle 1 uses surface 1.
    desc.triangles = {{1.0f, {0, 1, 2}, 0, false, false}, {1.0f, {1, 3, 2}, 1, true, false}};
    // The first byte of a surface is what the exclusion flags are tested against. 0x01 and 0x04
    // share no bit, so flag 4 drops triangle 1 and keeps triangle 0.
    desc.surfaces = {{0x01, 0, 'F', '_', 'A'}, {0x04, 0, 'F', '_', 'B'}};
    desc.leaves = {{{}, {}, {0, 1}, std::nullopt}};
    desc.nodes = {{{}, {}, {Col5ChildDesc{true, 0, std::nullopt}}}};
    // The leaf and node are written with empty bounds above, so the fit has to come after the
    // vertices, leaves and nodes are in place.
    test::fit_col5_bounds(desc);
    return desc;
}

std::vector<std::uint8_t> square_bytes() {
    return test::write_col5(square()).bytes;
}

// Wide enough to take in whole pieces, so that a test which uses it depends on filters, transforms
// or limits and not on where the box lies.
const Bounds kEverywhere{{-1000, -1000, -1000}, {1000, 1000, 1000}};

// Gives one entry for each triangle, not for each geometry: a square that is gathered whole shows
// its handle twice.
std::vector<std::uint64_t> handles_of(const std::vector<ExpandedCollisionTriangle>& list) {
    std::vector<std::uint64_t> out;
    for (const auto& t : list) out.push_back(t.source.geometry);
    return out;
}

// Handles 1 to 3 have a transform and handle 4 has none. With four pieces, 0 and 5 are the nearest
// values outside the valid range, one on each side.
TEST(SoloCollisionWorld, HandlesAreOneBased) {
    SoloCollisionWorld world;
    for (int i = 0; i < 3; ++i) world.add_geometry(square_bytes(), "piece", translated(0, 0, 0));
    EXPECT_EQ(world.geometry_count(), 3u);
    EXPECT_EQ(world.add_geometry(square_bytes(), "last", std::nullopt), 4u);
    // Each entry makes one call that takes a handle. Results of the getters are dropped, because
    // the loop looks only at the error text.
    const std::vector<std::function<void(std::uint64_t)>> operations = {
        [&](std::uint64_t h) { world.geometry(h); },
        [&](std::uint64_t h) { world.geometry_owner(h); },
        [&](std::uint64_t h) { world.geometry_bytes(h); },
        [&](std::uint64_t h) { world.geometry_name(h); },
        [&](std::uint64_t h) { world.geometry_velocity(h); },
        [&](std::uint64_t h) { world.set_terrain_key(h, 2); },
        [&](std::uint64_t h) { world.set_geometry_owner(h, 9); },
        [&](std::uint64_t h) { world.set_transform(h, identity()); },
        [&](std::uint64_t h) { world.set_velocity(h, std::nullopt); },
    };
    for (std::size_t k = 0; k < operations.size(); ++k) {
        EXPECT_EQ(error_of([&] { operations[k](0); }), kUnknown) << k;
        EXPECT_EQ(error_of([&] { operations[k](5); }), kUnknown) << k;
        // The last handle names a geometry without a transform.
        const std::string last = error_of([&] { operations[k](3); });
        EXPECT_EQ(last, "") << k;
    }
    // The same check applies when the handle arrives inside a triangle source, whose members are
    // geometry, triangle and owner.
    EXPECT_EQ(error_of([&] { world.refresh({5, 0, 5}); }), kUnknown);
    EXPECT_EQ(world.geometry_name(4), "last");
    // The owner 9 comes from the loop above, where set_geometry_owner ran with handle 3 and
    // succeeded.
    EXPECT_EQ(world.geometry_owner(3), 9u);
}

TEST(SoloCollisionWorld, TerrainKeysOwnersAndMoves) {
    SoloCollisionWorld world;
    // The loop counts from 0, so i == 1 makes handle 2 the one piece that can move. The others
    // have no transform.
    for (int i = 0; i < 5; ++i)
        world.add_geometry(square_bytes(), "g", i == 1 ? std::optional(identity()) : std::nullopt);
    world.set_terrain_key(3, -4);
    // The list has one key per geometry in handle order, so handle 3 is at index 2. A key that was
    // not set reads 0, and negative keys are kept as they are.
    EXPECT_EQ(world.terrain_keys(), (std::vector<std::int32_t>{0, 0, -4, 0, 0}));

    EXPECT_EQ(error_of([&] { world.set_transform(1, identity()); }),
              "COL geometry without a transform component cannot move");
    EXPECT_EQ(error_of([&] {
                  world.set_velocity(1, CollisionVelocity{1, 0, 0, 0});
              }),
              "COL geometry without a transform component cannot have velocity");
    world.set_transform(2, translated(1, 2, 3));
    EXPECT_EQ(world.geometry(2), translated(1, 2, 3));
    world.set_velocity(2, CollisionVelocity{0.5f, 0, 0, 0});
    EXPECT_EQ(world.geometry_velocity(2), (CollisionVelocity{0.5f, 0, 0, 0}));
    world.clear_velocities();
    // Clearing takes the velocity away altogether; it does not leave a velocity of four zeros.
    EXPECT_EQ(world.geometry_velocity(2), std::nullopt);
    EXPECT_EQ(world.geometry_count(), 5u);
}

TEST(SoloCollisionWorld, FiltersHideOwnersAndTerrainPieces) {
    SoloCollisionWorld world;
    for (int i = 0; i < 4; ++i) world.add_geometry(square_bytes(), "g", std::nullopt);
    world.set_geometry_owner(1, 7);  // hidden by its owner
    world.set_terrain_key(2, 3);     // hidden by its terrain key
    world.set_geometry_owner(3, 0);  // owner 0 and key 0 are never asked about
    world.set_terrain_key(4, 5);     // active piece
    // The filters note what they are asked, so the test can check which questions are put as well
    // as which pieces remain.
    std::vector<std::uint64_t> owners_asked;
    std::vector<std::uint32_t> keys_asked;
    world.set_owner_filter([&](std::uint64_t owner) {
        owners_asked.push_back(owner);
        return owner != 7;
    });
    world.set_terrain_key_filter([&](std::uint32_t key) {
        keys_asked.push_back(key);
        return key == 5;
    });
    // Geometry 1 falls to the owner filter and geometry 2 to the key filter. Geometries 3 and 4
    // give two triangles each.
    EXPECT_EQ(handles_of(world.gather(kEverywhere)), (std::vector<std::uint64_t>{3, 3, 4, 4}));
    // Owner 7 is asked about once although its piece has two triangles: the question is put per
    // geometry. The other pieces have owner 0, which skips the filter.
    EXPECT_EQ(owners_asked, (std::vector<std::uint64_t>{7}));
    EXPECT_EQ(keys_asked, (std::vector<std::uint32_t>{3, 5}));

    // An empty function removes a filter. The owners and keys stay set but no longer hide
    // anything, so all four squares return: 4 x 2 = 8 triangles.
    world.set_owner_filter({});
    world.set_terrain_key_filter({});
    EXPECT_EQ(world.gather(kEverywhere).size(), 8u);
}

TEST(SoloCollisionWorld, SingularTransforms) {
    struct Case {
        float scale;
        std::string error;
    };
    // With only the x axis scaled, the determinant equals the scale, so the limit lies between
    // 1e-13 and 1e-11. NaN has its own case because it compares false with any number, so a plain
    // "smaller than the limit" test would let it through.
    const std::vector<Case> cases = {
        {1e-13f, "Singular object owner matrix"},
        {1e-11f, ""},
        {0.0f, "Singular object owner matrix"},
        {std::numeric_limits<float>::quiet_NaN(), "Singular object owner matrix"},
    };
    for (const Case& c : cases) {
        SoloCollisionWorld world;
        CollisionTransform m = identity();
        m[0] = c.scale;
        // Adding the piece must succeed even with a singular matrix, since an error here is not
        // caught. The matrix is reported by the query that has to use it.
        world.add_geometry(square_bytes(), "g", m);
        EXPECT_EQ(error_of([&] { world.gather(kEverywhere); }), c.error) << c.scale;
    }
}

TEST(SoloCollisionWorld, TransformedGeometryAndExclusionFlags) {
    SoloCollisionWorld world;
    // Rotated a quarter turn about z, doubled and moved to (10, 0, 5).
    const CollisionTransform m = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 10, 0, 5, 1};
    world.add_geometry(square_bytes(), "door", m);
    Scratch scratch;
    // Local [0,4]^2 lands on x in [2, 10], y in [0, 8], z = 5.
    const auto& hit = world.expand({{1, 7, 5}, {3, 9, 5}}, scratch, 0);
    ASSERT_EQ(hit.size(), 2u);
    // Local vertex 1 is (4, 0, 0): x = 0 * 4 + 10 = 10, y = 2 * 4 + 0 = 8, and z = 5 from the
    // move.
    EXPECT_EQ(hit[0].vertices[1], (std::array<float, 4>{10, 8, 5, 1}));
    // The normal is the cross product of the world edges and is not scaled to unit length. Edges
    // (0, 8, 0) and (-8, 0, 0) give z = 0 * 0 - 8 * -8 = 64.
    EXPECT_EQ(hit[0].normal, (std::array<float, 4>{0, 0, 64, 0}));
    EXPECT_TRUE(world.expand({{11, 0, 0}, {12, 1, 9}}, scratch, 0).empty());
    // Surface kind 0x04 of the second triangle is excluded by flag 4.
    const auto& masked = world.expand({{1, 0, 5}, {9, 9, 5}}, scratch, 4);
    ASSERT_EQ(masked.size(), 1u);
    EXPECT_EQ(masked[0].source, (CollisionTriangleSource{1, 0, 1}));
}

// Signed axis permutations scaled by a power of two and moved by whole units:
// every world coordinate is exact, so the brute force below can reason in
// double precision and still agree to the bit.
CollisionTransform random_transform(std::mt19937& rng) {
    // Each row gets its one nonzero element in a different column, so the matrix can be inverted
    // whatever the shuffle gives. The signs are drawn separately, so mirrored pieces occur as
    // well.
    std::array<int, 3> axes{0, 1, 2};
    std::shuffle(axes.begin(), axes.end(), rng);
    // The exponent is -1, 0 or 1, which gives a scale of 0.5, 1 or 2.
    const float scale = std::ldexp(1.0f, int(rng() % 3) - 1);
    CollisionTransform m{};
    for (int r = 0; r < 3; ++r) m[4 * r + axes[r]] = rng() % 2 ? scale : -scale;
    for (int a = 0; a < 3; ++a) m[12 + a] = float(int(rng() % 100) - 50);
    m[15] = 1;
    return m;
}

// What the test knows about one geometry, kept in the order of adding: refs[h - 1] describes
// handle h. Without a transform the vertices already are world coordinates.
struct Reference {
    Col5Desc desc;
    std::optional<CollisionTransform> transform;
};

// Multiplies the point as a row vector and then adds the move. The fourth component of the vertex
// is not read; the move is added as if it were 1.
std::array<double, 3> world_point(const Reference& ref, const std::array<float, 4>& v) {
    if (!ref.transform) return {v[0], v[1], v[2]};
    const CollisionTransform& m = *ref.transform;
    std::array<double, 3> out{};
    for (int i = 0; i < 3; ++i)
        out[i] =
            double(m[i]) * v[0] + double(m[i + 4]) * v[1] + double(m[i + 8]) * v[2] + m[i + 12];
    return out;
}

using Key = std::tuple<std::uint64_t, std::uint32_t>;

// The vertices and normal of a triangle as bit patterns.
std::vector<std::uint32_t> bits_of(const ExpandedCollisionTriangle& t) {
    // Gives 16 words: three vertices and a normal of four floats each. Comparing floats with ==
    // would accept -0 for +0 and refuse a NaN that equals itself bit for bit.
    std::vector<std::uint32_t> out;
    for (const auto& vertex : t.vertices)
        for (const float c : vertex) out.push_back(std::bit_cast<std::uint32_t>(c));
    for (const float c : t.normal) out.push_back(std::bit_cast<std::uint32_t>(c));
    return out;
}

// The reference answer: visits each triangle of each piece with no tree and no cache. It returns a
// set of (handle, triangle) pairs, so it says nothing about order, which the caller checks apart.
std::set<Key> brute_force(const std::vector<Reference>& refs, const Bounds& box,
                          std::uint8_t flags) {
    std::set<Key> out;
    for (std::size_t g = 0; g < refs.size(); ++g) {
        const Col5Desc& desc = refs[g].desc;
        for (std::uint32_t t = 0; t < desc.triangles.size(); ++t) {
            // A triangle is dropped when its surface byte shares at least one bit with the flags.
            // Flags of 0 therefore drop nothing.
            if (desc.surfaces[desc.triangles[t].surface][0] & flags) continue;
            bool overlaps = true;
            for (int a = 0; a < 3; ++a) {
                double lo = 1e300, hi = -1e300;
                for (const std::uint16_t v : desc.triangles[t].vertices) {
                    const double c = world_point(refs[g], desc.vertices[v])[a];
                    lo = std::min(lo, c);
                    hi = std::max(hi, c);
                }
                // The intervals are closed: a triangle that just touches a face of the box counts
                // as overlapping.
                overlaps = overlaps && hi >= box.min[a] && lo <= box.max[a];
            }
            if (overlaps) out.insert({g + 1, t});
        }
    }
    return out;
}

TEST(SoloCollisionWorld, ExpandMatchesBruteForceAndReusesToTheBit) {
    std::mt19937 rng(109);
    std::size_t total = 0, empty = 0;
    for (int round = 0; round < 6; ++round) {
        std::vector<Reference> refs;
        SoloCollisionWorld world;
        const int geometries = 1 + int(rng() % 5);
        for (int g = 0; g < geometries; ++g) {
            Reference ref{test::random_col5(rng, 20 + rng() % 200), std::nullopt};
            // About two pieces in three get a transform, so one world mixes placed and unplaced
            // geometry.
            if (rng() % 3) ref.transform = random_transform(rng);
            world.add_geometry(test::write_col5(ref.desc).bytes, "g", ref.transform);
            refs.push_back(std::move(ref));
        }
        Scratch scratch;
        for (int query = 0; query < 40; ++query) {
            Bounds box;
            for (int a = 0; a < 3; ++a) {
                const int lo = int(rng() % 200) - 100;
                box.min[a] = float(lo);
                // The extent is 0 to 99 units, so a box can be flat along an axis and still has to
                // find what touches it.
                box.max[a] = float(lo + int(rng() % 100));
            }
            const std::uint8_t flags = query % 2 ? std::uint8_t(rng() & 0xFF) : 0;
            // Copied on purpose. The second query below uses the same scratch, and what it returns
            // may share storage with this answer.
            const std::vector<ExpandedCollisionTriangle> first = world.expand(box, scratch, flags);
            std::set<Key> found;
            for (const auto& t : first) {
                found.insert({t.source.geometry, t.source.triangle});
                EXPECT_EQ(t.source.owner, t.source.geometry);
                const Reference& ref = refs[t.source.geometry - 1];
                const auto& tri = ref.desc.triangles[t.source.triangle];
                for (int k = 0; k < 3; ++k) {
                    const auto expected = world_point(ref, ref.desc.vertices[tri.vertices[k]]);
                    // The float result is widened and compared for equality without a tolerance.
                    // That holds because the transforms of this test keep world coordinates exact.
                    for (int a = 0; a < 3; ++a) EXPECT_EQ(double(t.vertices[k][a]), expected[a]);
                    EXPECT_EQ(t.vertices[k][3], 1.0f);
                }
            }
            ASSERT_EQ(found, brute_force(refs, box, flags)) << round << " " << query;
            total += found.size();
            empty += found.empty();
            // Only the order between pieces is required here: triangles come grouped by ascending
            // handle.
            EXPECT_TRUE(
                std::is_sorted(first.begin(), first.end(), [](const auto& a, const auto& b) {
                    return a.source.geometry < b.source.geometry;
                }));

            const auto& second = world.expand(box, scratch, flags);
            // The same box and flags with nothing moved in between: the whole second answer has to
            // come from the scratch.
            EXPECT_EQ(scratch.hits, second.size());
            ASSERT_EQ(second.size(), first.size());
            for (std::size_t k = 0; k < first.size(); ++k) {
                EXPECT_EQ(second[k], first[k]);
                EXPECT_EQ(bits_of(second[k]), bits_of(first[k]));  // -0 and +0 differ here
            }
        }
    }
    // The boxes both miss and hit.
    EXPECT_GT(empty, 5u);
    EXPECT_GT(total, 400u);
}

// A turn by `angle` about a unit axis, scaled, then placed at `at`.
CollisionTransform turned(std::array<double, 3> axis, double angle, double scale,
                          std::array<float, 3> at) {
    // The axis must not be zero, or the division below has no meaning. The caller in this file
    // adds 1.5 to a z drawn from -1 to 1, so its length is at least 0.5.
    const double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    for (double& c : axis) c /= n;
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    // The axis-angle rotation laid out for row vectors. For the axis (0, 0, 1) the first row is
    // (c, s, 0), so a positive angle turns x towards y.
    const double r[3][3] = {
        {t * axis[0] * axis[0] + c, t * axis[0] * axis[1] + s * axis[2], t * axis[0] * axis[2] - s * axis[1]},
        {t * axis[0] * axis[1] - s * axis[2], t * axis[1] * axis[1] + c, t * axis[1] * axis[2] + s * axis[0]},
        {t * axis[0] * axis[2] + s * axis[1], t * axis[1] * axis[2] - s * axis[0], t * axis[2] * axis[2] + c}};
    CollisionTransform m{};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) m[4 * row + col] = static_cast<float>(scale * r[row][col]);
    for (int a = 0; a < 3; ++a) m[12 + a] = at[a];
    m[15] = 1;
    return m;
}

// A level of many pieces, turned, scaled and moved between queries: every
// query's answer is, to the bit and in order, what asking each piece on its
// own gives (the answer of a world that visits every piece), whether the
// query reaches a few pieces or most of them.
TEST(SoloCollisionWorld, ManyPiecesAnswerAsEachPieceAlone) {
    std::mt19937 rng(2027);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    struct Piece {
        std::vector<std::uint8_t> bytes;
        std::optional<CollisionTransform> transform;
    };
    // Keeps the bytes and the current transform of each piece, so that a world with this piece
    // alone can be built for each query.
    std::vector<Piece> pieces;
    SoloCollisionWorld world;
    // Kind 0 has no transform, kind 1 is an axis permutation and kind 2 a free rotation. Rotated
    // coordinates get rounded, so this test compares with lone worlds and not with the exact brute
    // force.
    const auto place = [&](int kind) -> std::optional<CollisionTransform> {
        // Pieces of crate size (the random pieces fill a 100-unit cube).
        const std::array<float, 3> at{float(int(rng() % 120) - 60), float(int(rng() % 120) - 60),
                                      float(int(rng() % 20) - 10)};
        if (kind == 0) return std::nullopt;
        if (kind == 1) {
            CollisionTransform m = random_transform(rng);
            // The scale of 0.5 to 2 becomes 1/32 to 1/8, which shrinks a 100-unit piece to between
            // about 3 and 12.5 units. The move is overwritten afterwards, so dividing only the
            // first 12 elements is enough.
            for (int k = 0; k < 12; ++k) m[k] /= 16;
            for (int a = 0; a < 3; ++a) m[12 + a] = at[a];
            return m;
        }
        return turned({unit(rng), unit(rng), unit(rng) + 1.5}, 3.0 * unit(rng), 0.02 + 0.08 * std::fabs(unit(rng)), at);
    };
    for (int g = 0; g < 90; ++g) {
        Piece piece{test::write_col5(test::random_col5(rng, 20 + rng() % 60)).bytes, place(g % 3)};
        world.add_geometry(piece.bytes, "g", piece.transform);
        pieces.push_back(std::move(piece));
    }
    Scratch scratch;
    std::size_t found = 0, empty = 0;
    for (int query = 0; query < 300; ++query) {
        if (query % 10 == 9) {
            // Some pieces move (those that can), as lifts and doors do.
            for (std::size_t g = 0; g < pieces.size(); g += 7)
                if (pieces[g].transform) {
                    // The kind is 1 or 2, never 0, so the piece keeps a transform and the
                    // dereference below is valid. Both the stored copy and the world have to
                    // change, or the lone worlds would answer for the old place.
                    pieces[g].transform = place(1 + int(rng() % 2));
                    world.set_transform(g + 1, *pieces[g].transform);
                }
        }
        Bounds box;
        // Every fourth box is 300 units wide and reaches a large part of the level. The others are
        // 1 to 12 units wide and reach few pieces.
        const int size = query % 4 == 0 ? 300 : 1 + int(rng() % 12);
        for (int a = 0; a < 3; ++a) {
            box.min[a] = float(int(rng() % 140) - 70);
            box.max[a] = box.min[a] + float(size);
        }
        const std::uint8_t flags = query % 3 ? 0 : std::uint8_t(rng() & 0xFF);
        std::vector<std::vector<std::uint32_t>> expected;
        std::vector<CollisionTriangleSource> expected_sources;
        for (std::size_t g = 0; g < pieces.size(); ++g) {
            // A new world and a new scratch for each piece, so nothing in the expected answer can
            // come from reuse.
            SoloCollisionWorld alone;
            alone.add_geometry(pieces[g].bytes, "g", pieces[g].transform);
            Scratch fresh;
            for (ExpandedCollisionTriangle t : alone.expand(box, fresh, flags)) {
                // In its own world the piece has handle 1. The geometry and owner are renumbered
                // to the handle it has in the large world before the sources are compared.
                t.source = {g + 1, t.source.triangle, g + 1};
                expected.push_back(bits_of(t));
                expected_sources.push_back(t.source);
            }
        }
        // One scratch serves all 300 queries, so triangles reused after other boxes, other flags
        // and moved pieces are checked too.
        const auto& answer = world.expand(box, scratch, flags);
        ASSERT_EQ(answer.size(), expected.size()) << "query " << query;
        for (std::size_t k = 0; k < answer.size(); ++k) {
            EXPECT_EQ(answer[k].source, expected_sources[k]) << "query " << query;
            EXPECT_EQ(bits_of(answer[k]), expected[k]) << "query " << query;
        }
        found += answer.size();
        empty += answer.empty();
    }
    // The queries both miss and hit.
    EXPECT_GT(empty, 10u);
    EXPECT_GT(found, 200u);
}

// A lift moved every frame of a long level keeps one place in the list of
// pieces to place, whether or not the level has enough pieces to ask the
// grid; the next query that asks it empties the list.
TEST(SoloCollisionWorld, AGeometryMovedEveryFrameWaitsToBePlacedOnce) {
    for (const int pieces : {3, 40}) {
        SoloCollisionWorld world;
        // The squares are 4 wide and stand 8 apart, so the box over x from 0 to 4 meets the first
        // piece only and the answer is two triangles.
        for (int g = 0; g < pieces; ++g) world.add_geometry(square_bytes(), "g", translated(8.0f * g, 0, 0));
        Scratch scratch;
        const Bounds box{{0, 0, 0}, {4, 4, 1}};
        for (int frame = 0; frame < 10000; ++frame) {
            // The height alternates between 0 and 0.0001, so each frame changes the transform and
            // the box still contains the piece.
            world.set_transform(1, translated(0, 0, 0.0001f * static_cast<float>(frame % 2)));
            if (frame % 1000 == 0) {
                EXPECT_EQ(world.expand(box, scratch, 0).size(), 2u) << pieces;
            }
        }
        // The last query in the loop is at frame 9000, and 999 more moves follow it. If each move
        // added an entry, the list would be far longer than the number of pieces.
        EXPECT_LE(world.unplaced_count(), static_cast<std::size_t>(pieces)) << pieces;
        // The world of three pieces is left out, because its queries need not ask the grid and so
        // need not empty the list.
        if (pieces > 16) {
            world.expand(box, scratch, 0);
            EXPECT_EQ(world.unplaced_count(), 0u);
        }
    }
}

TEST(SoloCollisionWorld, MovedGeometryIsGatheredAgain) {
    SoloCollisionWorld world;
    world.add_geometry(square_bytes(), "floor", std::nullopt);
    world.add_geometry(square_bytes(), "lift", translated(0, 0, 1));
    world.add_geometry(square_bytes(), "ledge", translated(0, 0, 2));
    Scratch scratch;
    const Bounds box{{0, 0, 0}, {4, 4, 3}};
    EXPECT_EQ(world.expand(box, scratch, 0).size(), 6u);
    EXPECT_EQ(scratch.hits, 0u);
    world.expand(box, scratch, 0);
    // All three squares were unchanged, so their six triangles are reused.
    EXPECT_EQ(scratch.hits, 6u);

    world.set_transform(2, translated(0, 0, 1.5f));
    const auto& moved = world.expand(box, scratch, 0);
    // A move costs only the moved piece its stored triangles: the lift's two are computed again,
    // and the four of the floor and the ledge are reused.
    EXPECT_EQ(scratch.hits, 4u);
    ASSERT_EQ(moved.size(), 6u);
    // The floor fills places 0 and 1, so place 2 is the lift's first triangle.
    EXPECT_EQ(moved[2].source, (CollisionTriangleSource{2, 0, 2}));
    EXPECT_EQ(moved[2].vertices[0][2], 1.5f);
    // Computing one triangle again from its source has to agree with the triangle that the box
    // query gave.
    EXPECT_EQ(world.refresh(moved[2].source), moved[2]);

    // Another rounding mode is another arithmetic: nothing is reused.
    {
        ScopedFpControl round_down(current_fp_control() ^ 0x2000);
        world.expand(box, scratch, 0);
        EXPECT_EQ(scratch.hits, 0u);
    }
    // The stored answer was made under the changed control word, so it does not count once the old
    // one is back. The query after this one reuses all six again.
    world.expand(box, scratch, 0);
    EXPECT_EQ(scratch.hits, 0u);
    world.expand(box, scratch, 0);
    EXPECT_EQ(scratch.hits, 6u);

    Scratch off;
    // With reuse turned off, even a repeated query computes everything again. The result still
    // equals what gather returns.
    off.reuse = false;
    world.expand(box, off, 0);
    world.expand(box, off, 0);
    EXPECT_EQ(off.hits, 0u);
    EXPECT_EQ(world.gather(box), world.expand(box, off, 0));
}

TEST(SoloCollisionWorld, LargeAnswersAreRightButNotCached) {
    std::mt19937 rng(5);
    SoloCollisionWorld world;
    const Col5Desc desc = test::random_col5(rng, 5000);
    world.add_geometry(test::write_col5(desc).bytes, "big", std::nullopt);
    world.add_geometry(square_bytes(), "small", std::nullopt);
    Scratch scratch;
    std::set<std::uint32_t> seen;
    // The small square adds triangles of its own, so only those of geometry 1 are counted.
    for (const auto& t : world.expand(kEverywhere, scratch, 0))
        if (t.source.geometry == 1) seen.insert(t.source.triangle);
    EXPECT_EQ(seen.size(), 5000u);
    // The answer was complete but too large to keep, so the scratch is marked as holding nothing
    // and the repeated query finds no hits.
    EXPECT_FALSE(scratch.valid);
    world.expand(kEverywhere, scratch, 0);
    EXPECT_EQ(scratch.hits, 0u);
    // A small answer caches again.
    const Bounds corner{{-1, -1, -1}, {1, 1, 1}};
    world.expand(corner, scratch, 0);
    EXPECT_TRUE(scratch.valid);
    world.expand(corner, scratch, 0);
    EXPECT_EQ(scratch.hits, scratch.results.size());
    // This cannot be zero whatever the random piece holds, because the square has a corner at the
    // origin, inside the box.
    EXPECT_GT(scratch.hits, 0u);
}

TEST(SoloCollisionWorld, NoCacheOverFourThousandGeometries) {
    SoloCollisionWorld world;
    const std::vector<std::uint8_t> bytes = square_bytes();
    for (int i = 0; i < 4096; ++i) world.add_geometry(bytes, "piece", std::nullopt);
    // A single point at the origin, where all the squares have a corner. The extents of both
    // triangles contain it, so without flag 4 each piece would give two.
    const Bounds corner{{0, 0, 0}, {0, 0, 0}};
    Scratch scratch;
    world.expand(corner, scratch, 4);
    EXPECT_TRUE(scratch.valid);
    world.expand(corner, scratch, 4);
    EXPECT_EQ(scratch.hits, 4096u);  // flag 4 leaves triangle 0 of each piece

    world.add_geometry(bytes, "one too many", std::nullopt);
    // One geometry over the limit turns off reuse, not the query: the answer still has a triangle
    // from each of the 4097 pieces.
    EXPECT_EQ(world.expand(corner, scratch, 4).size(), 4097u);
    EXPECT_FALSE(scratch.valid);
    EXPECT_EQ(scratch.hits, 0u);
    world.expand(corner, scratch, 4);
    EXPECT_EQ(scratch.hits, 0u);
}

TEST(SoloCollisionWorld, GatherFailuresNameTheTriangle) {
    Col5Desc bad = square();
    // Vertex 2 belongs to both triangles, and the error names triangle 0, the first to use it.
    bad.vertices[2][3] = std::numeric_limits<float>::infinity();  // w is read only when gathering
    const std::string inner = "Collision expansion requires finite normal-or-zero arithmetic";

    SoloCollisionWorld world;
    world.add_geometry(square_bytes(), "a", std::nullopt);
    world.add_geometry(square_bytes(), "b", std::nullopt);
    CollisionTransform m = translated(0.5f, -2, 0);
    m[0] = 2;
    world.add_geometry(test::write_col5(bad).bytes, "c", m);
    // The owner set here appears in the message as "object 7". The handle 3 is reported
    // separately.
    world.set_geometry_owner(3, 7);
    Scratch scratch;
    // The matrix is printed in hexadecimal floats, which lose no bits: 0x1p+1 is the x scale 2,
    // 0x1p-1 is the move 0.5 and -0x1p+1 is the move -2.
    EXPECT_EQ(error_of([&] { world.expand(kEverywhere, scratch, 0); }),
              inner +
                  " (COL handle 3 triangle 0, object 7, owner 0x1p+1 0x0p+0 0x0p+0 0x0p+0 0x0p+0 "
                  "0x1p+0 0x0p+0 0x0p+0 0x0p+0 0x0p+0 0x1p+0 0x0p+0 0x1p-1 -0x1p+1 0x0p+0 0x1p+0)");
    // A query that fails partway leaves nothing marked as reusable, so the next one cannot pick up
    // half an answer.
    EXPECT_FALSE(scratch.valid);

    SoloCollisionWorld plain;
    plain.add_geometry(test::write_col5(bad).bytes, "c", std::nullopt);
    // Without a transform the message has no matrix part, and an owner that was not set is shown
    // as object 0.
    EXPECT_EQ(error_of([&] { plain.gather(kEverywhere); }),
              inner + " (COL handle 1 triangle 0, object 0)");
}

TEST(SoloCollisionWorld, QueryCandidatesFillsTheWorldsBatch) {
    SoloCollisionWorld world;
    world.add_geometry(square_bytes(), "floor", std::nullopt);
    world.add_geometry(square_bytes(), "lift", translated(0, 0, 1));
    SoloCollisionWorld copy = world;
    // The box is flat at z = 1, so it meets the lift and misses the floor at z = 0.
    copy.query_candidates({{0, 0, 1}, {4, 4, 1}});
    ASSERT_EQ(copy.candidates().candidates.size(), 2u);
    // Sources and candidates run in parallel: index 1 in both is the lift's second triangle, whose
    // flags are its surface byte 0x04.
    EXPECT_EQ(copy.candidates().sources[1], (CollisionTriangleSource{2, 1, 2}));
    EXPECT_EQ(copy.candidates().candidates[1].flags, 0x04);
    // The batch belongs to one world. Filling it in the copy leaves the batch of the world it was
    // copied from empty.
    EXPECT_TRUE(world.candidates().candidates.empty());
}

}  // namespace tovik::solo_collision_world_test
