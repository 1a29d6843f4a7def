/*
 * Assembles drawable, animated figures, either from a ready list of parts or from an appearance
 * manifest. Both paths load the parts, move them into a new AnimatedCharacter and from then on
 * point at the character's own parts, with the per-part lists kept in the same order. A shared
 * last stage starts the first motion, poses the root and runs one step. The builders passed in
 * change too: both count the parts built, and the NPC one also keeps the hard meshes it loads.
 * Required session data that is absent throws, while an NPC without parts gives an empty result.
 */
#include "figure_builder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "appearance_block.h"
#include "bone_scale_preset.h"
#include "skeleton_definition.h"
#include "skm_model.h"
#include "solo_actor_animation.h"

namespace tovik {
namespace {

constexpr float kPi = 3.1415927f;

[[noreturn]] void figure_builder_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Moves the name, model and morph data out of the mesh, so the caller must not read them from it
// afterwards.
CharacterPart character_part(CharacterPartMesh&& mesh) {
    return CharacterPart{std::move(mesh.name), std::move(mesh.model), std::move(mesh.morph_data),
                         mesh.morph_binding};
}

const CharacterMorphCurves& morph_set(const MorphResources* morph, int sex_index,
                                      std::string_view who) {
    if (morph == nullptr)
        figure_builder_fail(std::string(who) + ": the play session's morph data is missing");
    // A sex index other than 0 or 1 reads set 0, so 2 and -1 give the same curves as 0. The result
    // refers into the shared data; both callers copy it before moving it into a character.
    return morph->morph_sets[sex_index > 1 || sex_index < 0 ? 0 : sex_index];
}

// The common end of both builders.
void finish_figure(NpcFigure& figure, const AnimationGraphManifest& graph,
                   const FigureFinish& finish, const std::array<float, 3>& position, float heading,
                   const FigurePlacementRecord& placement) {
    // Checked before the character is touched, because the step below dereferences the clip table.
    if (finish.clips == nullptr)
        figure_builder_fail("Figure: the play session's clip table is missing");
    AnimatedCharacter& character = *figure.character;
    figure.equipment.flag = false;
    // The motion, the channel commands and the root pose all go in before the single
    // advance_frame, so that the first step already works from them.
    character.play(finish.first_motion, MotionInstallMode::replace, std::nullopt);
    const auto commands = default_channel_commands();
    character.apply_commands(commands);
    const RootTransform pose = placement_ground_pose(position, heading, placement);
    character.set_root_transform(anchor_code_key("flor"), pose.rotation, pose.position, true);
    character.advance_frame(graph.graph, *finish.clips, {}, MorphHostInput{}, finish.step_value,
                            RootMotionConstraint{}, AnimatedCharacterResourceInput{}, nullptr);
    // Counts the step just taken, so a newly finished figure stands at 1.
    ++figure.equipment.steps;
    figure.position = {position[0], position[1], position[2], 1.0f};
    // The heading arrives in radians, as the sine and cosine in placement_ground_pose need it, and
    // is stored in degrees: 1.5708 becomes about 90.
    figure.heading = heading * 180.0f / kPi;
    figure.step_value = finish.step_value;
    figure.placement = placement;
}

std::vector<std::uint8_t> read_member(const CharacterMeshHost& host, const HogPath& archive,
                                      std::string_view member) {
    return host_slot(host.read_member, kCharacterMeshBundle, "read_member",
                     " (the disc's HOG members)")(archive, member);
}

std::string shape_text(const std::array<std::uint8_t, 16>& entry) {
    // A name that fills all 16 bytes has no terminator; the search then ends at entry.end() and
    // the whole entry is kept.
    const auto end = std::find(entry.begin(), entry.end(), std::uint8_t{0});
    return std::string(entry.begin(), end);
}

}  // namespace

std::array<AnimationChannelCommand, kDefaultChannelCommands> default_channel_commands() {
    std::array<AnimationChannelCommand, kDefaultChannelCommands> commands{};
    for (std::size_t i = 0; i < commands.size(); ++i) {
        commands[i].kind = 0;
        commands[i].index = i;
        commands[i].a = 0.0f;
    }
    // These subscripts are unchecked: the highest, 22, is the last valid index while
    // kDefaultChannelCommands is 23.
    for (std::size_t i : {0, 1, 5, 6, 9, 14, 15, 16, 17, 22}) commands[i].a = 0.5f;
    commands[21].a = 1.0f;
    return commands;
}

RootTransform placement_ground_pose(const std::array<float, 3>& position, float heading,
                                    const FigurePlacementRecord& placement) {
    RootTransform pose;
    if (!placement.has_matrix) {
        // Stored as x, y, z, w. A turn about z uses half the angle: a heading of pi / 2 gives z
        // and w of about 0.7071 each.
        pose.rotation = {0.0f, 0.0f, std::sin(heading / 2.0f), std::cos(heading / 2.0f)};
        pose.position = {position[0], position[1], position[2], 1.0f};
        return pose;
    }
    // Rows are the images of the axes: element (row r, column c) at 4r + c
    // is R(c, r) of the column-vector rotation.
    const Matrix16& m = placement.matrix;
    // Swaps the indexes so that the formulas below can use the usual column-vector form: r(2, 1)
    // reads m[6], which is row 1, column 2 in memory.
    auto r = [&m](int row, int column) { return m[4 * column + row]; };
    const float trace = r(0, 0) + r(1, 1) + r(2, 2);
    Float4 q{};
    // Turns the rotation into a quaternion, dividing by a component that is not near zero. Here s
    // is above 2; the identity has trace 3, so s is 4 and q is (0, 0, 0, 1). The matrix must be a
    // pure rotation, since scale in it would leave q off unit length.
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(r(2, 1) - r(1, 2)) / s, (r(0, 2) - r(2, 0)) / s, (r(1, 0) - r(0, 1)) / s, s / 4.0f};
    } else if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
        // With no positive trace, w can be zero, so the largest diagonal entry picks the divisor.
        // A half turn about x has the diagonal 1, -1, -1: s is 4 and q is (1, 0, 0, 0).
        const float s = std::sqrt(1.0f + r(0, 0) - r(1, 1) - r(2, 2)) * 2.0f;
        q = {s / 4.0f, (r(0, 1) + r(1, 0)) / s, (r(0, 2) + r(2, 0)) / s, (r(2, 1) - r(1, 2)) / s};
    } else if (r(1, 1) > r(2, 2)) {
        // The comparisons are strict, so a tie between x and y lands here or in the last branch. A
        // half turn about the line midway between x and y has the diagonal 0, 0, -1 and gives x
        // and y of about 0.7071 each.
        const float s = std::sqrt(1.0f + r(1, 1) - r(0, 0) - r(2, 2)) * 2.0f;
        q = {(r(0, 1) + r(1, 0)) / s, s / 4.0f, (r(1, 2) + r(2, 1)) / s, (r(0, 2) - r(2, 0)) / s};
    } else {
        const float s = std::sqrt(1.0f + r(2, 2) - r(0, 0) - r(1, 1)) * 2.0f;
        q = {(r(0, 2) + r(2, 0)) / s, (r(1, 2) + r(2, 1)) / s, s / 4.0f, (r(1, 0) - r(0, 1)) / s};
    }
    pose.rotation = q;
    // The translation is the last row. m[15] is passed on as it stands, where the heading branch
    // writes 1.
    pose.position = {m[12], m[13], m[14], m[15]};
    return pose;
}

