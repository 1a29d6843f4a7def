/*
 * Builds in memory the files a morph test level needs, puts them on a disc image and serves that
 * image through a host. The byte builders feed morph_members, whose list a test packs into an
 * archive, hands to make_disc and then reads back through disc_host. The host's callbacks hold a
 * reference to the image, so the disc must outlive the host. manifest_of stands apart and needs no
 * disc.
 */
#include "mesh_fixtures.h"

#include <cstring>
#include <span>

#include "binary_writer.h"
#include "elf_image.h"
#include "hog_member_full.h"
#include "mod_set.h"
#include "skm/skm_fixture.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"

namespace tovik::mesh_test {

Bytes shape_names_file(const std::vector<std::string>& names) {
    Bytes out;
    for (const std::string& name : names) {
        // A name may have at most 16 characters, as the copy takes its whole length. "EMO_SHOT"
        // fills 8 bytes and leaves 8 zeros.
        Bytes entry(16, 0);
        std::memcpy(entry.data(), name.data(), name.size());
        out.insert(out.end(), entry.begin(), entry.end());
    }
    out.insert(out.end(), 16, 0);
    return out;
}

// The header has an offset and a chunk mask for each shape, then come 32 payload bytes per shape.
// For 3 shapes and 1 chunk the records take 24 bytes, the header rounds up to 32, and the payloads
// start at 32, 64 and 96.
Bytes face_table_file(std::uint32_t shapes, std::uint32_t chunks) {
    const std::size_t mask_words = (chunks + 31) / 32;
    const std::size_t header = (shapes * (4 + 4 * mask_words) + 15) / 16 * 16;
    Bytes out;
    for (std::uint32_t s = 0; s < shapes; ++s) {
        append_u32(out, static_cast<std::uint32_t>(header + 32 * s));
        for (std::size_t w = 0; w < mask_words; ++w) append_u32(out, w == 0 ? 1u : 0u);
    }
    // Zeros fill the gap up to the rounded header size, so that the first payload lands on the
    // offset already written for it.
    out.resize(header, 0);
    for (std::uint32_t s = 0; s < shapes; ++s)
        out.insert(out.end(), 32, static_cast<std::uint8_t>(0x80 + s));
    return out;
}

// There is no header, so the reader must bring the shape and chunk counts itself. The fill byte
// tells the blocks apart: block 3 is all 0x73.
Bytes hand_table_file(std::uint32_t blocks) {
    Bytes out;
    for (std::uint32_t b = 0; b < blocks; ++b)
        out.insert(out.end(), 48, static_cast<std::uint8_t>(0x70 + b));
    return out;
}

Bytes skm_part_file(std::uint32_t chunks, float seed) {
    std::vector<Bytes> files;
    std::vector<std::uint8_t> counts;
    for (std::uint32_t c = 0; c < chunks; ++c) {
        test::SkmChunkSpec spec;
        for (int i = 0; i < 4; ++i) {
            spec.vertices.push_back(
                test::skm_vertex(seed + i, 2.0f * c, -1.0f, 0, 1, 0, 0.25f, 0.5f));
        }
        spec.rows = {{0, 4, 133, 0}};
        spec.strip = {0, 1, 2, 3};
        files.push_back(test::skm_chunk(spec));
        // One count per chunk, pushed in step with its file, and equal to the four vertices made
        // above.
        counts.push_back(4);
    }
    return test::skm_file(files, counts);
}

Bytes texture_file(std::uint8_t seed) {
    return test::true_colour_tdx(seed);
}

Members morph_members() {
    // The face tables have 3 shapes, which fits FEMALE.BIN but not MALE.BIN. The lower-case ".skf"
    // member is there to show that names are matched exactly.
    return {
        {"FEMALE.BIN", shape_names_file({"NEUTRAL", "EMO_SHOT", "BLINK"})},
        {"MALE.BIN", shape_names_file({"NEUTRAL", "BLINK"})},
        {"2HAND2.BIN", shape_names_file({"FIST", "GRIP01", "GRIP02"})},
        {"2HAND1.BIN", shape_names_file({"OPEN", "PISTOL"})},
        {"1HAND2.BIN", shape_names_file({"FIST", "GRIP05"})},
        {"1HAND1.BIN", shape_names_file({"OPEN", "GRIP22", "PISTOL", "GRIP00"})},
        {"2HEAD_FACEA_000.SKM", skm_part_file(1, 0.0f)},
        {"2HEAD_FACEA_000.SKF", face_table_file(3, 1)},
        {"2HAND1GLOVE_000.SKM", skm_part_file(2, 1.0f)},
        {"2HAND1GLOVE_000.SKF", hand_table_file(4)},
        {"1HAND2GLOVE_000.SKM", skm_part_file(1, 2.0f)},
        {"1HAND2GLOVE_000.SKF", hand_table_file(2)},
        {"2HEAD_FACEB_000.SKM", skm_part_file(1, 3.0f)},
        {"2HEAD_FACEB_000.skf", face_table_file(3, 1)},
    };
}

std::unique_ptr<MeshDisc> make_disc(const std::vector<disc_test::FixtureFile>& files) {
    auto disc = std::make_unique<MeshDisc>();
    disc->opened = std::make_unique<disc_test::OpenImage>(
        disc_test::make_iso(disc->dir.path(), "mesh", files));
    return disc;
}

std::unique_ptr<CountingHost> disc_host(DiscImage& image) {
    auto counting = std::make_unique<CountingHost>();
    // The callbacks keep this plain pointer. It stays valid when the unique_ptr is returned,
    // because the object on the heap does not move.
    CountingHost* self = counting.get();
    CharacterMeshHost& host = counting->host;
    host.read_file = [&image](const HogPath& path) { return image.read(image.file(path)); };
    host.archive_members = [&image](const HogPath& path) { return image.hog_index(path); };
    host.read_member = [&image, self](const HogPath& path, std::string_view name) {
        // Counted before the read, so a failed read counts too. Both member services share this
        // map.
        ++self->member_reads[std::string(name)];
        return image.read_hog_member(path, name);
    };
    host.read_member_full = [&image, self](const HogPath& path, std::string_view name) {
        ++self->member_reads[std::string(name)];
        return read_hog_member_full(image, path, name);
    };
    host.open_executable = [](std::vector<std::uint8_t> bytes) {
        // Shared by the two callbacks below, so the image lives as long as either of them.
        auto elf = std::make_shared<const derived::ElfImage>(std::move(bytes));
        ConsoleExecutable exe;
        exe.bytes_at = [elf](std::uint32_t address, std::uint32_t length) {
            const auto view = elf->bytes_at(address, length);
            return std::vector<std::uint8_t>(view.begin(), view.end());
        };
        exe.string_at = [elf](std::uint32_t address) { return elf->registration_name(address); };
        return exe;
    };
    host.decode_tdx = [](std::span<const std::uint8_t> bytes) { return decode_tdx(bytes); };
    host.member_key = [](const HogPath& path, std::string_view member) {
        return mods::member_key(path, member);
    };
    host.print = [self](std::string_view text) { self->printed += text; };
    return counting;
}

AppearanceManifest manifest_of(const std::vector<std::pair<std::string, std::string>>& pairs) {
    AppearanceBlock block;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const AppearanceKey part = key_of_name(pairs[i].first);
        const AppearanceKey texture = key_of_name(pairs[i].second);
        std::memcpy(block.bytes.data() + pair_part_offset(i), part.data(), part.size());
        std::memcpy(block.bytes.data() + pair_texture_offset(i), texture.data(), texture.size());
    }
    AppearanceManifest manifest;
    // The packing is taken from the block only after all keys are in it. The pair list below uses
    // the same names, which keeps both halves of the manifest in agreement.
    manifest.packing = packing_of_raw_block(block);
    for (const auto& [part, texture] : pairs) {
        manifest.pairs.push_back({part_files_of_name(part), texture_files_of_name(texture)});
    }
    return manifest;
}

}  // namespace tovik::mesh_test
