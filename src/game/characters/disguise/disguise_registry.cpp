/*
 * Dresses the local player in a disguise from the appearance registry and keeps the character
 * archives in step with the new look. A call merges the registry member's packing into the
 * player's live packing, brings in the meshes and texture mappings the merged look names, and then
 * collects the names still in use before it drops what belonged to the old look. After that it
 * unpacks the changed packing, builds a part mesh cache from it and hands that to
 * install_player_look. The attach slots come last, since they are recomputed on the player's
 * character and compared with the slots of the previous hard mesh.
 */
#include "disguise_registry.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace tovik {

namespace {

const HogPath kManSortPath{"GAMEDATA", "FRONTEND", "MANSORT2.TXT"};

std::string hex(std::uint32_t value) {
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

// Position 14 holds the variant digit of a texture name: the texture map keeps a second entry
// under the name with '1' there. The write is unchecked, so callers first make sure the name is
// longer than 14 characters.
std::string with_char14(std::string name, char c) {
    name[14] = c;
    return name;
}

// A name without a dot comes back whole, because find then returns npos and substr takes
// everything; "ABC.SKM" gives "ABC".
std::string cut_at_dot(std::string_view name) {
    return std::string(name.substr(0, name.find('.')));
}

bool begins_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// Merges the member's look over the player's packing; any error is told
// with the report so far and the body's name.
AppearanceReading read_disguise_over_player(AppearancePacking& working, AppearancePacking& disguise,
                                            BodyBackup& backup, const std::string& report,
                                            const std::string& body) {
    // The merge writes into `working`, the player's live packing, and into `backup`. The rethrown
    // error is always a runtime_error, so a caller can't tell the original exception type apart.
    try {
        return read_appearance_manifest(working, disguise, backup);
    } catch (const std::exception& error) {
        throw std::runtime_error(report + " on the player's " + body + " packing: " + error.what());
    }
}

// Tallies for the report line; no decision depends on them. `dropped` is shared by the mesh and
// the texture release.
struct Counts {
    std::size_t loaded = 0;
    std::size_t absent = 0;
    std::size_t textures_loaded = 0;
    std::size_t dropped = 0;
};

// Makes each mesh the new look names resident unless a level archive or a
// resident part already serves it.
void load_disguise_meshes(CharacterArchives& archives, const AppearanceReading& reading,
                          Counts& counts) {
    for (const AppearancePartFiles& record : reading.part_files) {
        if (record.blank) continue;
        // Either source is enough. A mesh of the level's own archive must not get a resident copy
        // as well, and a resident part left from an earlier look is used again instead of being
        // added twice.
        bool served = false;
        for (const HogMemberRef& ref : archives.skm_members)
            served = served || skm_member_variant(record.key, ref.member).has_value();
        for (const ResidentPart& part : archives.resident_parts)
            served = served || skm_member_variant(record.key, part.key.files[0]).has_value();
        if (served) continue;
        if (archives.manskm_members.contains(record.files[0])) {
            // The second file is optional: a mesh with just its first file becomes resident with
            // no LOD-1 member.
            std::optional<std::string> lod1;
            if (archives.manskm_members.contains(record.files[1])) lod1 = record.files[1];
            add_resident_part(archives.resident_parts, record, record.files[0], lod1);
            ++counts.loaded;
        } else {
            // A missing mesh is counted and passed over here; the update throws later if the whole
            // look resolves to no parts.
            ++counts.absent;
        }
    }
}

// Maps each texture the new look names; a mapping only ever adds.
void load_disguise_textures(CharacterArchives& archives, const AppearanceReading& reading,
                            Counts& counts) {
    const std::vector<AppearancePartFiles>& records = reading.texture_files;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const AppearancePartFiles& record = records[i];
        const std::string& name = record.key;
        // An existing mapping wins, including one added earlier in this loop, so a texture named
        // by several pairs is handled once.
        if (archives.texture_map.contains(name)) continue;
        // The scan runs through the whole list without stopping, so the last member of each kind
        // is kept: variant 0 in `lod0`, any other variant in `other`.
        const HogMemberRef* lod0 = nullptr;
        const HogMemberRef* other = nullptr;
        for (const HogMemberRef& ref : archives.npctex_members) {
            const auto variant = tdx_member_variant(name, ref.member);
            if (!variant) continue;
            (*variant == 0 ? lod0 : other) = &ref;
        }
        // Each variant stands in for the other. With just a variant 0 member, both the plain name
        // and its '1' name lead to that member; with just the other one, both lead there instead.
        // These mappings are not counted as loaded.
        if (lod0 != nullptr || other != nullptr) {
            archives.texture_map.try_emplace(name, lod0 != nullptr ? *lod0 : *other);
            if (name.size() > 14)
                archives.texture_map.try_emplace(with_char14(name, '1'),
                                                 other != nullptr ? *other : *lod0);
            continue;
        }
        if (record.blank) {
            // A blank texture is accepted as the terminator alone, which is the last record when
            // there are more records than pairs: with 12 pairs and 13 records, the thirteenth. The
            // test compares names, so a blank record sharing that name passes too.
            const bool terminator =
                name == records.back().key && records.size() > reading.pair_count;
            if (!terminator)
                throw std::runtime_error("00403a20: the disguised part texture " + name +
                                         " is blank (texture-cache entry 0's handles are not "
                                         "tracked)");
            continue;
        }
        // Here the '1' name is mapped only when its own file exists; the first file does not stand
        // in for it. A texture found in neither archive stays unmapped and raises nothing.
        if (archives.mantex_members.contains(record.files[0])) {
            archives.texture_map.try_emplace(name,
                                             HogMemberRef{archives.mantex_path, record.files[0]});
            if (name.size() > 14 && archives.mantex_members.contains(record.files[1]))
                archives.texture_map.try_emplace(
                    with_char14(name, '1'), HogMemberRef{archives.mantex_path, record.files[1]});
            ++counts.textures_loaded;
        }
    }
}

// The mesh and texture names every look still worn uses. False when a
// figure without a packing leaves the texture names incomplete.
bool names_in_use(const LookSession& session, const AppearancePacking& player_packing,
                  const std::string& report, std::set<std::string>& meshes,
                  std::set<std::string>& textures) {
    // The player's packing is already merged when this runs, so these are the new look's names and
    // not the old one's.
    collect_packing_names(meshes, textures, player_packing);
    bool complete = true;
    for (const std::shared_ptr<PlayFigure>& figure : session.figures) {
        if (!figure) continue;
        const NpcFigure& npc = figure->figure;
        // A nonzero written flag on the first pair's part marks a figure that carries a packing,
        // from which both kinds of names can be read.
        if (npc.appearance.written[pair_part_offset(0)] != 0) {
            try {
                collect_packing_names(meshes, textures, npc.appearance);
            } catch (const std::exception& error) {
                throw std::runtime_error(report + ": the parts NPC " + npc.name +
                                         " wears: " + error.what());
            }
            continue;
        }
        // Without a packing, the figure's mesh names can still be taken from its character's
        // parts, but its textures can't be known. The false result makes the caller keep the old
        // textures, since this figure may be using one.
        complete = false;
        if (npc.character) {
            for (const CharacterPart& part : npc.character->parts())
                meshes.insert(cut_at_dot(part.name));
        }
    }
    return complete;
}

void release_old_meshes(CharacterArchives& archives, const AppearanceReading& reading,
                        const std::set<std::string>& meshes, Counts& counts) {
    // Goes through the names saved from the old look. Just the resident list is touched, so a mesh
    // served by the level's archive has nothing to release and is passed over without being
    // counted.
    for (const std::string& name : reading.backup_part_names) {
        if (meshes.contains(name)) continue;
        const AppearancePartFiles key = part_files_of_name(name);
        auto& list = archives.resident_parts;
        // Matches on the first file with the same test load_disguise_meshes uses, so a part is
        // found here under the rule that kept it from being loaded twice.
        const auto found = std::find_if(list.begin(), list.end(), [&](const ResidentPart& part) {
            return skm_member_variant(key.key, part.key.files[0]).has_value();
        });
        if (found == list.end()) continue;
        list.erase(found);
        ++counts.dropped;
    }
}

void release_old_textures(CharacterArchives& archives, const AppearanceReading& reading,
                          const std::set<std::string>& textures, Counts& counts) {
    // Removes a mapping only when it points into the mantex archive. Mappings to the level's
    // npctex members stay, whichever look brought them in. The result tells whether an entry went.
    auto remove_mantex_entry = [&archives](const std::string& name) {
        const auto entry = archives.texture_map.find(name);
        if (entry == archives.texture_map.end() || entry->second.path != archives.mantex_path)
            return false;
        archives.texture_map.erase(entry);
        return true;
    };
    for (const std::string& name : reading.backup_texture_names) {
        if (name.empty() || textures.contains(name)) continue;
        if (!remove_mantex_entry(name)) continue;
        ++counts.dropped;
        // The '1' entry goes along with its plain name and is not counted again. A name that
        // already has '1' at position 14 is itself that entry, so there is nothing more to remove.
        if (name.size() > 14 && name[14] != '1') remove_mantex_entry(with_char14(name, '1'));
    }
}

// The hard mesh's file: the last LOD-0 member of the level's SKM list that
// matches its key, else the last resident part that does.
std::optional<HogMemberRef> hard_mesh_file(const CharacterArchives& archives,
                                           const AppearancePartFiles& hard) {
    std::optional<HogMemberRef> found;
    for (const HogMemberRef& ref : archives.skm_members) {
        const auto variant = skm_member_variant(hard.key, ref.member);
        // The loop goes on after a match, which is what makes the last member win; variant 1 is
        // skipped because attach points are taken from the LOD-0 mesh.
        if (variant && *variant != 1) found = ref;
    }
    if (found) return found;
    for (const ResidentPart& part : archives.resident_parts) {
        if (skm_member_variant(hard.key, part.key.files[0]))
            found = HogMemberRef{archives.manskm_path, part.member};
    }
    return found;
}

// Recomputes the player's attach slots on a new hard mesh; returns the
// report's note.
std::string recompute_attach_slots(LookSession& session, const std::string& hard_name,
                                   const std::optional<HogMemberRef>& file) {
    PlayerLook& player = session.player;
    if (!file)
        throw std::runtime_error("0038e100: the disguise's hard mesh " + hard_name +
                                 " has no mesh (its attach points are not hosted)");
    if (player.character == nullptr)
        throw std::runtime_error("0038e100: the player has no skeleton to attach to.");
    const CharacterMeshHost& host = session_host(session);
    const std::vector<std::uint8_t> bytes =
        host_slot(host.read_member, kCharacterMeshBundle, "read_member")(file->path, file->member);
    // Models are appended and earlier ones kept. Each has its own allocation, so growing the list
    // doesn't move a model that hard_mesh_model already points to.
    player.hard_mesh_models.push_back(
        std::make_unique<SkmModel>(read_skm_model(bytes, kFigurePartNodes)));
    const SkmModel& model = *player.hard_mesh_models.back();

    // One inverse bind matrix per bone, in the order of the skeleton's bind pose.
    std::vector<ConsoleMatrix> inverse_binds;
    for (const SkeletonBindBone& bone : skeleton_bind_pose(player.character->skeleton()))
        inverse_binds.push_back(bone.inverse_bind);
    AttachSet slots{};
    compute_attach_points(model.chunks, inverse_binds, BoneScales{}, slots);

    // The caller has checked that attach_model exists and that its slots are present; this
    // dereference relies on it.
    ActorAttachModel& attach = *player.attach_model;
    std::size_t written = 0;
    std::size_t identical = 0;
    // The comparison has to come before the old slots are overwritten below. Two empty slots count
    // as identical, so a mesh that fills 7 slots can still report 10 / 10.
    for (std::size_t i = 0; i < kAttachSlotCount; ++i) {
        if (slots[i].present != 0) ++written;
        if (attach_slot_equal(slots[i], attach.slots[i])) ++identical;
    }
    attach.slots = slots;
    attach.slots_present = true;
    player.hard_mesh_model = &model;
    if (session.combat != nullptr) {
        // Combat gets a copy with each slot marked present, while the player's own attach model
        // keeps the computed flags. Actor 0 is the player, as in install_player_look.
        AttachSet marked = slots;
        for (AttachSlot& slot : marked) slot.present = 1;
        session.combat->set_attach_slots(0, marked);
    }
    // hard_mesh_name still holds the previous mesh here; the caller renames it after this returns.
    return " (0038e100 on " + file->member + ": " + std::to_string(written) + " slots written, " +
           std::to_string(identical) + " / 10 identical to " + player.hard_mesh_name + "'s)";
}

}  // namespace