std::optional<ActorAttachModel> make_actor_attach_model(const SkeletonDefinition& skeleton,
                                                        std::vector<HitPart> parts,
                                                        const SkmModel* hard_mesh,
                                                        std::span<const Matrix16> bone_scales) {
    ActorAttachModel model;
    model.parts = std::move(parts);
    // One pass fills both lists, so the same index means the same bone in each. It has to come
    // before the attach points, which are computed from the inverse binds.
    for (const SkeletonBindBone& bone : skeleton_bind_pose(skeleton)) {
        model.node_matrices.push_back(bone.bind);
        model.inverse_binds.push_back(bone.inverse_bind);
    }
    // Without a hard mesh the slots keep their initial values, and slots_present is what tells the
    // two cases apart.
    if (hard_mesh != nullptr) {
        // An empty span is passed on with a false flag; the human builder relies on this when it
        // gives {}.
        const BoneScales scales{bone_scales, !bone_scales.empty()};
        compute_attach_points(hard_mesh->chunks, model.inverse_binds, scales, model.slots);
        model.slots_present = true;
    }
    return model;
}

CharacterOverrideRequest character_override_request(const SkeletonDefinition* skeleton,
                                                    std::string_view model_name,
                                                    std::span<const std::string> mesh_keys,
                                                    std::span<const std::string> lod1_mesh_keys,
                                                    std::span<const std::uint64_t> deformed_parts,
                                                    std::span<const CharacterPart> parts,
                                                    const MorphResources* morph, int sex) {
    // The request holds only views and raw pointers, so the strings, lists, skeleton and morph
    // tables passed in must outlive it.
    CharacterOverrideRequest request;
    request.skeleton = skeleton;
    request.model_name = model_name;
    request.mesh_keys = mesh_keys;
    request.lod1_mesh_keys = lod1_mesh_keys;
    request.deformed_parts = deformed_parts;
    request.parts = parts;
    // Any other sex leaves the table pointers null instead of indexing past the two sets.
    if (morph != nullptr && (sex == 0 || sex == 1)) {
        const auto s = static_cast<std::size_t>(sex);
        request.face_table = &morph->shape_names[s];
        request.hand_tables = {&morph->hand_tables[s][0], &morph->hand_tables[s][1]};
    }
    return request;
}

