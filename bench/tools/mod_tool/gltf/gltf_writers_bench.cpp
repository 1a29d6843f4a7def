// The glTF writers beside their peers: a document of 50,000 accessors
// serialized by json_text and, walking the same value tree, by RapidJSON's
// Writer into its StringBuffer; and 1,000,000 floats appended to a glTF
// buffer beside memcpy into a buffer of the same size.

#include <benchmark/benchmark.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <string>
#include <vector>

#include "mod_tool_gltf_writer.h"
#include "mod_tool_json_writer.h"

namespace {

using namespace tovik::mods;

// Built once, on the first call, which both JSON benchmarks make ahead of their loops. They walk
// the same tree, so the difference lies in the writing.
const JsonValue& accessor_document() {
    static const JsonValue root = [] {
        GltfWriteDocument document = new_gltf_document();
        // Twelve bytes serve both kinds of accessor: one VEC3 of 4-byte floats, or three 4-byte
        // unsigned integers.
        const std::vector<std::uint8_t> bytes(12, 0);
        for (int i = 0; i < 50000; ++i) {
            // The bounds mix whole numbers with long fractions, so both number paths of a writer
            // are used: i = 4 gives a minimum x of -5 and a maximum x of 1.333...
            const float min[] = {-1.25f * static_cast<float>(i), 0.1f, -3.0f};
            const float max[] = {static_cast<float>(i) / 3.0f, 2.5f, 1e-5f};
            if (i % 2 == 0) {
                add_accessor(document, bytes, kGltfFloat, 1, "VEC3", kGltfArrayBuffer, std::span<const float>(min),
                             std::span<const float>(max));
            } else {
                add_accessor(document, bytes, kGltfUnsignedInt, 3, "SCALAR", kGltfElementArrayBuffer);
            }
        }
        return document.root;
    }();
    return root;
}

void BM_JsonText50kAccessors(benchmark::State& state) {
    const JsonValue& root = accessor_document();
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string text = json_text(root);
        size = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_JsonText50kAccessors)->Unit(benchmark::kMillisecond);

// Walks the tree depth first and calls itself for array items and object members. The start and
// end calls must pair up, and each key must come directly before its value.
template <typename Writer>
void write_rapid(Writer& writer, const JsonValue& value) {
    switch (value.kind) {
    case JsonKind::null: writer.Null(); break;
    case JsonKind::boolean: writer.Bool(value.boolean); break;
    case JsonKind::number:
        // A number that survives the trip through int64 is written as an integer: 3.0 gives 3,
        // where Double would write 3.0, while 2.5 becomes 2, differs and goes to Double. The cast
        // needs a value within the int64 range.
        if (value.number == static_cast<double>(static_cast<std::int64_t>(value.number))) {
            writer.Int64(static_cast<std::int64_t>(value.number));
        } else {
            writer.Double(value.number);
        }
        break;
    // The length is passed along, so a zero byte inside the text does not end the string.
    case JsonKind::string: writer.String(value.text.data(), static_cast<rapidjson::SizeType>(value.text.size())); break;
    case JsonKind::array:
        writer.StartArray();
        for (const JsonValue& item : value.items) write_rapid(writer, item);
        writer.EndArray();
        break;
    case JsonKind::object:
        writer.StartObject();
        for (const auto& [key, member] : value.members) {
            writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
            write_rapid(writer, member);
        }
        writer.EndObject();
        break;
    }
}

void BM_RapidJsonWriter50kAccessors(benchmark::State& state) {
    const JsonValue& root = accessor_document();
    std::size_t size = 0;
    for (auto _ : state) {
        // A new buffer in each pass pays for its growth again, as json_text does by returning a
        // new string. The writer keeps a reference to the buffer, so the buffer is declared first.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        write_rapid(writer, root);
        size = buffer.GetSize();
        benchmark::DoNotOptimize(buffer.GetString());
    }
    // The size is that of this writer's own text. If the two writers format a number differently,
    // their byte rates have different bases, and the times are the better comparison.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_RapidJsonWriter50kAccessors)->Unit(benchmark::kMillisecond);

const std::vector<float>& vertex_floats() {
    static const std::vector<float> values = [] {
        std::vector<float> v(1000000);
        // Halves up to 499,999.5 are exact in a float, so no value is rounded.
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i) * 0.5f;
        return v;
    }();
    return values;
}

void BM_AppendFloats1M(benchmark::State& state) {
    const std::vector<float>& values = vertex_floats();
    std::vector<std::uint8_t> buffer;
    for (auto _ : state) {
        // Clearing keeps the capacity, so later passes reuse the memory of the first. Without it
        // each pass would append another 4,000,000 bytes.
        buffer.clear();
        append_floats(buffer, values);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * values.size() * 4));
}
BENCHMARK(BM_AppendFloats1M);

void BM_Memcpy1M(benchmark::State& state) {
    const std::vector<float>& values = vertex_floats();
    std::vector<std::uint8_t> buffer;
    for (auto _ : state) {
        buffer.clear();
        // The size is 0 after the clear, so this fills 4,000,000 bytes with zeros before memcpy
        // overwrites them; the measured time holds both steps.
        buffer.resize(values.size() * 4);
        std::memcpy(buffer.data(), values.data(), values.size() * 4);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * values.size() * 4));
}
BENCHMARK(BM_Memcpy1M);

}  // namespace