std::vector<std::uint8_t> read_man_sort_file(const LookSession& session) {
    const CharacterMeshHost& host = session_host(session);
    return host_slot(host.read_file, kCharacterMeshBundle, "read_file")(kManSortPath);
}

ManSortResult man_sort_lookup(LookSession& session, const AppearancePacking& packing) {
    // The parsed table stays in the session, so the disc is read on the first lookup and again
    // only while the table is still empty.
    if (session.man_sort_table.empty()) {
        const std::vector<std::uint8_t> bytes = read_man_sort_file(session);
        session.man_sort_table = parse_man_sort_table(bytes.data(), bytes.size());
    }
    const std::vector<ManSortPair> pairs = man_sort_pairs(packing);
    return man_sort(pairs.data(), pairs.size(), session.man_sort_table.data(),
                    session.man_sort_table.size());
}

void collect_packing_names(std::set<std::string>& meshes, std::set<std::string>& textures,
                           const AppearancePacking& packing) {
    const AppearanceManifest manifest = unpack_manifest_parts(std::string(), packing);
    meshes.insert(manifest.hard_mesh.key);
    for (const AppearanceManifestPair& pair : manifest.pairs) {
        meshes.insert(pair.part.key);
        textures.insert(pair.texture.key);
    }
    if (manifest.terminator_texture) textures.insert(manifest.terminator_texture->key);
}