FaceShapeChoice choose_face_shape(const MorphResources& morph, int sex_index,
                                  std::string_view base_shape, std::string_view npc_key) {
    // Tested while still signed: -1 cast to size_t would be a huge index.
    if (sex_index < 0 || sex_index > 1)
        throw std::out_of_range("NPC " + std::string(npc_key) +
                                ": face parts need the shape table of a sex, and sex " +
                                std::to_string(sex_index) + " has none");
    const ShapeNameTable& table = morph.shape_names[static_cast<std::size_t>(sex_index)];
    // The cap keeps the index within the uint8_t of the result, 255 being the last that fits. The
    // first match wins if a name occurs twice.
    for (std::size_t i = 0; i < table.size() && i < 256; ++i) {
        if (shape_text(table[i]) != base_shape) continue;
        // The base shape keeps its own place but is not deformed: "SHAPE_BASE" at entry 3 gives 3
        // and false, while a name not in the table gives 0 and false.
        return FaceShapeChoice{static_cast<std::uint8_t>(i), base_shape != "SHAPE_BASE"};
    }
    return FaceShapeChoice{};
}

NpcFigure build_animated_character(HumanFigureBuilder& builder, std::string_view name,
                                   const std::array<float, 3>& position, float heading,
                                   const FigurePlacementRecord& placement) {
    if (!builder.read_member)
        figure_builder_fail("Human figure: the play session's disc reader is missing");
    if (builder.graph == nullptr || builder.skeleton == nullptr)
        figure_builder_fail("Human figure: the play session's motion set or skeleton is missing");
    NpcFigure figure;
    figure.name = std::string(name);
    figure.graph = builder.graph;
    figure.registry = builder.registry;

    std::vector<CharacterPart> parts;
    for (const auto& [archive, member] : builder.part_list) {
        const std::vector<std::uint8_t> bytes =
            builder.read_member({"GAMEDATA", "COMMON", archive}, member);
        // The member name doubles as the part's name, from which the hit class is derived further
        // down. These parts carry no morph data and binding 0.
        parts.push_back(CharacterPart{member, read_skm_model(bytes, kFigurePartNodes), nullptr, 0});
    }
    const std::size_t count = parts.size();
    // The session's lists are read by part index below, so each needs at least count entries;
    // extra ones are ignored.
    if (builder.textures.size() < count || builder.textured.size() < count ||
        builder.lod1_textures.size() < count || builder.lod1_parts.size() < count)
        figure_builder_fail("Human figure: the play session has fewer part textures than parts");
    CharacterMorphCurves curves =
        morph_set(builder.morph, static_cast<int>(builder.sex_index), "Human figure");
    // The skeleton and curves are copies, so the builder can be used for further figures. The
    // empty last argument is where the NPC builder passes its bone scales.
    figure.character = std::make_unique<AnimatedCharacter>(
        SkeletonDefinition(*builder.skeleton), *builder.graph, std::move(parts), std::move(curves),
        std::vector<Matrix16>{});
    // Pointers taken into these parts survive the return of the figure: the character sits behind
    // a unique_ptr, so moving the figure does not move the character.
    const std::vector<CharacterPart>& own = figure.character->parts();

    for (std::size_t i = 0; i < count; ++i) {
        figure.textures.push_back(builder.textures[i]);
        figure.textured.push_back(builder.textured[i]);
        figure.lod1_textures.push_back(builder.lod1_textures[i]);
        // Redirection works index by index: a pointer to the template's part 3 is replaced only
        // when it stands at entry 3. Null and pointers to other models pass through unchanged.
        const SkmModel* lod1 = builder.lod1_parts[i];
        // The session's pointer into its template character becomes one into
        // this character's own part.
        if (builder.template_character != nullptr &&
            i < builder.template_character->parts().size() &&
            lod1 == &builder.template_character->parts()[i].mesh)
            lod1 = &own[i].mesh;
        figure.lod1_parts.push_back(lod1);
    }
    // Added once the character exists, so a failure before this point leaves the count as it was.
    builder.parts_built += count;
    figure.replacement_model = builder.replacement_model;

    if (builder.attach_models) {
        // The entries point at the character's meshes, so the attach model is usable only while
        // that character lives.
        std::vector<HitPart> entries;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t part_class = part_hit_class(own[i].name);
            entries.push_back(HitPart{&own[i].mesh, figure.lod1_parts[i], part_class, part_class});
        }
        figure.attach_model = make_actor_attach_model(
            *builder.skeleton, std::move(entries),
            builder.hard_meshes.empty() ? nullptr : &builder.hard_meshes.front(), {});
    }
    finish_figure(figure, *builder.graph, builder.finish, position, heading, placement);
    figure.skeleton_code = builder.skeleton_code;
    figure.human = 1;
    return figure;
}

