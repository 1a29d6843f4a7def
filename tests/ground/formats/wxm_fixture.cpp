/*
 * Builds a model file in memory, front to back, and records the offset of each part in the layout
 * as it goes. Sizes and offsets that are not yet known are reserved as zeros and filled in later:
 * reference tags once their payloads exist, the header at the very end. The order of the stages
 * matters, because strip records point into the chain, tags point at payloads, and patch targets
 * are computed from the colour offsets that append_batch leaves in the layout. Positions in the
 * buffer are kept as offsets, since growing the vector can move its storage.
 */
#include "binary_writer.h"
#include "wxm_fixture.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace tovik::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Aligns the size of the whole buffer, not of the last part, so a part ends up a whole number of
// units long only if it also began on such a boundary.
void pad_to(Bytes& b, std::uint64_t multiple) {
    while (b.size() % multiple != 0) b.push_back(0);
}
// Bytes 48..111 of a render-state section: three register writes, the last the
// RQ ALPHA_1 value.
void put_register_writes(Bytes& b, std::uint64_t start, std::uint64_t alpha) {
    put_u64_at(b, start + 48, 0x1000000000000003ull);
    put_u64_at(b, start + 56, 0x0E);
    put_u64_at(b, start + 72, 0x14);
    put_u64_at(b, start + 96, alpha);
    put_u64_at(b, start + 104, 0x42);
}

void append_render_state(Bytes& b, std::uint64_t alpha) {
    const std::uint64_t start = b.size();
    // 112 bytes are seven quadwords. The tag word below holds 6 in its low bits, the number that
    // follow the tag's own quadword.
    b.resize(start + 112, 0);
    put_u32_at(b, start, 0x10000006u);
    put_u32_at(b, start + 12, 0x6C068000u);
    put_register_writes(b, start, alpha);
}

// Needs at least two passes to write anything. Pass 0 is skipped, and each later pass gets two
// groups of register writes with the same alpha value.
void append_later_pass_block(Bytes& b, const WxmMaterialDesc& material) {
    const auto passes = std::uint64_t(material.passes.size());
    const std::uint64_t length = 216 * passes - 193;
    const std::uint64_t start = b.size();
    // Rounding down to 16 still leaves room: with two passes the length is 239, cut to 224, while
    // the last group ends at 104 + 112 = 216.
    b.resize(start + (length & ~std::uint64_t(15)), 0);
    // The count leaves out the quadword holding the tag: 239 >> 4 is 14, less one is 13.
    put_u32_at(b, start, std::uint32_t((length >> 4) - 1) | 0x10000000u);
    // Groups start 104 bytes apart but fill bytes 48 to 111 from their start, so they do not
    // overlap: the first ends at 112 and the second begins writing at 152.
    for (std::uint64_t k = 1; k < passes; ++k)
        for (std::uint64_t h = 0; h < 2; ++h)
            put_register_writes(b, start + 216 * (k - 1) + 104 * h, material.passes[k].rq_alpha);
}

