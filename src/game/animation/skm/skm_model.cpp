/*
 * Reads an SKM model: a descriptor table followed by chunks of command words and packed data.
 * read_skm_model cuts out each chunk's bytes and passes them to decode_skm_chunk, which reads them
 * once from front to back. Most command words are compared with values computed from counts
 * already read, so the order of the reads is part of the format check. Output slots are shared
 * across the model, so a chunk may draw vertices that an earlier one wrote. The first mismatch
 * throws std::runtime_error.
 */
#include "skm_model.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace tovik {
namespace {

[[noreturn]] void skm_model_fail(const char* message) {
    throw std::runtime_error(message);
}

constexpr std::uint32_t kHeaderUnpack = 0x6C014075;
constexpr std::uint32_t kOffsetMode = 0x05000001;
constexpr std::uint32_t kNormalMode = 0x05000000;

// Little-endian words and halfwords of one chunk, every read inside it.
class ChunkReader {
public:
    explicit ChunkReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // at_ moves only after a successful check, so it stays within the size and the subtraction
    // cannot wrap.
    bool has(std::size_t count) const { return bytes_.size() - at_ >= count; }
    bool done() const { return at_ >= bytes_.size(); }
    std::uint32_t peek_word() const {
        if (!has(4)) skm_model_fail("SKM truncated halfword");
        std::uint32_t value = 0;
        for (int k = 0; k < 4; ++k) value |= static_cast<std::uint32_t>(bytes_[at_ + k]) << (8 * k);
        return value;
    }
    std::uint32_t word() {
        const std::uint32_t value = peek_word();
        at_ += 4;
        return value;
    }
    std::uint16_t halfword() {
        if (!has(2)) skm_model_fail("SKM truncated halfword");
        const auto value = static_cast<std::uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
        at_ += 2;
        return value;
    }
    // Returns a view into the caller's bytes, not a copy.
    std::span<const std::uint8_t> take(std::size_t count, const char* message) {
        if (!has(count)) skm_model_fail(message);
        const auto span = bytes_.subspan(at_, count);
        at_ += count;
        return span;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// Words beyond the last full group of four would be dropped; both callers pass whole groups.
void append_quadwords(std::vector<std::array<std::uint32_t, 4>>& out,
                      const std::vector<std::uint32_t>& words) {
    for (std::size_t i = 0; i + 4 <= words.size(); i += 4)
        out.push_back({words[i], words[i + 1], words[i + 2], words[i + 3]});
}

}  // namespace

SkmChunk decode_skm_chunk(std::span<const std::uint8_t> bytes, std::uint32_t vertex_count,
                          std::uint32_t bone_count) {
    ChunkReader reader(bytes);
    SkmChunk chunk;
    chunk.quadwords = static_cast<std::uint32_t>(bytes.size() / 16);
    const std::uint32_t v = vertex_count;

    // This block is optional, so the word is only peeked at; without it the same word is read
    // again below as the table command.
    if (reader.has(4) && reader.peek_word() == kHeaderUnpack) {
        reader.word();
        std::array<std::uint8_t, 16> header{};
        const auto quad = reader.take(16, "SKM truncated halfword");
        std::copy(quad.begin(), quad.end(), header.begin());
        chunk.header = header;
    }

    // The influence table; its last row is the control record.
    const std::uint32_t table = reader.word();
    const std::uint32_t rows = (table >> 16) & 0xFF;
    if (rows < 2 || rows > 9) skm_model_fail("SKM unsupported influence count");
    // The low part is 104 - rows, so the table ends at the same address whatever its length. Three
    // rows give 0x6D03C065.
    if (table != (0x6D00C000u | (rows << 16) | (104 - rows)))
        skm_model_fail("SKM unsupported KTI command/order");
    std::vector<std::array<std::uint16_t, 4>> row_values(rows);
    for (auto& row : row_values) {
        for (auto& h : row) h = reader.halfword();
    }
    const auto& control = row_values[rows - 1];
    // The control row repeats the vertex count from the file's descriptor and the number of
    // influence rows; both must agree.
    if (control[0] != v || v < 1 || v > 30) skm_model_fail("SKM inconsistent vertex count");
    const std::uint32_t strip_length = control[1];
    if (strip_length == 0 || control[2] != rows - 1)
        skm_model_fail("SKM inconsistent control record");
    chunk.control_word = control[3];
    // Rows are taken from the last influence back to the first. The weights further down follow
    // this reversed order, so the two loops must match.
    for (std::int32_t r = static_cast<std::int32_t>(rows) - 2; r >= 0; --r) {
        const auto& row = row_values[static_cast<std::size_t>(r)];
        const std::uint32_t output = row[0], covered = row[1], bone_address = row[2],
                            first = row[3];
        if (covered == 0 || first + covered > v)
            skm_model_fail("SKM influence range outside vertices");
        // The address is 7 * (bone + 19): 133 is bone 0, 140 is bone 1. The lower bound is tested
        // before the subtraction, which would otherwise wrap.
        if (bone_address % 7 != 0 || bone_address < 133 || bone_address / 7 - 19 >= bone_count) {
            skm_model_fail("SKM influence bone outside skeleton");
        }
        if (output < first) skm_model_fail("SKM negative output base");
        // Vertex k of the chunk goes to slot base + k, so all influences must agree on the base.
        // Output 10 with first 4 gives base 6.
        const auto base = static_cast<std::int32_t>(output - first);
        if (chunk.influences.empty()) {
            if (first != 0) skm_model_fail("SKM unsupported first influence range");
            chunk.output_base = base;
        } else if (base != chunk.output_base) {
            skm_model_fail("SKM inconsistent output addressing");
        }
        // Weights start at 1 and keep that value when the chunk has a single influence, since no
        // weight block is read then.
        chunk.influences.push_back({static_cast<std::uint16_t>(output),
                                    static_cast<std::uint16_t>(bone_address),
                                    static_cast<std::int32_t>(bone_address / 7 - 19), first,
                                    std::vector<float>(covered, 1.0f)});
    }

    if (reader.word() != kOffsetMode) skm_model_fail("SKM unsupported KTI command/order");
    if (2 * v < 1 || 2 * v > 256) skm_model_fail("SKM unsupported transfer count");
    if (reader.word() != (0x6D00C004u | ((2 * v) << 16)))
        skm_model_fail("SKM unsupported KTI command/order");
    // Halfwords are biased by 32768 and count in 1/256 steps: 0x8000 is 0, 0x8100 is 1, and the
    // lowest is -128. The values are regrouped as 0 to 2, then 6, 7 and 3, then 4 and 5.
    for (std::uint32_t i = 0; i < v; ++i) {
        std::array<float, 8> h{};
        for (float& value : h)
            value =
                static_cast<float>(static_cast<std::int32_t>(reader.halfword()) - 32768) / 256.0f;
        chunk.vertices.push_back({{h[0], h[1], h[2]}, {h[6], h[7], h[3]}, {h[4], h[5]}});
    }
    if (reader.word() != kNormalMode) skm_model_fail("SKM unsupported KTI command/order");

    std::uint32_t weight_quadwords = 0;
    if (chunk.influences.size() >= 2) {
        // Each influence is padded to whole quadwords on its own: five weights take two quadwords,
        // or eight words.
        for (const auto& influence : chunk.influences)
            weight_quadwords += (influence.weights.size() + 3) / 4;
        if (weight_quadwords < 1 || weight_quadwords > 256)
            skm_model_fail("SKM unsupported transfer count");
        if (reader.word() != (0x6C00C000u | ((weight_quadwords & 0xFF) << 16) | (2 * v + 4))) {
            skm_model_fail("SKM unsupported KTI command/order");
        }
        std::vector<std::uint32_t> words;
        for (auto& influence : chunk.influences) {
            const std::size_t padded = (influence.weights.size() + 3) / 4 * 4;
            for (std::size_t k = 0; k < padded; ++k) {
                const std::uint32_t w = reader.word();
                // Padding words are kept in the raw data but are neither stored as weights nor
                // tested.
                words.push_back(w);
                if (k >= influence.weights.size()) continue;
                // An exponent of all ones means infinity or NaN.
                if ((w & 0x7F800000u) == 0x7F800000u)
                    skm_model_fail("SKM nonfinite input or arithmetic");
                influence.weights[k] = std::bit_cast<float>(w);
            }
        }
        append_quadwords(chunk.raw_words, words);
    }

    // Each strip byte fills a word once unpacked, so a quadword takes only four bytes of the file.
    const std::uint32_t strip_quadwords = (strip_length + 3) / 4;
    if (strip_quadwords < 1 || strip_quadwords > 256)
        skm_model_fail("SKM unsupported transfer count");
    // The count field has eight bits, so 256 quadwords are stored as 0. The address follows the
    // vertices and weights: 10 vertices and 3 weight quadwords give 27.
    if (reader.word() !=
        (0x6E008000u | ((strip_quadwords & 0xFF) << 16) | (2 * v + 4 + weight_quadwords))) {
        skm_model_fail("SKM unsupported KTI command/order");
    }
    const auto strip = reader.take(4 * strip_quadwords, "SKM truncated primitive stream");
    for (std::uint32_t i = 0; i < strip_length; ++i) {
        const std::uint8_t b = strip[i];
        // The low seven bits are the output slot and the top bit is a flag: 0x85 is slot 5 with
        // the flag set.
        if ((b & 0x7F) > 37) skm_model_fail("SKM primitive outside supported output slots");
        chunk.primitives.push_back({static_cast<std::uint32_t>(b & 0x7F), (b & 0x80) != 0, b});
    }
    // The raw copy includes the bytes that pad the strip and extends the sign, so 0x85 becomes
    // 0xFFFFFF85.
    std::vector<std::uint32_t> strip_words;
    for (std::uint8_t b : strip)
        strip_words.push_back(
            static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(b))));
    append_quadwords(chunk.raw_words, strip_words);

