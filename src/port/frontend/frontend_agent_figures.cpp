// The agent figures of the front end's agent screens: every part of the
// figure becomes one GUI batch seen by the screen's figure camera and lit by
// the agent light rig; part textures get figure slots by their labels.

#include <bit>
#include <stdexcept>

#include "agent_camera.h"
#include "field_of_view.h"
#include "frontend_disc.h"
#include "gui_draw_error.h"
#include "gui_figure_math.h"
#include "gui_widget.h"
#include "gun_model_records.h"

namespace tovik {

namespace {

constexpr std::uint32_t kFigureTextureFlags = 32;
// One value for each kind of screen draw, passed on as routine and stored in the flush field of
// its batches.
constexpr std::uint32_t kCreateFigureDraw = 0x28D870;
constexpr std::uint32_t kModifyFigureDraw = 0x341F00;
constexpr std::uint32_t kAgentDisplayDraw = 0x361E70;

// Row by row, so m[1][2] lands in out[6].
std::array<float, 16> flat(const gui::FigureMatrix& m) {
    std::array<float, 16> out{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) out[4 * r + c] = m[r][c];
    return out;
}

// Copies the bytes unchanged. The compiler rejects types of different sizes, but fields reordered
// in one type alone would go unnoticed, so keep both layouts matched.
AgentCameraPreset camera_of(const gui::GuiFigureCamera& values) {
    return std::bit_cast<AgentCameraPreset>(values);
}

[[noreturn]] void unhosted_scores_figure() {
    throw_gui_draw_unhosted(0x0035b390, "GuiScoresEquip figure draw");
}

}  // namespace

// A lookup that adds nothing: a label has a slot only after draw_agent_model has met a part that
// carries it.
std::optional<std::int32_t> FrontendDisc::agent_texture_slot(const std::string& label) const {
    const auto found = agent_texture_labels_.find(label);
    if (found == agent_texture_labels_.end()) return std::nullopt;
    return found->second;
}

std::string FrontendDisc::draw_agent_model(GuiDrawList& list, const gui::AppearanceBlock& block,
                                           const AgentCameraPreset& camera, float time,
                                           std::uint32_t routine,
                                           const std::array<float, 4>& placement) {
    const mods::LightRig& agent_rig = light_rigs().character;
    // Created on the first draw and then kept, so its caches and current pose carry over between
    // calls.
    if (!agent_preview_) agent_preview_ = std::make_unique<AgentModelPreview>(disc_);
    current_fov_angle() = camera.half_fov;
    const AgentCameraMatrices matrices = agent_camera_matrices(camera, placement);

    // Works on a copy because the directions may be turned for this one figure and the shared rig
    // must stay as it was. With an all-zero placement they are used unturned, and a direction of
    // all zeros is left alone.
    mods::LightRig rig = agent_rig;
    if (placement[0] != 0.0f || placement[1] != 0.0f || placement[2] != 0.0f ||
        placement[3] != 0.0f) {
        for (std::size_t i = 0; i < 3; ++i) {
            std::array<float, 3>& d = rig.directions[i];
            if (d[0] != 0.0f || d[1] != 0.0f || d[2] != 0.0f)
                d = gui::figure_transform_point(matrices.figure, d);
        }
    }

    const std::vector<AgentModelPartView> parts = agent_preview_->update(block, time);
    const std::array<float, 16> view_projection = flat(matrices.projection);
    const gui::FigureMatrix& m = matrices.view;
    std::uint64_t part_count = 0;
    std::uint64_t triangle_count = 0;
    for (const AgentModelPartView& part : parts) {
        GuiBatch batch = list.pop_batch();
        batch.flush = routine;
        // Holds the projection alone: the loop below already moves the vertices by the view
        // matrix, so including the view here would apply it twice.
        batch.clip_matrix = view_projection;
        batch.own_clip = true;
        batch.texture_flags = kFigureTextureFlags;
        batch.flags = part.texture ? 1 : 0;
        if (part.texture) {
            // A picture is added once per label and its slot is reused on later draws. A known
            // label never looks at the picture again, so different pictures need different labels.
            auto found = agent_texture_labels_.find(*part.texture_label);
            if (found == agent_texture_labels_.end())
                found = agent_texture_labels_
                            .emplace(*part.texture_label, add_figure_picture(*part.texture))
                            .first;
            batch.slot = static_cast<std::uint32_t>(found->second);
        }
        const SkmMesh& mesh = *part.mesh;
        const std::size_t vertex_count = mesh.vertices.size();
        batch.vertices.assign(vertex_count, GuiVertex{});
        batch.indices.clear();
        batch.strips.clear();
        // Marks vertices already lit, so a shared corner is transformed once. Triangles 0,1,2 and
        // 2,1,3 give six indices but four lit vertices; vertices no triangle uses keep their
        // default value.
        vertex_done_.assign(vertex_count, 0);
        for (const auto& triangle : mesh.triangles) {
            for (const std::int32_t corner : triangle) {
                // Going through the unsigned type turns -1 into 4294967295, so the one bounds
                // check also rejects negative indices.
                const auto v = static_cast<std::size_t>(static_cast<std::uint32_t>(corner));
                if (v >= vertex_count) throw std::out_of_range("invalid vector subscript");
                batch.indices.push_back(static_cast<std::uint32_t>(v));
                if (vertex_done_[v]) continue;
                vertex_done_[v] = 1;
                const auto& s = mesh.vertices[v];
                // Row vector times matrix, with the translation in row 3. The normal below leaves
                // that row out, since a direction must not shift with position.
                const std::array<float, 3> position = {
                    s[0] * m[0][0] + s[1] * m[1][0] + s[2] * m[2][0] + m[3][0],
                    s[0] * m[0][1] + s[1] * m[1][1] + s[2] * m[2][1] + m[3][1],
                    s[0] * m[0][2] + s[1] * m[1][2] + s[2] * m[2][2] + m[3][2]};
                const std::array<float, 3> normal = {
                    s[4] * m[0][0] + s[5] * m[1][0] + s[6] * m[2][0],
                    s[4] * m[0][1] + s[5] * m[1][1] + s[6] * m[2][1],
                    s[4] * m[0][2] + s[5] * m[1][2] + s[6] * m[2][2]};
                batch.vertices[v] = lit_figure_vertex(position, normal, s[8], s[9], rig);
            }
        }
        // A part without triangles is neither queued nor counted. Otherwise the whole index list
        // forms one strip entry.
        if (batch.indices.empty()) continue;
        batch.strips.push_back(static_cast<std::int32_t>(batch.indices.size()));
        triangle_count += batch.indices.size() / 3;
        ++part_count;
        list.batches.push_back(std::move(batch));
    }

    // The text depends on counts and names but not on time, for example "5 parts, 900 triangles;
    // missing meshes: A B", so an unchanged figure gives the same string on each draw.
    std::string description =
        std::to_string(part_count) + " parts, " + std::to_string(triangle_count) + " triangles";
    if (!agent_preview_->missing_meshes().empty()) {
        description += "; missing meshes:";
        for (const std::string& name : agent_preview_->missing_meshes()) description += " " + name;
    }
    if (!agent_preview_->replaced_parts().empty()) {
        description += "; replaced by mods:";
        for (const std::string& key : agent_preview_->replaced_parts()) description += " " + key;
    }
    return description;
}

std::string draw_scores_equip_figure(FrontendDisc& disc, GuiDrawList& list, IeDrawState*,
                                     const gui::Widget& owner) {
    const gui::GuiAgentEditRecord* record = nullptr;
    std::uint32_t routine = 0;
    if (owner.type == 33) {  // '!': the create screen's table of looks
        record = owner.data.agent_create.get();
        routine = kCreateFigureDraw;
    } else if (owner.type == 32) {  // ' ': the modify screen's one look
        record = owner.data.agent_modify.get();
        routine = kModifyFigureDraw;
    }
    if (!record) unhosted_scores_figure();
    const gui::GuiAgentEditFigure& figure = record->figure;
    // The modify screen always shows entry 0, yet a negative selection is refused for both types.
    // On the create screen, selected 2 with two looks fails the range test. The zero placement
    // passed below leaves the lights unturned.
    const std::size_t entry = owner.type == 33 ? static_cast<std::size_t>(figure.selected) : 0;
    if (figure.selected < 0 || entry >= figure.looks.size()) unhosted_scores_figure();
    return disc.draw_agent_model(list, figure.looks[entry], camera_of(figure.camera),
                                 figure.anim_time, routine, {0.0f, 0.0f, 0.0f, 0.0f});
}

std::string draw_agent_display(FrontendDisc& disc, GuiDrawList& list, IeDrawState*,
                               const gui::Widget& widget) {
    const gui::GuiAgentDisplayData* display = widget.data.agent_display.get();
    if (!display)
        throw std::runtime_error("gui draw: GuiAgentDisplay without its state (00361e70)");
    // Unlike the equip figure, this one passes the widget's own placement, so the lights can turn
    // with it.
    return disc.draw_agent_model(list, display->appearance, camera_of(display->camera),
                                 display->anim_time, kAgentDisplayDraw, display->placement);
}

// Returns an empty string while the description stays the same. The frame number is not compared:
// equal descriptions at frames 10 and 11 give one line, for frame 10. The caller must keep last
// between calls.
std::string agent_model_log_line(std::string& last, const std::string& description,
                                 std::int64_t frame) {
    if (description == last) return {};
    last = description;
    return "Front end: frame " + std::to_string(frame) + " agent model: " + description;
}

}  // namespace tovik
