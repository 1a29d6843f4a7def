#include "static_import.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>

#include "colour_patches.h"
#include "gltf_materials.h"
#include "shape_check.h"

namespace tovik::mods {

namespace {

[[noreturn]] void static_import_fail(const std::string& message) {
    throw std::runtime_error(message);
}

using StaticImportVec3 = std::array<double, 3>;

struct StaticImporter {
    const GltfDocument& document;
    const WxmModel& disc;
    gfx::StaticReplacement r;
    GltfMaterialImport materials;
    std::vector<std::uint8_t> needs_normal;
    std::uint64_t triangles = 0;

    void add_triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c, bool mirrored) {
        if (mirrored) std::swap(b, c);
        r.mesh.indices.insert(r.mesh.indices.end(), {a, b, c});
        ++triangles;
    }

    void primitive(const JsonNode& prim, const std::string& label, const NodeMatrix& w,
                   const std::array<double, 9>& cofactor, bool mirrored) {
        std::uint64_t mode = 4;
        if (json_member(prim, "mode") != nullptr) {
            mode = json_index(prim, "mode", label);
            if (mode != 4 && mode != 5 && mode != 6)
                static_import_fail(label + " has primitive mode " + std::to_string(mode) +
                                   " (triangles expected)");
        }
        const JsonNode* attributes = json_member(prim, "attributes");
        if (attributes == nullptr || attributes->kind() != JsonKind::object || json_member(*attributes, "POSITION") == nullptr)
            static_import_fail(label + " has no POSITION");
        const auto positions = read_accessor_floats(document, json_index(*attributes, "POSITION", label));
        if (positions.components != 3) static_import_fail(label + " POSITION is not VEC3");
        const std::uint64_t n = positions.values.size() / 3;
        if (r.mesh.vertices.size() + n > kStaticVertexLimit)
            static_import_fail("more than " + std::to_string(kStaticVertexLimit) + " vertices");
        const auto read_matching = [&](const char* name, std::uint64_t lo, std::uint64_t hi) {
            AccessorValues<float> values;
            if (json_member(*attributes, name) == nullptr) return values;
            values = read_accessor_floats(document, json_index(*attributes, name, label));
            if (values.components < lo || values.components > hi || values.values.size() != n * values.components)
                static_import_fail(label + " " + name + " does not match POSITION");
            return values;
        };
        const auto normals = read_matching("NORMAL", 3, 3);
        const auto uvs = read_matching("TEXCOORD_0", 2, 2);
        const auto colours = read_matching("COLOR_0", 3, 4);
        const std::int32_t slot = import_gltf_materials(materials, prim, label);
        // An image without texture coordinates is sampled at one corner by
        // every vertex: a flat colour, not the picture the mod maker painted.
        if (uvs.values.empty() && slot >= 0 && static_cast<std::size_t>(slot) < r.images.size() &&
            r.images[static_cast<std::size_t>(slot)].has_value())
            r.notes.push_back(label + " has an image (" + material_name(r.slot_origin[static_cast<std::size_t>(slot)]) +
                              ") but no TEXCOORD_0: it is drawn in one colour of the image; export it with "
                              "its UV map");

        const auto base = static_cast<std::uint32_t>(r.mesh.vertices.size());
        for (std::uint64_t j = 0; j < n; ++j) {
            const double x = positions.values[j * 3], y = positions.values[j * 3 + 1], z = positions.values[j * 3 + 2];
            std::array<float, 3> p{};
            for (int k = 0; k < 3; ++k) p[k] = static_cast<float>(w[k] * x + w[4 + k] * y + w[8 + k] * z + w[12 + k]);
            const std::array<float, 3> g = gltf_to_game_axes(p);
            if (!std::isfinite(g[0]) || !std::isfinite(g[1]) || !std::isfinite(g[2]))
                static_import_fail(label + " vertex " + std::to_string(j) + " is not finite");
            WxmVertex v;
            v.x = g[0], v.y = g[1], v.z = g[2];
            if (!normals.values.empty()) {
                const double nn[3] = {normals.values[j * 3], normals.values[j * 3 + 1], normals.values[j * 3 + 2]};
                StaticImportVec3 m{};
                for (int k = 0; k < 3; ++k)
                    m[k] = cofactor[k * 3] * nn[0] + cofactor[k * 3 + 1] * nn[1] + cofactor[k * 3 + 2] * nn[2];
                if (mirrored) m = {-m[0], -m[1], -m[2]};
                const double length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
                std::array<float, 3> unit{0, 1, 0};
                if (length > 1e-12 && std::isfinite(length))
                    unit = {static_cast<float>(m[0] / length), static_cast<float>(m[1] / length),
                            static_cast<float>(m[2] / length)};
                const auto gn = gltf_to_game_axes(unit);
                v.nx = gn[0], v.ny = gn[1], v.nz = gn[2];
                needs_normal.push_back(0);
            } else {
                needs_normal.push_back(1);
            }
            if (!uvs.values.empty()) v.u = uvs.values[j * 2], v.v = uvs.values[j * 2 + 1];
            float* channels[3] = {&v.red, &v.green, &v.blue};
            for (int c = 0; c < 3; ++c)
                *channels[c] = colours.values.empty()
                                   ? 1.0f
                                   : std::min(2.0f * std::clamp(colours.values[j * colours.components + c], 0.0f, 1.0f),
                                              1.9921875f);
            v.alpha = 1.0f;
            r.mesh.vertices.push_back(v);
        }

        const auto first = static_cast<std::uint32_t>(r.mesh.indices.size());
        for (const auto& t : read_primitive_triangles(document, prim, label, n, mode))
            add_triangle(base + t[0], base + t[1], base + t[2], mirrored);
        if (triangles > kStaticTriangleLimit)
            static_import_fail("more than " + std::to_string(kStaticTriangleLimit) + " triangles");
        const auto added = static_cast<std::uint32_t>(r.mesh.indices.size()) - first;
        if (added > 0) r.mesh.meshes.push_back({static_cast<std::uint32_t>(slot), first, added, 0});
    }

