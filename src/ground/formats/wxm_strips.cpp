// The DMA chain of a WXM model and the KTI streams of its strip batches.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "float_lanes.h"
#include "wxm_model.h"

namespace tovik {
namespace {

constexpr std::uint32_t kRenderStateTag = 0x10000006u;
constexpr std::uint32_t kRenderStateKti = 0x6C068000u;
constexpr std::uint64_t kPtiThreeWrites = 0x1000000000000003ull;
constexpr std::uint64_t kRegisterListAd = 0x0Eull;
constexpr std::uint64_t kFirstWriteRegister = 0x14ull;
constexpr std::uint64_t kAlphaRegister = 0x42ull;
constexpr std::uint64_t kRenderStateBytes = 112;

constexpr std::uint32_t kUnpackHeader = 0x6C068006u;
constexpr std::uint32_t kMscal = 0x05000000u;
constexpr std::uint32_t kSetMask = 0x20000000u;
constexpr std::uint32_t kSetRow = 0x30000000u;
constexpr std::uint32_t kStripEnd = 0x4C43534Du;  // "MSCL"
constexpr std::uint64_t kHeaderBlockBytes = 96;
constexpr std::uint64_t kPtiStripBase = 0x302E400000008000ull;
constexpr std::uint64_t kStripRegisterList = 0x0000000700000412ull;
constexpr std::uint32_t kWxmStripsMaxBatchVertices = 253;

[[noreturn]] void wxm_strips_fail(const char* message) {
    throw std::runtime_error(message);
}

// The three register writes at bytes 48..111 of a render-state section starting
// at `start`, which the caller has shown to lie inside the chain.
bool register_writes_match(ByteSpan file, std::uint64_t start) {
    return read_u64_at(file, start + 48) == kPtiThreeWrites &&
           read_u64_at(file, start + 56) == kRegisterListAd &&
           read_u64_at(file, start + 72) == kFirstWriteRegister &&
           read_u64_at(file, start + 104) == kAlphaRegister;
}

struct AttributeLayout {
    std::uint32_t mode;
    std::uint32_t mask;
    std::array<std::uint32_t, 4> row;
    std::uint32_t command;
    std::uint32_t bytes_per_vertex;
};

constexpr std::array<AttributeLayout, 4> kAttributes{{
    {1, 0x40404040u, {0x47000000u, 0x47000000u, 0x47000000u, 0x3F800000u}, 0x79, 6},
    {1, 0x40404040u, {0x47800000u, 0x47800000u, 0x47800000u, 0}, 0x7A, 3},
    {0, 0x40404040u, {0, 0, 0, 0x80}, 0x7A, 3},
    {1, 0x50505050u, {0x45000000u, 0x45000000u, 0x3F800000u, 0}, 0x75, 4},
}};

void skip_in_payload(KtiCursor& cursor, std::uint64_t count) {
    if (cursor.position > cursor.end || count > cursor.end - cursor.position)
        wxm_strips_fail("Truncated KTI data");
    cursor.position += count;
}

// A little-endian field at `p`, which the caller has shown to lie inside the file.
template <typename T>
T load_le(const std::uint8_t* p) {
    T value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, p, sizeof value);
    } else {
        for (std::size_t i = 0; i < sizeof value; ++i) value |= T(T(p[i]) << (8 * i));
    }
    return value;
}

std::uint16_t load_u16(const std::uint8_t* p) {
    return load_le<std::uint16_t>(p);
}

// Bytes to fetch into the cache while a batch decodes.
struct AheadBytes {
    const std::uint8_t* start = nullptr;
    std::uint64_t bytes = 0;
    std::uint64_t stride = 64;  // bytes fetched a vertex
};

