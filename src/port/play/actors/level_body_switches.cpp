/*
 * Queues body switches and restores for the player and NPCs and runs them on the level's figures.
 * Each public call that needs the figures first matches the private body records to the level's
 * list, then hands the look session to the appearance code. Requests gather in one queue, the
 * object's own until a LAN game lends another, and change a figure only when run is called. During
 * a run the drawn figures are swapped into their records and swapped back at its end.
 * ScriptBodySwitches connects the script world's handlers to the queueing calls.
 */
#include "level_body_switches.h"

#include "character_combat.h"

#include <stdexcept>
#include <utility>

#include "actor_world.h"
#include "appearance_block.h"
#include "disguise_registry.h"
#include "level_body.h"
#include "level_npc_figures.h"
#include "level_player.h"
#include "simulation_script_world.h"

namespace tovik::play {

namespace {

// Larger than any real actor index, so the session's range tests see a figure without an actor as
// deleted and not traversable.
constexpr std::uint64_t kNoActor = ~std::uint64_t{0};

// The first pair part's written mark stands for the whole packing: zero there means the figure has
// no look of its own.
bool packing_written(const AppearancePacking& packing) {
    return packing.written[pair_part_offset(0)] != 0;
}

// While the requests run, each body record holds its drawn figure; it goes
// back to the level's list when they end, also when one of them fails.
class FiguresLent {
public:
    FiguresLent(std::vector<std::shared_ptr<LevelNpcFigure>>& figures,
                std::map<const LevelNpcFigure*, std::shared_ptr<PlayFigure>>& records)
        : figures_(figures), records_(records) {
        swap_all();
    }
    ~FiguresLent() { swap_all(); }
    FiguresLent(const FiguresLent&) = delete;
    FiguresLent& operator=(const FiguresLent&) = delete;

private:
    // A swap undoes itself, so the constructor and destructor share this code. That holds only if
    // neither the figure list nor the record map changes in between. Empty entries and figures
    // without a record are passed over.
    void swap_all() {
        for (const std::shared_ptr<LevelNpcFigure>& figure : figures_) {
            if (!figure) continue;
            const auto found = records_.find(figure.get());
            if (found != records_.end()) std::swap(found->second->figure, figure->figure);
        }
    }
    std::vector<std::shared_ptr<LevelNpcFigure>>& figures_;
    std::map<const LevelNpcFigure*, std::shared_ptr<PlayFigure>>& records_;
};

}  // namespace

LevelBodySwitches::~LevelBodySwitches() = default;

namespace {

// The combat world's hit models, each replacement noted for the run's lines.
class NotedHitModels final : public CharacterHitModels {
public:
    NotedHitModels(ActorWorldCombat& actors, std::ostream& out) : models_(actors), out_(out) {}
    void replace_hit_parts(std::uint64_t actor, std::vector<HitPart> parts) override {
        // Counted before the move, since the vector's size can't be relied on afterwards.
        const std::size_t count = parts.size();
        models_.replace_hit_parts(actor, std::move(parts));
        out_ << "Body switch (port-only): actor " << actor << "'s combat hit model now " << count
             << " parts\n";
    }
    // Passed straight on; only a change of hit parts writes a line.
    void set_attach_slots(std::uint64_t actor, const AttachSet& slots) override {
        models_.set_attach_slots(actor, slots);
    }

private:
    CombatHitModels models_;
    std::ostream& out_;
};

}  // namespace

void LevelBodySwitches::lend_combat(ActorWorldCombat& actors, std::ostream& out) {
    combat_ = std::make_unique<NotedHitModels>(actors, out);
    // The session gets a plain pointer while combat_ owns the adapter, so the two must be replaced
    // together.
    session_.combat = combat_.get();
}

// The session is wired to pointers into this object and into the inputs. The builders, world,
// figure list, player description and character must therefore outlive it; the roster is held by
// value.
LevelBodySwitches::LevelBodySwitches(const LevelBodySwitchInputs& inputs)
    : figures_(inputs.figures), player_(inputs.player), roster_(inputs.roster) {
    LevelFigureBuilders& builders = inputs.builders;
    session_.archives = &builders.archives;
    session_.registry = builders.looks;
    session_.morph = builders.npc.morph;
    session_.mods = builders.npc.mods;
    ActorWorld* world = &inputs.world;
    session_.actors.deleted = [world](std::uint64_t actor) {
        // An index outside the world counts as deleted, and below as not traversable: with 5
        // actors, index 5 gives true here and false there. The range test comes first so the world
        // is not asked about it.
        return actor >= world->size() || world->deleted(actor);
    };
    session_.actors.traversable = [world](std::uint64_t actor) {
        return actor < world->size() && world->traversable(actor);
    };

    PlayerAppearanceSources& sources = session_.player_sources;
    sources.archives = &builders.archives;
    sources.part_meshes = &player_.parts;
    sources.part_textures = &player_.textures;
    sources.part_indices = &session_.player.part_indices;
    sources.agent_appearance = &player_.agent_appearance;
    sources.agent_part_indices = &player_.appearance_part_indices;
    sources.registry = &session_.registry;
    sources.roster = &roster_;
    // These addresses of members stay good because the class can be neither copied nor moved.
    sources.cache = &player_cache_;

    // The look starts from the body as built, with any mod replacement already in it, so the model
    // mods have to be applied before this constructor runs.
    PlayerLook& look = session_.player;
    look.character = inputs.body.character.get();
    look.shape_table = static_cast<std::uint8_t>(inputs.body.shape_table);
    look.textures = player_.part_textures;
    look.textured = player_.textured;
    look.hard_mesh_name = player_.hard_mesh;
    look.model_overrides = inputs.body.replacement;

    // Requests go to the object's own queue until lend_lan points this elsewhere.
    targets_.requests = &own_requests_;
    follow_figures();
}

void LevelBodySwitches::start_disguise(const std::optional<DisguiseTable>& table,
                                       std::string_view level,
                                       const std::vector<std::string>& skeleton_members,
                                       std::optional<std::uint32_t> lan_key) {
    // The table must be in the session before the disguise starts, because the call below is given
    // only the session to find it in.
    session_.disguise_table = table;
    level_start_disguise(session_, level, skeleton_members, local_disguise_key(lan_key, roster_));
}

void LevelBodySwitches::lend_lan(std::function<std::vector<BodyTargetHuman>()> humans,
                                 BodyNativeLan lan, std::vector<BodyRequest>& requests) {
    humans_ = std::move(humans);
    targets_.lan = std::move(lan);
    // Only the address is kept, so the caller's queue must outlive its use here, and it is this
    // queue that then has to be passed to run.
    targets_.requests = &requests;
}

// Builds a fresh map and list and puts them in place at the end. A figure still in the level keeps
// its old record, with the body backup in it; the record of a figure that has gone is left out.
void LevelBodySwitches::follow_figures() {
    std::vector<std::shared_ptr<PlayFigure>> kept;
    std::map<const LevelNpcFigure*, std::shared_ptr<PlayFigure>> records;
    for (const std::shared_ptr<LevelNpcFigure>& figure : figures_) {
        if (!figure) continue;
        std::shared_ptr<PlayFigure>& record = records[figure.get()];
        if (const auto found = records_.find(figure.get()); found != records_.end()) {
            record = found->second;
        } else {
            // A new figure serves others as a costume in the body it was
            // built in.
            record = std::make_shared<PlayFigure>();
            record->costume_id = figure->actor_id;
            record->gobj_packing = figure->figure.appearance;
            record->gobj_written = packing_written(figure->figure.appearance);
            // A figure in the player's body (a partner, a remote human's
            // proxy) has no packing of its own, and so no shape table.
            record->shape_table =
                record->gobj_written
                    ? static_cast<std::uint8_t>(manifest_sex(figure->figure.appearance))
                    : std::uint8_t{2};
        }
        // A figure's actor comes with the actor step, after the figure.
        record->actor_index = figure->actor.value_or(kNoActor);
        kept.push_back(record);
    }
    records_ = std::move(records);
    session_.figures = std::move(kept);
}

bool LevelBodySwitches::queue_npc(bool restore, std::uint32_t object_id, std::uint32_t costume) {
    follow_figures();
    // The remote humans are asked for anew at each request; without a LAN game the list is empty.
    targets_.humans = humans_ ? humans_() : std::vector<BodyTargetHuman>{};
    return queue_gobj_body_request(session_, targets_, restore, object_id, costume);
}

bool LevelBodySwitches::queue_player(bool restore, std::uint32_t costume) {
    follow_figures();
    return queue_player_body_request(session_, targets_, restore, costume, 0);
}

std::uint32_t LevelBodySwitches::costume_word(std::uint32_t costume) {
    follow_figures();
    // costume_figure returns an index into session_.figures, which is why the records are brought
    // up to date first.
    return session_.figures[costume_figure(session_, costume)]->costume_id;
}

void LevelBodySwitches::run(std::vector<BodyRequest>& requests) {
    if (requests.empty()) return;
    follow_figures();
    // A figure in the player's body (a remote human's proxy, a partner) has
    // no packing of its own to switch from: it was never switched, so a
    // restore has nothing to give back, and a switch is left undone with a
    // line rather than ending the level (it may be another console's).
    std::erase_if(requests, [this](const BodyRequest& request) {
        // Only a request with an actor key can be matched to a figure here; one without stays in
        // the queue.
        if (request.has_key == 0) return false;
        for (const std::shared_ptr<LevelNpcFigure>& figure : figures_) {
            // A figure that has no actor yet compares unequal to every key.
            if (!figure || figure->actor != request.actor_key) continue;
            if (packing_written(figure->figure.appearance)) return false;
            if (request.restore == 0)
                host_print(session_host(session_),
                           "game::SwitchBodies (001b469c -> 00390fc0): NPC " + figure->figure.name +
                               " wears the player's body here, which has no packing of its own "
                               "(0038c920): not switched\n");
            // The request is dropped in both cases, but only a switch prints the line.
            return true;
        }
        return false;
    });
    // Made after the filter, which must read the appearances while the figures are still in the
    // level's list. Its destructor gives them back even if a request throws.
    const FiguresLent lent(figures_, records_);
    run_body_requests(session_, requests);
}

ScriptBodySwitches::ScriptBodySwitches(SimulationScriptWorld& world, LevelBodySwitches& bodies,
                                       bool player)
    : world_(world), player_(player) {
    // The handlers hold `bodies` by reference, so it must live until the destructor has taken them
    // off.
    world.npc_body_switch_handler = [&bodies](bool restore, std::uint32_t npc,
                                              std::uint32_t other) {
        return bodies.queue_npc(restore, npc, other);
    };
    if (player) {
        world.player_body_switch_handler = [&bodies](bool restore, std::uint32_t other) {
            return bodies.queue_player(restore, other);
        };
    }
}

ScriptBodySwitches::~ScriptBodySwitches() {
    world_.npc_body_switch_handler = {};
    // The player's handler is cleared only if this object set it, so one installed by other code
    // stays.
    if (player_) world_.player_body_switch_handler = {};
}

}  // namespace tovik::play
