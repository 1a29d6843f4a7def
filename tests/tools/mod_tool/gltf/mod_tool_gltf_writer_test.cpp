// The glTF document under construction: buffer views padded to four bytes,
// accessors with and without bounds, the closing "buffers" entry, and the
// file set written to disk.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "error_text.h"
#include "mod_tool_gltf_writer.h"
#include "mod_tool_json_writer.h"
#include "temp_dir.h"

namespace mod_tool_gltf_writer_test {
namespace {

namespace fs = std::filesystem;
using namespace tovik::mods;
using Bytes = std::vector<std::uint8_t>;

// Serializes at depth 0 through write_json, which ends at the value's last character. The newline
// after the closing brace comes from finish_gltf, so expected texts built here have none.
std::string text_of(const JsonValue& value) {
    std::string out;
    write_json(out, value, 0);
    return out;
}

// The written tree's member `key`, which the test knows is there.
const JsonValue& written_member(const JsonValue& value, std::string_view key) {
    // Scans in stored order and hands back a reference into the tree, so the caller must not add
    // to the document while holding it. A missing key throws with its name, which ends the test at
    // the cause.
    for (const auto& [name, member] : value.members)
        if (name == key) return member;
    throw std::runtime_error("no member " + std::string(key));
}

// Binary mode keeps the bytes as stored, so padding and line ends can be compared exactly. A file
// that cannot be opened reads as an empty vector, not as an error.
Bytes read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

TEST(ModToolGltfWriter, PadsEachViewToFourBytes) {
    GltfWriteDocument document = new_gltf_document();
    EXPECT_EQ(add_buffer_view(document, Bytes(10, 7), kGltfArrayBuffer), 0u);
    // A target of 0 means none: the second view's JSON below has no "target" member.
    EXPECT_EQ(add_buffer_view(document, Bytes(6, 9), 0), 1u);
    // The first view's 10 bytes are padded to 12 so that the second can start at offset 12, and 12
    // + 6 = 18. The tail stays unpadded until finish_gltf runs.
    EXPECT_EQ(document.buffer.size(), 18u);
    EXPECT_EQ(document.buffer[10], 0);
    EXPECT_EQ(document.buffer[11], 0);
    EXPECT_EQ(text_of(written_member(document.root, "bufferViews")),
              "[\n  {\n    \"buffer\": 0,\n    \"byteOffset\": 0,\n    \"byteLength\": 10,\n"
              "    \"target\": 34962\n  },\n  {\n    \"buffer\": 0,\n    \"byteOffset\": 12,\n"
              "    \"byteLength\": 6\n  }\n]");
    // Finishing pads the tail from 18 to 20 bytes and only then records the length, so
    // "byteLength" agrees with the buffer that goes to disk.
    const std::string text = finish_gltf(document, "S.bin");
    EXPECT_EQ(document.buffer.size(), 20u);
    EXPECT_NE(text.find("\"buffers\": [\n    {\n      \"byteLength\": 20,\n      \"uri\": \"S.bin\"\n    }\n  ]\n}\n"),
              std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(ModToolGltfWriter, AccessorsCarryBoundsOnlyWhenGiven) {
    GltfWriteDocument document = new_gltf_document();
    const float min[] = {-1.5f, 0.1f, 0}, max[] = {2, 3, 1e30f};
    // Three elements of three 4-byte floats make 36 bytes. The element count is passed separately,
    // so it has to agree with the data's size.
    const Bytes vec3(36, 1);
    EXPECT_EQ(add_accessor(document, vec3, kGltfFloat, 3, "VEC3", kGltfArrayBuffer,
                           std::span<const float>(min), std::span<const float>(max)),
              0u);
    EXPECT_EQ(add_accessor(document, Bytes(12, 2), kGltfUnsignedInt, 3, "SCALAR", kGltfElementArrayBuffer), 1u);
    // Taken after both accessors are in, since a reference into the tree should not be held across
    // further additions.
    const JsonValue& accessors = written_member(document.root, "accessors");
    // The bounds are floats, and 0.1f has to come out as 0.1, not as the longer digits of its
    // double value.
    EXPECT_EQ(text_of(accessors.items[0]),
              "{\n  \"bufferView\": 0,\n  \"componentType\": 5126,\n  \"count\": 3,\n  \"type\": \"VEC3\",\n"
              "  \"min\": [-1.5,0.1,0],\n  \"max\": [2,3,1e+30]\n}");
    EXPECT_EQ(text_of(accessors.items[1]),
              "{\n  \"bufferView\": 1,\n  \"componentType\": 5125,\n  \"count\": 3,\n  \"type\": \"SCALAR\"\n}");
    // Members in order: asset, then the views and accessors as they came.
    ASSERT_EQ(document.root.members.size(), 3u);
    // The view goes in before the accessor that refers to it, so "bufferViews" is created first.
    EXPECT_EQ(document.root.members[1].first, "bufferViews");
    EXPECT_EQ(document.root.members[2].first, "accessors");
}

TEST(ModToolGltfWriter, ADocumentWithoutDataHasNoBuffer) {
    GltfWriteDocument document = new_gltf_document();
    EXPECT_EQ(finish_gltf(document, "S.bin"), "{\n  \"asset\": {\n    \"version\": \"2.0\"\n  }\n}\n");
    EXPECT_TRUE(document.buffer.empty());

    tovik::test::TempDir dir;
    GltfFiles files;
    files.gltf_text = "{}\n";
    files.images.push_back({"S.png", Bytes{1, 2, 3}});
    // Neither "a" nor "b" exists yet, so the writer has to create the whole folder path. The empty
    // bin leaves no .bin file behind, while the image is still written.
    write_gltf_files(dir.path() / "a" / "b", "S", files);
    EXPECT_TRUE(fs::exists(dir.path() / "a/b/S.gltf"));
    EXPECT_FALSE(fs::exists(dir.path() / "a/b/S.bin"));
    EXPECT_EQ(read_file(dir.path() / "a/b/S.png"), (Bytes{1, 2, 3}));
}

TEST(ModToolGltfWriter, WritesAndOverwritesTheFileSet) {
    tovik::test::TempDir dir;
    GltfFiles files;
    files.gltf_text = "{\n}\n";
    files.bin = Bytes(8, 5);
    // The stem has a dot of its own. Extensions are appended to it, giving M.SKM.gltf and
    // M.SKM.bin, and do not replace ".SKM".
    write_gltf_files(dir.path(), "M.SKM", files);
    // The second buffer is shorter than the first, 4 bytes after 8, so any bytes surviving from
    // the earlier file would show in the comparison.
    files.bin = Bytes(4, 6);
    write_gltf_files(dir.path(), "M.SKM", files);
    EXPECT_EQ(read_file(dir.path() / "M.SKM.bin"), Bytes(4, 6));
    const Bytes text = read_file(dir.path() / "M.SKM.gltf");
    EXPECT_EQ(std::string(text.begin(), text.end()), "{\n}\n");

    // A folder where the file should go cannot be written.
    fs::create_directories(dir.path() / "X.gltf");
    const fs::path blocked = dir.path() / "X.gltf";
    // The message carries the full path of the file that failed, not just the stem.
    EXPECT_EQ(tovik::test::error_of([&] { write_gltf_files(dir.path(), "X", files); }),
              "cannot write " + blocked.string());
}

}  // namespace
}  // namespace mod_tool_gltf_writer_test