// The four attribute arrays of one batch, `n` vertices each.
struct BatchArrays {
    const std::uint8_t* positions;  // three u16 per vertex
    const std::uint8_t* normals;    // three bytes
    const std::uint8_t* colours;    // three bytes
    const std::uint8_t* uvs;        // two u16
    // Fetched while the batch decodes, `stride` bytes a vertex of each: the
    // file's bytes after the batch, where the next batch most likely lies, and
    // the model's reserved vertex and index memory past what this batch
    // appends, where the next batch goes. A model's lists outgrow the cache, so
    // a store into them otherwise waited for its line to come from memory;
    // fetched ahead, the line arrives while the arithmetic runs.
    std::array<AheadBytes, 3> ahead;
};

// What the vertex pass leaves for the triangle pass: the positions widened to
// double once for the area test, one array per axis, and their bounds over all
// of the batch's vertices.
struct BatchPositions {
    std::array<double, kWxmStripsMaxBatchVertices> x, y, z;
    std::array<float, 3> lo, hi;
};

WxmVertex decode_vertex(const BatchArrays& in, std::uint32_t i,
                        const std::array<float, 3>& origin) {
    const auto position = [](const std::uint8_t* p, float base) {
        return std::bit_cast<float>(0x47000000u | load_u16(p)) + base;
    };
    const auto normal = [](std::uint8_t b) { return float(int(b) - 128) / 128.0f; };
    const auto uv = [](const std::uint8_t* p) {
        return std::bit_cast<float>(0x45000000u | load_u16(p)) - 2048.0f;
    };
    const auto colour = [](std::uint8_t b) { return float(b) / 128.0f; };
    const std::uint8_t* p = in.positions + 6 * i;
    const std::uint8_t* nb = in.normals + 3 * i;
    const std::uint8_t* c = in.colours + 3 * i;
    const std::uint8_t* t = in.uvs + 4 * i;
    return {position(p, origin[0]),
            position(p + 2, origin[1]),
            position(p + 4, origin[2]),
            normal(nb[0]),
            normal(nb[1]),
            normal(nb[2]),
            uv(t),
            uv(t + 2),
            colour(c[0]),
            colour(c[1]),
            colour(c[2]),
            1.0f,
            {}};
}

// Vertex i's share of what the vertex pass leaves.
void note_position(BatchPositions& positions, std::uint32_t i, const WxmVertex& v) {
    positions.x[i] = v.x;
    positions.y[i] = v.y;
    positions.z[i] = v.z;
    const std::array<float, 3> xyz{v.x, v.y, v.z};
    for (int axis = 0; axis < 3; ++axis) {
        positions.lo[axis] = std::min(positions.lo[axis], xyz[axis]);
        positions.hi[axis] = std::max(positions.hi[axis], xyz[axis]);
    }
}

static_assert(sizeof(WxmVertex) == 60 && offsetof(WxmVertex, x) == 0 &&
                  offsetof(WxmVertex, ny) == 16 && offsetof(WxmVertex, red) == 32 &&
                  offsetof(WxmVertex, alpha) == 44,
              "the lanes below are stored over the vertex's floats in order");

using L = FastLanes;

