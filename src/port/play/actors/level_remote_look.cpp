#include "level_remote_look.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "actor_world.h"
#include "appearance_block.h"
#include "actor_world_script_npcs.h"
#include "combat_play.h"
#include "level_npc_figures.h"
#include "npc_ai_controller.h"
#include "remote_figure_rebuild.h"
#include "remote_rebuild_combat.h"

namespace tovik::play {
namespace {

[[noreturn]] void look_fail(const std::string& text) {
    throw std::runtime_error("002c6b70 -> 001b8130: " + text);
}

NpcRebuildController& npc_controller(FigureAiController& controller) {
    auto* npc = dynamic_cast<NpcRebuildController*>(&controller);
    if (npc == nullptr) look_fail("the rebuild's controller is not an NPC AI controller");
    return *npc;
}

// The actor world as the rebuild sees it. The actor is rebuilt as every
// remote human's proxy is added: at the figure's place and heading, with
// record 0's health words, no spawn transform, and its inventory view kept.
class RebuildWorld final : public RebuildActorWorld {
public:
    RebuildWorld(NpcResetLevel& level, const LevelNpcFigure& figure, const PlayFigure& old)
        : level_(level), figure_(figure), old_(old) {}
    bool enabled(std::uint64_t actor) const override { return level_.world.actor(actor).enabled(); }
    std::uint64_t& random_state() override { return *level_.world.random_state(); }
    void rebuild(std::uint64_t actor, SoloActorAnimation& animation,
                 FigureAiController& controller) override {
        SoloActorConfig config;
        config.position = old_.figure.position;
        config.yaw_degrees = old_.figure.heading;
        config.population_parameters = figure_.parameters;
        config.start_value = std::numeric_limits<float>::lowest();
        config.step = level_.step_time;
        SoloActorController link;
        link.ai = &npc_controller(controller).controller();
        const auto inventory_view = level_.world.actor(actor).status_record().inventory_view;
        level_.world.rebuild(actor, config, &animation, level_.tuning, link, false,
                             SoloActorControlFields{}, false);
        level_.world.actor(actor).status_record().inventory_view = inventory_view;
        rebuilt_ = true;
    }
    void retain(std::shared_ptr<PlayFigure> figure) override { retained_ = std::move(figure); }
    void set_controlled(std::uint64_t actor, std::uint32_t value) override {
        level_.world.actor(actor).set_controlled(static_cast<std::uint8_t>(value));
    }
    bool rebuilt() const { return rebuilt_; }
    const std::shared_ptr<PlayFigure>& retained() const { return retained_; }

private:
    NpcResetLevel& level_;
    const LevelNpcFigure& figure_;
    const PlayFigure& old_;
    bool rebuilt_ = false;
    std::shared_ptr<PlayFigure> retained_;
};

// What the actor no longer refers to lives as long as the world: a
// message of this frame may still be reading it.
struct OldBody {
    NpcFigure figure;
    std::unique_ptr<CharacterAnimation> animation;
    std::unique_ptr<NpcAiController> controller;
};

}  // namespace

netbind::RemoteLookNames remote_look_names(const CharacterArchives& archives) {
    netbind::RemoteLookNames names;
    names.part = [&archives](const AppearancePartFiles& part) {
        for (const std::string& file : part.files) {
            if (file.empty()) continue;
            if (archives.manskm_members.contains(file)) return true;
            for (const HogMemberRef& member : archives.skm_members)
                if (member.member == file) return true;
            for (const ResidentPart& resident : archives.resident_parts)
                if (resident.member == file) return true;
        }
        return false;
    };
    // A texture is the disc's when the part loader would find it: a member
    // of the level's NPCTEX.HOG by its key, or of MANTEX.HOG by name. The
    // texture map holds only those some figure has loaded already, so a
    // look in a uniform no figure of this console wears would be refused.
    names.texture = [&archives](const AppearancePartFiles& texture) {
        if (texture.blank) return false;
        for (const HogMemberRef& member : archives.npctex_members)
            if (tdx_member_variant(texture.key, member.member)) return true;
        for (const std::string& file : texture.files)
            if (!file.empty() && (archives.mantex_members.contains(file) ||
                                  archives.texture_map.contains(member_stem_key(file))))
                return true;
        return false;
    };
    return names;
}

RemoteLookRebuilt rebuild_remote_human_look(LevelNpcReset& reset, LevelFigureBuilders& builders,
                                            ActorWorldScriptNpcs* script_npcs,
                                            std::uint64_t actor, std::uint32_t key,
                                            const AppearanceManifest& manifest,
                                            std::string_view why, const Matrix16& placement) {
    NpcResetLevel& level = reset.level;
    const auto found = std::find_if(level.figures.begin(), level.figures.end(), [&](const auto& f) {
        return f && f->kind == LevelNpcFigure::Kind::remote_human && f->actor && *f->actor == actor;
    });
    if (found == level.figures.end())
        look_fail("no remote human's figure stands for actor " + std::to_string(actor));
    LevelNpcFigure& figure = **found;
    if (!figure.controller || !figure.animation)
        look_fail("the remote human's figure of actor " + std::to_string(actor) +
                  " has no controller or animation");

    // The rebuild works on the play figure record; the level's figure lends
    // it its body for the time of the rebuild.
    auto old = std::make_shared<PlayFigure>();
    old->figure = std::move(figure.figure);
    old->key = key;
    old->roster_number = figure.actor_id;
    old->actor_index = actor;
    std::vector<std::shared_ptr<PlayFigure>> figures{old};

    RebuildWorld world(level, figure, *old);
    RemoteFigureRebuild context;
    context.world = &world;
    context.builder = &builders.npc;
    context.clips = &reset.services.clips;
    context.default_root = level.motion;
    context.configure_animation = [flag = &reset.services.shared_animation_flag](
                                      CharacterAnimation& animation) { animation.clock = flag; };
    const std::int32_t start_node = figure.start_node;
    context.make_controller = [&level, start_node](std::uint32_t roster_number, std::uint64_t,
                                                   std::uint64_t& random) {
        return std::make_unique<NpcRebuildController>(std::make_unique<NpcAiController>(
            level.ai, level.nodes, start_node, roster_number, random));
    };
    // The combat side is started afresh once the level's figure holds the
    // new body (below): the session's figures are the level's.
    context.clear_light_level = level.clear_light_level;
    if (script_npcs != nullptr)
        context.rebind_script_npc = [script_npcs](std::uint32_t npc, RebuildAiController& controller) {
            script_npcs->replace_controller(npc, &npc_controller(controller).controller());
        };
    if (level.actor_made_keyed)
        context.rebuilt_roster_actor = [&level](std::uint32_t npc, std::uint64_t a) {
            level.actor_made_keyed(a, npc);
        };
    if (level.actor_made) context.rebuilt_actor = level.actor_made;
    context.figures = &figures;
    context.print = [&level](std::string_view line) { level.out << line; };

    const auto adopt = [&](PlayFigure& fresh) {
        auto kept = std::make_shared<OldBody>();
        kept->figure = std::move(old->figure);
        kept->animation = std::move(figure.animation);
        kept->controller = std::move(figure.controller);
        figure.figure = std::move(fresh.figure);
        figure.animation = std::move(fresh.animation);
        if (fresh.controller) figure.controller = npc_controller(*fresh.controller).release();
        fresh.controller.reset();
        level.world.retain(std::shared_ptr<void>(kept));
        // The AI system's list of the level's AI components follows.
        for (LevelAiActor& listed : reset.services.level.ai_actors)
            if (listed.actor == actor && figure.controller) listed.component = &figure.controller->component;
    };
    try {
        rebuild_remote_agent_figure(context, {key, 0}, manifest, why, placement);
    } catch (...) {
        if (world.rebuilt() && world.retained()) {
            adopt(*world.retained());
        } else if (!world.rebuilt()) {
            figure.figure = std::move(old->figure);
        }
        throw;
    }
    adopt(*figures[0]);
    if (level.combat != nullptr) {
        // As a reset NPC's: the new body's hit parts, a fresh combat state
        // without weapons (a remote human's come over the network), and the
        // new controller's links.
        std::optional<SecondaryMotionRegistry> registry;
        if (level.motion_registry) registry = level.motion_registry(figure);
        std::optional<ActorHitModel> model;
        if (figure.figure.attach_model) model = actor_hit_model(*figure.figure.attach_model);
        level.combat->reset_actor(actor, std::move(model), ActorLoadoutEntry{}, std::move(registry));
        figure.controller->set_combat_link(level.combat->npc_combat_link(actor));
        if (level.perception != nullptr) figure.controller->set_perception_link(*level.perception);
    }
    return {actor, figure.controller.get()};
}

}  // namespace tovik::play
