/*
 * Replaces one entry of the play session's figure list with a newly built figure that keeps the
 * old one's actor index, key and roster number. The figure, its animation and its controller are
 * first made in local variables, so a throw up to that point leaves the list and the actor's
 * objects as they were. The actor world then takes the new animation and controller in one call,
 * after which the new figure owns both and fills the slot. Only then do combat, lighting and the
 * script NPCs get the new objects, and a report is printed last.
 */
#include "remote_figure_rebuild.h"

#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace tovik {

namespace {

constexpr float kPi = 3.1415927f;
constexpr std::string_view kRoutines = "002c6b70 -> 001b8130: ";

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(std::string(kRoutines) + message);
}

// Turns a pointer of the context into a reference, or throws with `what` naming the absent piece.
// Each pointer is tested only where a step first uses it.
template <class T>
T& needed(T* pointer, std::string_view what) {
    if (pointer == nullptr) fail("the rebuild was given no " + std::string(what));
    return *pointer;
}

// Puts the world's random state back however the controller's construction
// ends, so the rebuild never advances the world's sequence.
class RandomStateKeeper {
public:
    explicit RandomStateKeeper(std::uint64_t& state) : state_(state), saved_(state) {}
    ~RandomStateKeeper() { state_ = saved_; }
    // A copy would write the saved value back a second time and undo whatever had been drawn in
    // between.
    RandomStateKeeper(const RandomStateKeeper&) = delete;
    RandomStateKeeper& operator=(const RandomStateKeeper&) = delete;

private:
    std::uint64_t& state_;
    std::uint64_t saved_;
};

// Reads the finished figure, so it runs after the rebuild. It throws when a part maps to no pair
// of the manifest.
std::string rebuild_report(const NetworkIncarnation& incarnation, const PlayFigure& figure,
                           const AppearanceManifest& manifest, std::string_view why) {
    std::ostringstream line;
    // Eight digits, as every other LAN line names a key.
    line << "LAN (132ln5h8): 002c6b70 -> 001b8130 for key " << std::hex << std::setw(8)
         << std::setfill('0') << incarnation.key << std::dec << std::setfill(' ') << ": " << figure.figure.name << " rebuilt in place as actor "
         << figure.actor_index << " (" << why << "): " << manifest.skeleton_name << " ("
         << (figure.male_motion_set ? "MALE.SKAS" : "FEMALE.SKAS") << ", +3260 "
         << (manifest.skeleton_code ? static_cast<int>(*manifest.skeleton_code) : -1)
         << "), shape table " << static_cast<int>(figure.shape_table) << ", bone preset "
         << manifest.bone_preset << ", hard mesh " << manifest.hard_mesh.key << ", "
         << figure.figure.character->parts().size() << " parts:";
    const NpcFigure& npc = figure.figure;
    for (std::size_t i = 0; i < npc.character->parts().size(); ++i) {
        // Parts past the end of the index list stand for the pair of their own number: with
        // indexes {0, 2} and three parts, the parts name pairs 0, 2 and 2.
        const std::uint64_t pair = i < npc.part_pair_indexes.size() ? npc.part_pair_indexes[i] : i;
        if (pair >= manifest.pairs.size()) fail("a part outside the look's pairs");
        line << ' ' << manifest.pairs[pair].part.key << '/' << manifest.pairs[pair].texture.key;
        // A part beyond the end of `textured` counts as textured.
        if (i < npc.textured.size() && !npc.textured[i]) line << "(untextured)";
    }
    line << '\n';
    return line.str();
}

}  // namespace

