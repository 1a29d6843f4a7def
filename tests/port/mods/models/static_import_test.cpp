#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <filesystem>
#include <string>
#include <vector>

#include "error_text.h"
#include "gltf_fixture.h"
#include "model_overrides.h"
#include "png_image.h"
#include "static_disc_model.h"
#include "static_overrides.h"

namespace static_import_test {
namespace {

using namespace tovik;
using namespace tovik::mods;
using namespace tovik::mods_test;

// Folders in notes are written with the system's separator.
const std::string kSlash(1, std::filesystem::path::preferred_separator == '\\' ? '\\' : '/');
using tovik::test::error_of;

using tovik::test::static_disc_model;

std::string png_uri() {
    Image image;
    image.width = image.height = 1;
    image.rgba = {10, 20, 30, 255};
    return "data:image/png;base64," + base64_text(write_png(image));
}

// A triangle (glTF axes, facing +y) and a second one, with colours.
struct Quad {
    GltfWriter writer;
    std::string members;
    explicit Quad(const std::string& node_extra = "", const std::string& doc_extra = "", bool uvs = true) {
        const auto pos = writer.floats({0, 0, 0, 1, 0, 0, 0, 0, -1, 1, 0, -1}, "VEC3");
        const std::string uv =
            uvs ? ",\"TEXCOORD_0\":" + std::to_string(writer.floats({0, 0, 1, 0, 0, 1, 1, 1}, "VEC2")) : "";
        const auto colour = writer.floats({0.5f, 1, 0, 1, 0.5f, 1, 0, 1, 0.5f, 1, 0, 1, 2, -1, 0.5f, 1}, "VEC4");
        const auto idx = writer.u16s({0, 1, 2, 1, 3, 2}, "SCALAR");
        members = "\"nodes\":[{\"mesh\":0" + node_extra + "}],\"meshes\":[{\"primitives\":[{\"attributes\":{"
                  "\"POSITION\":" + std::to_string(pos) + ",\"COLOR_0\":" + std::to_string(colour) + uv +
                  "},\"indices\":" + std::to_string(idx) + ",\"material\":0},{\"attributes\":{\"POSITION\":" +
                  std::to_string(pos) + "},\"indices\":" + std::to_string(idx) + ",\"material\":1}]}],"
                  "\"materials\":[{\"name\":\"material_00\",\"pbrMetallicRoughness\":{\"baseColorTexture\":"
                  "{\"index\":0}}},{\"name\":\"material_02\",\"pbrMetallicRoughness\":{\"baseColorTexture\":"
                  "{\"index\":0}}}],\"textures\":[{\"source\":0}],\"images\":[{\"uri\":\"" + png_uri() + "\"}]" +
                  doc_extra;
    }
    GltfDocument document() const {
        const std::string text = writer.json(members, true);
        return read_gltf_document(std::vector<std::uint8_t>(text.begin(), text.end()), {});
    }
};

std::array<double, 3> face_normal(const WxmModel& mesh, std::size_t triangle) {
    const auto& a = mesh.vertices[mesh.indices[triangle * 3]];
    const auto& b = mesh.vertices[mesh.indices[triangle * 3 + 1]];
    const auto& c = mesh.vertices[mesh.indices[triangle * 3 + 2]];
    const double e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    return {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
}

TEST(StaticImport, BuildsTheDiscModelsFormWithItsMaterialsAndAnimatedSurfaces) {
    const WxmModel disc = static_disc_model();
    const gfx::StaticReplacement r = import_static_gltf(Quad().document(), disc);
    ASSERT_EQ(r.mesh.vertices.size(), 8u);
    // (x, y, z) in glTF is (-x, z, y) in the game.
    EXPECT_EQ(r.mesh.vertices[1].x, -1.0f);
    EXPECT_EQ(r.mesh.vertices[2].y, -1.0f);
    // Colours: 0.5 is neutral, 1 and above the console's largest.
    EXPECT_EQ(r.mesh.vertices[0].red, 1.0f);
    EXPECT_EQ(r.mesh.vertices[0].green, 1.9921875f);
    EXPECT_EQ(r.mesh.vertices[0].blue, 0.0f);
    EXPECT_EQ(r.mesh.vertices[3].red, 1.9921875f);
    EXPECT_EQ(r.mesh.vertices[4].red, 1.0f);  // no COLOR_0
    // Missing normals from the faces: up in the game.
    for (const WxmVertex& v : r.mesh.vertices) EXPECT_EQ(v.nz, 1.0f);
    // Slot 0: material_00 with its image; slot 1: the animated material 2
    // without one. Disc ranges 2, 0, 2: the animated material first with its
    // triangles, then an empty second range, then the plain range.
    EXPECT_EQ(r.slot_origin, (std::vector<std::uint32_t>{0, 2}));
    ASSERT_TRUE(r.images[0].has_value());
    EXPECT_EQ(r.images[0]->rgba, (std::vector<std::uint8_t>{10, 20, 30, 255}));
    EXPECT_FALSE(r.images[1].has_value());
    EXPECT_EQ(r.mesh.meshes, (std::vector<WxmMesh>{{1, 0, 6, 0}, {1, 6, 0, 0}, {0, 6, 6, 0}}));
    EXPECT_EQ(r.animated_surfaces_kept, 2u);
    EXPECT_EQ(r.notes, std::vector<std::string>{"material_02 is animated: its glTF image is ignored, the disc's "
                                                "texture drawn (retexture it under textures" + kSlash + ")"});
    // The light switch of set 5 reaches the replacement vertices nearest the
    // disc's vertex 0 (all of them), rescaled to their red bytes.
    ASSERT_EQ(r.mesh.colour_patches.size(), 1u);
    EXPECT_EQ(r.mesh.colour_patches[0].key, 5u);
    EXPECT_EQ(r.patched_vertices, 8u);
    EXPECT_EQ(r.mesh.colour_patches[0].spans[0].deltas[0], 64u);  // R 128 x 100 / 200
    EXPECT_EQ(r.mesh.model_word, 77u);
    EXPECT_EQ(r.mesh.batch_count, 1u);
    EXPECT_EQ(r.mesh.strip_infos[0].vertex_count, 8u);
    EXPECT_EQ(r.extent_outside, 0.0f);
}

// The quad is 1 x 1 flat on the ground in the game's axes. A disc model
// standing 1 high on 0 deep is what a file exported with its up axis left as
// z turns it into; one a hundred times larger is a file in other units.
TEST(StaticImport, ASizeUnlikeTheDiscModelsPointsAtTheExportSetting) {
    struct Case {
        std::array<float, 3> disc_far;  // the disc model spans from the origin to here
        std::string node_extra;
        std::string note;               // the start of the note, or empty for none
    };
    const Case cases[] = {
        {{-1, -1, 0}, "", ""},
        {{-1, 0, 1}, "", "it stands turned a quarter turn about x against the disc's model (1 x 1 x 0 against 1 x 0 x 1)"},
        {{-1, -1, 0}, ",\"scale\":[100,100,100]", "it is 100 times the disc model's size"},
        {{-100, -100, 0}, "", "it is 0.01 times the disc model's size"},
        {{-1.2f, -1, 0}, "", ""},
        // Turned and another size at once: still the turn, with its size.
        {{-1, 0, 1}, ",\"scale\":[5,5,5]",
         "it stands turned a quarter turn about x against the disc's model (5 x 5 x 0 against 1 x 0 x 1), as a "
         "file exported with +Y Up off does: turn +Y Up on in the glTF exporter (Blender: Transform > +Y Up); "
         "turned back it is 5 times the disc model's size"},
    };
    for (const Case& c : cases) {
        WxmModel disc = static_disc_model();
        WxmVertex far = disc.vertices[0];
        far.x = c.disc_far[0], far.y = c.disc_far[1], far.z = c.disc_far[2];
        disc.vertices.push_back(far);
        const gfx::StaticReplacement r = import_static_gltf(Quad(c.node_extra).document(), disc);
        std::string found;
        for (const std::string& note : r.notes)
            if (note.starts_with("it ")) found = note;
        if (c.note.empty()) {
            EXPECT_EQ(found, "") << c.node_extra;
        } else {
            EXPECT_TRUE(found.starts_with(c.note)) << found;
        }
    }
    // The turned model's note names the setting to change.
    WxmModel upright = static_disc_model();
    WxmVertex top = upright.vertices[0];
    top.x = -1, top.y = 0, top.z = 1;
    upright.vertices.push_back(top);
    const gfx::StaticReplacement r = import_static_gltf(Quad().document(), upright);
    EXPECT_TRUE(r.notes.back().ends_with(
        "as a file exported with +Y Up off does: turn +Y Up on in the glTF exporter (Blender: Transform > +Y Up)"))
        << r.notes.back();
}

// An image without texture coordinates would be one colour of it on every
// vertex: a validator's error that the import says in a note.
TEST(StaticImport, ATexturedMeshWithoutTexCoordsIsNoted) {
    const gfx::StaticReplacement r = import_static_gltf(Quad("", "", false).document(), static_disc_model());
    ASSERT_FALSE(r.notes.empty());
    EXPECT_EQ(r.notes.front(),
              "mesh 0 has an image (material_00) but no TEXCOORD_0: it is drawn in one colour of the image; "
              "export it with its UV map");
    for (const std::string& note : import_static_gltf(Quad().document(), static_disc_model()).notes)
        EXPECT_EQ(note.find("TEXCOORD_0"), std::string::npos) << note;
}

TEST(StaticImport, MirroredNodesKeepTheirFacesAndNormalsOutward) {
    Quad quad(",\"scale\":[-1,1,1]");
    const gfx::StaticReplacement r = import_static_gltf(quad.document(), static_disc_model());
    for (std::size_t t = 0; t < r.mesh.indices.size() / 3; ++t) EXPECT_GT(face_normal(r.mesh, t)[2], 0.0) << t;
    const auto [cofactor, det] = normal_matrix({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_EQ(det, -1.0);
    EXPECT_EQ(cofactor[4], -1.0);
}

TEST(StaticImport, StripsFansScenesAndBoundsFollowTheFile) {
    struct Case {
        const char* name;
        std::string node_extra, doc_extra, error;
    };
    const Case cases[] = {
        {"scene 1 of one", "", ",\"scenes\":[{\"nodes\":[0]}],\"scene\":1", "scene 1 is missing"},
        {"skinned node", ",\"skin\":0", "", "node 0 is skinned (a level model is static)"},
        {"skins", "", ",\"skins\":[{\"joints\":[0]}]",
         "the model is skinned (a level model is static: remove the armature)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of([&] { import_static_gltf(Quad(c.node_extra, c.doc_extra).document(), static_disc_model()); }),
                  c.error);
    }
    // A root outside the default scene is not drawn: hidden, and the
    // animated surfaces still get their slot and empty ranges.
    const auto hidden = import_static_gltf(Quad("", ",\"scenes\":[{\"nodes\":[5]}]").document(), static_disc_model());
    EXPECT_TRUE(hidden.mesh.indices.empty());
    EXPECT_EQ(hidden.mesh.meshes, (std::vector<WxmMesh>{{0, 0, 0, 0}, {0, 0, 0, 0}}));
    EXPECT_EQ(hidden.slot_origin, std::vector<std::uint32_t>{2});
    // A translation of 2.5 along glTF -x puts the vertex at glTF x 2 to game
    // x 2.5, 0.5 past the bound; a strip or a fan of five make three triangles.
    for (const std::string mode : {"5", "6"}) {
        GltfWriter writer;
        const auto pos = writer.floats({0, 0, 0, 1, 0, 0, 0, 0, -1, 1, 0, -1, 2, 0, 0}, "VEC3");
        const auto idx = writer.u16s({0, 1, 2, 3, 4, 4}, "SCALAR");
        const std::string text = writer.json(
            "\"nodes\":[{\"mesh\":0,\"translation\":[-2.5,0,0]}],\"meshes\":[{\"primitives\":[{\"attributes\":"
            "{\"POSITION\":" + std::to_string(pos) + "},\"indices\":" + std::to_string(idx) + ",\"mode\":" + mode +
                "}]}]",
            true);
        const auto r = import_static_gltf(read_gltf_document(std::vector<std::uint8_t>(text.begin(), text.end()), {}),
                                          static_disc_model());
        EXPECT_EQ(r.mesh.indices.size(), 9u) << mode;  // (3, 4, 4) and (4, 4, ...) dropped
        const std::vector<std::uint32_t> strip{0, 1, 2, 2, 1, 3, 2, 3, 4}, fan{0, 1, 2, 0, 2, 3, 0, 3, 4};
        EXPECT_EQ(r.mesh.indices, mode == "5" ? strip : fan);
        EXPECT_FLOAT_EQ(r.extent_outside, 0.5f);
    }
}

// The loads through a mod's models/ entry, cached per key.
class StaticReplacementLoad : public ::testing::Test {
protected:
    void install(const std::vector<std::pair<std::string, std::string>>& models) {
        auto set = std::make_shared<ModSet>();
        set->mods.push_back(Mod{"Levels", dir.path(), {}, {}});
        for (const auto& [key, text] : models) {
            const auto path = dir.path() / (std::to_string(set->model_entries.size()) + ".gltf");
            write_file(path, bytes_of(text));
            set->model_entries[key] = FileEntry{path, &set->mods[0], {}};
        }
        install_mod_set(set, [this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line.substr(std::string("Mods (port-only): ").size()));
        });
    }
    void TearDown() override { install_mod_set(nullptr); }
    TempDir dir;
    std::mutex mutex;
    std::vector<std::string> lines;
};

TEST_F(StaticReplacementLoad, LogsOnceAndKeepsTheAnswerUntilTheSetChanges) {
    const WxmModel disc = static_disc_model();
    Quad skinned("", ",\"skins\":[{\"joints\":[0]}]");
    const auto good_text = Quad().writer.json(Quad().members, true);
    install({{"LEVEL/A.HOG/ROOM.WXM", good_text}, {"LEVEL/A.HOG/BAD.WXM", skinned.writer.json(skinned.members, true)}});
    EXPECT_EQ(load_static_replacement("LEVEL/A.HOG/OTHER.WXM", disc), nullptr);
    const auto first = load_static_replacement("LEVEL/A.HOG/ROOM.WXM", disc);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(load_static_replacement("LEVEL/A.HOG/ROOM.WXM", disc), first);
    EXPECT_EQ(load_static_replacement("LEVEL/A.HOG/BAD.WXM", disc), nullptr);
    EXPECT_EQ(load_static_replacement("LEVEL/A.HOG/BAD.WXM", disc), nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "models/LEVEL/A.HOG/ROOM.WXM <- Levels (static, 8 vertices, 4 triangles, 2 materials, "
                         "1 images, 1 colour patch sets on 8 vertices, 2 animated surfaces kept); the collision "
                         "stays the disc's",
                         "models/LEVEL/A.HOG/ROOM.WXM: material_02 is animated: its glTF image is ignored, the "
                         "disc's texture drawn (retexture it under textures" + kSlash + ")",
                         "models/LEVEL/A.HOG/BAD.WXM from Levels rejected (the model is skinned (a level model is "
                         "static: remove the armature)); the disc's model is drawn"}));
    install({{"LEVEL/A.HOG/ROOM.WXM", good_text}});
    const auto again = load_static_replacement("LEVEL/A.HOG/ROOM.WXM", disc);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, first);
}

}  // namespace
}  // namespace static_import_test
