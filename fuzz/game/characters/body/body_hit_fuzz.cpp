// Hit queries, attach points and gore over chunks built from the fuzzer's
// bytes: any vertex, group and raw-word counts, bones, output bases, weights
// and coordinates (NaN and infinity included), parts with or without meshes.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "attach_points.h"
#include "character_gore.h"
#include "hit_volumes.h"

namespace {

// Turns the fuzzer's input into a scene by drawing every count, flag and coordinate from one
// forward cursor, then runs the hit, gore growth, attach point and gore drawing calls over it.
// Past the end the cursor yields zeros, so an input of any length builds a complete scene. Since
// all draws share the cursor, adding or moving one changes what existing inputs mean. The later
// calls share the same models, nodes and gore state.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // Uses four bytes, low byte first, whichever form is returned. If either of the lowest two
    // bits is set, the second byte becomes a signed sixteenth, from -8 to 7.9375: bytes 01 18 00
    // 00 (hex) give 24 / 16 = 1.5.
    float number() {
        std::uint32_t bits = 0;
        for (int k = 0; k < 4; ++k) bits |= std::uint32_t{byte()} << (8 * k);
        // Mostly small values so rays find vertices; sometimes raw patterns.
        if ((bits & 3) != 0) return static_cast<float>(static_cast<std::int8_t>(bits >> 8)) / 16.0f;
        return std::bit_cast<float>(bits);
    }
    bool done() const { return at_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

tovik::SkmChunk make_chunk(Bytes& in) {
    tovik::SkmChunk chunk;
    chunk.program = in.byte() % 16;
    const std::size_t vertices = in.byte() % 34;
    for (std::size_t i = 0; i < vertices; ++i) {
        tovik::SkmVertex v;
        v.position = {in.number(), in.number(), in.number()};
        v.normal = {in.number(), in.number(), in.number()};
        v.uv = {in.number(), in.number()};
        chunk.vertices.push_back(v);
    }
    const std::size_t groups = in.byte() % 10;
    for (std::size_t g = 0; g < groups; ++g) {
        tovik::SkmInfluence group;
        // Bone, first vertex and weight count are drawn without regard to the vertices above, so a
        // group may run past them: 10 vertices with a first vertex of 8 and 5 weights reaches
        // index 12.
        group.output_address = static_cast<std::uint16_t>(in.byte() | (in.byte() << 8));
        group.bone = static_cast<std::int8_t>(in.byte());
        group.first_vertex = in.byte() % 40;
        group.weights.resize(in.byte() % 40);
        for (float& w : group.weights) w = in.number();
        chunk.influences.push_back(std::move(group));
    }
    chunk.primitives.resize(in.byte() % 64);
    chunk.raw_words.resize(in.byte() % 64, {in.byte(), 0x3F800000u, 0x7FC00000u, 0});
    return chunk;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    // Parts keep raw pointers to these models, so each is allocated separately and stays put when
    // the vector grows.
    std::vector<std::unique_ptr<tovik::SkmModel>> models;
    std::vector<tovik::HitPart> parts;
    const std::size_t part_count = in.byte() % 4;
    for (std::size_t p = 0; p < part_count; ++p) {
        const tovik::SkmModel* meshes[2] = {nullptr, nullptr};
        for (auto& mesh : meshes) {
            // A spent input reads 0 here, leaving the remaining meshes null.
            if (in.byte() % 4 == 0) continue;
            auto model = std::make_unique<tovik::SkmModel>();
            const std::size_t chunks = in.byte() % 3;
            for (std::size_t f = 0; f < chunks; ++f) model->chunks.push_back(make_chunk(in));
            mesh = model.get();
            models.push_back(std::move(model));
        }
        const std::uint8_t klass = in.byte();
        parts.push_back({meshes[0], meshes[1], klass, klass});
    }
    tovik::ActorGoreState gore;
    // One array per part, or one too many when the byte is a multiple of 8.
    gore.arrays.resize(part_count + (in.byte() % 8 == 0 ? 1 : 0));
    for (auto& array : gore.arrays) {
        if (in.byte() % 2 == 0) continue;
        array.present = 1;
        array.bytes.resize(in.byte());
        for (auto& b : array.bytes) b = in.byte();
    }
    gore.counter = static_cast<std::int8_t>(in.byte());

    std::vector<tovik::ConsoleMatrix> nodes(21 + in.byte() % 2, tovik::kConsoleIdentity);
    for (auto& node : nodes) {
        // The right side is evaluated first, so the value's four bytes are taken before the byte
        // that picks element 12 to 15.
        if (in.byte() % 4 == 0) node[12 + in.byte() % 4] = in.number();
    }
    std::uint8_t wound = 0;
    const tovik::HitVolumeQuery query{parts,
                                      &gore,
                                      nodes,
                                      nodes,
                                      tovik::kConsoleIdentity,
                                      static_cast<std::uint8_t>(in.byte() % 4),
                                      &wound};
    const tovik::ConsoleVector point = {in.number(), in.number(), in.number(), 1};
    const tovik::ConsoleVector direction = {in.number(), in.number(), in.number(), 0};
    std::vector<tovik::HitEffectRecord> effects;
    // The signed remainder keeps its sign, so this argument spans -3 to 3: byte 255 becomes -1.
    try {
        (void)tovik::hit_volumes(query, point, direction, static_cast<std::int8_t>(in.byte()) % 4,
                                 in.number(), effects);
    } catch (const std::exception&) {
    }
    try {
        (void)tovik::step_gore_growth(parts, gore, in.byte() % 2, in.byte());
    } catch (const std::exception&) {
    }
    // Pairs every model with every gore array, whichever part each came from, so array lengths
    // need not suit the chunks.
    for (const auto& model : models) {
        try {
            tovik::AttachSet slots{};
            tovik::compute_attach_points(model->chunks, nodes, {nodes, in.byte() % 2 == 0}, slots);
        } catch (const std::exception&) {
        }
        for (const auto& array : gore.arrays) {
            try {
                (void)tovik::apply_character_gore(model->chunks, array.bytes,
                                                  static_cast<std::int8_t>(in.byte()), in.byte());
            } catch (const std::exception&) {
            }
        }
    }
    return 0;
}