void rebuild_remote_agent_figure(RemoteFigureRebuild& context,
                                 const NetworkIncarnation& incarnation,
                                 const AppearanceManifest& manifest, std::string_view why,
                                 const Matrix16& placement) {
    RebuildActorWorld& world = needed(context.world, "actor world");
    auto& figures = needed(context.figures, "figure list");
    // The size test comes first, so a slot equal to the list's size is refused before it is used
    // as an index.
    if (incarnation.figure_slot >= figures.size() || !figures[incarnation.figure_slot])
        fail("the remote agent's figure slot " + std::to_string(incarnation.figure_slot) +
             " holds no figure");
    // A shared copy, not a reference into the list: the old figure must outlive the replacement of
    // its slot, since the world runs on its animation and controller until the actor is rebuilt.
    const std::shared_ptr<PlayFigure> old = figures[incarnation.figure_slot];
    const std::uint64_t actor = old->actor_index;
    if (world.enabled(actor))
        fail("the remote agent's " + std::string(why) +
             " while its figure is active (a second 002c6b70 for one human is not ported)");

    // Step 2: the new figure.
    NpcFigureBuilder& builder = needed(context.builder, "figure builder");
    // The caller's matrix travels in the record, while position and heading are passed on from the
    // old figure.
    FigurePlacementRecord record;
    record.matrix = placement;
    record.has_matrix = true;
    const Float4& at = old->figure.position;
    // The heading is kept in degrees and converted to radians here: 90 becomes about 1.5708.
    std::optional<NpcFigure> built =
        build_npc_figure(builder, manifest, "CUSTOM (the other console's agent)", old->figure.name,
                         {at[0], at[1], at[2]}, old->figure.heading * kPi / 180.0f, record);
    if (!built) fail("the remote agent's look resolves no parts");

    // Step 3: what the new figure takes over.
    auto fresh = std::make_shared<PlayFigure>();
    // Fields not assigned in this function keep their defaults, so the new figure starts with
    // costume id 0, no combat parts and an empty part sort.
    fresh->figure = std::move(*built);
    fresh->key = old->key;
    fresh->roster_number = old->roster_number;
    fresh->actor_index = actor;
    fresh->session_words = old->session_words;
    // lowest() is the most negative finite float, so no finite value compares below it; min()
    // would be a tiny positive number.
    fresh->session_float = std::numeric_limits<float>::lowest();
    fresh->session_index = -1;
    // An absent skeleton code compares unequal to 2, so such a look gets the female motion set.
    // The shape table below comes from the packing instead.
    fresh->male_motion_set = manifest.skeleton_code == std::uint8_t{2};
    fresh->shape_table = static_cast<std::uint8_t>(manifest_sex(manifest.packing));

    // Step 4: the new animation. The old one stays with the old figure, which
    // the actor world still drives until its rebuild below succeeds.
    const NpcFigure& npc = fresh->figure;
    // Both pointers are dereferenced in the constructor call that follows.
    if (npc.graph == nullptr || npc.registry == nullptr) fail("the new figure has no motion set");
    auto animation = std::make_unique<CharacterAnimation>(*npc.character, *npc.graph,
                                                          needed(context.clips, "clip table"),
                                                          *npc.registry, context.default_root);
    if (context.configure_animation) context.configure_animation(*animation);

    // Step 5: the new controller, without advancing the world's random state.
    if (!context.make_controller) fail("the rebuild was given no AI controller maker");
    // Declared outside the block so that the controller outlives the keeper, which must end as
    // soon as the maker returns.
    std::unique_ptr<RebuildAiController> controller;
    {
        // The maker gets the live state by reference and may draw from it: if it moves the state
        // from 7 to 12, the keeper writes 7 back, also when the maker throws.
        const RandomStateKeeper keeper(world.random_state());
        controller = context.make_controller(fresh->roster_number, actor, world.random_state());
    }
    if (!controller) fail("the AI controller maker made no controller");

    // Step 6.
    if (context.combat != nullptr) context.combat->apply_remote_flashlight(actor);

    // Step 7: from here the world refers to the new objects.
    world.rebuild(actor, *animation, *controller);
    RebuildAiController& live_controller = *controller;
    fresh->animation = std::move(animation);
    fresh->controller = std::move(controller);
    // Fresh must own the animation and controller before this, since the world's share is what
    // keeps them alive if the slot is replaced later.
    world.retain(fresh);

    // Step 8.
    figures[incarnation.figure_slot] = fresh;
    fresh->figure.character->play(builder.finish.first_motion, MotionInstallMode::replace);

    // Step 9.
    if (context.rebuilt_roster_actor) context.rebuilt_roster_actor(fresh->roster_number, actor);
    if (context.rebuilt_actor) context.rebuilt_actor(actor);

    // Step 10.
    if (context.combat != nullptr) {
        // The roster is needed only with a combat session; without one it may be null.
        const std::vector<RosterRecord>& roster = needed(context.roster, "roster");
        bool listed = false;
        for (const RosterRecord& entry : roster) listed = listed || entry.key == fresh->key;
        // The key was carried over from the old figure. A throw here comes after the world and the
        // list have taken the new figure, and both keep it.
        if (!listed) fail("the remote human's figure has no roster record");
        context.combat->reset_actor(actor, fresh->figure.attach_model, *fresh);
        // Compares addresses, so an equal copy of the figure is refused too.
        if (context.combat->combat_figure(actor) != fresh.get())
            fail("the combat figures do not follow the actor world");
        context.combat->link_controller(live_controller, actor);
        context.combat->clear_combat_flag(actor);
    }

    // Step 11.
    if (context.clear_light_level) context.clear_light_level(actor);
    live_controller.set_team(0);
    live_controller.set_player_standin();
    world.set_controlled(actor, 0);
    // `old` may be the last owner of the previous figure, whose controller then dies when this
    // function returns, so the script side is handed the new one before that.
    if (context.rebind_script_npc) context.rebind_script_npc(fresh->roster_number, live_controller);
    // Set once all steps above have returned; a throw while the report is made or printed leaves
    // it true.
    context.rebuilt = true;

    const std::string line = rebuild_report(incarnation, *fresh, manifest, why);
    if (context.print) {
        context.print(line);
    } else {
        std::cout << line << std::flush;
    }
}

}  // namespace tovik