// Vertices 0 .. n - 2 of a batch, one per step in four lanes. Every field is a
// float whose high half is a constant and whose low half is the stored value,
// so widening the value with the constant makes its bits; then one addition:
//   position  bits(0x4700 : u16) + origin = 32768 + u16 / 256 + origin
//   normal    bits(0x4780 : b) - 65537    = b / 128 - 1
//   colour    bits(0x4780 : b) - 65536    = b / 128
//   uv        bits(0x4500 : u16) - 2048   = u16 / 4096
//   alpha     0 + 1
// Position and uv are decode_vertex's own operations; the normal and colour
// sums are exact, so they equal decode_vertex's results bit for bit. A step
// reads 8 position bytes and 4 normal and colour bytes, past its vertex but
// inside the arrays while a later vertex remains; the last vertex is left to
// decode_vertex. The bounds take min(v, lo), which picks v only when v < lo,
// as std::min(lo, v) does.
// Each step fetches the next stride of every range in `ahead`, for as many
// steps as the shortest range has strides.
std::uint32_t decode_vertices_in_lanes(const BatchArrays& in, std::uint32_t n,
                                       const std::array<float, 3>& origin, WxmVertex* out,
                                       BatchPositions& positions) {
    const L::I zero = L::splat_i(0);
    const L::I low3 = L::set_i(-1, -1, -1, 0);
    const L::I position_high = L::splat_i(0x47004700);
    const L::I byte_high = L::splat_i(0x47804780);
    const L::I uv_high = L::splat_i(0x45004500);
    const L::V add0 = L::set(origin[0], origin[1], origin[2], -65537.0f);
    const L::V add1 = L::set(-65537.0f, -65537.0f, -2048.0f, -2048.0f);
    const L::V add2 = L::set(-65536.0f, -65536.0f, -65536.0f, 1.0f);
    const auto bytes_to_lanes = [&](const std::uint8_t* p) {
        return L::unpack_low_i16(L::unpack_low_i8(L::load_i32(p), zero), byte_high);
    };
    constexpr float inf = std::numeric_limits<float>::infinity();
    L::V low = L::splat(inf), high = L::splat(-inf);
    const auto step = [&](std::uint32_t i) {
        const L::I position = L::unpack_low_i16(L::load_i64(in.positions + 6 * i), position_high);
        const L::I normal = bytes_to_lanes(in.normals + 3 * i);
        const L::I colour = bytes_to_lanes(in.colours + 3 * i);
        const L::I uv = L::unpack_low_i16(L::load_i32(in.uvs + 4 * i), uv_high);
        // x y z nx | ny nz u v | red green blue 0
        const L::I lanes0 = L::or_i(L::and_i(position, low3), L::shift_lanes_up<3>(normal));
        const L::I lanes1 = L::unpack_low_i64(L::shift_lanes_down<1>(normal), uv);
        const L::I lanes2 = L::and_i(colour, low3);
        const L::V first = L::add(L::as_float(lanes0), add0);
        auto* floats = reinterpret_cast<float*>(out + i);
        L::store(floats, first);
        L::store(floats + 4, L::add(L::as_float(lanes1), add1));
        L::store(floats + 8, L::add(L::as_float(lanes2), add2));
        // The reserved floats stay as the buffer's start left them: zero.

        low = L::min(first, low);
        high = L::max(first, high);
        // Widening to double is exact.
        const L::D xy = L::widen_low_d(first);
        L::store_low_d(&positions.x[i], xy);
        L::store_high_d(&positions.y[i], xy);
        L::store_low_d(&positions.z[i], L::widen_high_d(first));
    };
    const std::uint32_t count = n - 1;
    std::uint64_t fetching = count;
    for (const AheadBytes& range : in.ahead)
        fetching = std::min(fetching, range.bytes / range.stride);
    // Two loops, so that the step with the fetches tests no bound of theirs.
    // The addresses are local: a lane store may alias any object, and the
    // ranges' fields would be loaded again after each one.
    const std::uint8_t* file_at = in.ahead[0].start;
    const std::uint8_t* vertices_at = in.ahead[1].start;
    const std::uint8_t* indices_at = in.ahead[2].start;
    const std::uint64_t file_stride = in.ahead[0].stride, vertex_stride = in.ahead[1].stride,
                        index_stride = in.ahead[2].stride;
    std::uint32_t i = 0;
    for (; i < fetching; ++i) {
        L::prefetch(file_at);
        L::prefetch(vertices_at);
        L::prefetch(indices_at);
        file_at += file_stride;
        vertices_at += vertex_stride;
        indices_at += index_stride;
        step(i);
    }
    for (; i < count; ++i) step(i);
    std::array<float, 4> lanes;
    L::store(lanes.data(), low);
    std::copy_n(lanes.begin(), 3, positions.lo.begin());
    L::store(lanes.data(), high);
    std::copy_n(lanes.begin(), 3, positions.hi.begin());
    return count;
}