    void keep_animated_surfaces() {
        for (const std::uint32_t m : materials.animated_drawn)
            if (!materials.slot_of_animated.contains(m)) {
                r.mesh.materials.push_back(disc.materials[m]);
                r.images.emplace_back();
                r.slot_origin.push_back(m);
                materials.slot_of_animated.emplace(m, static_cast<std::int32_t>(r.slot_origin.size() - 1));
            }
        std::vector<std::uint32_t> indices;
        std::vector<WxmMesh> ranges;
        std::set<std::uint32_t> done, animated_slots;
        for (const auto& [m, slot] : materials.slot_of_animated) animated_slots.insert(static_cast<std::uint32_t>(slot));
        const auto append_ranges_of = [&](std::uint32_t slot) {
            for (const WxmMesh& range : r.mesh.meshes)
                if (range.material == slot)
                    indices.insert(indices.end(), r.mesh.indices.begin() + range.first_index,
                                   r.mesh.indices.begin() + range.first_index + range.index_count);
        };
        for (const std::uint32_t m : materials.animated_drawn) {
            const auto slot = static_cast<std::uint32_t>(materials.slot_of_animated.at(m));
            const auto start = static_cast<std::uint32_t>(indices.size());
            if (done.insert(slot).second) append_ranges_of(slot);
            ranges.push_back({slot, start, static_cast<std::uint32_t>(indices.size()) - start, 0});
        }
        for (const WxmMesh& range : r.mesh.meshes) {
            if (animated_slots.contains(range.material)) continue;
            const auto start = static_cast<std::uint32_t>(indices.size());
            indices.insert(indices.end(), r.mesh.indices.begin() + range.first_index,
                           r.mesh.indices.begin() + range.first_index + range.index_count);
            ranges.push_back({range.material, start, range.index_count, 0});
        }
        r.mesh.indices = std::move(indices);
        r.mesh.meshes = std::move(ranges);
        r.animated_surfaces_kept = materials.animated_drawn.size();
    }

    void compute_missing_normals() {
        std::vector<StaticImportVec3> sums(r.mesh.vertices.size(), StaticImportVec3{});
        const auto& vs = r.mesh.vertices;
        for (std::size_t t = 0; t + 2 < r.mesh.indices.size(); t += 3) {
            const std::uint32_t a = r.mesh.indices[t], b = r.mesh.indices[t + 1], c = r.mesh.indices[t + 2];
            const StaticImportVec3 e1{double(vs[b].x) - vs[a].x, double(vs[b].y) - vs[a].y,
                                      double(vs[b].z) - vs[a].z};
            const StaticImportVec3 e2{double(vs[c].x) - vs[a].x, double(vs[c].y) - vs[a].y,
                                      double(vs[c].z) - vs[a].z};
            const StaticImportVec3 n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                     e1[0] * e2[1] - e1[1] * e2[0]};
            for (const std::uint32_t v : {a, b, c})
                for (int k = 0; k < 3; ++k) sums[v][k] += n[k];
        }
        for (std::size_t i = 0; i < vs.size(); ++i) {
            if (needs_normal[i] == 0) continue;
            const StaticImportVec3& s = sums[i];
            const double length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
            WxmVertex& v = r.mesh.vertices[i];
            if (length > 1e-12 && std::isfinite(length)) {
                v.nx = static_cast<float>(s[0] / length), v.ny = static_cast<float>(s[1] / length),
                v.nz = static_cast<float>(s[2] / length);
            } else {
                v.nx = 0, v.ny = 0, v.nz = 1;
            }
        }
    }

