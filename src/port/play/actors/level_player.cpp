/*
 * Settles what the player looks like, then loads from the disc what is needed to draw and animate
 * that body. read_player_description starts from the command line's skeleton, hard mesh, parts and
 * textures; choose_appearance may pick a manifest instead, and apply_appearance writes its names
 * over those values. The skeleton, part models and textures are read only afterwards, because they
 * are looked up by the names settled there. Missing requirements are thrown and end the step,
 * while a part texture that fails to load is only printed.
 */
#include "level_player.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

#include "animation_clip.h"
#include "disc_image.h"
#include "disc_reading.h"
#include "mod_set.h"
#include "npc_roster.h"
#include "port_settings.h"
#include "skm_model.h"
#include "tdx_decoder.h"

namespace tovik::play {

namespace {

[[noreturn]] void level_player_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// The value the skinned parts are read with.
constexpr std::uint32_t kLevelPlayerPartNodes = 21;
// Compared after blank and absent pairs have been dropped, so it limits the parts drawn and not
// the pairs of a manifest.
constexpr std::size_t kMaxPlayerParts = 32;

DiscPath level_player_common(const std::string& archive) {
    return {"GAMEDATA", "COMMON", archive};
}

// The comparison is exact, case included, unlike the upper-cased key match used to find record 0's
// model.
bool level_player_lists(const std::vector<std::string>& members, const std::string& name) {
    return std::find(members.begin(), members.end(), name) != members.end();
}

// A chosen look with the text its log line shows. Only the level's own record sets record0, which
// ends up as the player's record0_appearance.
struct AppearanceSource {
    AppearanceManifest manifest;
    std::string description;
    bool record0 = false;
};

// The appearance manifest in the skeleton archive's `member`.
AppearanceManifest read_manifest_member(DiscImage& disc, const DiscPath& archive,
                                        const std::string& member, std::string key,
                                        const std::string& name) {
    const DiscReadingScope reading;
    const std::vector<std::uint8_t> bytes = disc.read_hog_member(archive, member);
    // The manifest loader works from a registry, so the member is packed into a registry of one
    // entry under the caller's key.
    const RegistryMember entry{std::move(key), pack_appearance(bytes.data(), bytes.size())};
    return load_appearance_manifest(name, -1, &entry, 1);
}

// The first source that applies wins: a play_as word with a known character, then the level's
// record 0, then the front end's agent block. No value means the command line's parts stay in use.
std::optional<AppearanceSource> choose_appearance(const PlayerLookRequest& request) {
    DiscImage& disc = request.disc;
    const std::string word = settle_play_as_word(request.options, request.frontend);
    if (const std::optional<PlayAsCharacter> row = find_play_as_character(word)) {
        const std::string member(row->skeleton_file);
        return AppearanceSource{read_manifest_member(disc, level_player_common("SKL.HOG"), member,
                                                     registry_key_of(member), member),
                                "PORT-ONLY play_as=" + std::string(row->name) +
                                    " (COMMON/SKL.HOG " + member + ", " +
                                    std::string(row->level_tag) + "'s)"};
    }

    // With a front end its flag decides alone, even when it is false on a level that
    // level_keeps_record0_model names.
    const bool record0_model = request.frontend ? request.frontend->record0_model
                                                : level_keeps_record0_model(request.level);
    if (record0_model) {
        const std::vector<NpcRosterEntry> roster = npc_roster(request.population, 0);
        const auto record0 =
            std::find_if(roster.begin(), roster.end(),
                         [](const NpcRosterEntry& e) { return e.record_index == 0; });
        // Once the record 0 model is asked for there is no falling back to the agent block: a
        // missing record, or one of another kind, ends the pass.
        if (record0 == roster.end() || record0->kind != 1) {
            level_player_fail("001c1e70: app +250 is set but " + request.level +
                              " has no role-1 record 0");
        }
        const std::string model = record0->name;
        // Both sides of the match are reduced to an upper-cased key, so a difference in case
        // between roster and archive does not hide the model.
        const std::string key = mods::upper_ascii(registry_key_of(model));
        std::string folder = request.level;
        std::optional<std::string> member;
        // The level's own archive comes first, so a model present in both places is read from the
        // level's folder. The inner break leaves only the loop over names; the test of member ends
        // the search.
        for (const std::string& place : {request.level, std::string("COMMON")}) {
            for (const std::string& name : disc.hog_index({"GAMEDATA", place, "SKL.HOG"})) {
                if (mods::upper_ascii(registry_key_of(name)) == key) {
                    member = name;
                    break;
                }
            }
            if (member) {
                folder = place;
                break;
            }
        }
        if (!member) {
            level_player_fail("001b5fe0: record 0's model " + model + " is on neither " +
                              request.level + "/SKL.HOG nor COMMON/SKL.HOG");
        }
        // The roster keeps no appearance index for the player's record.
        return AppearanceSource{
            read_manifest_member(disc, {"GAMEDATA", folder, "SKL.HOG"}, *member, key, model),
            "record 0's own model " + model + " (app +250 " +
                (request.frontend ? "from the front end's 002cc820" : "from 002cc8e0 by name") +
                ", 001c1e70; " + folder + "/SKL.HOG " + *member + ")",
            true};
    }

    if (request.frontend != nullptr) {
        const AppearanceBlock& block = request.frontend->agent_block;
        // A block with no byte set counts as no agent look at all.
        if (std::any_of(block.bytes.begin(), block.bytes.end(),
                        [](std::uint8_t b) { return b != 0; })) {
            return AppearanceSource{make_custom_manifest(packing_of_raw_block(block)),
                                    "*(agent + 9a4)"};
        }
    }
    return std::nullopt;
}

// Takes the source by value so that its manifest can be moved into the player at the end. The
// checks throw before the player is changed, so a failed look does not leave it half replaced.
void apply_appearance(const PlayerLookRequest& request, AppearanceSource source,
                      PlayerDescription& player) {
    const AppearanceManifest& manifest = source.manifest;
    if (!manifest.skeleton_code) {
        level_player_fail(
            "Agent appearance: 001ae7d0 has no motion set for the player's skeleton " +
            manifest.skeleton_name + " (not hosted)");
    }
    // Code 1 needs the female motion set, so it is refused unless that graph was loaded.
    if (*manifest.skeleton_code == 1 && !request.female_graph) {
        level_player_fail(
            "Agent appearance: 001ae7d0 selects FEMALE.SKAS for the FEMALE.SKEL player (+3260 1); "
            "pass --female-graph");
    }
    DiscImage& disc = request.disc;
    const std::vector<std::string> manskm = disc.hog_index(level_player_common("MANSKM.HOG"));
    const std::vector<std::string> morph = disc.hog_index(level_player_common("MORPH.HOG"));
    const std::vector<std::string> mantex = disc.hog_index(level_player_common("MANTEX.HOG"));

    // The three lists grow together, so entry i of each belongs to the same drawable part. With
    // pairs 0 and 2 drawable and pair 1 blank, indices holds 0 and 2.
    std::vector<std::pair<std::string, std::string>> parts;
    std::vector<std::string> textures;
    std::vector<std::uint64_t> indices;
    std::string line = "Agent appearance (" + source.description + "):";
    for (std::size_t i = 0; i < manifest.pairs.size(); ++i) {
        const AppearanceManifestPair& pair = manifest.pairs[i];
        if (pair.part.blank) continue;
        const std::string& member = pair.part.files[0];
        // Only the part's first file name is tried, and MANSKM.HOG wins when both archives list
        // it.
        const char* archive = level_player_lists(manskm, member)  ? "MANSKM.HOG"
                              : level_player_lists(morph, member) ? "MORPH.HOG"
                                                                  : nullptr;
        // An absent part is logged and skipped before anything is appended, which keeps the lists
        // aligned.
        if (archive == nullptr) {
            line += " " + member + " (absent)";
            continue;
        }
        parts.emplace_back(archive, member);
        indices.push_back(i);
        // A missing texture still takes its place as an empty name; dropping it would shift later
        // textures onto the wrong parts.
        const std::string texture =
            !pair.texture.blank && level_player_lists(mantex, pair.texture.files[0])
                ? pair.texture.files[0]
                : "";
        textures.push_back(texture);
        line += " " + member + "/" + (texture.empty() ? "-" : texture);
    }
    request.out << line << "\n";
    // The line is printed first, so the log shows which parts were found when 0 or more than 32
    // end the pass.
    if (parts.empty() || parts.size() > kMaxPlayerParts) {
        level_player_fail("Agent appearance: " + std::to_string(parts.size()) + " drawable parts");
    }
    // Without combat a missing hard mesh is tolerated and the player keeps the command line's one.
    if (!manifest.hard_mesh.blank && level_player_lists(manskm, manifest.hard_mesh.files[0])) {
        player.hard_mesh = manifest.hard_mesh.files[0];
    } else if (request.options.combat) {
        level_player_fail(
            "Agent appearance: the hard mesh (slot 2) " + manifest.hard_mesh.key +
            " has no MANSKM.HOG member; 0038e100's attach points without it are not hosted");
    }
    const std::uint8_t set = *manifest.skeleton_code;
    request.out << "Agent model (001b3460): skeleton " << manifest.skeleton_name << ", +3260 "
                << static_cast<unsigned>(set) << " (" << (set == 1 ? "FEMALE.SKAS" : "MALE.SKAS")
                << ", 001ae7d0), hard mesh " << manifest.hard_mesh.key << "\n";
    player.skeleton = manifest.skeleton_name;
    player.parts = std::move(parts);
    player.textures = std::move(textures);
    player.appearance_part_indices = std::move(indices);
    player.record0_appearance = source.record0 ? 1 : 0;
    // The manifest reference above points into source, so this move has to stay after its last
    // use.
    player.agent_appearance = std::move(source.manifest);
}

}  // namespace

// A front end hides the settings file completely, even when its word is "off". The file is loaded
// even if --play-as then replaces its word.
std::string settle_play_as_word(const PlayOptions& options, const FrontendPlayerLook* frontend) {
    std::string word = "off";
    if (frontend != nullptr) {
        word = frontend->play_as;
    } else if (!options.port_settings.empty()) {
        word = load_port_settings(std::filesystem::path(options.port_settings)).play_as();
    }
    if (options.play_as) word = *options.play_as;
    return word;
}

// Whole names are compared after upper-casing: "italy" matches, while "ITALY2" would not.
bool level_keeps_record0_model(std::string_view level) {
    const std::string name = mods::upper_ascii(level);
    return name == "ITALY" || name == "KYRGSTAN" || name == "CHECHNYA" || name == "MNTNEGR1";
}

PlayerDescription read_player_description(const PlayerLookRequest& request) {
    const PlayOptions& options = request.options;
    DiscImage& disc = request.disc;
    PlayerDescription player;
    player.skeleton = options.skeleton;
    player.hard_mesh = options.hard_mesh;
    for (const PlayPart& part : options.parts) player.parts.emplace_back(part.archive, part.member);
    player.textures = options.textures;

    if (std::optional<AppearanceSource> source = choose_appearance(request)) {
        apply_appearance(request, std::move(*source), player);
    }

    // The skeleton, and the male one's node count for the male clips.
    const DiscPath skeletons = level_player_common("SKEL.HOG");
    const auto read_skeleton = [&](const std::string& member) {
        const DiscReadingScope reading;
        return read_skeleton_definition(disc.read_hog_member(skeletons, member));
    };
    player.skeleton_definition = read_skeleton(player.skeleton);
    // The clips below are read with the male count whichever skeleton the player wears. MALE.SKEL
    // is read separately only when the definition just loaded is another one.
    player.male_bone_count =
        player.skeleton == "MALE.SKEL"
            ? static_cast<std::uint32_t>(player.skeleton_definition->nodes.size())
            : static_cast<std::uint32_t>(read_skeleton("MALE.SKEL")->nodes.size());

    const DiscPath clip_archive = level_player_common("SKA.HOG");
    for (const AnimationGraphNode& node : request.male_graph.graph.nodes()) {
        // Several graph nodes can share a leaf key, so a clip already in the library is not read
        // again.
        if (node.kind > 1 || player.clips.count(node.leaf.key) != 0) continue;
        const DiscReadingScope reading;
        player.clips.emplace(node.leaf.key,
                             read_animation_clip(disc.read_hog_member(clip_archive, node.leaf.key),
                                                 player.male_bone_count));
    }

    for (const auto& [archive, member] : player.parts) {
        const DiscReadingScope reading;
        player.part_records.push_back(
            CharacterPart{member,
                          read_skm_model(disc.read_hog_member(level_player_common(archive), member),
                                         kLevelPlayerPartNodes),
                          nullptr, 0});
    }

    const std::size_t count = player.parts.size();
    // The command line may name fewer textures than parts: 3 parts with 1 texture become 3 names,
    // the last two empty. Surplus names are kept, but the loop below stops at the part count.
    player.textures.resize(std::max(player.textures.size(), count));
    player.part_textures.assign(count, Texture{});
    player.textured.assign(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& name = player.textures[i];
        if (name.empty()) continue;
        try {
            player.part_textures[i] =
                decode_tdx(disc.read_hog_member(level_player_common("MANTEX.HOG"), name));
            // Reached only when decoding succeeded, so after an error the flag stays false beside
            // the default texture.
            player.textured[i] = true;
        } catch (const std::exception& e) {
            request.out << "Part texture " << name << ": " << e.what() << "\n";
        }
    }
    return player;
}

}  // namespace tovik::play