// Appends the batch's vertices. They are decoded into a buffer of this
// thread's that stays in the cache and go to the vector in one copy, so the
// vector's memory is written once: growing it first zero-filled every vertex
// that the decode then overwrote, and on a model's fresh pages that fill was
// where the first touch of every page was paid as well. The buffer's reserved
// floats are zero from its start and never written.
void append_batch_vertices(std::vector<WxmVertex>& vertices, const BatchArrays& in, std::uint32_t n,
                           const std::array<float, 3>& origin, BatchPositions& positions) {
    thread_local std::array<WxmVertex, kWxmStripsMaxBatchVertices> batch{};
    constexpr float inf = std::numeric_limits<float>::infinity();
    positions.lo = {inf, inf, inf};
    positions.hi = {-inf, -inf, -inf};
    WxmVertex* out = batch.data();
    std::uint32_t i = decode_vertices_in_lanes(in, n, origin, out, positions);
    for (; i < n; ++i) {
        out[i] = decode_vertex(in, i, origin);
        note_position(positions, i, out[i]);
    }
    vertices.insert(vertices.end(), out, out + n);
}

// The triangle (a, b, r) has an area: its cross product, worked in double from
// the corners' positions, is not zero in every component.
bool has_area(const BatchPositions& p, std::uint32_t a, std::uint32_t b, std::uint32_t r) {
    const double e1x = p.x[b] - p.x[a], e1y = p.y[b] - p.y[a], e1z = p.z[b] - p.z[a];
    const double e2x = p.x[r] - p.x[a], e2y = p.y[r] - p.y[a], e2z = p.z[r] - p.z[a];
    const double cx = e1y * e2z - e1z * e2y;
    const double cy = e1z * e2x - e1x * e2z;
    const double cz = e1x * e2y - e1y * e2x;
    return !(cx == 0 && cy == 0 && cz == 0);
}

// A batch's triangles: the one ending at vertex j (2 <= j < n) has the corners
// j - 2, j - 1 and j, the first two swapped when j is odd.
struct BatchTriangles {
    // One spare for the four-lane stores.
    std::array<std::uint32_t, 3 * kWxmStripsMaxBatchVertices + 1> indices;
    // kept[j]: 1 when the triangle ending at vertex j was kept, else 0; two
    // zeros after the end.
    std::array<std::uint8_t, kWxmStripsMaxBatchVertices + 2> kept;
    std::size_t count = 0;

    // Writes the triangle's indices either way and counts them when kept, so
    // the loops need no branch.
    void add(std::uint32_t first, std::uint32_t j, bool keep) {
        indices[count] = first + j - 2 + (j & 1);
        indices[count + 1] = first + j - 1 - (j & 1);
        indices[count + 2] = first + j;
        count += keep ? 3 : 0;
        kept[j] = keep;
    }

    // Vertex i is a corner of the triangles ending at i, i + 1 and i + 2.
    bool used(std::uint32_t i) const { return (kept[i] | kept[i + 1] | kept[i + 2]) != 0; }

    bool all_used(std::uint32_t n) const {
        // Eight vertices at a time: as kept holds 0 or 1, the bytewise or of the
        // three shifted windows is all ones exactly when all eight are corners.
        const auto window = [&](std::uint32_t i) {
            std::uint64_t bytes;
            std::memcpy(&bytes, kept.data() + i, sizeof bytes);
            return bytes;
        };
        std::uint32_t i = 0;
        for (; i + 8 <= n; i += 8)
            if ((window(i) | window(i + 1) | window(i + 2)) != 0x0101010101010101ull) return false;
        for (; i < n; ++i)
            if (!used(i)) return false;
        return true;
    }
};

bool skipped(const std::array<std::uint32_t, 8>& skip, std::uint32_t j) {
    return (skip[j >> 5] & (1u << (j & 31))) != 0;
}

