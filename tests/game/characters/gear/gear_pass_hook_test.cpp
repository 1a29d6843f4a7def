/*
 * Runs the hook made by gear_pass_hook over a GearScene and checks what lands in the mesh and in
 * the CharacterSkinningPass. Own gun parts are skinned into the mesh, while a replaced part
 * becomes either a GPU draw or processor vertices, depending on the worker count and the pass's
 * mods_cpu_skinning. Each scene needs its model record, decoded parts, point parts and attachment
 * filled in before the hook runs. The last test leaves the hook aside and follows thermal vision
 * from a mesh surface to the GPU draw it refers to.
 */
#include "gear_pass_hook.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "error_text.h"
#include "gear_fixtures.h"
#include "worker_pool.h"

namespace tovik::gear_test {
namespace {

// One triangle whose vertices sit at x 0, 1 and 2, each with a single full weight, so an identity
// palette leaves the positions unchanged and a test can tell the vertices apart by x.
std::shared_ptr<const gfx::ReplacementModel> replacement_model() {
    auto model = std::make_shared<gfx::ReplacementModel>();
    for (int i = 0; i < 3; ++i) {
        gfx::ReplacementVertex v;
        v.position = {static_cast<float>(i), 0.5f, 0.25f};
        v.normal = {0, 0, 1};
        v.influences = 1;
        v.weights = {1.0f};
        model->vertices.push_back(v);
    }
    model->triangles = {{0, 1, 2}};
    model->bone_boxes = {{{0, 0, 0}, {1, 1, 1}}};
    return model;
}

gfx::SkinPaletteEntry identity_entry() {
    gfx::SkinPaletteEntry e{};
    // An entry holds two 4x4 matrices back to back. Stepping by 5 sets the diagonals, 0, 5, 10, 15
    // in the first and 16, 21, 26, 31 in the second.
    for (int i = 0; i < 4; ++i) e[5 * i] = e[16 + 5 * i] = 1.0f;
    return e;
}

// Model 1 draws its part 0 (own) and part 1 (replaced by a mod's model).
struct HookCase {
    std::uint32_t workers;
    bool mods_cpu_skinning;
    std::uint64_t gpu_count;
    std::uint64_t cpu_count;
    // Counts from one: 1 refers to gpu_draws[0], and 0 means the surface has its triangles in the
    // mesh.
    std::uint32_t replaced_surface_draw;
};

TEST(GearPassHook, ReplacedGunPartsJoinThePassGpuDrawsOrItsProcessorParts) {
    // Without worker threads the part is skinned on the processor uncounted.
    for (const HookCase c :
         {HookCase{1, false, 1, 0, 1}, HookCase{1, true, 0, 1, 0}, HookCase{0, false, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.workers << " " << c.mods_cpu_skinning);
        GearScene s;
        s.records[1] = gun_record();
        s.part_meshes[{1, 0}] = plain_part(0);
        s.part_meshes[{1, 1}] = plain_part(1);
        s.point_parts[1] = {0, 1};
        s.attached[0][0] = 1;
        const auto part = std::make_shared<GunReplacementPart>();
        part->model = replacement_model();
        auto replaced = std::make_shared<GunPartReplacements>();
        // The second index is the part number, so only part 1 is replaced and part 0 keeps its own
        // geometry.
        replaced->parts[0][1] = part;
        const GunOverrides overrides{{1, replaced}};
        // The gear holds a plain pointer, so the map has to outlive every run of the hook.
        s.gear.overrides = &overrides;

        WorkerPool pool(c.workers);
        SkinPassHost host;
        // The host allows GPU skinning in every case, which leaves the worker count and
        // mods_cpu_skinning to decide the route.
        host.gpu_skinning = [] { return true; };
        CharacterSkinningPass pass(pool, host);
        pass.mods_cpu_skinning = c.mods_cpu_skinning;
        const GearHook hook =
            gear_pass_hook(s.gear, [](const GunReplacementPart&, const GunPalette&) {
                return std::vector<gfx::SkinPaletteEntry>(11, identity_entry());
            });
        Mesh mesh;
        hook(mesh, pass);

        ASSERT_EQ(mesh.surfaces.size(), 2u);
        EXPECT_EQ(mesh.surfaces[0].gpu_draw, 0u);
        // The surface exists on every route, and only its link to a GPU draw differs.
        EXPECT_EQ(mesh.surfaces[1].gpu_draw, c.replaced_surface_draw);
        EXPECT_EQ(mesh.part_entries.at(mesh.surfaces[0].part_entry).texture_index, 100);
        EXPECT_EQ(mesh.part_entries.at(mesh.surfaces[1].part_entry).texture_index, 101);
        EXPECT_EQ(pass.gpu_count, c.gpu_count);
        EXPECT_EQ(pass.cpu_count, c.cpu_count);
        ASSERT_EQ(pass.gpu_draws.size(), c.gpu_count);
        if (c.gpu_count != 0) {
            EXPECT_EQ(pass.gpu_draws[0].part, part->model);
        }
        // Part 0's two chunks, then the replacement's three vertices on the
        // processor (none in the mesh when the GPU draws it).
        ASSERT_EQ(mesh.vertices.size(), c.gpu_count != 0 ? 2u : 5u);
        if (c.gpu_count == 0) {
            // Vertices 0 and 1 belong to part 0, so index 3 is the second replacement vertex, the
            // one at x 1.
            EXPECT_EQ(mesh.vertices[3].x, 1.0f);
            EXPECT_EQ(mesh.vertices[3].y, 0.5f);
        }
        // Both parts leave a record, the replaced one included, whichever route it takes.
        EXPECT_EQ(s.gear.records.size(), 2u);
    }
}

// A part whose slot lies past the gear's textures names no image in the
// frame's mesh: index 0 would be the first character texture of the list.
TEST(GearPassHook, AnUntexturedGunPartNamesNoImage) {
    GearScene s;
    s.records[1] = gun_record();
    // Slot 9 has no texture here, while part 1 with slot 1 still resolves to 101 in the same pass,
    // so one missing image does not disturb its neighbour.
    s.part_meshes[{1, 0}] = plain_part(9);
    s.part_meshes[{1, 1}] = plain_part(1);
    s.point_parts[1] = {0, 1};
    s.attached[0][0] = 1;
    WorkerPool pool(0);
    CharacterSkinningPass pass(pool, SkinPassHost{});
    // No palette service is passed, which is enough as long as no drawn part is replaced.
    const GearHook hook = gear_pass_hook(s.gear, nullptr);
    Mesh mesh;
    hook(mesh, pass);
    ASSERT_EQ(mesh.surfaces.size(), 2u);
    EXPECT_EQ(mesh.part_entries.at(mesh.surfaces[0].part_entry).texture_index, -1);
    EXPECT_EQ(mesh.part_entries.at(mesh.surfaces[1].part_entry).texture_index, 101);
}

TEST(GearPassHook, AReplacedPartNeedsThePaletteService) {
    GearScene s;
    s.records[1] = gun_record();
    s.part_meshes[{1, 0}] = plain_part(0);
    s.point_parts[1] = {0};
    s.attached[0][0] = 1;
    const auto part = std::make_shared<GunReplacementPart>();
    part->model = replacement_model();
    auto replaced = std::make_shared<GunPartReplacements>();
    replaced->parts[0][0] = part;
    const GunOverrides overrides{{1, replaced}};
    s.gear.overrides = &overrides;
    WorkerPool pool(1);
    CharacterSkinningPass pass(pool, SkinPassHost{});
    // Building the hook without the service succeeds. The error comes only when the hook runs and
    // meets a replaced part.
    const GearHook hook = gear_pass_hook(s.gear, nullptr);
    Mesh mesh;
    EXPECT_EQ(test::error_of([&] { hook(mesh, pass); }),
              "Weapon model drawing: the host has no replacement gun palette service.");
}

TEST(CharacterVisionShading, ThermalVisionMarksTheFramesGpuDraws) {
    Mesh mesh;
    mesh.vertices.resize(1);
    mesh.vertices[0].nz = 1.0f;
    mesh.part_entries.resize(1);
    // The last field is the one-based GPU draw, so this surface leads to draws[0].
    mesh.surfaces = {MeshSurface{0, 0, 0, 1}};
    std::vector<gfx::GpuReplacementDraw> draws(1);
    const std::vector<ActorDrawRange> ranges = {ActorDrawRange{0, 0, 1, 0, 1, {0}}};
    std::vector<ThermalImage> images(5);
    images[2].texture = Texture{};
    const VisionModes modes{0, 1};
    CharacterVisionShading shading;
    shading.modes = &modes;
    shading.draw_ranges = &ranges;
    // The part's class selects the thermal image, and the texture index is thermal_base plus that
    // class: 7 + 2 = 9. Image 2 is the one given a texture above.
    shading.part_classes = [](std::uint64_t) { return std::vector<std::uint8_t>{2}; };
    shading.gpu_draws = &draws;
    shading.thermal_images = &images;
    shading.thermal_base = 7;
    shading.print = [](std::string_view) {};
    std::vector<GhostDrawEntry> entries;
    std::map<std::uint64_t, GhostSurfaceRange> ghost_ranges;
    shade_vision_modes(shading, mesh, kConsoleIdentity, 0.5f, VisionDrawState{}, 0, {}, entries,
                       ghost_ranges, 1);
    EXPECT_EQ(mesh.part_entries[0].texture_index, 9);
    EXPECT_EQ(mesh.part_entries[0].vertex_lighting_only, 1);
    EXPECT_EQ(draws[0].thermal, 1);
    EXPECT_EQ(draws[0].thermal_axes, (std::array<float, 6>{-1, 0, 0, 0, -1, 0}));
    // The normal points along z and has no component on either thermal axis, and u comes out at
    // 0.5.
    EXPECT_EQ(mesh.vertices[0].u, 0.5f);
    EXPECT_EQ(mesh.vertices[0].a, 1.0f);
}

}  // namespace
}  // namespace tovik::gear_test
