/*
 * Builds one small disc image for the export tests and the options to run a command on it. Byte
 * builders make skeletons, morph tables, guns, level models and textures; these are packed into
 * archives, some nested in others, and the archives go into an ISO. The first call of
 * export_disc() does this work and later calls return the same path, so tests share the image and
 * must not change it. Where the ISO tools are unavailable the path is empty. The skeleton from
 * male_skeleton() comes from the same bone table as the one on the disc, which keeps expected
 * values in step with exported ones.
 */
#include "export_disc_fixture.h"

#include <array>
#include <cstring>
#include <memory>

#include "appearance_fixtures.h"
#include "binary_writer.h"
#include "gun_hog_fixture.h"
#include "iso_fixture.h"
#include "skm_fixture.h"
#include "tdx_fixture.h"
#include "temp_dir.h"
#include "wxm_fixture.h"

namespace tovik::export_test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes a 16-byte header, the bone count and three zero words, then 32 bytes for each bone: the
// pair's first number, the bone's own index, and three floats from byte 8. The four bones of
// kMaleBones give 16 + 4 * 32 = 144 bytes.
Bytes skeleton_file(const std::vector<std::pair<int, std::array<float, 3>>>& bones) {
    Bytes out;
    append_u32(out, static_cast<std::uint32_t>(bones.size()));
    for (int i = 0; i < 3; ++i) append_u32(out, 0);
    for (std::size_t i = 0; i < bones.size(); ++i) {
        Bytes record(32, 0);
        // A negative number is stored as 255, so 255 itself cannot serve as an ordinary index.
        record[0] = bones[i].first < 0 ? 255 : static_cast<std::uint8_t>(bones[i].first);
        record[1] = static_cast<std::uint8_t>(i);
        std::memcpy(record.data() + 8, bones[i].second.data(), 12);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

const std::vector<std::pair<int, std::array<float, 3>>> kMaleBones = {
    {-1, {0, 0, 1}}, {0, {0, 0, 1}}, {1, {0.5f, 0, 0}}, {0, {-0.5f, 0, 0}}};

// Each name fills a 16-byte entry padded with zeros, and an all-zero entry ends the list: two
// names give 48 bytes. A name must not exceed 16 bytes, or the copy would run past its entry.
Bytes shape_names(const std::vector<std::string>& names) {
    Bytes out;
    for (const std::string& name : names) {
        Bytes entry(16, 0);
        std::memcpy(entry.data(), name.data(), name.size());
        out.insert(out.end(), entry.begin(), entry.end());
    }
    out.resize(out.size() + 16, 0);
    return out;
}

// A face morph table of one chunk: each shape has a block for it; block
// bytes of shape s are 128 + 16 (s + 1) for the first vertex's x, 128
// elsewhere.
Bytes face_shapes(std::size_t shapes) {
    Bytes out;
    // Eight bytes for each shape, rounded up to a multiple of 16: two shapes need 16, three need
    // 24 and get 32.
    const std::size_t header = (shapes * 8 + 15) / 16 * 16;
    for (std::size_t s = 0; s < shapes; ++s) {
        // Offsets count from the start of the table, so with two shapes the blocks lie at 16 and
        // 48.
        append_u32(out, static_cast<std::uint32_t>(header + 32 * s));
        append_u32(out, 1);
    }
    out.resize(header, 0);
    for (std::size_t s = 0; s < shapes; ++s) {
        Bytes block(32, 128);
        // Gives 144 for the first shape and 160 for the second. With an eighth shape the sum would
        // be 256 and wrap to 0, so seven is the limit.
        block[0] = static_cast<std::uint8_t>(128 + 16 * (s + 1));
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// A dense hand morph table of one chunk: shape s moves the first vertex
// 0.0625 (s + 1) along the game's z.
Bytes hand_shapes(std::size_t shapes) {
    Bytes out;
    for (std::size_t s = 0; s < shapes; ++s) {
        Bytes block(48, 128);
        // One step away from 128 is 1/256, so the third shape stores 176 and moves the vertex by
        // 48/256 = 0.1875. The limit of seven shapes holds here too.
        block[2] = static_cast<std::uint8_t>(128 + 16 * (s + 1));
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

Bytes gun_hog(const std::string& texture) {
    std::array<test::GunBone, 12> bones{};
    bones[1] = {{0, 0.25f, 0}, 0};
    bones[2] = {{0, 0, 0.5f}, 0};
    bones[3] = {{1, 0, 0}, 1};
    // Four filler lines come before the pairs of part name and texture name, and an empty line
    // closes the list. Each part name matches a .SKM member added below.
    std::string text = "HDR\r\nHDR\r\nHDR\r\nHDR\r\n";
    for (const char* part : {"BODY", "MAG", "GRIP"}) text += std::string(part) + "\r\n" + texture + "\r\n";
    text += "\r\n";
    test::HogMembers members{{"GUN.SKL", test::text_bytes(text)}, {"GUN.GUN", test::gun_member(bones)}};
    members.push_back({"BODY.SKM", test::one_bone_skm(0, {{1, 2, 3}, {2, 2, 3}, {1, 3, 3}})});
    members.push_back({"MAG.SKM", test::one_bone_skm(3, {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 12)});
    // A grip is a point the hand holds: no triangle draws it.
    members.push_back({"GRIP.SKM", test::one_bone_skm(0, {{0, 0.5f, 0}})});
    // The member name is fixed while the description uses the parameter, so the parts find their
    // texture in this archive only when the caller passes "TEX".
    members.push_back({"TEX.TDX", test::true_colour_tdx(9)});
    return test::make_gun_hog(members);
}

// Makes one material and one mesh for each texture, all sharing the same index. The flags go to
// the second material alone: {"rock", "screen"} with 4 marks "screen", and with a single texture
// they have no effect.
Bytes level_model(const std::vector<std::string>& textures, std::uint32_t flags) {
    test::WxmModelDesc desc;
    desc.textures = textures;
    // Emptied first so that material m pairs with texture m, whatever the description starts out
    // with.
    desc.materials.clear();
    for (std::size_t m = 0; m < textures.size(); ++m) {
        test::WxmMaterialDesc material;
        material.flags = m == 1 ? flags : 0;
        material.passes = {test::WxmPassDesc{static_cast<std::uint32_t>(m), 2, 0}};
        desc.materials.push_back(material);
        test::WxmMeshDesc mesh;
        mesh.material = static_cast<std::uint32_t>(m);
        test::WxmStripDesc strip;
        // Adding 1024 for each mesh keeps the batch values apart: 256 and 512 for the first mesh,
        // 1280 and 1536 for the second.
        strip.halves = {test::zigzag_batch(4, static_cast<std::uint16_t>(256 + 1024 * m)),
                        test::zigzag_batch(3, static_cast<std::uint16_t>(512 + 1024 * m))};
        mesh.strips.push_back(strip);
        desc.meshes.push_back(mesh);
    }
    return test::write_wxm(desc).bytes;
}

// Three frames of 16 by 16 texels, four bytes each. The first byte of every texel is the frame
// number, so decoded pixels tell which frame they came from.
Bytes animated_tdx() {
    test::TdxFixture f;
    f.format = 32;
    f.width = 16;
    f.height = 16;
    f.sampling_width = 1;
    for (std::uint8_t frame = 0; frame < 3; ++frame) {
        Bytes texels;
        for (int t = 0; t < 256; ++t) texels.insert(texels.end(), {frame, 7, 9, 0x80});
        f.frames.push_back({{}, {}, texels});
    }
    return test::write_tdx(f).bytes;
}

}  // namespace

// The result is dereferenced without a check, so kMaleBones has to remain a table the reader
// accepts.
SkeletonDefinition male_skeleton() {
    return *read_skeleton_definition(skeleton_file(kMaleBones));
}

const std::filesystem::path& export_disc() {
    // Declared before the image because the initializer below writes into it. Being static, it
    // lasts as long as the path that points inside it.
    static const std::unique_ptr<test::TempDir> folder = std::make_unique<test::TempDir>();
    static const std::filesystem::path image = []() -> std::filesystem::path {
        // The empty path is kept for the rest of the run, so callers must test for it before using
        // the disc.
        if (!disc_test::iso_tools_available()) return {};
        const auto hog = [](const std::vector<std::pair<std::string, Bytes>>& members) {
            return disc_test::make_hog(members);
        };
        // Puts a model at each of three depths: DEEP directly in this archive, LOST one archive
        // further in, GONE one more. Since this archive is itself a member of MAPWXM.HOG, a test
        // can see how far down a command goes.
        const Bytes nest_inner = hog({{"DEEP.WXM", level_model({"rock"}, 0)},
                                      {"DEEPER.HOG", hog({{"LOST.WXM", level_model({"rock"}, 0)},
                                                          {"DEEPEST.HOG", hog({{"GONE.WXM", level_model({"rock"}, 0)}})}})}});
        // Unreadable members sit beside good ones, as BAD.TDX, PISTOL.HOG and BROKEN.WXM do, so
        // one failure can be seen not to stop its neighbours. The ROCK textures are made with
        // different numbers in different archives, which shows which one a model received; TWIN
        // repeats the number of the ROCK next to it, giving identical content under two names.
        // MALE.BIN lists BLINK twice to cover duplicate shape names, and 1HAND2_R has shapes but
        // no name list of its own.
        std::vector<disc_test::FixtureFile> files = {
            {"GAMEDATA/COMMON/SKEL.HOG",
             hog({{"MALE.SKEL", skeleton_file(kMaleBones)},
                  {"FEMALE.SKEL", skeleton_file({{-1, {0, 0, 0.9f}}, {0, {0, 0, 0.9f}}, {1, {0.4f, 0, 0}},
                                                 {0, {-0.4f, 0, 0}}})}})},
            {"GAMEDATA/COMMON/MORPH.HOG",
             hog({{"FEMALE.BIN", shape_names({"SMILE", "FROWN"})},
                  {"MALE.BIN", shape_names({"BLINK", "BLINK"})},
                  {"1HEADA.SKM", test::one_bone_skm(1, {{0, 0, 2}, {0.2f, 0, 2}, {0, 0.2f, 2}}, 20)},
                  {"1HEADA.SKF", face_shapes(2)},
                  {"2HEADB.SKM", test::one_bone_skm(2, {{0.5f, 0, 2}, {0.6f, 0, 2}, {0.5f, 0.1f, 2}})},
                  {"1FACE_STD_WHTA0.SKM", test::one_bone_skm(1, {{0, 0, 2}, {0.1f, 0, 2}, {0, 0.1f, 2}}, 22)},
                  {"1FACE_STD_WHTA0.SKF", face_shapes(2)},
                  {"1HAND1.BIN", shape_names({"FIST", "POINT", "OPEN"})},
                  {"1HAND1_R.SKM", test::one_bone_skm(2, {{0.5f, 0, 2}, {0.6f, 0, 2}, {0.5f, 0.1f, 2}}, 16)},
                  {"1HAND1_R.SKF", hand_shapes(3)},
                  {"1HAND2_R.SKM", test::one_bone_skm(2, {{0.5f, 0, 2}, {0.6f, 0, 2}, {0.5f, 0.1f, 2}}, 16)},
                  {"1HAND2_R.SKF", hand_shapes(1)}})},
            {"GAMEDATA/M01/SKL.HOG",
             hog({{"AGENT.SKL", test::text_bytes(test::look_description({{"1HAIR_SHT_BRNA0", "1HAIR_SHT_BRNA0"},
                                                                          {"1GLOV_LTH_BLKA0", "1GLOV_LTH_BLKA0"},
                                                                          {"1BOOT_LTH_BLKA0", "1BOOT_LTH_BLKA0"},
                                                                          {"1FACE_STD_WHTA0", "1FACE_STD_WHTA0"}}))},
                  {"BARE.SKL", test::text_bytes(test::look_description({{"1GLOV_LTH_BLKA0", "1GLOV_LTH_BLKA0"}}))}})},
            {"GAMEDATA/M01/NPCSKM.HOG",
             hog({{"1HAIR_SHT_BRNA0.SKM", test::one_bone_skm(1, {{0, 0, 2.1f}, {0.1f, 0, 2.1f}, {0, 0.1f, 2.1f}})},
                  {"1GLOV_LTH_BLKA1.SKM", test::one_bone_skm(2, {{0.5f, 0, 2}, {0.6f, 0, 2}, {0.5f, 0.1f, 2}})}})},
            {"GAMEDATA/M01/NPCTEX.HOG", hog({{"1HAIR_SHT_BRNA0.TDX", test::true_colour_tdx(2)}})},
            {"GAMEDATA/COMMON/MANSKM.HOG",
             hog({{"ARM.SKM", test::one_bone_skm(3, {{-0.5f, 0, 1}, {-0.7f, 0, 1}, {-0.5f, 0.2f, 1}})},
                  {"1GLOV_LTH_BLKA0.SKM", test::one_bone_skm(2, {{0.5f, 0, 2}, {0.6f, 0, 2}, {0.5f, 0.1f, 2}})},
                  {"1BOOT_LTH_BLKA0.SKM", test::one_bone_skm(0, {{0, 0, 1}, {0.1f, 0, 1}, {0, 0.1f, 1}})}})},
            {"GAMEDATA/COMMON/MANTEX.HOG", hog({{"SKIN.TDX", test::true_colour_tdx(1)}, {"BAD.TDX", Bytes(64, 1)},
                                                {"1BOOT_LTH_BLKA0.TDX", test::true_colour_tdx(4)}})},
            {"GAMEDATA/COMMON/WPNHOG.HOG",
             hog({{"RIFLE.HOG", gun_hog("TEX")}, {"README.TXT", Bytes{1, 2}}, {"PISTOL.HOG", Bytes(40, 3)}})},
            {"GAMEDATA/M01/MAPWXM.HOG",
             hog({{"ROOM.WXM", level_model({"rock", "screen"}, 4)}, {"BROKEN.WXM", Bytes(64, 0)},
                  {"NEST.HOG", nest_inner}, {"ROCK.TDX", test::true_colour_tdx(77)}})},
            {"GAMEDATA/M02/OBJECTS.HOG", hog({{"CRATE.WXM", level_model({"rock"}, 0)}, {"ROCK.TDX", test::true_colour_tdx(11)}})},
            {"GAMEDATA/M02/TEX.HOG", hog({{"ROCK.TDX", test::true_colour_tdx(12)}})},
            {"GAMEDATA/M01/MAPTEX.HOG", hog({{"ROCK.TDX", test::true_colour_tdx(5)}, {"ANIM.TDX", animated_tdx()},
                                             {"TWIN.TDX", test::true_colour_tdx(5)}})},
            {"GAMEDATA/M02/BAD.HOG", hog({{"../ESCAPE.WXM", level_model({"rock"}, 0)}})},
            // A level whose ground names a texture the archive holds but no
            // decoder reads, before another terrain piece.
            {"GAMEDATA/M03/DATA.HOG",
             hog({{"GROUND.HOG", hog({{"GROUND.WXM", level_model({"mud", "rock"}, 0)}})},
                  {"CLOUDS.HOG", hog({{"CLOUDS.WXM", level_model({"rock"}, 0)}})}})},
            {"GAMEDATA/M03/TEX.HOG",
             hog({{"MUD.TDX", Bytes(24, 7)}, {"ROCK.TDX", test::true_colour_tdx(13)}})},
        };
        return disc_test::make_iso(folder->path(), "export", files);
    }();
    return image;
}

mod_tool::Options run_options(const std::string& command, const std::filesystem::path& out,
                              std::vector<std::string> paths) {
    mod_tool::Options options;
    options.command = command;
    // The first use builds the disc. Without the ISO tools this stays empty, the same as giving no
    // image, so a test should check export_disc() before running the command.
    options.iso = export_disc();
    options.out = out;
    options.paths = std::move(paths);
    return options;
}

}  // namespace tovik::export_test