// The triangles ending at vertices j and j + 1 (j even) side by side in two
// lanes, with has_area's very double operations: corners a = (j - 2, j),
// b = (j - 1, j - 1) and r = (j, j + 1). Covers pairs while both triangles end
// before vertex n - 1 and returns the first triangle left for has_area.
std::uint32_t add_triangle_pairs(const BatchPositions& positions, std::uint32_t first,
                                 std::uint32_t n, const std::array<std::uint32_t, 8>& skip,
                                 BatchTriangles& out) {
    const L::D zero = L::splat_d(0.0);
    // The corners of the triangles ending at j and j + 1, less j.
    const L::I even_corners = L::set_i(-2, -1, 0, 0);
    const L::I odd_corners = L::set_i(0, -1, 1, 0);
    // The count stays in a register: as a lane store may alias any object, the
    // member would be loaded and stored again around each one.
    std::uint32_t* const indices = out.indices.data();
    std::size_t count = out.count;
    std::uint32_t j = 2;
    for (; j + 2 < n; j += 2) {
        struct Edges {
            L::D e1, e2;
        };
        const auto edges = [&](const std::array<double, kWxmStripsMaxBatchVertices>& axis) {
            const L::D before = L::load_d(&axis[j - 2]);  // j - 2, j - 1
            const L::D r = L::load_d(&axis[j]);           // j, j + 1
            const L::D a = L::unpack_low_d(before, r);
            const L::D b = L::unpack_high_d(before, before);
            return Edges{L::sub_d(b, a), L::sub_d(r, a)};
        };
        const Edges x = edges(positions.x), y = edges(positions.y), z = edges(positions.z);
        const L::D cx = L::sub_d(L::mul_d(y.e1, z.e2), L::mul_d(z.e1, y.e2));
        const L::D cy = L::sub_d(L::mul_d(z.e1, x.e2), L::mul_d(x.e1, z.e2));
        const L::D cz = L::sub_d(L::mul_d(x.e1, y.e2), L::mul_d(y.e1, x.e2));
        const int flat = L::sign_mask_d(
            L::and_d(L::and_d(L::equal_d(cx, zero), L::equal_d(cy, zero)), L::equal_d(cz, zero)));
        // j is even, so the skip bits of j and j + 1 share a word.
        const auto dropped = std::uint32_t(flat) | ((skip[j >> 5] >> (j & 31)) & 3u);
        // Each triangle's three indices go out in one four-lane store; the next
        // store or the caller's overwrites the fourth.
        const L::I at = L::splat_i(int(first + j));
        L::store_i(indices + count, L::add_i32(at, even_corners));
        count += (dropped & 1) ? 0 : 3;
        L::store_i(indices + count, L::add_i32(at, odd_corners));
        count += (dropped & 2) ? 0 : 3;
        out.kept[j] = (dropped & 1) == 0;
        out.kept[j + 1] = (dropped & 2) == 0;
    }
    out.count = count;
    return j;
}