// One KTI stream at the end of `b`; the layout gets its offsets.
void append_batch(Bytes& b, const WxmBatchDesc& batch, WxmBatchLayout& layout) {
    const auto n = std::uint32_t(batch.positions.size());
    layout.stream = b.size();
    append_u32(b, 0x6C068006u);
    layout.header = b.size();
    for (std::uint32_t p : batch.parameters) append_u32(b, p);
    for (std::uint32_t m : batch.markers) append_u32(b, m);
    // The vertex count is merged into the low bits by OR, so it must stay below 0x8000 or it would
    // run into the fixed bits.
    append_u64(b, n | 0x302E400000008000ull);
    append_u64(b, 0x0000000700000412ull);
    struct Block {
        std::uint32_t mode, mask;
        std::array<std::uint32_t, 4> row;
        std::uint32_t command;
    };
    // Slots in file order: positions, normals, colours, texture coordinates. The first row word,
    // 0x47000000, is also the base that write_wxm uses to turn positions into world units for the
    // bounds.
    const Block blocks[4] = {
        {1, 0x40404040u, {0x47000000u, 0x47000000u, 0x47000000u, 0x3F800000u}, 0x79},
        {1, 0x40404040u, {0x47800000u, 0x47800000u, 0x47800000u, 0}, 0x7A},
        {0, 0x40404040u, {0, 0, 0, 0x80}, 0x7A},
        {1, 0x50505050u, {0x45000000u, 0x45000000u, 0x3F800000u, 0}, 0x75},
    };
    for (std::uint32_t slot = 0; slot < 4; ++slot) {
        const Block& k = blocks[slot];
        append_u32(b, 0x05000000u | k.mode);
        append_u32(b, 0x20000000u);
        append_u32(b, k.mask);
        append_u32(b, 0x30000000u);
        for (std::uint32_t r : k.row) append_u32(b, r);
        // With n = 4 and slot 2 this gives 0x7A04C014: command 0x7A, count 4, and 4 * 2 + 12 = 20
        // in the low bits. The count field keeps 8 bits, so 256 vertices are stored as 0.
        append_u32(b, (k.command << 24) | ((n & 0xFF) << 16) | 0xC000u | (n * slot + 12));
        layout.data[slot] = b.size();
        for (std::uint32_t i = 0; i < n; ++i) {
            switch (slot) {
                case 0:
                    for (std::uint16_t c : batch.positions[i]) append_u16(b, c);
                    break;
                case 1:
                case 2: {
                    const auto& list = slot == 1 ? batch.normals : batch.colours;
                    // A list shorter than the positions is filled up per vertex, so a description
                    // may give colours for the first few vertices alone.
                    const std::array<std::uint8_t, 3> value =
                        i < list.size() ? list[i] : std::array<std::uint8_t, 3>{0x80, 0x80, 0x80};
                    b.insert(b.end(), value.begin(), value.end());
                    break;
                }
                default: {
                    const std::array<std::uint16_t, 2> uv =
                        i < batch.uvs.size() ? batch.uvs[i] : std::array<std::uint16_t, 2>{};
                    append_u16(b, uv[0]);
                    append_u16(b, uv[1]);
                }
            }
        }
        // Three-byte and six-byte entries can end off a word boundary: three normals take 9 bytes
        // and are padded to 12. The padding keeps the next block's words aligned.
        pad_to(b, 4);
    }
    // Strip records and patch targets both refer to this offset, the first colour byte and not the
    // block's header words.
    layout.colour = layout.data[2];
    append_u32(b, 0x05000000u);
    layout.end = b.size();
    append_u32(b, 0x4C43534Du);
}

}  // namespace

// Assembles the word byte by byte, so neither host byte order nor alignment matters. Reading past
// the end throws std::out_of_range from at().
std::uint32_t get_u32(const Bytes& bytes, std::uint64_t offset) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(bytes.at(offset + i)) << (8 * i);
    return v;
}

// Vertices come in pairs sharing an x, with y alternating between 256 and 512; each pair moves x
// on by 256. With the default x0 the 16-bit x wraps to 0 at vertex 510, so longer batches would
// fold back.
WxmBatchDesc zigzag_batch(std::uint32_t n, std::uint16_t x0, std::uint16_t z) {
    WxmBatchDesc batch;
    for (std::uint32_t i = 0; i < n; ++i)
        batch.positions.push_back(
            {std::uint16_t(x0 + 256 * (i / 2)), std::uint16_t(i % 2 ? 512 : 256), z});
    return batch;
}

