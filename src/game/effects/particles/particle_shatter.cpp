// ShatterWindow: a window pane broken into 32 triangular shards that fly
// out, fall and spin until they stop on the floor or against the surface in
// front of the window, each stop starting the definition's hit children.

#include <algorithm>
#include <cmath>

#include "console_float.h"
#include "console_int_float.h"
#include "host_slot.h"
#include "particle_world.h"

namespace tovik::particle {

namespace {

namespace f = par_field;

// Byte offsets into the emitter's kind data. Weather emitters use the same range for other values
// (0x0E0 is their box), so check the emitter's kind before reading one.
constexpr std::size_t kDiagonal = 0x0E0;
constexpr std::size_t kFacing = 0x0F0;
constexpr std::size_t kPoint = 0x100;
constexpr std::size_t kPlacementNormal = 0x110;
constexpr std::size_t kGridBuilt = 0x124;
constexpr std::size_t kFirstOffset = 0x130;
constexpr std::size_t kOppositeOffset = 0x140;
// Passed in by setup_shatter, then made relative to the node by the first update, as is kPoint.
constexpr std::size_t kFloor = 0x154;
constexpr std::size_t kGridCount = 0x158;
constexpr std::size_t kShardCount = 0x15C;
constexpr std::size_t kGridParameters = 0x160;
constexpr std::size_t kAllStopped = 0x16C;
// Stays -1 until setup_shatter stores a slot. While it is negative no grid is built, no shard
// moves, and drawing raises an error.
constexpr std::size_t kSlot = 0x170;

constexpr Quad kUp{0.0f, 0.0f, 1.0f, 0.0f};

using flushed::add;
using flushed::mul;
using flushed::sub;

// The reference corner (lowest, nearest the x + y origin side) and the two
// corners farthest from it; `second` stays 4 when all corners coincide.
struct CornerPick {
    std::size_t reference = 0, best = 0, second = 4;
};
// Returns indices, not points. Corner 0 is the reference when none of the others lies both below
// the centre and on the lower x + y side. For corners (0,0,0), (2,0,0), (0,0,1), (2,0,1) the
// centre is (1,0,0.5) and the reference is 0; the squared distances 0, 4, 1, 5 then give best 3
// and second 1.
CornerPick pick_corners(const std::array<Quad, 4>& corners, const Quad& centre) {
    CornerPick pick;
    for (std::size_t k = 1; k < 4; ++k)
        if (centre[2] > corners[k][2] &&
            add(corners[k][0], corners[k][1]) < add(centre[0], centre[1]))
            pick.reference = k;
    pick.best = 3 - pick.reference;
    float best_distance = 0.0f;
    for (std::size_t k = 0; k < 4; ++k) {
        const float distance = vec3_length_squared(vec4_sub(corners[k], corners[pick.reference]));
        // The comparison is strict, so corners lying on the reference never count. When a farther
        // corner turns up, the old best moves down to second.
        if (distance > best_distance) {
            pick.second = pick.best;
            pick.best = k;
            best_distance = distance;
        }
    }
    // Index 4 would read past the four corners in both callers, so it must not leave this
    // function.
    if (pick.second == 4)
        raise_particle_error("a shatter quad whose corners all coincide (fp never written)",
                             0x00231408);
    return pick;
}

Quad centre_of(const std::array<Quad, 4>& c) {
    // All four components are averaged, so four points with w = 1 give a centre with w = 1.
    return vec4_scale(vec4_add(vec4_add(vec4_add(c[0], c[1]), c[2]), c[3]), 0.25f);
}

// Unit direction from b to a. shatter_placement turns its normal to agree with it, while
// setup_shatter turns its own against it, so the two normals have opposite signs.
Quad facing_of(const ShatterQuad& quad) { return vec3_normalize_checked(vec4_sub(quad.a, quad.b)); }

}  // namespace

// Finds the surface in front of the pane and the floor below by asking the host for one or two
// lines of sight. The rays asked are kept in the result in order. Without corners_by_matrix,
// quad.a and quad.normal serve directly as centre and normal.
ShatterPlacement shatter_placement(const ShatterQuad& quad, const ShatterLosQuery& query) {
    const Quad facing = facing_of(quad);
    Quad centre = quad.a;
    Quad normal = quad.normal;
    if (quad.corners_by_matrix != 0) {
        const Quad middle = centre_of(quad.corners);
        const CornerPick pick = pick_corners(quad.corners, middle);
        const Quad m = transform_point(quad.matrix, quad.corners[pick.reference]);
        const Quad b = transform_point(quad.matrix, quad.corners[pick.best]);
        const Quad s = transform_point(quad.matrix, quad.corners[pick.second]);
        centre = vec4_scale(vec4_add(m, b), 0.5f);
        // The two edges meeting at the second corner span the pane, so their cross product is
        // perpendicular to it. Its sign depends on which corners were picked, which is why it is
        // compared with the facing next.
        normal = vec3_normalize_checked(vec3_cross(vec4_sub(m, s), vec4_sub(b, s)));
    }
    if (vec3_dot(normal, facing) < 0.0f) normal = vec4_negate(normal);
    const auto& ask = host_slot(query, "ShatterWindow", "line_of_sight");
    ShatterPlacement result;
    // A query holds a start point with w = 1 and a displacement with w = 0. The normal's own w may
    // differ from 0, so it is cleared after scaling.
    ShatterLos out{{centre[0], centre[1], centre[2], 1.0f}, vec4_scale(normal, 40.0f)};
    out.ray[3] = 0.0f;
    result.rays.push_back(out);
    // The fallback height. It stays when the second ray is not needed or finds nothing.
    result.floor = quad.first_offset[2];
    const auto hit = ask(out);
    float reach = 3.0f;
    if (hit) {
        result.point = hit->point;
        result.normal = hit->normal;
        // The downward ray starts halfway to the surface but at most 3 units out: a surface 4
        // units away gives 2, one 10 units away gives 3. That keeps the start between pane and
        // surface.
        reach = std::min(mul(vec3_length(vec4_sub(hit->point, centre)), 0.5f), 3.0f);
    } else {
        // With nothing within 40 units, an imagined surface at the end of the ray, facing back to
        // the pane, takes the place of a hit.
        result.point = vec4_add(centre, vec4_scale(normal, 40.0f));
        result.normal = vec4_negate(normal);
    }
    // A hit whose normal is within about 26 degrees of vertical is itself floor or ceiling, so no
    // second ray is sent. A wall, or no hit, still needs the floor looked up 200 units down.
    if (!hit || std::fabs(result.normal[2]) < 0.9f) {
        Quad start = vec4_add(centre, vec4_scale(normal, reach));
        start[3] = 1.0f;
        const ShatterLos down{start, {0.0f, 0.0f, -200.0f, 0.0f}};
        result.rays.push_back(down);
        if (const auto floor = ask(down)) {
            result.floor = floor->point[2];
        } else {
            // If no floor is found either, the stopping surface moves to the ray's start, even
            // when the first ray did hit something.
            result.point = start;
            result.normal = vec4_negate(normal);
        }
    }
    return result;
}

// Reads back what setup_shatter stored, so call it after that. The kind check matters because the
// same offsets mean other things in other emitters.
ShatterPictureFrame shatter_picture_frame(const ParticleEmitter& emitter) {
    if (emitter.kind != kShatterEmitter)
        raise_particle_error(
            "the shatter setup of an instance whose first emitter is not a ShatterWindow emitter",
            0x003a3420);
    ShatterPictureFrame frame;
    frame.first_offset = emitter.quad_at(kFirstOffset);
    frame.diagonal = emitter.quad_at(kDiagonal);
    frame.facing = emitter.quad_at(kFacing);
    frame.slot = emitter.int_at(kSlot);
    return frame;
}

// Appends one triangle, turned about the shard's own centre and then moved to its centroid. Both
// the grid points and the centroids have w = 1, so corner[3] is 0 and the scaled centroid in the
// sum adds nothing.
void shard_vertices(const ShatterShard& shard, const Quad& colour,
                    std::vector<PrimitiveVertex>& out) {
    const QuadMatrix spin =
        axis_angle_matrix(shard.axis[0], shard.axis[1], shard.axis[2], shard.angle);
    for (std::size_t k = 0; k < 3; ++k) {
        const Quad& corner = shard.corners[k];
        const Quad turned = transform_point(spin, corner);
        PrimitiveVertex v;
        v.position = vec4_add(vec4_add(turned, vec4_scale(shard.centroid, corner[3])), shard.centroid);
        v.colour = colour;
        v.u = add(shard.texture[k][0], 2048.0f);
        v.v = add(shard.texture[k][1], 2048.0f);
        out.push_back(v);
    }
}

// The new emitter is inert. setup_shatter must give it a slot and the pane's geometry, and the
// first update then builds the shards.
std::unique_ptr<ParticleEmitter> ParticleWorld::make_shatter_emitter(ParticleEmitter* parent,
                                                                     ParticleDefinition& d,
                                                                     const QuadMatrix* matrix,
                                                                     float start) {
    if (matrix == nullptr)
        raise_particle_error(
            "the ShatterWindow emitter (0x180 bytes) of an effect instance without a matrix",
            0x0039f860);
    auto e = make_placed_emitter(parent, d, *matrix, start, kShatterEmitter);
    // Stays 1 except while update_shatter_emitter is spawning a hit child.
    e->shatter_children = 1;
    e->set_int_at(kSlot, -1);
    e->set_int_at(kGridBuilt, 0);
    e->shards.clear();
    e->set_byte_at(kAllStopped, 0);
    return e;
}

// Must run after the emitter is made and before its first update, since that update cuts the grid
// from the offsets, diagonal and axis stored here. Point and floor are stored as passed; the first
// update subtracts the node's position from them.
void ParticleWorld::setup_shatter(EffectInstance& instance, const ShatterQuad& quad,
                                  const Quad& point, const Quad& normal_in, float floor) {
    if (instance.emitters.empty() || instance.emitters.front()->kind != kShatterEmitter)
        raise_particle_error(
            "the shatter setup of an instance whose first emitter is not a ShatterWindow emitter",
            0x003a3420);
    ParticleEmitter& e = *instance.emitters.front();
    e.quad_at(kPoint) = point;
    e.quad_at(kPlacementNormal) = normal_in;
    e.float_at(kFloor) = floor;
    const Quad facing = facing_of(quad);
    e.quad_at(kFacing) = facing;
    Quad normal = quad.normal;
    if (quad.corners_by_matrix != 0) {
        std::array<Quad, 4> world_corners;
        for (std::size_t k = 0; k < 4; ++k) world_corners[k] = transform_point(quad.matrix, quad.corners[k]);
        const Quad centre = centre_of(world_corners);
        const CornerPick pick = pick_corners(world_corners, centre);
        const Quad& m = world_corners[pick.reference];
        const Quad& b = world_corners[pick.best];
        const Quad& s = world_corners[pick.second];
        const Quad diagonal = vec4_sub(b, m);
        // Only x, y and z are replaced; the stored w is kept, here and in the other branch.
        e.quad_at(kDiagonal) = {diagonal[0], diagonal[1], diagonal[2], e.quad_at(kDiagonal)[3]};
        // The offsets are taken from the pane's centre, so the shards start out in a space whose
        // origin is that centre.
        e.quad_at(kFirstOffset) = vec4_sub(m, centre);
        e.quad_at(kOppositeOffset) = vec4_sub(b, centre);
        normal = vec3_normalize_checked(vec3_cross(vec4_sub(m, s), vec4_sub(b, s)));
    } else {
        e.quad_at(kFirstOffset) = quad.first_offset;
        e.quad_at(kOppositeOffset) = quad.opposite_offset;
        const Quad diagonal = vec4_sub(quad.opposite_offset, quad.first_offset);
        e.quad_at(kDiagonal) = {diagonal[0], diagonal[1], diagonal[2], e.quad_at(kDiagonal)[3]};
    }
    // This sign matters: build_shard_grid subtracts the axis from the velocity, so an axis against
    // the facing sends shards out along the facing when the speed is positive.
    if (vec3_dot(normal, facing) > 0.0f) normal = vec4_negate(normal);
    e.emission_axis = normal;
    // A slot given with the quad wins over the definition's own. Only a slot of 0 or more is
    // requested from the world.
    const std::int32_t slot =
        quad.slot_given != 0 ? quad.slot : e.definition->get<std::int32_t>(f::kTextureSlot);
    e.set_int_at(kSlot, slot);
    if (slot >= 0) requested_slots.push_back(slot);
}

// Cuts the pane into a 5 by 5 grid of jittered points, joins them into 32 triangles and gives each
// one its starting motion. Relies on the offsets, diagonal and emission axis from setup_shatter.
void ParticleWorld::build_shard_grid(ParticleEmitter& e, EffectInstance& instance) {
    const ParticleDefinition& d = *e.definition;
    for (std::size_t k = 0; k < 3; ++k) e.set_int_at(kGridParameters + 4 * k, 4);
    const Quad q = e.quad_at(kFirstOffset);
    const Quad o = e.quad_at(kOppositeOffset);
    const Quad diagonal = e.quad_at(kDiagonal);
    const Quad mid = vec4_scale(vec4_add(q, o), 0.5f);
    // Where the middle lies along the pane's width, as a fraction of the diagonal, measured on x
    // or y so that a pane along either axis works. With x running from -2 to 2 and y constant, the
    // diagonal is 4 and the fraction is (0 + 2) / 4 = 0.5.
    const float along = diagonal[0] < diagonal[1]
                            ? particle_div(sub(mid[1], q[1]), diagonal[1])
                            : particle_div(sub(mid[0], q[0]), diagonal[0]);
    constexpr int kColumns = 4, kRows = 4;
    e.set_int_at(kGridCount, (kColumns + 1) * (kRows + 1));
    e.set_int_at(kShardCount, kColumns * kRows * 2);
    e.shards.assign(kColumns * kRows * 2, ShatterShard{});
    struct GridPoint {
        Quad position{};
        Quad texture{};
    };
    std::array<GridPoint, 25> grid{};
    const float up = particle_div(sub(mid[2], q[2]), diagonal[2]);
    // Integer division gives 2 for both, so i and j run over 0 for the outer edge, 1 for the
    // points between and 2 for the middle.
    constexpr int kRings = (kRows + 1) / 2, kLevels = (kColumns + 1) / 2;
    auto put = [&](int index, float x, float y, float z, float u, float v) {
        if (index < 0 || index > 24)
            raise_particle_error("a shard grid point outside +158", 0x0039cd00);
        grid[static_cast<std::size_t>(index)] = {{x, y, z, 1.0f}, {u, v, 1.0f, 0.0f}};
    };
    // Walks one quarter of the grid and mirrors each result into the others. A random quad is
    // drawn on all nine passes, even where it goes unused, so the grid takes the same number of
    // draws for any pane.
    for (int i = 0; i <= kRings; ++i) {
        for (int j = 0; j <= kLevels; ++j) {
            const Quad r = random_quad();
            Quad g;
            // A random value from 0 to 1 becomes a factor from 0.75 to 1.25, a jitter of up to a
            // quarter either way.
            for (std::size_t k = 0; k < 4; ++k) g[k] = add(mul(0.5f, r[k]), 0.75f);
            float xl, xr, yl, yr, ul, ur;
            if (i == 0) {
                // Edge points keep the pane's exact x and y, so the outline stays straight however
                // the inner points are jittered.
                xl = q[0], xr = o[0], yl = q[1], yr = o[1], ul = 0.0f, ur = 1.0f;
            } else if (i == kRings) {
                xl = xr = mid[0], yl = yr = mid[1], ul = ur = along;
            } else {
                // The square root pulls inner points toward the middle, leaving larger shards at
                // the rim. With i = 1, no jitter and along = 0.5, the left point lies at 0.707 *
                // 0.5 = 0.354 rather than 0.25, and the right one at 0.646.
                const float w = std::sqrt(particle_div(static_cast<float>(i), static_cast<float>(kRings)));
                ul = mul(mul(g[0], w), along);
                ur = sub(1.0f, mul(mul(g[1], w), sub(1.0f, along)));
                xl = add(mul(diagonal[0], ul), q[0]);
                xr = add(mul(diagonal[0], ur), q[0]);
                yl = add(mul(diagonal[1], ul), q[1]);
                yr = add(mul(diagonal[1], ur), q[1]);
            }
            float vl, vh, zl, zh;
            if (j == 0) {
                vl = 0.0f, zl = q[2], vh = 1.0f, zh = o[2];
            } else if (j == kLevels) {
                vl = vh = up, zl = zh = mid[2];
            } else {
                const float h = std::sqrt(particle_div(static_cast<float>(j), static_cast<float>(kLevels)));
                vl = mul(mul(g[2], h), up);
                vh = sub(1.0f, mul(mul(g[3], h), sub(1.0f, up)));
                zl = add(mul(diagonal[2], vl), q[2]);
                zh = add(mul(diagonal[2], vh), q[2]);
            }
            // Row 0 is the upper edge, so the high z goes with the low row index. For i = 1, j = 0
            // the four calls fill points 1, 23, 3 and 21.
            put(i + 5 * j, xl, yl, zh, ul, vh);
            put(4 - i + 5 * (4 - j), xr, yr, zl, ur, vl);
            // In the middle column i equals 4 - i, so these two calls would only rewrite the
            // points just filled.
            if (i < kRings) {
                put(4 - i + 5 * j, xr, yr, zh, ur, vh);
                put(i + 5 * (4 - j), xl, yl, zl, ul, vl);
            }
        }
    }
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const int p = 5 * row + column;
            std::array<std::array<int, 3>, 2> corners;
            // The cut through each cell runs toward point 12, the middle of the pane, so the
            // cracks radiate from it. Cell 6 is cut from 6 to 12, cell 7 from 8 to 12, cell 11
            // from 12 to 16 and cell 12 from 12 to 18.
            if (row < 2 && column < 2)
                corners = {{{p, p + 5, p + 6}, {p, p + 1, p + 6}}};
            else if (row < 2)
                corners = {{{p, p + 1, p + 5}, {p + 1, p + 6, p + 5}}};
            else if (column < 2)
                corners = {{{p, p + 1, p + 5}, {p + 1, p + 5, p + 6}}};
            else
                corners = {{{p, p + 6, p + 5}, {p, p + 1, p + 6}}};
            for (int t = 0; t < 2; ++t) {
                const int index = 2 * (column + 4 * row) + t;
                if (index < 0 || index >= e.int_at(kShardCount))
                    raise_particle_error("a shard index outside +15c", 0x0039dd00);
                ShatterShard& shard = e.shards[static_cast<std::size_t>(index)];
                std::array<const GridPoint*, 3> points;
                for (std::size_t k = 0; k < 3; ++k) {
                    const int at = corners[static_cast<std::size_t>(t)][k];
                    if (at < 0 || at >= e.int_at(kGridCount))
                        raise_particle_error("a shard corner outside +158", 0x0039dd00);
                    points[k] = &grid[static_cast<std::size_t>(at)];
                }
                shard.centroid = vec4_scale(
                    vec4_add(vec4_add(points[0]->position, points[1]->position), points[2]->position),
                    0.33333334f);
                for (std::size_t k = 0; k < 3; ++k) {
                    // Corners are stored relative to the centroid, so flying changes only the
                    // centroid and spinning only the angle.
                    shard.corners[k] = vec4_sub(points[k]->position, shard.centroid);
                    shard.texture[k] = points[k]->texture;
                }
            }
        }
    }
    instance.change_counter += 26;
    e.set_int_at(kGridBuilt, 1);

    const Quad normal = e.emission_axis;
    // Scaled so that s below is 0 at the pane's centre and 0.5 at half a diagonal from it. With a
    // half diagonal of 2, k is 0.25 and a centroid 1 unit out gets s = 0.25: a quarter of its
    // direction is sideways and three quarters along the negated normal.
    const float k = mul(particle_div(1.0f, vec3_length(vec4_scale(diagonal, 0.5f))), 0.5f);
    for (ShatterShard& shard : e.shards) {
        const Quad r = random_quad();
        Quad rho;
        // Maps 0 to 1 onto -1 to 1, so speed, gravity and damping each become a base value plus or
        // minus the spread stored next to it. rho[1] is not used.
        for (std::size_t c = 0; c < 4; ++c) rho[c] = mul(sub(r[c], 0.5f), 2.0f);
        const float length = vec3_length(shard.centroid);
        const Quad dir = vec4_scale(shard.centroid, particle_div(1.0f, length));
        // At right angles to both the normal and the way outward, so a shard tumbles edge over
        // edge instead of spinning flat in the pane.
        const Quad axis = vec4_negate(vec3_cross(normal, dir));
        shard.axis = {axis[0], axis[1], axis[2]};
        const float s = mul(length, k);
        const float speed = add(mul(rho[0], d.get<float>(0x99C)), d.get<float>(0x998));
        shard.velocity =
            vec4_scale(vec4_sub(vec4_scale(dir, s), vec4_scale(normal, sub(1.0f, s))), speed);
        shard.gravity = add(mul(rho[2], d.get<float>(0x9A4)), d.get<float>(0x9A0));
        shard.damping = add(mul(rho[3], d.get<float>(0x9AC)), d.get<float>(0x9A8));
        shard.stopped = 0;
    }
}