// Strip triangles alternate their winding; a restart skips the two triangles
// that would bridge the strips, and zero-area triangles are dropped. The model's
// bounds follow the indexed vertices as triangles are added.
void append_batch_triangles(WxmModel& model, std::uint32_t first, std::uint32_t n,
                            const std::array<std::uint32_t, 8>& skip,
                            const BatchPositions& positions) {
    BatchTriangles triangles;
    triangles.kept[0] = triangles.kept[1] = triangles.kept[n] = triangles.kept[n + 1] = 0;
    std::uint32_t j = add_triangle_pairs(positions, first, n, skip, triangles);
    for (; j < n; ++j) {
        const bool keep =
            !skipped(skip, j) && has_area(positions, j - 2 + (j & 1), j - 1 - (j & 1), j);
        triangles.add(first, j, keep);
    }
    if (triangles.count == 0) return;

    // The minimum and maximum over the set of indexed vertices equal those over
    // the triangles' corners: positions are never NaN, and a sum with a positive
    // term is never -0, so the order of comparison changes nothing. Usually
    // every vertex is a corner, and the vertex pass's bounds are the answer.
    std::array<float, 3> lo = positions.lo, hi = positions.hi;
    if (!triangles.all_used(n)) {
        constexpr float inf = std::numeric_limits<float>::infinity();
        lo = {inf, inf, inf};
        hi = {-inf, -inf, -inf};
        const WxmVertex* batch = model.vertices.data() + first;
        for (std::uint32_t i = 0; i < n; ++i) {
            if (!triangles.used(i)) continue;
            const std::array<float, 3> xyz{batch[i].x, batch[i].y, batch[i].z};
            for (int axis = 0; axis < 3; ++axis) {
                lo[axis] = std::min(lo[axis], xyz[axis]);
                hi[axis] = std::max(hi[axis], xyz[axis]);
            }
        }
    }
    const bool had_triangles = !model.indices.empty();
    for (int axis = 0; axis < 3; ++axis) {
        model.bounds_min[axis] =
            had_triangles ? std::min(model.bounds_min[axis], lo[axis]) : lo[axis];
        model.bounds_max[axis] =
            had_triangles ? std::max(model.bounds_max[axis], hi[axis]) : hi[axis];
    }
    model.indices.insert(model.indices.end(), triangles.indices.begin(),
                         triangles.indices.begin() + std::ptrdiff_t(triangles.count));
}

[[noreturn]] void unsupported_command(std::uint64_t position) {
    throw std::runtime_error("Unsupported KTI command at byte " + std::to_string(position));
}

std::uint32_t load_u32(const std::uint8_t* p) {
    return load_le<std::uint32_t>(p);
}

std::uint64_t load_u64(const std::uint8_t* p) {
    return load_le<std::uint64_t>(p);
}

// expect_kti_word for a cursor whose payload was shown to lie inside the file:
// the payload's end is the only bound left to check.
void expect_payload_word(KtiCursor& cursor, std::uint32_t expected) {
    if (cursor.position > cursor.end || cursor.end - cursor.position < 4 ||
        load_u32(cursor.file.data() + cursor.position) != expected)
        unsupported_command(cursor.position);
    cursor.position += 4;
}

template <void (*expect_word)(KtiCursor&, std::uint32_t)>
std::uint64_t expect_unpack(KtiCursor& cursor, std::uint32_t vertex_count, std::uint32_t slot,
                            std::uint32_t mode, std::uint32_t mask,
                            const std::array<std::uint32_t, 4>& row, std::uint32_t command,
                            std::uint64_t data_length) {
    expect_word(cursor, kMscal | mode);
    expect_word(cursor, kSetMask);
    expect_word(cursor, mask);
    expect_word(cursor, kSetRow);
    for (const std::uint32_t word : row) expect_word(cursor, word);
    expect_word(cursor, (command << 24) | ((vertex_count & 0xFFu) << 16) | 0xC000u |
                            (vertex_count * slot + 12));
    const std::uint64_t data = cursor.position;
    skip_in_payload(cursor, data_length);
    skip_in_payload(cursor, (4 - cursor.position % 4) % 4);
    return data;
}

}  // namespace

