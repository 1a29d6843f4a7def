/*
 * Exercises the glTF reader from whole container down to single image: GLB chunks, JSON checks,
 * data URIs, relative files, buffer views and models inside a zip. Broken inputs are mostly tables
 * of text and expected error, run through error_of, where an empty string means that nothing was
 * thrown. Small documents are spliced together from kAsset, while GltfWriter and glb_container
 * supply the binary ones. The messages are compared whole, so rewording an error in the reader
 * means changing its row here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "gltf_document.h"
#include "gltf_fixture.h"
#include "mods_test_support.h"
#include "zip_archive.h"

namespace gltf_document_test {
namespace {

using namespace tovik::mods;
using namespace tovik::mods_test;
using tovik::test::error_of;

// The root object is left open on purpose: each use appends more members and the closing brace, or
// just the brace.
const std::string kAsset = "{\"asset\":{\"version\":\"2.0\"}";

// With the default empty base the document has no folder, so a relative URI in it is refused
// instead of being looked up in the working directory.
GltfDocument from_text(const std::string& text, const std::filesystem::path& base = {}) {
    return read_gltf_document(bytes_of(text), base);
}

// Overwrites four bytes in place, lowest byte first, to damage one field of a finished container.
// The vector must already reach at + 4, as nothing is grown or checked here.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The damaged fields are found by offset: version at 4, total length at 8, first chunk header at
// 12, its content at 20. Each case changes one thing in a container that otherwise loads, so the
// error can only come from that change.
TEST(GltfDocument, ReadsGlbChunksAndRefusesBrokenContainers) {
    const std::string json = kAsset + ",\"buffers\":[{\"byteLength\":3}]}";
    const Bytes bin = {1, 2, 3, 4, 5, 6, 7, 8};
    const GltfDocument doc = read_gltf_document(glb_container(json, bin), {});
    ASSERT_EQ(doc.buffers.size(), 1u);
    EXPECT_EQ(doc.buffers[0], (Bytes{1, 2, 3}));  // cut to byteLength

    struct Case {
        std::string name;
        Bytes file;
        std::string error;
    };
    Bytes v3 = glb_container(json, bin);
    put32(v3, 4, 3);
    Bytes beyond = glb_container(json, bin);
    // The header now promises 4 bytes more than the file holds.
    put32(beyond, 8, static_cast<std::uint32_t>(beyond.size() + 4));
    Bytes chunk_out = glb_container(json, bin);
    // The file header takes 12 bytes, the JSON chunk's header 8 and its text 56, so the BIN length
    // sits at byte 76. This holds only while the JSON needs no padding, which the size assertion
    // below guards.
    put32(chunk_out, 12 + 8 + 56, 4096);  // the BIN chunk's length (the JSON takes 56 bytes)
    // A container without text is 12 + 8 = 20 bytes with a JSON chunk of length 0, which the
    // reader counts as no JSON at all.
    Bytes empty_json = glb_container("", {});
    put32(empty_json, 8, 20);
    // Two JSON chunks: an empty one first, then the real one.
    Bytes two = glb_container("", {});
    {
        Bytes second = glb_container(kAsset + "}", {});
        // Skips the second container's 12-byte file header so that only its chunk is appended. The
        // total length must then be patched to cover both, or the second chunk would lie past the
        // end the header gives.
        two.insert(two.end(), second.begin() + 12, second.end());
        put32(two, 8, static_cast<std::uint32_t>(two.size()));
    }
    // The padding rows work because the JSON is 27 bytes and gets one pad byte: a space is JSON
    // whitespace, a zero byte is text after the value. In the buffer rows the BIN chunk can only
    // serve buffer 0, and its 8 bytes cannot fill a byteLength of 9.
    const std::vector<Case> cases = {
        {"spaces", glb_container(kAsset + "}", {}, ' '), ""},
        {"zeros", glb_container(kAsset + "}", {}, '\0'), "glTF: JSON has text after its value"},
        {"version", v3, "glTF: GLB version 3"},
        {"short", beyond, "glTF: GLB shorter than its header length"},
        {"chunk", chunk_out, "glTF: GLB chunk outside the file"},
        {"no json", empty_json, "glTF: GLB has no JSON chunk"},
        {"second json", two, ""},
        {"buffer 1", glb_container(kAsset + ",\"buffers\":[{\"byteLength\":1},{\"byteLength\":1}]}", bin),
         "glTF: buffer 1 has no data"},
        {"short buffer", glb_container(kAsset + ",\"buffers\":[{\"byteLength\":9}]}", bin),
         "glTF: buffer 0 shorter than its byteLength"},
        {"no bin", glb_container(json, {}), "glTF: buffer 0 has no data"},
    };
    ASSERT_EQ(json.size(), 56u);
    for (const Case& c : cases)
        EXPECT_EQ(error_of([&] { read_gltf_document(c.file, {}); }), c.error) << c.name;
}

TEST(GltfDocument, ChecksTheDocumentAndItsDataUris) {
    struct Case {
        std::string text;
        std::string error;
    };
    const std::string buffer = ",\"buffers\":[{\"byteLength\":3,\"uri\":\"";
    // AQID decodes to the bytes 1, 2, 3, exactly the byteLength asked for. Decoding ends at the
    // first "=", so the "!!" after it does no harm, while a line break before it is an error. AQ==
    // gives one byte and falls short of 3. A required extension that is no string is still
    // refused, with an empty name in the message.
    const std::vector<Case> cases = {
        {"[]", "glTF: the document is not a JSON object"},
        {"{}", "glTF: asset.version is not 2.x"},
        {"{\"asset\":{\"version\":\"2\"}}", "glTF: asset.version is not 2.x"},
        {"{\"asset\":{\"version\":\"3.0\"}}", "glTF: asset.version is not 2.x"},
        {"{\"asset\":{\"version\":\"2.1\"}}", ""},
        {"{\"asset\":{\"version\":2.0}}", "glTF: asset.version is not 2.x"},
        {kAsset + ",\"extensionsRequired\":[]}", ""},
        {kAsset + ",\"extensionsRequired\":[\"KHR_draco_mesh_compression\"]}",
         "glTF: requires extension KHR_draco_mesh_compression (not supported)"},
        {kAsset + ",\"extensionsRequired\":[7]}", "glTF: requires extension  (not supported)"},
        {kAsset + "} x", "glTF: JSON has text after its value"},
        {kAsset + buffer + "data:application/octet-stream;base64,AQID\"}]}", ""},
        {kAsset + buffer + "data:,AQID\"}]}", "glTF: only base64 data URIs are supported"},
        {kAsset + buffer + "data:;base64AQID\"}]}", "glTF: only base64 data URIs are supported"},
        {kAsset + buffer + "data:a;base64,AQ\\nID\"}]}", "glTF: bad base64 data URI"},
        {kAsset + buffer + "data:a;base64,AQID=!!\"}]}", ""},
        {kAsset + buffer + "data:a;base64,AQ==\"}]}", "glTF: buffer 0 shorter than its byteLength"},
        {kAsset + buffer + "x.bin\"}]}", "glTF: relative URI x.bin without a base folder"},
        {kAsset + ",\"buffers\":[{\"uri\":\"x\"}]}", "glTF: buffer needs a non-negative integer byteLength"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of([&] { from_text(c.text); }), c.error) << c.text;
    const GltfDocument doc = from_text(kAsset + buffer + "data:a;base64,AQID=!!\"}]}");
    EXPECT_EQ(doc.buffers[0], (Bytes{1, 2, 3}));
    // A byte order mark is dropped and offsets count from after it.
    EXPECT_EQ(error_of([] { from_text("\xEF\xBB\xBF" + kAsset + "}"); }), "");
    // The brace is byte 0 and the 1 found in place of the colon is byte 5; counting the mark would
    // give 8.
    EXPECT_EQ(error_of([] { from_text("\xEF\xBB\xBF{\"a\" 1}"); }), "glTF: JSON expected ':' at byte 5");
}

// A file of the same name lies one level above the model's folder, so a URI that escaped would
// find something to read instead of failing as missing.
TEST(GltfDocument, ResolvesRelativeUrisInsideTheModelsFolderOnly) {
    TempDir dir;
    const auto model = dir.path() / "model";
    write_file(model / "textures" / "a b.png", bytes_of("png"));
    write_file(model / "x.bin", bytes_of("abcd"));
    write_file(dir.path() / "x.bin", bytes_of("secret"));
    const GltfDocument doc = from_text(kAsset + "}", model);
    EXPECT_EQ(resolve_gltf_uri(doc, "textures/a%20b.png"), bytes_of("png"));
    // No folder named sub is created, so the ".." has to be folded away before the file is opened.
    EXPECT_EQ(resolve_gltf_uri(doc, "sub/../x.bin"), bytes_of("abcd"));
    struct Case {
        std::string uri;
        std::string error;
    };
    const std::string absolute = (dir.path() / "x.bin").generic_string();
    // The check works on the decoded and folded path: %2e%2e is caught as "..", and a/../../x.bin
    // goes down one level but up two. The message quotes the URI as it was written, before
    // decoding.
    const std::vector<Case> cases = {
        {"../x.bin", "glTF: URI ../x.bin leaves the model's folder"},
        {"a/../../x.bin", "glTF: URI a/../../x.bin leaves the model's folder"},
        {"%2e%2e/x.bin", "glTF: URI %2e%2e/x.bin leaves the model's folder"},
        {absolute, "glTF: URI " + absolute + " leaves the model's folder"},
        {"missing.bin", "glTF: cannot open " + (model / "missing.bin").string()},
        {"a%zz.bin", "glTF: URI a%zz.bin has a \"%\" without two hexadecimal digits after it"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of([&] { resolve_gltf_uri(doc, c.uri); }), c.error) << c.uri;

    // A whole .gltf file with its buffer beside it, loaded by path.
    write_file(model / "m.gltf", bytes_of(kAsset + ",\"buffers\":[{\"byteLength\":2,\"uri\":\"x.bin\"}]}"));
    // The base folder comes from the file's own path, and the four bytes of x.bin are cut to the
    // byteLength of 2.
    EXPECT_EQ(load_gltf_file(model / "m.gltf").buffers[0], bytes_of("ab"));
    write_file(model / "bad.gltf", bytes_of(kAsset + ",\"buffers\":[{\"byteLength\":2,\"uri\":\"../x.bin\"}]}"));
    // Buffers are read while the document loads, so the bad URI already fails here and not at
    // first use.
    EXPECT_EQ(error_of([&] { load_gltf_file(model / "bad.gltf"); }),
              "glTF: URI ../x.bin leaves the model's folder");
}

// Two characters after a "%" go through a stoi-like conversion, which skips leading space and
// stops at the first non-digit: "4g" gives 4 and " a" gives 10. With fewer than two characters
// left the "%" stays as text. With no digit at all the conversion's own error comes through,
// unlike resolve_gltf_uri, which reports "%zz" with a glTF message.
TEST(GltfDocument, PercentDecodingFollowsTheIntegerConversion) {
    EXPECT_EQ(percent_decode("a%20b%2"), "a b%2");
    EXPECT_EQ(percent_decode("%41%4g%"), std::string("A\x04") + "%");
    EXPECT_EQ(percent_decode("% a"), "\x0a");
    EXPECT_EQ(error_of([] { percent_decode("%zz"); }), "invalid stoi argument");
}

TEST(GltfDocument, ReadsImagesFromUrisAndBufferViews) {
    GltfWriter w;
    const std::size_t v = w.view(bytes_of("PNGDATA"));
    // The last two images are broken, yet the document loads: an image is checked only when it is
    // read.
    const GltfDocument doc = read_gltf_document(
        w.glb("\"images\":[{\"bufferView\":" + std::to_string(v) +
              "},{\"uri\":\"data:image/png;base64,QUJD\"},{\"bufferView\":9},{}]"),
        {});
    EXPECT_EQ(read_gltf_image(doc, 0), bytes_of("PNGDATA"));
    EXPECT_EQ(read_gltf_image(doc, 1), bytes_of("ABC"));
    EXPECT_EQ(error_of([&] { read_gltf_image(doc, 2); }), "glTF: image bufferView missing");
    EXPECT_EQ(error_of([&] { read_gltf_image(doc, 3); }), "glTF: image needs a non-negative integer bufferView");
    EXPECT_EQ(error_of([&] { read_gltf_image(doc, 4); }), "glTF: image 4 missing");
    // Fills the public members directly, because view() would write only ranges that fit. The
    // first view ends at 2 + 3 = 5 in a buffer of 4 bytes, and the second names buffer 1 where
    // only buffer 0 exists.
    GltfWriter outside;
    outside.bin = bytes_of("1234");
    outside.views = {"{\"buffer\":0,\"byteOffset\":2,\"byteLength\":3}", "{\"buffer\":1,\"byteLength\":1}"};
    const GltfDocument bad = read_gltf_document(
        outside.glb("\"images\":[{\"bufferView\":0},{\"bufferView\":1}]"), {});
    EXPECT_EQ(error_of([&] { read_gltf_image(bad, 0); }), "glTF: image bufferView outside its buffer");
    EXPECT_EQ(error_of([&] { read_gltf_image(bad, 1); }), "glTF: image buffer missing");
}

// An opened archive is addressed like a folder, with the entry's path appended to the archive's
// own. The buffer's URI is resolved beside the model inside the archive, with %20 decoded to match
// the entry's name, and "zipped" is cut to 4 bytes.
TEST(GltfDocument, ZippedModelReadsItsBuffersFromTheSameArchive) {
    if (!tool_on_path("zip")) GTEST_SKIP() << "no Info-ZIP zip";
    ModsFolder folder;
    const std::string text = kAsset + ",\"buffers\":[{\"byteLength\":4,\"uri\":\"data/b%20in.bin\"}]}";
    write_file(folder.dir.path() / "src" / "models" / "m.gltf", bytes_of(text));
    write_file(folder.dir.path() / "src" / "models" / "data" / "b in.bin", bytes_of("zipped"));
    std::filesystem::create_directories(folder.mods);
    folder.zip("src", "pack.zip");
    const auto archive = folder.mods / "pack.zip";
    // The archive has to be opened before a path that leads into it is loaded.
    open_zip_archive(archive);
    const GltfDocument doc = load_gltf_file(archive / "models" / "m.gltf");
    EXPECT_EQ(doc.buffers[0], bytes_of("zipp"));
}

}  // namespace
}  // namespace gltf_document_test