// `caller` is an address used in messages alone. A false result comes from a player in parts of
// its own or an empty table entry, both before anything is merged; a missing disguise table
// throws.
bool disguise_registry_update(LookSession& session, std::int32_t disguise_index,
                              std::uint32_t caller) {
    if (!session.disguise_table)
        throw std::runtime_error("unhosted(0x" + hex(caller) +
                                 "): cMan_AddDisguise 00391020 without the appearance registry "
                                 "(00407830's packings; --mission-scripts)");
    // A player dressed in parts of its own has no look of the level's for
    // the equipment screen's disguise either: it keeps its parts, and one
    // line says why, as at the level's start.
    AppearanceManifest* dressed = nullptr;
    // Just the mismatch is turned into a report line; other errors from player_body go on to the
    // caller.
    try {
        dressed = &player_body(session);
    } catch (const PlayerAppearanceMismatch& mismatch) {
        host_print(session_host(session), "cMan::AddDisguise (00391020 from " + hex(caller) +
                                              "): NOT applied: " + mismatch.what() + "\n");
        return false;
    }
    AppearanceManifest& body = *dressed;
    // Copies, because `body` is replaced as a whole further down: the name is needed to unpack the
    // packing again and the skeleton name to check that it stayed the same. `packing`, by
    // contrast, refers to the live data inside `body`.
    const std::string body_name = body.key;
    const std::string skeleton_slot = body.skeleton_name;
    AppearancePacking& packing = body.packing;
    const int shape_table = manifest_sex(packing);
    const DisguiseEntry entry =
        session.disguise_table->entry(static_cast<std::uint8_t>(shape_table), disguise_index);
    std::ostringstream report;
    report << "cMan::AddDisguise (00391020 from " << hex(caller) << "): table +f8[" << shape_table
           << "][" << disguise_index << "]";
    const CharacterMeshHost& host = session_host(session);
    if (!entry.present) {
        host_print(host, report.str() + " is null: no disguise\n");
        return false;
    }
    if (entry.member >= session.registry.size())
        throw std::runtime_error(report.str() + ": the disguise table names member " +
                                 std::to_string(entry.member) + " of " +
                                 std::to_string(session.registry.size()) + ".");
    RegistryMember& member = session.registry[entry.member];
    report << " = " << member.key;
    // This result is dropped; the sort the player keeps is taken from the merged packing below.
    man_sort_lookup(session, packing);
    // Taken before the merge, which edits `packing` in place, so that the report can tell whether
    // the look changed.
    const AppearancePacking before = packing;

    PlayerLook& player = session.player;
    const AppearanceReading reading = read_disguise_over_player(
        packing, member.packing, player.body_backup, report.str(), body_name);
    CharacterArchives& archives = session_archives(session);
    mesh_cache_load(archives, reading.introduced_names);

    Counts counts;
    load_disguise_meshes(archives, reading, counts);
    load_disguise_textures(archives, reading, counts);

    // The names in use are gathered after the merge and before either release, so a part shared by
    // the old and new looks, or worn by an NPC, is kept.
    std::set<std::string> meshes;
    std::set<std::string> textures;
    const bool textures_complete = names_in_use(session, packing, report.str(), meshes, textures);
    release_old_meshes(archives, reading, meshes, counts);
    if (textures_complete) release_old_textures(archives, reading, textures, counts);

    player.man_sort = man_sort_lookup(session, packing);
    // The new manifest is complete before it is assigned, so reading `packing` out of the `body`
    // being replaced works; afterwards the reference sees the new manifest's packing.
    body = unpack_manifest_parts(body_name, packing);
    // The character keeps its skeleton and morph curves through a disguise, so a look that needs
    // another skeleton or shape table is refused before it is installed.
    if (body.skeleton_name != skeleton_slot)
        throw std::runtime_error("0038c920: the disguise changed the player's skeleton slot to " +
                                 body.skeleton_name + " (003aa160 is not run again)");
    const int new_shape = manifest_sex(body.packing);
    if (new_shape != player.shape_table)
        throw std::runtime_error(
            "0038c920: the disguise changed the player's shape table (its morph curves are "
            "kept; not hosted)");
    const bool unchanged =
        body.packing.block == before.block && body.packing.written == before.written;

    // The shape table is passed on as a hint only when it is 0 or 1; any other value leaves the
    // hint empty.
    std::optional<std::uint8_t> hint;
    if (player.shape_table <= 1) hint = player.shape_table;
    PartMeshCache cache = load_mesh_cache(archives, body, hint);
    if (cache.meshes.empty())
        throw std::runtime_error("0038c920: the disguised packing resolves no parts");
    // Copied first, because the cache is moved into install_player_look on the next line.
    const std::string cache_report = cache.report;
    install_player_look(session, std::move(cache), body.skeleton_name, 1, true);

    const std::string& hard_name = reading.hard_mesh.key;
    std::string note;
    // The stored name may be a file member with an extension or a bare key, so it is cut at the
    // dot before comparing. With the same hard mesh the attach slots stay as they are.
    if (cut_at_dot(player.hard_mesh_name) != hard_name) {
        const std::optional<HogMemberRef> file = hard_mesh_file(archives, reading.hard_mesh);
        if (player.attach_model && player.attach_model->slots_present)
            note = recompute_attach_slots(session, hard_name, file);
        // Without a file the bare key is stored. That is reached only when there were no attach
        // slots to recompute, since recompute_attach_slots throws on a missing file.
        player.hard_mesh_name = file ? file->member : hard_name;
    }

    report << ": " << (unchanged ? "the look is unchanged (worn already), " : "")
           << player.character->parts().size() << " parts, +23c0 " << reading.pair_count
           << ", hard mesh " << hard_name << note << "; 00390940 lookups"
           << listed_names(reading.introduced_names) << "; 00404750 " << reading.part_files.size()
           << " (" << counts.loaded << " loaded, " << counts.absent << " absent), 00403a20 "
           << reading.texture_files.size() << " (" << counts.textures_loaded
           << " loaded); old look released " << reading.backup_texture_names.size() << " / "
           << reading.backup_part_names.size() << " (" << counts.dropped
           << " dropped); +2c14 freed;" << cache_report << "\n";
    host_print(host, report.str());
    return true;
}