std::optional<NpcFigure> build_npc_figure(NpcFigureBuilder& builder,
                                          const AppearanceManifest& manifest, std::string_view key,
                                          std::string_view name,
                                          const std::array<float, 3>& position, float heading,
                                          const FigurePlacementRecord& placement) {
    // Tested ahead of the builder's own data, so a manifest without pairs gives an empty result
    // even when the host or archives are null.
    if (manifest.pairs.empty()) return std::nullopt;
    if (builder.host == nullptr || builder.archives == nullptr)
        figure_builder_fail("NPC " + std::string(key) +
                            ": the play session's disc and part archives are missing");
    NpcFigure figure;
    figure.name = std::string(name);

    const std::optional<std::uint8_t> code = manifest.skeleton_code;
    // Code 2 takes the male motion set and 1 the female one. An absent or different code stops
    // here, so below this point code holds a value and the chosen graph is not null.
    if (!code || (*code != 1 && *code != 2) || (*code == 2 && builder.male_graph == nullptr))
        figure_builder_fail("NPC " + std::string(key) +
                            ": 001ae7d0 has no motion set for its skeleton " +
                            manifest.skeleton_name + " (not hosted)");
    if (*code == 1 && builder.female_graph == nullptr)
        figure_builder_fail("NPC " + std::string(key) +
                            ": 001ae7d0 selects FEMALE.SKAS (+3260 1); pass --female-graph");
    // The figure keeps plain pointers, so the motion sets and registries must outlive it.
    figure.graph = *code == 2 ? builder.male_graph : builder.female_graph;
    figure.registry = *code == 2 ? builder.male_registry : builder.female_registry;

    LoadedActorParts loaded = load_actor_parts(*builder.archives, manifest, name);
    // A look none of whose parts is on the disc has nothing to draw (a
    // character of no parts cannot be made).
    if (loaded.meshes.empty()) return std::nullopt;

    // Stays empty when the preset is "BONENOSCALE" or its file is not among the resident ones; the
    // attach model then takes it as no scaling.
    std::vector<Matrix16> bone_scales;
    const std::string bon = manifest.bone_preset + ".BON";
    if (manifest.bone_preset != "BONENOSCALE" && builder.resident_bon_names.contains(bon)) {
        const std::vector<std::uint8_t> bytes =
            read_member(*builder.host, builder.bon_archive, bon);
        bone_scales = bone_scale_matrices(bone_scale_preset(bytes, kBoneScaleMaxNodes));
    }

    // The character gets its own copy of this skeleton; the local one serves the override request
    // and the attach model and need not outlive this call.
    const std::shared_ptr<const SkeletonDefinition> skeleton = read_skeleton_definition(
        read_member(*builder.host, builder.skeleton_archive, manifest.skeleton_name));

    const std::size_t count = loaded.meshes.size();
    // Counted before the character is made, so a later failure does not take it back.
    builder.parts_built += count;
    // Parts with morph binding 1 are the face parts; a figure without them skips the choice of an
    // expression.
    const auto faces = static_cast<std::size_t>(
        std::count_if(loaded.meshes.begin(), loaded.meshes.end(),
                      [](const CharacterPartMesh& m) { return m.morph_binding == 1; }));

    const int sex = manifest_sex(manifest.packing);
    CharacterMorphCurves curves = morph_set(builder.morph, sex, "NPC " + std::string(key));
    std::vector<CharacterPart> parts;
    // Leaves the meshes in loaded moved-from, so the code below takes models from own instead.
    for (CharacterPartMesh& mesh : loaded.meshes) parts.push_back(character_part(std::move(mesh)));
    figure.character = std::make_unique<AnimatedCharacter>(
        SkeletonDefinition(*skeleton), *figure.graph, std::move(parts), std::move(curves),
        std::vector<Matrix16>(bone_scales));
    const std::vector<CharacterPart>& own = figure.character->parts();

    // A sex without a shape table throws only for figures that have face parts. builder.morph can
    // be dereferenced here because morph_set has already thrown on null.
    if (faces > 0) {
        const FaceShapeChoice choice =
            choose_face_shape(*builder.morph, sex, manifest.shape_morph, key);
        figure.character->set_expression(choice.index, choice.deformed);
        // The sex is 0 or 1 by now, since choose_face_shape throws for the rest, so anything but 1
        // prints as FEMALE.
        host_print(*builder.host, "  " + std::string(name) + " faces (00385d40): " +
                                      std::to_string(faces) + " part(s), shape table " +
                                      std::to_string(sex) + " (" + (sex == 1 ? "MALE" : "FEMALE") +
                                      ".BIN), base shape '" + manifest.shape_morph.substr(0, 16) +
                                      "' index " + std::to_string(choice.index) +
                                      (choice.deformed ? " deformed" : " off") + "\n");
    }

    // Holds the position of the first mouth pair in the manifest, not a position in the loaded
    // lists; the loop stops once it is set.
    std::optional<std::uint64_t> mouth;
    for (std::size_t p = 0; p < manifest.pairs.size() && !mouth; ++p)
        if (is_mouth_part_name(manifest.pairs[p].part.key)) mouth = p;
    // Must come before the loop, which indexes all three lists up to count.
    if (loaded.lod1_meshes.size() != count || loaded.part_indices.size() != count ||
        loaded.lod1_mesh_keys.size() != count)
        figure_builder_fail("NPC " + std::string(key) +
                            ": the part loader's lists differ in length");
    for (std::size_t i = 0; i < count; ++i) {
        // A part with no LOD-1 mesh of its own uses its full mesh, which leaves null to mean the
        // mouth. With the mouth at pair 4, the mesh whose part index is 4 gets null.
        const SkmModel* lod1 =
            loaded.lod1_meshes[i] != nullptr ? loaded.lod1_meshes[i] : &own[i].mesh;
        if (mouth && loaded.part_indices[i] == *mouth) {
            // The cleared key is also what the override request and the figure's lod1_names see.
            loaded.lod1_mesh_keys[i].clear();
            lod1 = nullptr;
        }
        figure.lod1_parts.push_back(lod1);
    }
    figure.textures = std::move(loaded.textures);
    figure.textured = std::move(loaded.textured);
    figure.lod1_textures = std::move(loaded.lod1_textures);

    // Comes after the texture lists have moved into the figure, because the replacement pass works
    // on them there.
    if (builder.mods.model_overrides) {
        std::vector<std::uint64_t> deformed;
        if (builder.mods.deformed_parts) {
            // The hook takes CharacterPartMesh values, but the loaded ones were moved into the
            // character, so a temporary list is rebuilt from its parts for this call.
            std::vector<CharacterPartMesh> views;
            for (const CharacterPart& part : own)
                views.push_back(CharacterPartMesh{part.name, part.mesh, part.morph, part.binding});
            deformed = builder.mods.deformed_parts(views, static_cast<unsigned>(sex));
        }
        const CharacterOverrideRequest request = character_override_request(
            skeleton.get(), manifest.skeleton_name, loaded.mesh_keys, loaded.lod1_mesh_keys, deformed,
            own, builder.morph, sex);
        // A null model means the character keeps its own look. The replacement pass is demanded
        // only once a model is returned.
        if (auto model = builder.mods.model_overrides(request)) {
            if (!builder.mods.apply_replacements)
                figure_builder_fail(
                    "NPC " + std::string(key) +
                    ": a mod replaces its model but the mods' replacement pass is missing");
            builder.mods.apply_replacements(*model, figure.textures, figure.textured,
                                            figure.lod1_textures);
            figure.replacement_model = std::move(model);
        }
    }

    if (builder.attach_models) {
        std::vector<HitPart> entries;
        for (std::size_t i = 0; i < count; ++i) {
            // i counts loaded meshes while pair counts manifest entries, so the index is
            // translated here and checked before it is used as a subscript.
            const std::uint64_t pair = loaded.part_indices[i];
            if (pair >= manifest.pairs.size())
                figure_builder_fail("NPC " + std::string(key) +
                                    ": a part outside the manifest's pairs");
            const std::uint8_t part_class = part_hit_class(manifest.pairs[pair].part.key);
            entries.push_back(HitPart{&own[i].mesh, figure.lod1_parts[i], part_class, part_class});
        }
        std::optional<std::pair<HogPath, std::string>> hard;
        // An override with the manifest's hard-mesh key takes precedence, even when the manifest
        // marks that mesh blank, and the first match wins.
        for (const HardMeshOverride& o : builder.hard_mesh_overrides) {
            if (o.key != manifest.hard_mesh.key) continue;
            hard.emplace(o.archive, o.member);
            break;
        }
        const std::string& hard_file = manifest.hard_mesh.files[0];
        // Otherwise the manifest's first file is used, provided the mesh is not blank, the file
        // has a name and it is resident.
        if (!hard && !manifest.hard_mesh.blank && !hard_file.empty() &&
            builder.resident_hard_meshes.contains(hard_file))
            hard.emplace(builder.hard_mesh_archive, hard_file);
        const SkmModel* hard_mesh = nullptr;
        if (hard) {
            // The builder owns the loaded mesh. Each one has its own allocation, so the raw
            // pointer taken next is not disturbed when the vector grows.
            builder.loaded_hard_meshes.push_back(std::make_unique<SkmModel>(read_skm_model(
                read_member(*builder.host, hard->first, hard->second), kFigurePartNodes)));
            hard_mesh = builder.loaded_hard_meshes.back().get();
        }
        figure.attach_model =
            make_actor_attach_model(*skeleton, std::move(entries), hard_mesh, bone_scales);
    }

    finish_figure(figure, *figure.graph, builder.finish, position, heading, placement);
    // The low byte is the code and the high byte marks it as present: 1 becomes 0x0101 and 2
    // becomes 0x0102.
    figure.skeleton_code = static_cast<std::uint16_t>(*code | 0x100u);
    figure.appearance = manifest.packing;
    figure.appearance_at_build = manifest.packing;
    figure.part_pair_indexes = loaded.part_indices;
    // Moved only at the end, because the LOD-1 loop and the override request read these keys in
    // place.
    figure.lod1_names = std::move(loaded.lod1_mesh_keys);
    return figure;
}

}  // namespace tovik