    const std::uint32_t call = reader.word();
    if ((call >> 16) != 0x1400) skm_model_fail("SKM missing MSCAL");
    chunk.program = static_cast<std::uint16_t>(call & 0xFFFF);
    chunk.program_calls.push_back(chunk.program);

    if (!reader.done()) {
        const std::uint32_t next = reader.word();
        if (next != 0) {
            // Only program 22 may be followed by more calls: one to 2 or 6, then one to 6. The
            // recorded list is then 22, 2, 6 or 22, 6, 6.
            if (chunk.program != 22) skm_model_fail("SKM unsupported continuation owner");
            if (next != 0x14000002u && next != 0x14000006u)
                skm_model_fail("SKM unsupported render continuation");
            if (reader.word() != 0x14000006u) skm_model_fail("SKM unsupported KTI command/order");
            chunk.program_calls.push_back(static_cast<std::uint16_t>(next & 0xFFFF));
            chunk.program_calls.push_back(6);
        }
    }
    // Whatever follows the last call must be zero words.
    while (!reader.done()) {
        if (reader.word() != 0) skm_model_fail("SKM unsupported KTI command/order");
    }
    return chunk;
}

SkmModel read_skm_model(std::span<const std::uint8_t> file, std::uint32_t bone_count) {
    if (file.size() < 16 || file.size() > (1u << 24) || file.size() % 16 != 0)
        skm_model_fail("SKM unsupported file extent");
    if (bone_count < 1 || bone_count > 21) skm_model_fail("SKM unsupported skeleton size");
    // Read as signed, so a byte of 128 or more turns negative and is refused.
    const auto count = static_cast<std::int8_t>(file[0]);
    if (count <= 0 || file[1] != 3) skm_model_fail("SKM unsupported envelope");
    // Two lead bytes plus two per chunk, rounded up to 16: seven chunks fit in 16 bytes, eight
    // need 32.
    const std::size_t first = 16 * (static_cast<std::size_t>(count) / 8 + 1);
    if (file.size() < first) skm_model_fail("SKM truncated descriptors");
    SkmModel model;
    model.bone_count = bone_count;
    // Kept outside the loop because slots stay written for later chunks; this makes the chunk
    // order matter.
    std::array<bool, kSkmOutputSlots> written{};
    std::size_t at = first;
    for (int i = 0; i < count; ++i) {
        const std::size_t quadwords = file[2 + 2 * i];
        const std::uint32_t vertices = file[3 + 2 * i];
        // `at` never passes the end of the file, so the subtraction cannot wrap.
        if (quadwords == 0 || 16 * quadwords > file.size() - at)
            skm_model_fail("SKM chunk extent outside file");
        SkmChunk chunk = decode_skm_chunk(file.subspan(at, 16 * quadwords), vertices, bone_count);
        at += 16 * quadwords;
        if (chunk.output_base > static_cast<std::int32_t>(kSkmOutputSlots) ||
            chunk.output_base + static_cast<std::int32_t>(vertices) >
                static_cast<std::int32_t>(kSkmOutputSlots)) {
            skm_model_fail("SKM output range exceeds retained slots");
        }
        // The chunk's own slots are marked before its primitives are checked, so it may draw what
        // it has just written.
        for (std::uint32_t k = 0; k < vertices; ++k)
            written[static_cast<std::size_t>(chunk.output_base) + k] = true;
        for (const auto& primitive : chunk.primitives) {
            if (!written[primitive.slot]) skm_model_fail("SKM references unwritten output slot");
        }
        model.chunks.push_back(std::move(chunk));
    }
    // Bytes left over after the last chunk are accepted only as zero padding.
    if (std::any_of(file.begin() + static_cast<std::ptrdiff_t>(at), file.end(),
                    [](std::uint8_t b) { return b != 0; })) {
        skm_model_fail("SKM unsupported trailing data");
    }
    return model;
}

}  // namespace tovik