// A material index or patch batch index that does not exist throws std::out_of_range through at().
// Other values, such as texture numbers, are written as given, which lets tests describe invalid
// files.
WxmFile write_wxm(const WxmModelDesc& desc) {
    WxmFile file;
    Bytes& b = file.bytes;
    WxmLayout& layout = file.layout;
    // Room for the header, whose fields are written last.
    b.resize(112, 0);
    for (const std::string& name : desc.textures) {
        b.insert(b.end(), name.begin(), name.end());
        b.push_back(0);
    }
    pad_to(b, 4);
    layout.material_table = b.size();
    for (const WxmMaterialDesc& m : desc.materials) {
        const std::uint64_t r = b.size();
        b.resize(r + 92, 0);
        std::memcpy(&b[r], "MTRL", 4);
        put_u32_at(b, r + 4, m.flags);
        put_u32_at(b, r + 8, m.animation[0]);
        put_u32_at(b, r + 12, m.animation[1]);
        // The record has four slots each for textures (56 to 71) and kinds (72 to 87). The count
        // at 88 is the full number of passes, even when it is above four.
        for (std::size_t p = 0; p < m.passes.size() && p < 4; ++p) {
            put_u32_at(b, r + 56 + 4 * p, m.passes[p].texture);
            put_u32_at(b, r + 72 + 4 * p, m.passes[p].kind);
        }
        put_u32_at(b, r + 88, std::uint32_t(m.passes.size()));
    }
    layout.mesh_table = b.size();
    // The mesh records are reserved together so that they stay contiguous while the strip records
    // grow behind them.
    b.resize(b.size() + 16 * desc.meshes.size(), 0);
    for (std::size_t m = 0; m < desc.meshes.size(); ++m) {
        const WxmMeshDesc& mesh = desc.meshes[m];
        const std::uint64_t r = layout.mesh_table + 16 * m;
        const bool multi = desc.materials.at(mesh.material).passes.size() > 1;
        std::memcpy(&b[r], multi ? "MSHM" : "MSHS", 4);
        put_u32_at(b, r + 4, std::uint32_t(mesh.strips.size()));
        // The strips of this mesh are appended next, so the current end is where its first record
        // will be.
        put_u32_at(b, r + 8, std::uint32_t(b.size()));
        put_u32_at(b, r + 12, mesh.material);
        for (std::size_t s = 0; s < mesh.strips.size(); ++s) {
            WxmStripLayout strip;
            strip.record = b.size();
            layout.strips.push_back(strip);
            b.resize(b.size() + 32, 0);
            std::memcpy(&b[strip.record], "STPR", 4);
        }
    }

    // The chain: per strip its render-state packets and reference tags, and the
    // later-pass block of a multi-pass material.
    pad_to(b, 16);
    layout.chain_start = b.size();
    std::size_t strip_number = 0;
    for (const WxmMeshDesc& mesh : desc.meshes) {
        const WxmMaterialDesc& material = desc.materials.at(mesh.material);
        for (std::size_t s = 0; s < mesh.strips.size(); ++s) {
            const WxmStripDesc& strip = mesh.strips[s];
            WxmStripLayout& sl = layout.strips[strip_number++];
            // Taken before the render state is appended: it points at that packet if there is one,
            // otherwise at the reference tag.
            sl.first_tag = b.size();
            put_u32_at(b, sl.record + 4, std::uint32_t(sl.first_tag));
            // The first strip of a mesh, and each strip of a multi-pass material, gets two
            // reference tags with one half each. Other strips get a single tag covering both
            // halves, and their second_rq_alpha goes unused.
            const bool two_walks = s == 0 || material.passes.size() > 1;
            for (int walk = 0; walk < (two_walks ? 2 : 1); ++walk) {
                const auto& alpha = walk == 0 ? strip.rq_alpha : strip.second_rq_alpha;
                if (alpha) append_render_state(b, *alpha);
                sl.reference_tags.push_back(b.size());
                b.resize(b.size() + 16, 0);
            }
            if (material.passes.size() > 1) {
                sl.later_pass_block = b.size();
                append_later_pass_block(b, material);
            }
        }
    }
    layout.chain_end = b.size();
    append_u32(b, 0x70000000u);
    b.resize(layout.chain_end + 16, 0);

    // The payloads, each padded with zeros to whole quadwords.
    strip_number = 0;
    std::uint32_t vertices = 0;
    for (const WxmMeshDesc& mesh : desc.meshes) {
        for (const WxmStripDesc& strip : mesh.strips) {
            WxmStripLayout& sl = layout.strips[strip_number++];
            const bool one_payload = sl.reference_tags.size() == 1;
            for (std::size_t walk = 0; walk < sl.reference_tags.size(); ++walk) {
                const std::uint64_t start = b.size();
                sl.payload_starts.push_back(start);
                for (int half = 0; half < 2; ++half) {
                    // With two payloads, walk 0 carries half 0 and walk 1 carries half 1. Either
                    // way batches are recorded as half 0 then half 1 of each strip, so batch 3 is
                    // the second half of the second strip.
                    if (!one_payload && std::size_t(half) != walk) continue;
                    WxmBatchLayout batch;
                    batch.strip_record = sl.record;
                    batch.half = half;
                    append_batch(b, strip.halves[half], batch);
                    // Each half has 12 bytes in the strip record, from 8 and from 20: vertex
                    // count, colour offset and end offset. The second group ends exactly at the
                    // record's 32 bytes.
                    const std::uint64_t fields = sl.record + 8 + 12 * half;
                    put_u32_at(b, fields, std::uint32_t(strip.halves[half].positions.size()));
                    put_u32_at(b, fields + 4, std::uint32_t(batch.colour));
                    put_u32_at(b, fields + 8, std::uint32_t(batch.end));
                    vertices += std::uint32_t(strip.halves[half].positions.size());
                    layout.batches.push_back(batch);
                }
                pad_to(b, 16);
                sl.payload_ends.push_back(b.size());
                const std::uint64_t tag = sl.reference_tags[walk];
                // The size is in quadwords, exact because the payload starts and ends on a
                // multiple of 16. One batch of 4 vertices takes 316 bytes, padded to 320, so the
                // tag is 0x30000014.
                put_u32_at(b, tag, 0x30000000u | std::uint32_t((b.size() - start) / 16));
                put_u32_at(b, tag + 4, std::uint32_t(start));
            }
        }
    }

    // Colour patch table and lists.
    pad_to(b, 4);
    layout.patch_table = b.size();
    b.resize(b.size() + 8 * desc.patches.size(), 0);
    for (std::size_t p = 0; p < desc.patches.size(); ++p) {
        put_u32_at(b, layout.patch_table + 8 * p, desc.patches[p].key);
        put_u32_at(b, layout.patch_table + 8 * p + 4, std::uint32_t(b.size()));
        for (const WxmPatchItemDesc& item : desc.patches[p].items) {
            // Needs the payloads to be written already, as the target is a colour offset plus 3
            // bytes per vertex. A raw_target of 0 would read as the end of the list.
            append_u32(b, item.raw_target ? *item.raw_target
                                          : std::uint32_t(layout.batches.at(item.batch).colour +
                                                          3 * item.vertex));
            append_u32(b, std::uint32_t(item.deltas.size()));
            for (std::uint32_t d : item.deltas) append_u32(b, d);
        }
        // The closing zero is written even for a patch without items, whose list is just this
        // word.
        append_u32(b, 0);
    }

    // Bounds of every written position, in world units.
    std::array<float, 3> lo{}, hi{};
    bool any = false;
    for (const WxmMeshDesc& mesh : desc.meshes)
        for (const WxmStripDesc& strip : mesh.strips)
            for (const WxmBatchDesc& half : strip.halves)
                for (const auto& p : half.positions)
                    for (int a = 0; a < 3; ++a) {
                        // ORing 16 bits into the mantissa of 32768.0 adds 1/256 per step: 256
                        // gives 32769.0, and the default origin of -32768 brings it to 1.0.
                        const float v = std::bit_cast<float>(0x47000000u | p[a]) + desc.origin[a];
                        lo[a] = any ? std::min(lo[a], v) : v;
                        hi[a] = any ? std::max(hi[a], v) : v;
                        // Set after the third axis, so the first vertex seeds x, y and z alike.
                        // Setting it sooner would compare y and z with the initial zeros. Without
                        // any vertices the bounds stay zero.
                        if (a == 2) any = true;
                    }

    std::memcpy(&b[0], "WXMS", 4);
    put_u32_at(b, 4, desc.model_word);
    // The override changes this header field alone; the strip records keep the real counts.
    put_u32_at(b, 8, desc.vertex_total.value_or(vertices));
    put_u32_at(b, 16, std::uint32_t(desc.meshes.size()));
    put_u32_at(b, 20, std::uint32_t(desc.textures.size()));
    put_u32_at(b, 24, std::uint32_t(desc.materials.size()));
    put_u32_at(b, 28, std::uint32_t(desc.patches.size()));
    for (int a = 0; a < 3; ++a) {
        put_f32_at(b, 32 + 4 * a, desc.origin[a]);
        put_f32_at(b, 48 + 4 * a, desc.declared_min ? (*desc.declared_min)[a] : lo[a]);
        put_f32_at(b, 64 + 4 * a, desc.declared_max ? (*desc.declared_max)[a] : hi[a]);
    }
    put_f32_at(b, 60, desc.min_w);
    put_f32_at(b, 76, desc.max_w);
    put_u32_at(b, 80, std::uint32_t(layout.material_table));
    put_u32_at(b, 84, std::uint32_t(layout.mesh_table));
    put_u32_at(b, 88, std::uint32_t(layout.patch_table));
    put_u32_at(b, 92, std::uint32_t(layout.chain_start));
    put_u32_at(b, 96, std::uint32_t(layout.chain_end));
    return file;
}

}  // namespace tovik::test