    void blocks_and_extent() {
        const auto& vs = r.mesh.vertices;
        for (std::size_t first = 0; first < vs.size(); first += 64) {
            const std::size_t count = std::min<std::size_t>(64, vs.size() - first);
            std::array<float, 3> lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
            for (std::size_t i = first; i < first + count; ++i) {
                const float p[3] = {vs[i].x, vs[i].y, vs[i].z};
                for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
            }
            WxmStripInfo block;
            block.first_vertex = static_cast<std::uint32_t>(first);
            block.vertex_count = static_cast<std::uint32_t>(count);
            block.parameters = {std::bit_cast<std::uint32_t>(lo[0]), std::bit_cast<std::uint32_t>(lo[1]),
                                std::bit_cast<std::uint32_t>(lo[2]), std::bit_cast<std::uint32_t>(1.0f),
                                std::bit_cast<std::uint32_t>(hi[0]), std::bit_cast<std::uint32_t>(hi[1]),
                                std::bit_cast<std::uint32_t>(hi[2]), std::bit_cast<std::uint32_t>(1.0f)};
            r.mesh.strip_infos.push_back(block);
        }
        r.mesh.batch_count = static_cast<std::uint32_t>(r.mesh.strip_infos.size());
        float outside = 0;
        const auto& lo = disc.declared_min;
        const auto& hi = disc.declared_max;
        for (const WxmVertex& v : vs) {
            const float p[3] = {v.x, v.y, v.z};
            for (int k = 0; k < 3; ++k) outside = std::max({outside, lo[k] - p[k], p[k] - hi[k]});
        }
        r.extent_outside = outside;
    }

    // A mod maker's usual export mistakes show as a box unlike the disc
    // model's: turned (the up axis left as z), another unit, or both.
    void size_notes() {
        const auto points = [](const std::vector<WxmVertex>& vs) {
            std::vector<std::array<float, 3>> list;
            list.reserve(vs.size());
            for (const WxmVertex& v : vs) list.push_back({v.x, v.y, v.z});
            return list;
        };
        if (disc.vertices.empty() || r.mesh.vertices.empty()) return;
        if (const std::optional<std::string> note =
                shape_note(box_sides(points(disc.vertices)), box_sides(points(r.mesh.vertices)), kStaticSizeNote))
            r.notes.push_back(*note);
    }