DmaPayload walk_model_dma_chain(ByteSpan file, std::uint64_t tag, std::uint64_t chain_start,
                                std::uint64_t chain_end) {
    if (tag < chain_start || tag > chain_end || chain_end - tag < 16)
        wxm_strips_fail("DMA reference outside model command chain");
    DmaPayload result;
    std::uint64_t reference = tag;
    const std::uint32_t first = read_u32_at(file, tag);
    if ((first >> 28) == 1) {
        if (first != kRenderStateTag || chain_end - tag < kRenderStateBytes + 16 ||
            read_u32_at(file, tag + 12) != kRenderStateKti || !register_writes_match(file, tag))
            wxm_strips_fail("Unsupported model render-state DMA packet");
        result.rq_alpha = read_u64_at(file, tag + 96);
        reference = tag + kRenderStateBytes;
    }
    if (chain_end - reference < 16 || (read_u32_at(file, reference) >> 16) != 0x3000u)
        wxm_strips_fail("Expected model DMA REF");
    const std::uint32_t word = read_u32_at(file, reference);
    const std::uint64_t quadwords = word & 0xFFFFu;
    const std::uint64_t address = read_u32_at(file, reference + 4);
    if (address < chain_end + 16 || quadwords == 0)
        wxm_strips_fail("DMA payload overlaps model metadata");
    read_bytes_at(file, address, quadwords * 16);
    result.start = address;
    result.end = address + quadwords * 16;
    result.next_tag = reference + 16;
    return result;
}

std::vector<std::uint64_t> parse_pass_packets(ByteSpan file, std::uint64_t block_start,
                                              std::uint64_t chain_end, std::uint32_t pass_count) {
    std::vector<std::uint64_t> values;
    if (pass_count <= 1) return values;
    const std::uint64_t length = 216ull * pass_count - 193;
    const std::uint32_t expected = std::uint32_t((length >> 4) - 1) | 0x10000000u;
    if (block_start > chain_end || chain_end - block_start < (length & ~std::uint64_t(15)) ||
        read_u32_at(file, block_start) != expected)
        wxm_strips_fail("Expected the later-pass render-state DMA packet");
    values.reserve(pass_count - 1);
    for (std::uint32_t k = 1; k < pass_count; ++k) {
        const std::uint64_t group = block_start + 216ull * (k - 1);
        std::uint64_t value = 0;
        for (std::uint64_t h = 0; h < 2; ++h) {
            const std::uint64_t half = group + 104 * h;
            if (!register_writes_match(file, half))
                wxm_strips_fail("Unsupported later-pass render-state section");
            const std::uint64_t alpha = read_u64_at(file, half + 96);
            if (h == 0)
                value = alpha;
            else if (alpha != value)
                wxm_strips_fail("Later-pass batch halves carry different RQ ALPHA");
        }
        values.push_back(value);
    }
    return values;
}

void expect_kti_word(KtiCursor& cursor, std::uint32_t expected) {
    if (cursor.position > cursor.end || cursor.end - cursor.position < 4)
        unsupported_command(cursor.position);
    if (read_u32_at(cursor.file, cursor.position) != expected) unsupported_command(cursor.position);
    cursor.position += 4;
}

std::uint64_t expect_kti_unpack(KtiCursor& cursor, std::uint32_t vertex_count, std::uint32_t slot,
                                std::uint32_t mode, std::uint32_t mask,
                                const std::array<std::uint32_t, 4>& row, std::uint32_t command,
                                std::uint64_t data_length) {
    return expect_unpack<expect_kti_word>(cursor, vertex_count, slot, mode, mask, row, command,
                                          data_length);
}

