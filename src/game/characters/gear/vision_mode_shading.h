#pragma once
// How the player's goggles change the drawn characters, worked on the
// frame's character mesh after the character pass and before the scene
// draws it. In thermal vision every character part and gear part is drawn
// with the image of its thermal class, its texture coordinates taken from
// its normal as the camera sees it. In night vision every drawn character
// leaves translucent ghosts of its last five frames, kept relative to the
// camera (positions divided by the tangent of the field of view, so a zoom
// rescales them) and fading with age.
//
// The mesh and GPU draw types are the renderer's: `Mesh` has `vertices`
// (x, y, z, nx, ny, nz, u, v, r, g, b, a, g0, g1, g2), `indices`,
// `part_entries` (texture_index, vertex_lighting_only) and `surfaces`
// (part_entry, first_index, index_count, gpu_draw, 1-based); `GpuDraw` has
// `part`, `bone_palette`, `thermal` and `thermal_axes`.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console_matrix.h"
#include "gun_model_draw.h"
#include "part_draw_order.h"
#include "thermal_images.h"
#include "vision_glow.h"

namespace tovik {

// The thermal projection: s and t of a normal n are 0.5 + 0.5 (n . a) and
// 0.5 + 0.5 (n . b).
struct ThermalProjection {
    std::array<float, 3> a{};
    std::array<float, 3> b{};
    std::array<float, 2> st(float x, float y, float z) const;
};

// From the inverse of the camera's rigid matrix: a and b are minus the
// camera's first and second axis rows.
ThermalProjection thermal_projection(const ConsoleMatrix& camera_inverse);

// The camera as a rigid matrix: its fourth column (0, 0, 0, 1).
ConsoleMatrix rigid_camera(const ConsoleMatrix& camera);

// A world position in the camera-relative form of the ghosts and back; T is
// the tangent of the field of view.
std::array<float, 3> camera_relative_point(const ConsoleMatrix& camera, float tangent,
                                           const std::array<float, 3>& point);
std::array<float, 3> world_point_from_camera(const ConsoleMatrix& camera, float tangent,
                                             const std::array<float, 3>& point);

// The player's or an NPC's draw state.
struct VisionDrawState {
    std::uint8_t alpha = 128;
    std::uint8_t second = 0;
    std::uint8_t drawn = 1;  // the player's: 0 when not drawn
};

// One ghost the play loop draws translucent.
struct GhostDrawEntry {
    std::uint32_t first_surface = 0;
    std::uint32_t surface_count = 0;
    std::uint8_t alpha = 0;
    std::uint8_t second = 0;
    bool operator==(const GhostDrawEntry&) const = default;
};

struct GhostSurfaceRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    bool operator==(const GhostSurfaceRange&) const = default;
};

// Printed by the level-end report.
struct NightGhostCounters {
    std::uint64_t frames = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint64_t drawn = 0;
};

// The level-end line of the ghost counters.
std::string night_ghost_report(const NightGhostCounters& counters);

// The five last frames of one actor, newest at `head`.
template <class GpuDraw>
struct GhostHistory {
    using Part = decltype(GpuDraw::part);
    using Palette = decltype(GpuDraw::bone_palette);
    std::array<std::vector<std::array<float, 3>>, 5> positions;
    std::array<std::vector<std::pair<Part, Palette>>, 5> replacements;
    std::array<std::uint32_t, 5> stamps{};
    std::uint32_t head = 0;
};

// Per-frame counts of the thermal pass, for its line.
struct ThermalTally {
    std::uint64_t ranges = 0;
    std::uint64_t vertices = 0;
    std::array<std::uint64_t, 5> classes{};
    std::uint64_t attachments = 0;
    std::uint64_t flares = 0;
    float s_min = 1e9f, s_max = -1e9f, t_min = 1e9f, t_max = -1e9f;
};

std::string thermal_text(const ThermalTally& tally);
std::string thermal_line(const ThermalTally& tally, const ThermalProjection& projection,
                         std::uint32_t frame);
// The refusals of a thermal class: past the five handles or not bound.
void check_thermal_class(std::uint32_t thermal_class, const std::vector<ThermalImage>* images);
[[noreturn]] void refuse_part_entry(std::uint64_t surface, std::uint64_t entry,
                                    std::uint64_t entries);
[[noreturn]] void refuse_gpu_draw(std::uint64_t number, std::uint64_t draws);

// Per-frame counts of the ghost pass, for its line.
struct GhostTally {
    std::uint64_t ghosts = 0;
    std::string player_alphas;
    std::uint64_t surfaces = 0;
    std::uint64_t vertices = 0;
    std::uint64_t copied_indices = 0;
    std::uint64_t translucent_npc_ghosts = 0;
    std::uint64_t past_stamp = 0;
    std::uint64_t lod_mismatches = 0;
};