    gfx::StaticReplacement run() {
        if (disc.materials.empty()) static_import_fail("the disc's model has no material");
        r.mesh.textures = disc.textures;
        r.mesh.bounds_min = disc.bounds_min;
        r.mesh.bounds_max = disc.bounds_max;
        r.mesh.declared_min = disc.declared_min;
        r.mesh.declared_max = disc.declared_max;
        r.mesh.model_word = disc.model_word;
        r.mesh.declared_min_w = disc.declared_min_w;
        r.mesh.declared_max_w = disc.declared_max_w;
        const JsonNode& root = document.json.root;
        const JsonNode& nodes = json_array(root, "nodes");
        const JsonNode& meshes = json_array(root, "meshes");
        if (!json_array(root, "skins").items().empty())
            static_import_fail(
                "the model is skinned (a level model is static: remove the armature)");
        for (std::size_t i = 0; i < nodes.items().size(); ++i)
            if (json_member(nodes.items()[i], "skin") != nullptr)
                static_import_fail("node " + std::to_string(i) +
                                   " is skinned (a level model is static)");
        const std::vector<std::int32_t> parents = node_parents(document);
        std::set<std::int64_t> roots;
        const JsonNode& scenes = json_array(root, "scenes");
        if (scenes.items().empty()) {
            for (std::size_t i = 0; i < parents.size(); ++i)
                if (parents[i] < 0) roots.insert(static_cast<std::int64_t>(i));
        } else {
            const std::uint64_t s = json_member(root, "scene") != nullptr ? json_index(root, "scene", "document") : 0;
            if (s >= scenes.items().size())
                static_import_fail("scene " + std::to_string(s) + " is missing");
            for (const JsonNode& item : json_array(scenes.items()[s], "nodes").items())
                if (item.kind() == JsonKind::number && item.number() >= 0 && item.number() < 9.0e18)
                    roots.insert(static_cast<std::int64_t>(item.number()));
        }
        const std::vector<NodeMatrix> worlds = node_world_matrices(document);
        for (const WxmMesh& range : disc.meshes)
            if (disc_material_animated(disc, range.material)) materials.animated_drawn.push_back(range.material);
        materials.materials = &json_array(root, "materials");
        materials.disc = &disc;
        materials.replacement = &r;
        materials.document = &document;

        for (std::size_t i = 0; i < nodes.items().size(); ++i) {
            const JsonNode& node = nodes.items()[i];
            if (json_member(node, "mesh") == nullptr) continue;
            std::int64_t top = static_cast<std::int64_t>(i);
            for (std::size_t steps = 0; steps < parents.size() && parents[top] >= 0; ++steps) top = parents[top];
            if (!roots.contains(top)) continue;
            const std::uint64_t m = json_index(node, "mesh", "node");
            if (m >= meshes.items().size())
                static_import_fail("node " + std::to_string(i) + "'s mesh is missing");
            const auto [cofactor, det] = normal_matrix(worlds[i]);
            const std::string label = "mesh " + std::to_string(m);
            for (const JsonNode& prim : json_array(meshes.items()[m], "primitives").items())
                primitive(prim, label, worlds[i], cofactor, det < 0);
        }
        if (!materials.animated_drawn.empty()) keep_animated_surfaces();
        for (const std::uint32_t m : materials.animated_with_image)
            r.notes.push_back(material_name(m) +
                              " is animated: its glTF image is ignored, the disc's texture drawn (retexture it "
                              "under textures" +
                              std::string(1, std::filesystem::path::preferred_separator == '\\' ? '\\' : '/') +
                              ")");
        if (std::find(needs_normal.begin(), needs_normal.end(), 1) != needs_normal.end()) compute_missing_normals();
        blocks_and_extent();
        size_notes();
        ColourPatchTransfer patches = transfer_colour_patches(disc, r.mesh);
        r.mesh.colour_patches = std::move(patches.sets);
        r.patched_vertices = patches.patched_vertices;
        return std::move(r);
    }
};

}  // namespace

std::pair<std::array<double, 9>, double> normal_matrix(const NodeMatrix& world) {
    const auto a = [&](int r, int c) { return static_cast<double>(world[c * 4 + r]); };
    std::array<double, 9> cof{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            cof[r * 3 + c] = a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1);
        }
    const double det = a(0, 0) * cof[0] + a(0, 1) * cof[1] + a(0, 2) * cof[2];
    return {cof, det};
}

gfx::StaticReplacement import_static_gltf(const GltfDocument& document, const WxmModel& disc) {
    return StaticImporter{document, disc, {}, {}, {}, 0}.run();
}

gfx::StaticReplacement import_static_gltf_file(const std::filesystem::path& path, const WxmModel& disc) {
    const GltfDocument document = load_gltf_file(path);
    return import_static_gltf(document, disc);
}

std::string static_replacement_summary(const gfx::StaticReplacement& r) {
    std::string line = "static, " + std::to_string(r.mesh.vertices.size()) + " vertices, " +
                       std::to_string(r.mesh.indices.size() / 3) + " triangles, " +
                       std::to_string(r.slot_origin.size()) + " materials";
    const auto images = std::count_if(r.images.begin(), r.images.end(), [](const auto& i) { return i.has_value(); });
    if (images > 0) line += ", " + std::to_string(images) + " images";
    if (r.mesh.indices.empty()) line += ", hidden";
    if (!r.mesh.colour_patches.empty())
        line += ", " + std::to_string(r.mesh.colour_patches.size()) + " colour patch sets on " +
                std::to_string(r.patched_vertices) + " vertices";
    if (r.animated_surfaces_kept > 0)
        line += ", " + std::to_string(r.animated_surfaces_kept) + " animated surfaces kept";
    if (r.extent_outside > 0) {
        char text[64];
        std::snprintf(text, sizeof text, ", extends %.4g outside the declared bounds",
                      static_cast<double>(r.extent_outside));
        line += text;
    }
    return line;
}

}  // namespace tovik::mods