std::int32_t disguise_index_of_key(std::uint32_t key) {
    // The mask drops the top bit, so 0x83000000 gives client 3 and index 2. Clients 0 and 1 both
    // get index 0.
    const auto client = static_cast<std::int32_t>((key >> 24) & 0x7Fu);
    return client == 0 ? 0 : client - 1;
}

std::uint32_t local_disguise_key(std::optional<std::uint32_t> lan_key,
                                 const std::vector<RosterRecord>& roster) {
    // A LAN key is taken even when it is 0; the roster is searched only when there is none.
    if (lan_key) return *lan_key;
    for (const RosterRecord& record : roster) {
        if (record.record_number == 0) return record.key;
    }
    return 0;
}

std::string level_disguise_not_applied(std::string_view level_folder, std::size_t count) {
    return "cMan::AddDisguise (001c1e70): " + std::string(level_folder) + " has " +
           std::to_string(count) +
           " DISGUISE_ skeletons; NOT applied: the appearance registry (00407830's packings) is "
           "built with --mission-scripts only (PORT-ONLY gap)\n";
}

void level_start_disguise(LookSession& session, std::string_view level_folder,
                          const std::vector<std::string>& skeleton_members,
                          std::uint32_t local_key) {
    // The members are only counted, to decide whether the level has disguises and for the
    // messages; which disguise is worn comes from `local_key`.
    const auto count =
        std::count_if(skeleton_members.begin(), skeleton_members.end(),
                      [](const std::string& name) { return begins_with(name, "DISGUISE"); });
    if (count == 0) return;
    if (!session.disguise_table) {
        host_print(session_host(session),
                   level_disguise_not_applied(level_folder, static_cast<std::size_t>(count)));
        return;
    }
    // A player dressed in parts of its own (a level played without the front
    // end's agent) has no look of the level's to put the disguise over: the
    // level plays on in the player's own parts, and one line says why.
    try {
        // Called for its exception alone, so that the line printed can name the level and its
        // member count, which the update doesn't know.
        player_body(session);
    } catch (const PlayerAppearanceMismatch& mismatch) {
        host_print(session_host(session), "cMan::AddDisguise (001c1e70): " + std::string(level_folder) + " has " +
                                              std::to_string(count) + " DISGUISE_ skeletons; NOT applied: " +
                                              mismatch.what() + "\n");
        return;
    }
    disguise_registry_update(session, disguise_index_of_key(local_key), kLevelStartDisguiseCaller);
}

}  // namespace tovik
