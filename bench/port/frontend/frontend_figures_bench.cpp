// A weapon figure redrawn every frame, as a GuiWeaponDisplay shows it:
// after the first draw its part meshes and textures come from the caches
// and only the plain parts' vertex lists are rebuilt. Beside it, a flat
// loop over the same vertices that poses, lights and writes each one the
// same way with nothing else around it (goal: at least half its speed).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend_disc.h"
#include "frontend_disc_fixture.h"
#include "gui_widget.h"
#include "gun_model.h"
#include "gun_model_records.h"
#include "gun_part_fixture.h"
#include "ie_draw_state.h"
#include "tdx_fixture.h"

namespace {

using namespace tovik;

constexpr std::size_t kChunks = 120;  // three vertices each; a part holds at most 127

// Fills a gun record by byte offset, with the values that the part fixture and the flat loop's
// bone matrices start from.
GunModel bench_gun() {
    GunModel base;
    gun_store_byte(base, 0x40C, 1);
    for (std::size_t role = 0x410; role <= 0x414; ++role) gun_store_byte(base, role, 0xFF);
    gun_store_byte(base, 0x415, 0);
    gun_store_byte(base, 0x417, 0);
    // Eleven entries of 0x20 bytes from 0x150: three zero floats, then at +0xC the index of the
    // entry before. Entry 2 has its floats at 0x190, 0x194 and 0x198 and stores 1 at 0x19C. Entry
    // 0 has no entry before it, so its word is left as GunModel set it.
    for (std::size_t i = 0; i <= 10; ++i) {
        for (std::size_t k = 0; k < 3; ++k) gun_store_float(base, 0x150 + 0x20 * i + 4 * k, 0.0F);
        if (i > 0) gun_store_u32(base, 0x15C + 0x20 * i, static_cast<std::uint32_t>(i - 1));
    }
    // Four floats of -1 at 0x3E0 to 0x3EC, then four of 1 at 0x3F0 to 0x3FC.
    for (std::size_t k = 0; k < 4; ++k) {
        gun_store_float(base, 0x3E0 + 4 * k, -1.0F);
        gun_store_float(base, 0x3F0 + 4 * k, 1.0F);
    }
    return base;
}

// The disc is declared after the image and the folder it depends on, so it is destroyed before
// them.
struct Figure {
    disc_test::TempDir dir;
    std::unique_ptr<disc_test::OpenImage> image;
    std::unique_ptr<FrontendDisc> disc;
    IeDrawState state;
    gui::Widget widget;
    GunModel model;

    Figure() {
        frontend_fixture::DiscFiles which;
        which.figures = true;
        const auto iso = disc_test::make_iso(dir.path(), "frontend", frontend_fixture::disc_files(which));
        image = std::make_unique<disc_test::OpenImage>(iso);
        disc = std::make_unique<FrontendDisc>(image->image, iso);
        WeaponModelLibrary& library = *disc->weapons();
        const auto texture = library.register_texture({"GUN.TDX", 0, 0}, test::true_colour_tdx(3));
        test::GunPartFixture part(
            std::vector<test::SkmChunkSpec>(kChunks, test::GunPartFixture::spec(8)), bench_gun());
        // The texture id has to be in the record before the next two statements, which hand the
        // record to the flat loop's model and to the library.
        gun_store_u16(part.model, 0x3C0, texture);
        model = part.model;
        // The fixture is local to this constructor, so the library is given its own shared copy of
        // the bytes.
        const std::uint32_t handle =
            library.add_model(part.model, std::make_shared<const std::vector<std::uint8_t>>(part.hog));
        widget.type = 26;
        widget.rect = {0, 100, 200, 100};
        gui::store_new_record(widget.data.weapon_display).model = static_cast<std::int32_t>(handle);
    }
};

// Built once; null when xorriso cannot make the disc.
Figure* figure() {
    static std::unique_ptr<Figure> made = []() -> std::unique_ptr<Figure> {
        if (!disc_test::iso_tools_available()) return nullptr;
        return std::make_unique<Figure>();
    }();
    return made.get();
}

void BM_RedrawnWeaponFigure(benchmark::State& state) {
    Figure* f = figure();
    if (!f) {
        state.SkipWithError("xorriso and isoinfo are needed for the disc image");
        return;
    }
    GuiDrawList list;
    // The untimed first draw fills the caches, leaving the loop with redraws only.
    draw_weapon_display(*f->disc, list, &f->state, f->widget, 0);
    for (auto _ : state) {
        list.commit_batches();
        list.batches.clear();
        draw_weapon_display(*f->disc, list, &f->state, f->widget, 0);
        benchmark::DoNotOptimize(list.batches.data());
    }
    // Read from the last draw; at() throws if that draw made no batch.
    state.counters["vertices"] = static_cast<double>(list.batches.at(0).vertices.size());
}
BENCHMARK(BM_RedrawnWeaponFigure);

void BM_FlatLoopOverTheFigureVertices(benchmark::State& state) {
    Figure* f = figure();
    if (!f) {
        state.SkipWithError("xorriso and isoinfo are needed for the disc image");
        return;
    }
    // Decoded once, outside the loop, because the redrawn figure takes its part meshes from a
    // cache too.
    const GunPartMesh mesh = mods::decode_gun_part(f->model, f->disc->weapons()->model_parts(1), 0, 0);
    const mods::LightRig& rig = f->disc->light_rigs().weapon;
    std::vector<GuiVertex> out;
    for (auto _ : state) {
        // Posing is repeated in every pass, bone matrices included, so it is part of the measured
        // time.
        const SkmMesh skinned = mods::skin_gun_part(mesh, mods::compute_gun_bone_matrices(f->model, 0));
        out.clear();
        // One vertex is written per triangle corner, without an index list: a vertex used by three
        // triangles is lit and written three times. clear() keeps the capacity, so later passes of
        // the same size do not allocate for out.
        for (const auto& triangle : skinned.triangles)
            for (const std::int32_t corner : triangle) {
                const auto& v = skinned.vertices[static_cast<std::size_t>(corner)];
                // The skinned normal is used as it is; unlike in the agent figure's loop, no view
                // matrix is applied here.
                const auto colour = mods::light_vertex_colour(rig, {v[4], v[5], v[6]}, 255);
                GuiVertex g;
                g.x = v[0];
                g.y = v[1];
                g.z = v[2];
                g.w = 1.0F;
                g.r = colour[0];
                g.g = colour[1];
                g.b = colour[2];
                g.a = 128;
                g.s = v[8] + 2048.0F;
                g.t = v[9] + 2048.0F;
                out.push_back(g);
            }
        benchmark::DoNotOptimize(out.data());
    }
    // The buffer still holds the last pass, so this is the number of corners written per pass, not
    // of distinct mesh vertices.
    state.counters["vertices"] = static_cast<double>(out.size());
}
BENCHMARK(BM_FlatLoopOverTheFigureVertices);

}  // namespace
