// The HUD map screen of a level: the map models of MAPWXM.HOG with their
// MAPTEX.HOG textures, built once, and drawn each frame the map is open under
// the map camera, culled against its projection and nearest first, with the
// IAMAP screen's marker sprites over them.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "box_clip_flags.h"
#include "disc_reading.h"
#include "disc_image.h"
#include "field_of_view.h"
#include "gui_decor_assets.h"
#include "gui_draw_list.h"
#include "gui_renderer.h"
#include "hog_archive.h"
#include "hud_object.h"
#include "hud_screen_draw.h"
#include "ie_draw_state.h"
#include "mod_set.h"
#include "model_overrides.h"
#include "play_gui_host.h"
#include "play_gui_level_parts.h"
#include "play_gui_overlay.h"
#include "static_overrides.h"
#include "static_replacement.h"
#include "tdx_decoder.h"
#include "texture_binder.h"

namespace tovik {
namespace {

// Upload in build_map and lookup in draw_map both add a texture's index to this base, so the two
// must use the same constant.
constexpr std::uint32_t kMapTextureSlots = 0x90200000u;
constexpr std::uint32_t kMapModelFlush = 0x26ca70u;
constexpr std::uint32_t kMapSpriteFlush = 0x26cdb4u;
constexpr std::uint32_t kFilteredSampling = 0x20u;
// The bit pattern of 1.0f, for a vertex field that is written as a word.
constexpr std::uint32_t kOneBits = 0x3F800000u;

// The depth word as the sort compares it: sign and magnitude, zeros and
// denormals as 0.
std::int64_t map_depth_key(std::uint32_t bits) {
    // A clear exponent field covers both zeros and the denormals, so 0x80000000 and 0x00000001
    // both give 0 and tie.
    if ((bits & 0x7F800000u) == 0) return 0;
    // The key is an integer, so even a NaN word has a fixed place and the sort keeps a strict
    // order. For example 0xBF800000 (-1.0) gives -0x3F800000 and sorts before 0x3F800000 (1.0).
    const std::int64_t magnitude = bits & 0x7FFFFFFFu;
    return (bits & 0x80000000u) != 0 ? -magnitude : magnitude;
}

}  // namespace

// Works in passes: read and bind each model, decode the bound textures, turn each material's
// texture number into a slot, then make the camera and the IAMAP screen. The models are appended
// to map_models; draw_map needs the map state and map screen that the last part puts in the host.
void PlayGuiOverlay::build_map(DiscImage& disc, const std::string& level, bool textured, std::ostream& out) {
    if (!parts_) throw std::logic_error("build_map needs the level's overlay");
    Parts& p = *parts_;
    TextureBinder binder;
    // Given to the binder before the first bind; the report at the end counts the textures that
    // were bound to it.
    binder.provide_fallback(disc.read(disc.file(DiscPath{"GAMEDATA", "COMMON", "ERROR.TDX"})));
    const DiscPath textures_path{"GAMEDATA", level, "MAPTEX.HOG"};
    const DiscPath models_path{"GAMEDATA", level, "MAPWXM.HOG"};
    // The reader keeps a reference to disc and its own copy of the path, so disc must outlive the
    // container.
    TextureBinder::Container container{"MAPTEX.HOG", disc.hog_index(textures_path),
                                       [&disc, textures_path](const std::string& name) {
                                           return disc.read_hog_member(textures_path, name);
                                       }};
    const std::vector<std::string> members = disc.hog_index(models_path);

    std::vector<MapBoundsBox> bounds;
    std::vector<std::vector<std::int32_t>> binder_indices;
    // map_models may already hold entries, while binder_indices starts empty. Model m therefore
    // pairs with binder_indices[m - first_model]: with 2 models present before, model 2 uses list
    // 0.
    const std::size_t first_model = map_models.size();
    std::size_t surfaces = 0;
    for (const std::string& member : members) {
        const std::size_t dot = member.rfind('.');
        // The last dot decides, and the case of the extension does not matter. A member "hall.hog"
        // passes and its model is looked up inside it as "HALL.WXM"; a name without a dot is
        // skipped.
        if (dot == std::string::npos || mods::upper_ascii(std::string_view(member).substr(dot)) != ".HOG") continue;
        const DiscReadingScope reading;  // the map model and the textures it binds
        const std::vector<std::uint8_t> nested = disc.read_hog_member(models_path, member);
        const std::string model_name = mods::upper_ascii(std::string_view(member).substr(0, dot)) + ".WXM";
        WxmModel model = parse_wxm_model(hog_member_span(nested, model_name));
        // Bounds and texture bindings are taken from the disc model here, before it may be moved
        // into the entry below.
        bounds.push_back({{model.declared_min[0], model.declared_min[1], model.declared_min[2], model.declared_min_w},
                          {model.declared_max[0], model.declared_max[1], model.declared_max[2], model.declared_max_w},
                          true});
        binder_indices.push_back(binder.bind(model.textures, container, model.meshes.size(), model.materials.size()));
        HudMapModel entry;
        entry.minimum = model.declared_min;
        entry.maximum = model.declared_max;
        std::vector<std::string> nested_path = {"GAMEDATA", level, "MAPWXM.HOG", member};
        entry.replacement = mods::load_static_replacement(mods::member_key(nested_path, model_name), model);
        // The disc model keeps its bounds and bound textures under a mod's mesh.
        entry.model = entry.replacement ? entry.replacement->mesh : std::move(model);
        // Counted after the replacement was chosen, so the report gives the surfaces that will be
        // drawn.
        surfaces += entry.model.meshes.size();
        map_models.push_back(std::move(entry));
    }
    // Compared with the starting count and not with zero, so that models from before the call
    // cannot hide an archive without any.
    if (map_models.size() == first_model) {
        throw std::runtime_error("0026e070: GAMEDATA\\" + level + "\\MAPWXM.HOG has no <name>.HOG model");
    }

    std::vector<Texture> map_textures;
    std::vector<bool> decodable;
    for (const TextureBinder::Entry& texture : binder.entries()) {
        // An empty texture is added first, so that map_textures and decodable keep the binder's
        // numbering even when a decode fails or textured is false.
        map_textures.emplace_back();
        bool good = false;
        if (textured) {
            try {
                map_textures.back() = decode_tdx(texture.bytes);
                p.renderer.set_texture(kMapTextureSlots + static_cast<std::uint32_t>(map_textures.size() - 1),
                                       map_textures.back());
                good = true;
            } catch (const std::exception& error) {
                // One bad texture costs only its own surfaces: the entry goes back to empty, good
                // stays false, and the loop goes on to the next.
                map_textures.back() = Texture{};
                // The binder keys its textures by name + ".tdx".
                std::string name = texture.name;
                // Cuts the extension so that the message, which adds its own, prints "wall.TDX"
                // and not "wall.tdx.TDX".
                if (name.size() > 4 && mods::upper_ascii(std::string_view(name).substr(name.size() - 4)) == ".TDX")
                    name.resize(name.size() - 4);
                out << "HUD map: " << name << ".TDX not decodable (" << error.what()
                    << "): its surfaces untextured\n";
            }
        }
        decodable.push_back(good);
    }
    // Runs after the decode pass because a slot is given only to a texture that decoded.
    for (std::size_t m = first_model; m < map_models.size(); ++m) {
        HudMapModel& entry = map_models[m];
        const std::vector<std::int32_t>& bound = binder_indices[m - first_model];
        for (const WxmMaterial& material : entry.model.materials) {
            const std::uint32_t t = material.texture;
            std::int32_t slot = -1;
            // The slot stays -1, which draw_map takes as untextured, when the number is past the
            // bound list, the binding is negative or the decode failed. Without textured no
            // texture is marked decodable, so each slot starts and stays -1.
            if (t < bound.size() && bound[t] >= 0 && decodable[static_cast<std::size_t>(bound[t])]) slot = bound[t];
            entry.material_slots.push_back(slot);
        }
        if (!textured || !entry.replacement) continue;
        const std::vector<std::optional<Image>>& images = entry.replacement->images;
        // Image j belongs to material j, and the shorter list ends the loop. Each image gets a new
        // slot after those in use, so other materials that share the disc texture keep it: with 10
        // textures so far, the first image becomes slot 10.
        for (std::size_t j = 0; j < images.size() && j < entry.material_slots.size(); ++j) {
            if (!images[j]) continue;
            const std::int32_t s = entry.material_slots[j];
            const Texture base = s >= 0 ? map_textures[static_cast<std::size_t>(s)] : Texture{};
            map_textures.push_back(mods::load_replacement_image(*images[j], base));
            const std::size_t n = map_textures.size() - 1;
            p.renderer.set_texture(kMapTextureSlots + static_cast<std::uint32_t>(n), map_textures.back());
            entry.material_slots[j] = static_cast<std::int32_t>(n);
        }
    }

    const std::int32_t index = map_level_index(level);
    // The camera is derived from the level index and the disc bounds of the models read in this
    // call, and is reset before the state is copied to the host.
    HudMapState state{map_camera_for_level(index, bounds), {}};
    state.camera.reset();
    p.host.map_state = state;

    // The HUD must exist by now, since its interface settings supply the font key for the IAMAP
    // screen.
    if (p.host.hud == nullptr) throw std::runtime_error("0026e070: the IAMAP screen without the HUD");
    const std::optional<GuiDecoIe> iamap = load_decor_ie(*p.decor_assets, "IAMAP");
    if (!iamap || iamap->file == nullptr) throw std::runtime_error("0026e070: IAMAP.IE not loaded");
    IeScreen screen(*iamap->file, static_cast<std::int32_t>(p.host.hud->interface_settings.interface_font_key()),
                    iamap->textures);
    if (p.host.hud->screen) screen.text_colour = p.host.hud->screen->text_colour;
    // A negative node number means there is no node to set up; the loop below passes over it.
    p.host.map_nodes = bind_iamap_radar_nodes(screen);
    // The marker sprites lie in the level's space on their objects' world
    // matrices: their nodes start from the map camera's matrix, which the
    // draw sets, and are projected through the sprites' own perspective.
    for (const std::int32_t node : p.host.map_nodes)
        if (node >= 0) screen.set_node_absolute(node, true);
    screen.set_node_active(0, false, false);
    // The screen is moved to the host only when its nodes are set up; from here on, changes must
    // go through p.host.map_screen.
    p.host.map_screen.emplace(std::move(screen));

    // Done after IAMAP is loaded, so that textures the decorator assets hold by then reach the
    // renderer before the map is drawn.
    sync_overlay_textures(
        p.texture_state, p.handed_textures, p.decor_assets->textures(),
        [&p](std::uint32_t id, const Texture& image) { p.renderer.set_texture(id, image); },
        [&p](std::uint32_t id) { p.renderer.remove_texture(id); });

    const HudMapCamera& camera = p.host.map_state->camera;
    out << "HUD map (0026e070): " << (map_models.size() - first_model) << " MAPWXM.HOG models (" << surfaces
        << " surfaces), " << binder.entries().size() << " textures (" << binder.counters().bound_to_error
        << " ERROR.TDX); level index " << index << ", scale " << camera.scale << ", extent " << camera.size
        << ", distance " << camera.distance << ", near " << camera.near_distance << ", far "
        << camera.far_distance << ", zoom " << camera.field_of_view << "\n";
}

// Returns indices into map_models, nearest first. The count in culled is added to and not reset,
// so the caller starts it at zero.
std::vector<std::size_t> PlayGuiOverlay::visible_map_models(const std::array<float, 16>& projection,
                                                            std::size_t& culled) const {
    std::vector<std::pair<std::int64_t, std::size_t>> kept;
    for (std::size_t i = 0; i < map_models.size(); ++i) {
        const std::uint64_t flags =
            clip_box_flags(projection, 0.0f, map_models[i].minimum, map_models[i].maximum, ClipObject{});
        // The whole low byte is compared, so a box with another clip result, such as one that is
        // only partly outside, is kept.
        if ((flags & 0xFFu) == kClipOutside) {
            ++culled;
            continue;
        }
        // The upper half of the result is the depth as a raw float word, which map_depth_key makes
        // comparable.
        kept.emplace_back(map_depth_key(static_cast<std::uint32_t>(flags >> 32)), i);
    }
    // Stable, so models of equal depth keep their load order and do not swap between frames.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::size_t> order;
    for (const auto& [depth, i] : kept) order.push_back(i);
    return order;
}

// Adds the models first and the IAMAP sprites after them, which puts the markers on top. A closed
// map adds nothing, but a host without map state throws even then.
void PlayGuiOverlay::draw_map(GuiDrawList& list) {
    if (host == nullptr || !host->map_state) {
        throw_play_gui_unhosted(0x26ca70, "the HUD map's models (--gui-overlay --textured)");
    }
    if (!host->map_open) return;
    const HudMapCamera& camera = host->map_state->camera;
    // Written through the returned reference before the map's matrices are made; the value stays
    // set when the function returns.
    current_fov_angle() = camera.field_of_view;
    const ConsoleMatrix projection = map_view_projection(camera);
    std::size_t culled = 0;
    const std::vector<std::size_t> visible = visible_map_models(projection, culled);
    std::size_t triangles = 0;
    for (std::size_t m : visible) {
        const HudMapModel& entry = map_models[m];
        for (const WxmMesh& surface : entry.model.meshes) {
            GuiBatch batch = list.pop_batch();
            batch.flush = kMapModelFlush;
            batch.clip_matrix = projection;
            batch.own_clip = true;
            batch.texture_flags = kFilteredSampling;
            const std::int32_t slot = entry.material_slots.at(surface.material);
            // Bit 0 switches texturing; the other flag bits of the batch are left as they came.
            batch.flags = slot >= 0 ? (batch.flags | 1u) : (batch.flags & ~1u);
            batch.slot = slot >= 0 ? kMapTextureSlots + static_cast<std::uint32_t>(slot) : 0u;
            // Summed in 64 bits so that a large first index cannot wrap: 0xFFFFFFFF + 3 would give
            // 2 in 32 bits and end the loop at once. An index out of range makes at() throw.
            for (std::uint64_t k = surface.first_index; k < std::uint64_t{surface.first_index} + surface.index_count;
                 ++k) {
                const WxmVertex& v = entry.model.vertices.at(entry.model.indices.at(k));
                GuiVertex out;
                out.x = v.x;
                out.y = v.y;
                out.z = v.z;
                out.w = 1.0f;
                // Colours are scaled so that 1.0 becomes 128 and 0.5 becomes 64, rounded to the
                // nearest integer and not clamped here.
                out.r = static_cast<std::int32_t>(std::lroundf(v.red * 128.0f));
                out.g = static_cast<std::int32_t>(std::lroundf(v.green * 128.0f));
                out.b = static_cast<std::int32_t>(std::lroundf(v.blue * 128.0f));
                out.a = static_cast<std::int32_t>(std::lroundf(v.alpha * 128.0f));
                // Between 2048 and 4096 a float moves in steps of 1/4096, so finer differences in
                // u and v are lost.
                out.s = v.u + 2048.0f;
                out.t = v.v + 2048.0f;
                out.extra_word = kOneBits;
                out.extra_float = 0.0f;
                batch.vertices.push_back(out);
            }
            // A surface without indices adds no batch. Otherwise the vertices are plain triples,
            // and one strips entry covers them all: 12 vertices count as 4 triangles.
            if (batch.vertices.empty()) continue;
            if (batch.vertices.size() % 3 != 0) throw std::runtime_error("0026ca70: a map surface with a partial triangle");
            batch.strips = {static_cast<std::int32_t>(batch.vertices.size())};
            triangles += batch.vertices.size() / 3;
            list.batches.push_back(std::move(batch));
        }
    }

    if (!host->map_screen) throw_play_gui_unhosted(0x26cdb4, "the IAMAP screen *(map + 8)");
    // A copy, so the map's matrix does not leak into the draw state that the rest of the overlay
    // uses.
    IeDrawState state = parts_ ? parts_->draw_state : IeDrawState{};
    state.clip_matrix = map_view_matrix(camera);
    state.has_clip = 1;
    // The sprites go to a list of their own first, because their batches must be changed before
    // they join the frame's list.
    GuiDrawList scratch;
    hud_screen_draw_003e7670(scratch, state, *host->map_screen, HudScreenDrawGlobals{true, 1.0f, 1.0f});
    const ConsoleMatrix sprites = map_projection(camera);
    std::size_t retagged = 0;
    for (GuiBatch& batch : scratch.batches) {
        // The draw state carried only the view matrix; here the perspective sprites get the map's
        // projection as their clip matrix. Clearing the flag marks them as settled, and batches
        // without it pass through unchanged.
        if (batch.perspective) {
            batch.flush = kMapSpriteFlush;
            batch.clip_matrix = sprites;
            batch.own_clip = true;
            batch.perspective = false;
            ++retagged;
        }
        list.batches.push_back(std::move(batch));
    }
    // Reported once, after the first draw that ran to its end.
    if (!map_drawn) {
        map_drawn = true;
        std::ostream& report = map_out != nullptr ? *map_out : std::cout;
        report << "HUD map draw (0026ca70): " << triangles << " triangles of " << visible.size() << " of "
               << map_models.size() << " models (0026e970: " << culled << " culled, the rest by +3c); IAMAP (0026cdb4) "
               << retagged << " sprite batches of " << scratch.batches.size() << "\n";
    }
}

}  // namespace tovik