std::string ghost_text(std::uint64_t ranges, const GhostTally& tally, std::uint8_t mode);

// The level's vision-mode shading state with the frame's inputs.
template <class Mesh, class GpuDraw>
struct VisionShading {
    using PaletteEntry = typename decltype(GpuDraw::bone_palette)::value_type;

    const VisionModes* modes = nullptr;
    const std::vector<ActorDrawRange>* draw_ranges = nullptr;
    // The thermal class of each drawn part of an actor, in part order.
    std::function<std::vector<std::uint8_t>(std::uint64_t actor)> part_classes;
    const std::vector<GearDrawRecord>* gear_records = nullptr;
    std::vector<GpuDraw>* gpu_draws = nullptr;
    const std::vector<ThermalImage>* thermal_images = nullptr;
    std::int32_t thermal_base = 0;
    std::uint32_t world_frame = 0;
    // A bone matrix in the ghosts' camera-relative form and back.
    std::function<PaletteEntry(const PaletteEntry&, const ConsoleMatrix& camera, float tangent)>
        camera_relative_matrix;
    std::function<PaletteEntry(const PaletteEntry&, const ConsoleMatrix& camera, float tangent)>
        world_matrix_from_camera;
    // One report line; standard output when empty.
    std::function<void(std::string_view)> print;

    // The level's state.
    std::map<std::uint64_t, GhostHistory<GpuDraw>> ghosts;
    NightGhostCounters counters;
    std::string last_thermal_text;
    std::string last_ghost_text;
};