// Moves the shards by one frame, stops those that reach the floor or pass the surface, and starts
// hit children for them. Steps are per call and not scaled by time, which serves only the
// children, the light and the endless restart.
void ParticleWorld::update_shatter_emitter(ParticleEmitter& e, EffectInstance& instance,
                                           const QuadMatrix* node, bool wind_flag, float time) {
    ParticleDefinition& d = *e.definition;
    const std::int32_t slot = e.int_at(kSlot);
    bool all_stopped = true;
    if (e.updated == 0) {
        all_stopped = false;
        if (slot >= 0) build_shard_grid(e, instance);
        if (node == nullptr)
            raise_particle_error("the node matrix (node+10) of the ShatterWindow update", 0x0039e8e8);
        // Shard centroids are offsets from the pane's centre, so the surface point and floor must
        // lose the node's position too. This may happen only once, as a second pass would subtract
        // it again.
        Quad& point = e.quad_at(kPoint);
        for (std::size_t k = 0; k < 3; ++k) point[k] = sub(point[k], (*node)[3][k]);
        e.float_at(kFloor) = sub(e.float_at(kFloor), (*node)[3][2]);
    }
    // Without a slot the loop is skipped and, from the second update on, the emitter reports all
    // its shards as stopped.
    if (slot >= 0) {
        const Quad point = e.quad_at(kPoint);
        const Quad placement_normal = e.quad_at(kPlacementNormal);
        const float floor = e.float_at(kFloor);
        bool reported = false;
        // Index the shards: a hit child may be inserted into the instance,
        // never into this vector.
        for (std::size_t k = 0; k < e.shards.size(); ++k) {
            ShatterShard& shard = e.shards[k];
            if (shard.stopped != 0) continue;
            // A shard that stops in this very update still counts as moving, so the flag is raised
            // one update later at the earliest.
            all_stopped = false;
            shard.centroid = vec4_add(shard.centroid, shard.velocity);
            // The velocity carries a w of its own, which would otherwise build up in the centroid.
            shard.centroid[3] = 1.0f;
            const Quad toward = vec3_normalize_checked(vec4_sub(shard.centroid, point));
            const bool on_floor = floor > shard.centroid[2];
            // A negative dot product means the centroid has passed behind the surface plane. With
            // the normal along +x and the point at x = 5, a shard at x = 4.9 stops.
            if (on_floor || vec3_dot(toward, placement_normal) < 0.0f) {
                shard.stopped = 1;
                last_hit_frame = static_cast<std::uint32_t>(frame);
                const std::int32_t children =
                    std::clamp<std::int32_t>(d.get<std::int32_t>(f::kChildCount), 0, 8);
                for (std::int32_t i = 0; i < children; ++i) {
                    const std::size_t base = f::kChildren + f::kChildSize * static_cast<std::size_t>(i);
                    // Only children whose first trigger time is negative are started by a hit.
                    if (!(d.get<float>(base + f::kChildTriggerTimes) < 0.0f)) continue;
                    QuadMatrix rows{Quad{1, 0, 0, 0}, Quad{0, 1, 0, 0}, Quad{0, 0, 1, 0}, Quad{}};
                    Quad at;
                    if (on_floor) {
                        // Half a unit above the floor, so the child does not start inside it.
                        at = {shard.centroid[0], shard.centroid[1], add(floor, 0.5f), 1.0f};
                    } else {
                        // An upward normal keeps the identity rows, since its cross product with
                        // up would be zero. Copying the normal's own w into the comparison leaves
                        // w out of the test.
                        if (placement_normal != Quad{0.0f, 0.0f, 1.0f, placement_normal[3]}) {
                            const Quad side = vec3_cross(kUp, placement_normal);
                            if (side[0] == 0.0f && side[1] == 0.0f && side[2] == 0.0f)
                                raise_particle_error(
                                    "the shard hit matrix of a normal parallel to 0x4bc550",
                                    0x00131c70);
                            // Builds an upright frame whose third row is the normal's horizontal
                            // direction. A normal of (1,0,0) gives the rows (0,1,0), (0,0,1) and
                            // (1,0,0).
                            rows[0] = vec3_normalize(side);
                            rows[1] = kUp;
                            rows[2] = vec3_cross(rows[0], kUp);
                        }
                        at = vec4_add(shard.centroid, placement_normal);
                    }
                    rows[3] = {at[0], at[1], at[2], 1.0f};
                    const std::uint32_t id = find_definition_by_name(*this, d.bytes.data() + base);
                    if (id == 0xffffffffu)
                        raise_particle_error("the shard hit child effect name", 0x003a3430);
                    e.shatter_children = 0;
                    spawn_child(instance, &e, static_cast<std::int32_t>(id), rows, time);
                    e.shatter_children = 1;
                    // The host hears of a hit on every eighth frame stamp.
                    if (!reported && (frame & 7u) == 0) {
                        // At most one hit is recorded per update, and only by a shard that started
                        // a child. A hit on frame 9 spawns its children but leaves these fields
                        // alone; one on frame 16 fills them. The point is relative to the node,
                        // like the centroids.
                        instance.hit = 1;
                        instance.hit_point = rows[3];
                        reported = true;
                    }
                }
            }
            // Damping comes before gravity, so the newest pull is not damped until the next
            // update. With damping 0.9 and gravity -1, a vertical speed of 0 becomes -1 and then
            // -1.9.
            shard.velocity = vec4_scale(shard.velocity, shard.damping);
            shard.velocity[2] = add(shard.velocity[2], shard.gravity);
            shard.angle = add(shard.angle, particle_div(vec3_length(shard.velocity), 4.0f));
        }
    }
    e.set_byte_at(kAllStopped, all_stopped ? 1 : 0);
    sample_game_light(e, instance, node, time);
    if (wind_flag && d.get<float>(f::kWindResponse) > 0.01f)
        raise_particle_error("ShatterWindow emitter wind (0019f2a0)", 0x0039edf4);
    // Only the clock and the origin start over; the shards keep their state and the pane is not
    // rebuilt.
    if (d.get<std::int32_t>(f::kEndless) != 0 && sub(time, e.start_time) > e.lifetime) {
        e.start_time = time;
        e.origin = {e.matrix[3][0], e.matrix[3][1], e.matrix[3][2], e.origin[3]};
    }
}