std::uint64_t decode_kti_stream(WxmModel& model, ByteSpan file, std::uint64_t payload_start,
                                std::uint64_t payload_end, std::uint32_t n,
                                std::uint64_t colour_offset, std::uint64_t end_offset,
                                const std::array<float, 3>& origin, std::uint32_t vertex_total,
                                std::vector<WxmColourStrip>& colour_strips) {
    const std::uint64_t decoded = model.vertices.size();
    if (n < 3 || n > kWxmStripsMaxBatchVertices || decoded > vertex_total ||
        n > vertex_total - decoded)
        wxm_strips_fail("Unsupported WXM vertex batch count");
    if (payload_start > payload_end) wxm_strips_fail("Invalid KTI range");
    if (payload_end > file.size()) wxm_strips_fail(kBinaryFieldOutsideInput);

    // The payload lies inside the file now, so every read below checks only
    // against the payload's end.
    KtiCursor cursor{file, payload_start, payload_end};
    expect_payload_word(cursor, kUnpackHeader);
    const std::uint64_t header = cursor.position;
    skip_in_payload(cursor, kHeaderBlockBytes);
    const std::uint8_t* header_bytes = file.data() + header;
    if (load_u64(header_bytes + 80) != (n | kPtiStripBase) ||
        load_u64(header_bytes + 88) != kStripRegisterList)
        wxm_strips_fail("Unsupported PTI primitive/register layout");

    // Vertices whose triangle is skipped: the first two of the batch and the two
    // that start the strip again at each restart.
    std::array<std::uint32_t, 8> skip{};
    const auto set_skip = [&](std::uint32_t i) { skip[i >> 5] |= 1u << (i & 31); };
    set_skip(0);
    set_skip(1);
    for (std::uint64_t i = 0; i < 12; ++i) {
        const std::uint32_t marker = load_u32(header_bytes + 32 + 4 * i);
        if (marker < 2 || (marker - 2) % 3 != 0) wxm_strips_fail("Invalid XYZ restart marker");
        const std::uint32_t h = (marker - 2) / 3;
        if (h >= n - 1) wxm_strips_fail("Strip restart outside vertex batch");
        set_skip(h);
        set_skip(h + 1);
    }

    std::array<std::uint64_t, 4> data{};
    for (std::uint32_t slot = 0; slot < 4; ++slot) {
        const AttributeLayout& a = kAttributes[slot];
        data[slot] =
            expect_unpack<expect_payload_word>(cursor, n, slot, a.mode, a.mask, a.row, a.command,
                                               std::uint64_t(a.bytes_per_vertex) * n);
        if (slot == 2 && data[slot] != colour_offset)
            wxm_strips_fail("KTI color pointer differs from strip metadata");
    }
    expect_payload_word(cursor, kMscal);
    if (cursor.position != end_offset)
        wxm_strips_fail("KTI call pointer differs from strip metadata");
    expect_payload_word(cursor, kStripEnd);

    const auto first = std::uint32_t(decoded);
    colour_strips.push_back({data[2], n, first});
    WxmStripInfo info{first, n, {}};
    for (std::uint64_t i = 0; i < 8; ++i) info.parameters[i] = load_u32(header_bytes + 4 * i);
    model.strip_infos.push_back(info);

    // The attribute arrays were shown to lie inside the payload, which lies inside
    // the file, so the vertices are read straight from the bytes.
    const std::uint8_t* bytes = file.data();
    // Each range starts past what this batch appends and stops at the end of
    // the file or of the list's reserved memory. A line a vertex of this batch
    // covers the next batch's vertices (60 bytes each), and 16 bytes a vertex
    // its file bytes (16) and its indices (at most 12).
    const auto ahead_in = [&](const auto& list, std::uint64_t appended, std::uint64_t stride) {
        using T = typename std::remove_reference_t<decltype(list)>::value_type;
        const std::uint64_t reserved = list.capacity() * sizeof(T);
        const std::uint64_t start = std::min(reserved, (list.size() + appended) * sizeof(T));
        return AheadBytes{reinterpret_cast<const std::uint8_t*>(list.data()) + start,
                          std::min(reserved - start, stride * n), stride};
    };
    const std::uint64_t file_left = file.size() - cursor.position;
    BatchPositions positions;
    append_batch_vertices(
        model.vertices,
        {bytes + data[0],
         bytes + data[1],
         bytes + data[2],
         bytes + data[3],
         {{{bytes + cursor.position, std::min<std::uint64_t>(file_left, 16ull * n), 16},
           ahead_in(model.vertices, n, 64),
           ahead_in(model.indices, 3ull * n, 16)}}},
        n, origin, positions);
    append_batch_triangles(model, first, n, skip, positions);
    ++model.batch_count;
    return cursor.position;
}

}  // namespace tovik