namespace vision_detail {

template <class Shading>
void print(const Shading& shading, const std::string& line) {
    if (shading.print) {
        shading.print(line);
    } else {
        std::cout << line << std::flush;
    }
}

template <class F>
const F& require(const F& f, std::string_view name) {
    if (!f) {
        throw std::runtime_error("Vision-mode shading: no " + std::string(name) + " service.");
    }
    return f;
}

// GPU draw `number` (1-based) of the frame's list, refused when the list
// does not hold it.
template <class Shading>
auto& gpu_draw_at(Shading& s, std::uint32_t number) {
    if (s.gpu_draws == nullptr || number == 0 || number > s.gpu_draws->size()) {
        refuse_gpu_draw(number, s.gpu_draws == nullptr ? 0 : s.gpu_draws->size());
    }
    return (*s.gpu_draws)[number - 1];
}

template <class Vertex>
void thermal_vertex(Vertex& v, const ThermalProjection& projection, ThermalTally& tally) {
    const auto st = projection.st(v.nx, v.ny, v.nz);
    v.u = st[0];
    v.v = st[1];
    v.r = v.g = v.b = v.a = 1.0f;
    v.g0 = v.g1 = v.g2 = 0.0f;
    tally.s_min = std::min(tally.s_min, st[0]);
    tally.s_max = std::max(tally.s_max, st[0]);
    tally.t_min = std::min(tally.t_min, st[1]);
    tally.t_max = std::max(tally.t_max, st[1]);
}

template <class Mesh, class GpuDraw>
void thermal_surface(VisionShading<Mesh, GpuDraw>& s, Mesh& mesh, std::size_t surface,
                     std::uint32_t thermal_class, const ThermalProjection& projection, bool axes) {
    const auto& entry = mesh.surfaces.at(surface);
    if (entry.part_entry >= mesh.part_entries.size()) {
        refuse_part_entry(surface, entry.part_entry, mesh.part_entries.size());
    }
    auto& part = mesh.part_entries[entry.part_entry];
    part.texture_index = s.thermal_base + static_cast<std::int32_t>(thermal_class);
    part.vertex_lighting_only = 1;
    if (axes && entry.gpu_draw != 0) {
        auto& draw = gpu_draw_at(s, entry.gpu_draw);
        draw.thermal = 1;
        draw.thermal_axes = {projection.a[0], projection.a[1], projection.a[2],
                             projection.b[0], projection.b[1], projection.b[2]};
    }
}

template <class Mesh, class GpuDraw>
void thermal_pass(VisionShading<Mesh, GpuDraw>& s, Mesh& mesh, const ConsoleMatrix& camera,
                  std::uint32_t frame) {
    const ThermalProjection projection =
        thermal_projection(invert_rigid_matrix(rigid_camera(camera)));
    ThermalTally tally;
    static const std::vector<ActorDrawRange> no_ranges;
    const auto& ranges = s.draw_ranges != nullptr ? *s.draw_ranges : no_ranges;
    for (const ActorDrawRange& range : ranges) {
        const std::vector<std::uint8_t> classes =
            require(s.part_classes, "part class")(range.actor);
        if (classes.size() != range.surface_count) {
            throw std::runtime_error("0038a918: actor " + std::to_string(range.actor) + " draws " +
                                     std::to_string(range.surface_count) + " parts with " +
                                     std::to_string(classes.size()) + " thermal classes");
        }
        ++tally.ranges;
        tally.vertices += range.vertex_count;
        for (std::uint32_t i = 0; i < range.vertex_count; ++i) {
            thermal_vertex(mesh.vertices.at(std::size_t{range.first_vertex} + i), projection,
                           tally);
        }
        for (std::uint32_t j = 0; j < range.surface_count; ++j) {
            const std::uint32_t q = classes.at(range.order.at(j));
            check_thermal_class(q, s.thermal_images);
            thermal_surface(s, mesh, std::size_t{range.first_surface} + j, q, projection, true);
            ++tally.classes[q];
        }
    }
    if (s.gear_records != nullptr) {
        for (const GearDrawRecord& record : *s.gear_records) {
            const std::uint32_t q = record.thermal_class;
            check_thermal_class(q, s.thermal_images);
            const bool flare = record.flare != 0;
            if (flare) {
                ++tally.flares;
            } else {
                for (std::uint32_t i = 0; i < record.vertex_count; ++i) {
                    thermal_vertex(mesh.vertices.at(std::size_t{record.first_vertex} + i),
                                   projection, tally);
                }
            }
            for (std::uint32_t j = 0; j < record.surface_count; ++j) {
                thermal_surface(s, mesh, std::size_t{record.first_surface} + j, q, projection,
                                !flare);
            }
            ++tally.classes[q];
            ++tally.attachments;
        }
    }
    const std::string text = thermal_text(tally);
    if (text != s.last_thermal_text) {
        s.last_thermal_text = text;
        print(s, thermal_line(tally, projection, frame));
    }
}

template <class Mesh, class GpuDraw>
void ghost_pass(VisionShading<Mesh, GpuDraw>& s, Mesh& mesh, const ConsoleMatrix& camera,
                float field_of_view, const VisionDrawState& player, std::uint8_t mode,
                const std::map<std::uint64_t, VisionDrawState>& npcs,
                std::vector<GhostDrawEntry>& entries,
                std::map<std::uint64_t, GhostSurfaceRange>& ghost_ranges, std::uint32_t frame) {
    const float tangent = std::tan(field_of_view);
    GhostTally tally;
    static const std::vector<ActorDrawRange> no_ranges;
    const auto& ranges = s.draw_ranges != nullptr ? *s.draw_ranges : no_ranges;
    for (const ActorDrawRange& range : ranges) {
        VisionDrawState state;
        if (range.actor == 0) {
            if (player.drawn == 0) continue;
            state = player;
        } else {
            const auto it = npcs.find(range.actor);
            if (it == npcs.end()) continue;
            state = it->second;
        }
        GhostHistory<GpuDraw>& history = s.ghosts[range.actor];
        std::vector<std::uint32_t> draws;
        for (std::uint32_t j = 0; j < range.surface_count; ++j) {
            const auto& surface = mesh.surfaces.at(std::size_t{range.first_surface} + j);
            if (surface.gpu_draw != 0) draws.push_back(surface.gpu_draw);
        }
        std::optional<std::uint32_t> first_ghost_surface;
        std::uint32_t ghost_surfaces = 0;
        for (std::uint32_t k = 5; k-- > 0;) {
            if (!ghost_slot_fresh(history.stamps[k], frame, k)) {
                ++tally.past_stamp;
                continue;
            }
            const std::uint32_t slot = (history.head + k) % 5;
            const auto& positions = history.positions[slot];
            const auto& replacements = history.replacements[slot];
            bool matches =
                positions.size() == range.vertex_count && replacements.size() == draws.size();
            for (std::size_t d = 0; matches && d < draws.size(); ++d) {
                const GpuDraw& draw = gpu_draw_at(s, draws[d]);
                matches = replacements[d].first == draw.part &&
                          replacements[d].second.size() == draw.bone_palette.size();
            }
            if (!matches) {
                ++tally.lod_mismatches;
                continue;
            }
            const auto alpha = static_cast<std::int32_t>(ghost_alpha(k, state.alpha));
            const std::size_t vertex_base = mesh.vertices.size();
            for (std::uint32_t i = 0; i < range.vertex_count; ++i) {
                auto vertex = mesh.vertices.at(std::size_t{range.first_vertex} + i);
                const auto p = world_point_from_camera(camera, tangent, positions[i]);
                vertex.x = p[0];
                vertex.y = p[1];
                vertex.z = p[2];
                mesh.vertices.push_back(vertex);
            }
            const auto first_new = static_cast<std::uint32_t>(mesh.surfaces.size());
            std::size_t next_draw = 0;
            for (std::uint32_t j = 0; j < range.surface_count; ++j) {
                auto surface = mesh.surfaces[std::size_t{range.first_surface} + j];
                if (surface.gpu_draw != 0) {
                    GpuDraw copy = gpu_draw_at(s, surface.gpu_draw);
                    auto& list = *s.gpu_draws;
                    const auto& bones = replacements[next_draw++].second;
                    for (std::size_t b = 0; b < bones.size(); ++b) {
                        copy.bone_palette[b] =
                            require(s.world_matrix_from_camera, "world bone matrix")(
                                bones[b], camera, tangent);
                    }
                    list.push_back(std::move(copy));
                    surface.gpu_draw = static_cast<std::uint32_t>(list.size());
                } else {
                    const auto first = static_cast<std::uint32_t>(mesh.indices.size());
                    for (std::uint32_t n = 0; n < surface.index_count; ++n) {
                        const std::uint32_t index =
                            mesh.indices.at(std::size_t{surface.first_index} + n);
                        mesh.indices.push_back(
                            static_cast<std::uint32_t>(index - range.first_vertex + vertex_base));
                    }
                    tally.copied_indices += surface.index_count;
                    surface.first_index = first;
                }
                mesh.surfaces.push_back(surface);
            }
            entries.push_back(GhostDrawEntry{first_new, range.surface_count,
                                             static_cast<std::uint8_t>(alpha), state.second});
            if (range.actor == 0) {
                if (!tally.player_alphas.empty()) tally.player_alphas += ' ';
                tally.player_alphas += std::to_string(alpha);
            } else if (state.alpha < 128) {
                ++tally.translucent_npc_ghosts;
            }
            ++tally.ghosts;
            tally.surfaces += range.surface_count;
            tally.vertices += range.vertex_count;
            if (!first_ghost_surface) first_ghost_surface = first_new;
            ghost_surfaces += range.surface_count;
        }
        if (first_ghost_surface) {
            ghost_ranges[range.actor] = GhostSurfaceRange{*first_ghost_surface, ghost_surfaces};
        }
        history.head = (history.head + 4) % 5;
        auto& positions = history.positions[history.head];
        positions.clear();
        for (std::uint32_t i = 0; i < range.vertex_count; ++i) {
            const auto& v = mesh.vertices.at(std::size_t{range.first_vertex} + i);
            positions.push_back(camera_relative_point(camera, tangent, {v.x, v.y, v.z}));
        }
        auto& replacements = history.replacements[history.head];
        replacements.clear();
        for (const std::uint32_t number : draws) {
            const GpuDraw& draw = gpu_draw_at(s, number);
            typename GhostHistory<GpuDraw>::Palette bones;
            for (const auto& bone : draw.bone_palette) {
                bones.push_back(require(s.camera_relative_matrix, "camera-relative bone matrix")(
                    bone, camera, tangent));
            }
            replacements.emplace_back(draw.part, std::move(bones));
        }
        push_ghost_stamp(history.stamps, frame);
    }
    if (s.counters.frames == 0) s.counters.first = frame;
    ++s.counters.frames;
    s.counters.last = frame;
    s.counters.drawn += tally.ghosts;
    const std::string text = ghost_text(ranges.size(), tally, mode);
    if (text != s.last_ghost_text) {
        s.last_ghost_text = text;
        print(s, "Night ghosts at frame " + std::to_string(frame) + " (0038804c, D0 " +
                     std::to_string(s.world_frame) + "): " + text + "\n");
    }
}

}  // namespace vision_detail

// Thermal shading when the thermal flag is set, then the night ghosts when
// the night flag is set. `entries` and `ghost_ranges` are emptied by the
// play loop before each call. A refusal leaves the frame's drawing.
template <class Mesh, class GpuDraw>
void shade_vision_modes(VisionShading<Mesh, GpuDraw>& shading, Mesh& mesh,
                        const ConsoleMatrix& camera, float field_of_view,
                        const VisionDrawState& player, std::uint8_t mode,
                        const std::map<std::uint64_t, VisionDrawState>& npcs,
                        std::vector<GhostDrawEntry>& entries,
                        std::map<std::uint64_t, GhostSurfaceRange>& ghost_ranges,
                        std::uint32_t frame) {
    if (shading.modes == nullptr) return;
    if (shading.modes->thermal != 0) vision_detail::thermal_pass(shading, mesh, camera, frame);
    if (shading.modes->night != 0) {
        vision_detail::ghost_pass(shading, mesh, camera, field_of_view, player, mode, npcs, entries,
                                  ghost_ranges, frame);
    }
}

}  // namespace tovik