// Emits the moving shards in one batch with the definition's blend, except one picked at random,
// which gets its own batch with blend entry 1. Stopped shards are not drawn.
void ParticleWorld::draw_shatter_emitter(ParticleEmitter& e, std::vector<PrimitiveBatch>& sink) {
    const std::int32_t slot = e.int_at(kSlot);
    if (slot < 0)
        raise_particle_error(
            "the ShatterWindow WX1 particle draw (em+170 < 0) in the triangle path "
            "(draw_shatter_wx1)",
            0x0039c680);
    if (!host_.game_random)
        raise_particle_error("the game RNG of the ShatterWindow draw", 0x00127dd0);
    const auto alpha_mode = e.definition->get<std::uint32_t>(f::kAlphaMode);
    if (alpha_mode > 3)
        raise_particle_error("an alphaMode outside the ALPHA table 0x4bc1b0..0x4bc1c8", 0x0039b850);
    const std::int32_t count = e.int_at(kShardCount);
    const std::int32_t chosen = particle_to_int(
        add(mul(int_to_float_truncated(count - 1), game_random()), 0.0f));
    constexpr Quad kWhite{1.0f, 1.0f, 1.0f, 1.0f};
    PrimitiveBatch shards{&e, e.definition, kAlphaBlend[alpha_mode], 0, slot, {}};
    // The chosen shard is left out here so that it is not drawn twice.
    for (std::size_t k = 0; k < e.shards.size(); ++k)
        if (e.shards[k].stopped == 0 && static_cast<std::int32_t>(k) != chosen)
            shard_vertices(e.shards[k], kWhite, shards.vertices);
    if (!shards.vertices.empty()) sink.push_back(std::move(shards));
    // Before the grid is built there are no shards, so whatever index was chosen fails here.
    if (chosen < 0 || chosen >= count || static_cast<std::size_t>(chosen) >= e.shards.size())
        raise_particle_error("the random shard outside +15c", 0x0039c178);
    const ShatterShard& glint = e.shards[static_cast<std::size_t>(chosen)];
    // If the chosen shard has already stopped, no other is picked and this draw has no bright
    // shard.
    if (glint.stopped == 0) {
        PrimitiveBatch bright{&e, e.definition, kAlphaBlend[1], 0, slot, {}};
        shard_vertices(glint, kWhite, bright.vertices);
        sink.push_back(std::move(bright));
    }
}

}  // namespace tovik::particle
