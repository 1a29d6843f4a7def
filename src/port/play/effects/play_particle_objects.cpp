/*
 * Collects the frame's particle objects into one list and later draws them one by one by index.
 * file_frame rebuilds the list, testing bounded objects against the view and storing depth, clip
 * code and fog fade. draw_particle_objects then turns an entry into batches and hands them to the
 * tail frame, while weather primitives go straight to the renderer. Indices are valid until the
 * next file_frame, and each entry may be drawn once. The report functions read the same list and
 * state after drawing.
 */
#include "play_particle_objects.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <ios>
#include <sstream>
#include <stdexcept>

#include "box_clip_flags.h"
#include "combat_particle_draw.h"
#include "light_table.h"
#include "particle_renderer.h"

namespace tovik::play {
namespace {

using particle::QuadMatrix;
namespace fl = particle::flushed;

// Compared as a whole code, not tested as a bit: 0x80 alone culls, while 0x90 would stay filed.
constexpr std::uint32_t kOutside = 0x80;
// Tested as a bit, so it may be combined with others.
constexpr std::uint32_t kFogged = 0x10;

constexpr QuadMatrix kIdentity{particle::Quad{1, 0, 0, 0}, particle::Quad{0, 1, 0, 0},
                               particle::Quad{0, 0, 1, 0}, particle::Quad{0, 0, 0, 1}};

// Lookups that must succeed use find and end up here on a miss, so a stale handle raises an error
// instead of inserting an empty entry.
[[noreturn]] void invalid_key() {
    throw std::runtime_error("invalid map<K, T> key");
}

}  // namespace

PieceVertex piece_vertex_of(const particle::PrimitiveVertex& v) {
    PieceVertex piece;
    piece.position = v.position;
    piece.colour = v.colour;
    piece.u = v.u;
    piece.v = v.v;
    // The words are carried bit for bit, not converted: an integer 1 keeps the pattern 0x00000001
    // and does not become 1.0f.
    piece.extra = {std::bit_cast<float>(v.kind), std::bit_cast<float>(v.zero)};
    return piece;
}

// Keeps the batch and vertex order, so the primitives are drawn in the order the effect produced
// them.
std::vector<WeatherPrimitive> weather_primitives_of(
    const std::vector<particle::PrimitiveBatch>& batches) {
    std::vector<WeatherPrimitive> out;
    out.reserve(batches.size());
    for (const particle::PrimitiveBatch& batch : batches) {
        WeatherPrimitive primitive;
        primitive.definition = batch.definition;
        primitive.alpha_1 = batch.blend;
        primitive.sprite_field = batch.sprites != 0;
        primitive.pieces.reserve(batch.vertices.size());
        for (const particle::PrimitiveVertex& v : batch.vertices)
            primitive.pieces.push_back(piece_vertex_of(v));
        out.push_back(std::move(primitive));
    }
    return out;
}

ParticleObjectFrame::ParticleObjectFrame(PlayParticleState& state, const LevelLights* environment)
    : state_(state), environment_(environment) {}

// Filing order is PLR records, NIE assets, smoke, then weather; the position in that order is the
// index the draw uses. The fog terms are dropped as well, so each frame derives them again from
// the environment.
void ParticleObjectFrame::file_frame(const NieParticleQueries& nie) {
    objects.clear();
    culled = 0;
    reference_culled = 0;
    fog_terms_.reset();
    for (std::size_t i = 0; i < state_.plr.size(); ++i) {
        PlrParticleRecord& record = state_.plr[i];
        if (!record.asset.present || !record.asset.enabled) continue;
        ParticleObjectBounds bounds;
        // An asset without a box leaves bounds invalid. It is then filed untested and cannot be
        // culled.
        if (const auto box = record.asset.bounds()) {
            bounds = {{box->min[0], box->min[1], box->min[2]},
                      {box->max[0], box->max[1], box->max[2]},
                      true};
        }
        ParticleObject object;
        object.kind = ParticleObjectKind::kPlr;
        object.plr_index = i;
        object.id = record.id;
        // The record's depth is passed by reference, so a tested object updates it and an object
        // without bounds is filed with the depth stored earlier.
        file_particle_object(object, bounds, record.matrix, record.depth);
    }
    for (auto& [id, asset] : state_.nie_assets) {
        const std::optional<QuadMatrix> world = nie.particle_world(id);
        // No particle world means the asset is not shown this frame. A missing or disabled asset
        // that does have one is still filed, but without bounds.
        if (!world) continue;
        ParticleObjectBounds bounds;
        if (asset.present && asset.enabled) {
            if (const auto box = asset.bounds())
                bounds = {{box->min[0], box->min[1], box->min[2]},
                          {box->max[0], box->max[1], box->max[2]},
                          true};
        }
        ParticleObject object;
        object.kind = ParticleObjectKind::kNie;
        object.id = id;
        file_particle_object(object, bounds, *world, state_.nie_depth[id]);
    }
    if (state_.smoke_active) {
        // Smoke and weather have no bounds, so nothing overwrites this 0 and they are filed at
        // depth 0. The matrix passed along is never read for them.
        smoke_depth_ = 0.0f;
        ParticleObject object;
        object.kind = ParticleObjectKind::kSmoke;
        file_particle_object(object, {}, QuadMatrix{}, smoke_depth_);
    }
    if (state_.weather_active) {
        weather_depth_ = 0.0f;
        ParticleObject object;
        object.kind = ParticleObjectKind::kWeather;
        file_particle_object(object, {}, QuadMatrix{}, weather_depth_);
    }
}

// Returns a + b / w limited to 0..255, where w is the view-space w of the object's origin. If a is
// 300 and the quotient is -100 the fade is 200; with a quotient of 0 it is held at 255. Needs
// base_view to be set, which the caller has checked.
float ParticleObjectFrame::fog_fade(const QuadMatrix& matrix) {
    // Worked out on first need and reused for the rest of the frame, so a frame with no fogged
    // object never requires an environment.
    if (!fog_terms_) {
        try {
            if (environment_ == nullptr) throw std::runtime_error("no environment");
            fog_terms_ = environment_fog_terms(*environment_);
        } catch (const std::runtime_error&) {
            throw std::runtime_error(
                "Particle fog: the environment's fog terms are undefined (001339b0: equal near and "
                "far, or overflow)");
        }
    }
    // w of the translation in view space.
    const ConsoleMatrix& clip = base_view->clip;
    const particle::Quad& t = matrix[3];
    // The translation counts as a point with w = 1, hence clip[15] is added unscaled. A
    // translation of (1, 2, 3) with clip[3] and clip[7] 0, clip[11] 1 and clip[15] 5 gives 3 + 5 =
    // 8. The additions keep this nesting because regrouping float sums can change the result.
    const float w = fl::add(
        fl::add(fl::add(fl::mul(t[0], clip[3]), fl::mul(t[1], clip[7])), fl::mul(t[2], clip[11])),
        clip[15]);
    const float value = fl::add(fog_terms_->a, light_divide(fog_terms_->b, w));
    return std::clamp(value, 0.0f, 255.0f);
}

void ParticleObjectFrame::file_particle_object(ParticleObject object,
                                               const ParticleObjectBounds& bounds,
                                               const QuadMatrix& matrix, float& depth_slot) {
    // Without bounds or a base view there is no test: the object is filed with its initial clip
    // code and whatever depth the slot holds.
    if (bounds.valid && base_view) {
        object.has_bounds = 1;
        // A separate culling view, when set, decides both the depth and the clip code; fog still
        // uses the base view.
        const ParticleCullView& view = culling_view ? *culling_view : *base_view;
        const ClipObject placed{flat_matrix(matrix), true};
        const std::uint64_t answer =
            clip_box_flags(view.clip, view.threshold, bounds.min, bounds.max, placed);
        // The answer packs two values: the upper half is the depth's float bits, the lower half
        // the clip code. 0x40A0000000000010 unpacks to depth 5.0 and code 0x10, so that object is
        // filed and gets a fade. The slot is written before the cull test, so culled objects
        // refresh their depth too.
        depth_slot = std::bit_cast<float>(static_cast<std::uint32_t>(answer >> 32));
        object.clip_code = static_cast<std::uint32_t>(answer);
        // Repeats the test with the base view and counts what that would cull, independently of
        // the actual decision. With no culling view both tests have the same input and the two
        // counts rise together.
        if (reference_test &&
            static_cast<std::uint32_t>(clip_box_flags(base_view->clip, base_view->threshold,
                                                      bounds.min, bounds.max, placed)) == kOutside)
            ++reference_culled;
        if (object.clip_code == kOutside) {
            ++culled;
            return;
        }
        if ((object.clip_code & kFogged) != 0) object.fade = fog_fade(matrix);
    }
    object.depth = depth_slot;
    objects.push_back(object);
}

// Draws one filed object. PLR and NIE draws may be deferred, and their sprite counts reach the
// statistics through the tail frame. Weather and smoke pass false because they add up the returned
// count, which would be 0 for a deferred draw.
void ParticleObjectFrame::draw_particle_objects(std::size_t index, ParticleTailFrame& tails,
                                                ParticleDrawStats& stats,
                                                ParticleRenderer& renderer,
                                                const NieParticleQueries& nie) {
    ParticleObject& object = objects.at(index);
    if (object.draw_state == 2)
        throw std::runtime_error("0013eee0: particle object " + std::to_string(index) +
                                 " drawn twice in a frame");
    // Marked before any work, so an object that returns early or throws also counts as drawn.
    object.draw_state = 2;
    particle::ParticleWorld& world = state_.world;
    switch (object.kind) {
        case ParticleObjectKind::kPlr: {
            PlrParticleRecord& record = state_.plr.at(object.plr_index);
            // Filing checks the asset's flags, not its instance, so an object can be filed with
            // nothing to draw. It then adds nothing to the placement count.
            if (!record.asset.instance) return;
            std::vector<particle::ParticleBatch> batches;
            record.asset.draw(world, object.clip_code, batches, object.fade);
            tails.queue_particle_tail(describe_particle_object(object), std::move(batches),
                                      flat_matrix(record.matrix), true);
            ++stats.plr_placements;
            return;
        }
        case ParticleObjectKind::kNie: {
            const auto it = state_.nie_assets.find(object.id);
            if (it == state_.nie_assets.end()) invalid_key();
            if (!it->second.instance) return;
            // The matrix is not kept in the filed object but asked for again here. The object was
            // filed because it had a world, so a missing one now is an error.
            const std::optional<QuadMatrix> where = nie.particle_world(object.id);
            if (!where)
                throw std::runtime_error("0023a5a0: NIE " + std::to_string(object.id) +
                                         " filed without a particle world");
            std::vector<particle::ParticleBatch> batches;
            it->second.draw(world, object.clip_code, batches, object.fade);
            std::string label = "NIE " + std::to_string(object.id);
            // Appends every name registered for the id, so an asset with two names is counted
            // under one combined label.
            for (const NieParticleName& entry : state_.nie_names)
                if (entry.id == object.id) label += " " + entry.name;
            tails.queue_particle_tail(label, std::move(batches), flat_matrix(*where), true);
            ++stats.nie_assets;
            return;
        }
        case ParticleObjectKind::kWeather: {
            if (!state_.weather) return;
            state_.weather_clip = static_cast<std::int32_t>(object.clip_code);
            // Set before the draw call below, which runs the callback for the weather's instances.
            state_.weather->alpha = state_.weather_clip;
            state_.weather->draw([&](std::uint64_t handle, std::int32_t clip) {
                const auto found = state_.weather_instances.instances.find(handle);
                if (found == state_.weather_instances.instances.end()) invalid_key();
                std::vector<particle::ParticleBatch> batches;
                std::vector<particle::PrimitiveBatch> primitives;
                world.draw_effect(*found->second, static_cast<std::uint32_t>(clip), batches,
                                  std::nullopt, &primitives);
                // Primitives are drawn before the sprites of the same instance. Both use the
                // identity matrix, so no placement is applied on top of the effect's own
                // coordinates.
                state_.weather_primitives +=
                    renderer.draw_weather(weather_primitives_of(primitives), flat_matrix(kIdentity));
                state_.weather_sprites += tails.queue_particle_tail(
                    "weather record", std::move(batches), flat_matrix(kIdentity), false);
            });
            return;
        }
        case ParticleObjectKind::kSmoke:
        default: {
            if (!state_.smoke) return;
            state_.smoke_clip = static_cast<std::int32_t>(object.clip_code);
            state_.smoke->alpha = state_.smoke_clip;
            // Summed locally and added after the whole field has drawn, so the frame's figure and
            // the running total grow by the same amount; an exception part-way changes neither.
            std::uint64_t sum = 0;
            state_.smoke->draw([&](std::uint64_t handle, std::int32_t clip,
                                   const QuadMatrix& node) {
                const auto found = state_.smoke_nodes.instances.find(handle);
                if (found == state_.smoke_nodes.instances.end()) invalid_key();
                std::vector<particle::ParticleBatch> batches;
                world.draw_effect(*found->second, static_cast<std::uint32_t>(clip), batches);
                sum +=
                    tails.queue_particle_tail("smoke field", std::move(batches), flat_matrix(node), false);
                ++stats.smoke_instances;
            });
            stats.smoke_sprites += sum;
            state_.smoke_sprites += sum;
            return;
        }
    }
}

// Gives the first matching name for an NIE id, or the id alone when it has none. The PLR text also
// serves as the draw label, so changing it changes the per-name report.
std::string ParticleObjectFrame::describe_particle_object(const ParticleObject& object) const {
    switch (object.kind) {
        case ParticleObjectKind::kPlr: {
            const PlrParticleRecord& record = state_.plr.at(object.plr_index);
            return "PLR " + std::to_string(record.id) + " " + record.name;
        }
        case ParticleObjectKind::kNie: {
            for (const NieParticleName& entry : state_.nie_names)
                if (entry.id == object.id)
                    return "NIE " + std::to_string(object.id) + " " + entry.name;
            return "NIE " + std::to_string(object.id);
        }
        case ParticleObjectKind::kWeather:
            return "weather record";
        case ParticleObjectKind::kSmoke:
        default:
            return "smoke field";
    }
}

// Prints the walk in order, with consecutive models folded into one run. Depths 9 and 7, an
// object, then 4 print as [2 models 9..7], the object in braces, and [1 model 4..4].
void ParticleObjectFrame::report_particle_order(std::ostream& out, std::uint64_t frame,
                                                const std::vector<WalkEntry>& walk) const {
    std::size_t models = 0;
    std::string entries;
    std::vector<float> run;
    // Collected separately because the model total, known after the loop, is printed ahead of it.
    // It also keeps the hex switch away from the caller's stream.
    std::ostringstream text;
    const auto flush_model_run = [&] {
        if (run.empty()) return;
        text << " [" << run.size() << " model" << (run.size() >= 2 ? "s" : "") << " " << run.front()
             << ".." << run.back() << "]";
        run.clear();
    };
    for (const WalkEntry& entry : walk) {
        if (entry.model) {
            ++models;
            run.push_back(entry.depth);
            continue;
        }
        flush_model_run();
        const ParticleObject& object = objects.at(entry.object);
        text << " {" << describe_particle_object(object) << ": +3c " << object.depth << ", +38 0x"
             << std::hex << object.clip_code << std::dec;
        if (object.fade) text << ", fade " << *object.fade;
        if (object.has_bounds == 0) text << ", no bounds";
        text << "}";
    }
    // Writes the run still open when the walk ends on a model.
    flush_model_run();
    out << "Particle order in the list 5120 walk (Checkpoint 132cp10) at frame " << frame << ": "
        << models << " models, " << objects.size() << " particle objects (" << culled
        << " culled, code 0x80):" << text.str() << "\n";
}

void ParticleObjectFrame::report_particle_draw_frame(std::ostream& out, std::uint64_t frame,
                                                     const ParticleDrawStats& stats,
                                                     bool no_heat_haze,
                                                     const std::array<float, 4>& camera,
                                                     const NieParticleQueries& nie) const {
    report_particle_draw_totals(out, frame, stats);
    if (state_.smoke_active && state_.smoke) {
        const auto& puffs = state_.smoke->puffs;
        out << "Smoke field frame " << frame << ": " << puffs.size() << " nodes, "
            << stats.smoke_instances << " instances drawn, " << stats.smoke_sprites
            << " sprites; camera point (" << camera[0] << ", " << camera[1] << ", " << camera[2]
            << ")";
        if (!puffs.empty()) {
            // Starts above any expected distance so the first puff replaces it. An empty field
            // never gets here, so the starting values are not printed.
            float low = 1e30f;
            float high = 0.0f;
            for (const SmokePuff& puff : puffs) {
                const float d =
                    std::hypot(puff.position[0] - camera[0], puff.position[1] - camera[1]);
                low = std::min(low, d);
                high = std::max(high, d);
            }
            out << ", node distances " << low << ".." << high;
        }
        out << "\n";
    }
    report_heat_haze_line(out, frame, stats, no_heat_haze);
    for (const PlrParticleRecord& record : state_.plr) {
        if (!record.asset.present) continue;
        const auto& p = record.matrix[3];
        out << "  particle source PLR " << record.id << " " << record.name << " at (" << p[0]
            << ", " << p[1] << ", " << p[2] << ")\n";
    }
    for (const NieParticleName& entry : state_.nie_names) {
        out << "  particle source NIE " << entry.id << " " << entry.name;
        // A source with a world gets its position; for one without, the line lists the states that
        // can explain why it was not drawn.
        if (const auto world = nie.particle_world(entry.id)) {
            const auto& p = (*world)[3];
            out << " at (" << p[0] << ", " << p[1] << ", " << p[2] << ")\n";
            continue;
        }
        const auto asset = state_.nie_assets.find(entry.id);
        if (asset == state_.nie_assets.end()) invalid_key();
        out << " not drawn: asset present " << (asset->second.present ? 1 : 0) << ", +2d "
            << (nie.present(entry.id) ? 1 : 0) << ", switch "
            << (nie.switched_on(entry.id) ? 1 : 0);
        // A failing position lookup puts its message on the line, so one bad node does not cut the
        // report short.
        try {
            const std::array<float, 4> node = nie.node_position(entry.id);
            out << " node (" << node[0] << ", " << node[1] << ", " << node[2] << ")";
        } catch (const std::exception& error) {
            out << " node: " << error.what();
        }
        out << "\n";
    }
    report_particle_batches(out, stats);
}

}  // namespace tovik::play
