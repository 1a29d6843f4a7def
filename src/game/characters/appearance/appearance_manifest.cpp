/*
 * Turns packed looks into lists of mesh and texture files, and merges variants and disguises into
 * such looks. A packed look is a run of part/texture pairs closed by a terminator pair and a
 * sentinel pair, so adding a pair must keep those two behind it. Loading copies a registry look,
 * merges the chosen variant and unpacks the result into file records. The disguise path instead
 * changes the caller's packing in place and keeps the replaced look in a BodyBackup, whose saved
 * flag links the calls: merging leaves it set, while reading and restoring clear it.
 */
#include "appearance_manifest.h"

#include <algorithm>

namespace tovik {
namespace {

// The longest key accepted is therefore 30 characters.
constexpr std::size_t kRegistryKeyLimit = 31;

bool is_zero_key(const AppearanceKey& key) {
    return std::all_of(key.begin(), key.end(), [](std::uint8_t b) { return b == 0; });
}

// The form starts at byte 6 of the key. The comparison has no bound of its own, so `form` must not
// exceed the 10 bytes left in a 16-byte key.
bool has_form(const AppearanceKey& key, std::string_view form) {
    return std::equal(form.begin(), form.end(), key.begin() + 6);
}

// Category and slot (bytes 1..5) of two keys.
bool same_category_and_slot(const AppearanceKey& a, const AppearanceKey& b) {
    // Byte 0 is left out, so two keys that differ in their sex marker still count as the same
    // place on the body.
    return std::equal(a.begin() + 1, a.begin() + 6, b.begin() + 1);
}

// Only ASCII letters change, whatever the locale; other bytes pass through.
std::string folded_upper(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return result;
}

bool begins_with(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// Opens a slot for a new pair at the end of the table: the terminator and the
// sentinel pair move down one pair.
void append_pair_slot(AppearancePacking& packing, std::uint64_t& pair_count) {
    // The sentinel has to move before the terminator, or the terminator would overwrite it. With 5
    // pairs, 6 goes to 7, then 5 goes to 6, which leaves slot 5 for the new pair and a count of 6.
    move_manifest_name(packing, pair_part_offset(pair_count + 2), pair_part_offset(pair_count + 1));
    move_manifest_name(packing, pair_texture_offset(pair_count + 2),
                       pair_texture_offset(pair_count + 1));
    move_manifest_name(packing, pair_part_offset(pair_count + 1), pair_part_offset(pair_count));
    move_manifest_name(packing, pair_texture_offset(pair_count + 1),
                       pair_texture_offset(pair_count));
    ++pair_count;
}

// The first pair below `limit` whose part key has the category and slot of
// `key`, or `limit` when none has.
std::uint64_t find_matching_pair(const AppearancePacking& packing, const AppearanceKey& key,
                                 std::uint64_t limit) {
    for (std::uint64_t w = 0; w < limit; ++w) {
        if (same_category_and_slot(read_manifest_key(packing, pair_part_offset(w)), key)) return w;
    }
    // `limit` is also the index of the slot that append_pair_slot opens when `limit` is the pair
    // count, so callers can write to the result without searching again.
    return limit;
}

// Writes the default hard mesh key, of the block's sex, when the block has no
// hard mesh key.
void default_hard_mesh(AppearancePacking& packing) {
    const AppearanceKey hard = read_manifest_key(packing, kHardMeshOffset);
    if (std::equal(hard.begin() + 1, hard.begin() + 5, "HARD")) return;
    AppearanceKey fallback = key_of_name("_HARD_DEF_DEFA0");
    // Sex 0 takes the '2' marker; both male and undetermined looks take '1'.
    fallback[0] = manifest_sex(packing) == 0 ? '2' : '1';
    write_manifest_name(packing, kHardMeshOffset, fallback);
}

// Texture records from pair 0 up to the first all-zero texture key.
std::vector<AppearancePartFiles> texture_records(const AppearancePacking& packing) {
    std::vector<AppearancePartFiles> textures;
    for (std::size_t t = 0; t < kAppearancePairCount; ++t) {
        const AppearanceKey key = read_manifest_key(packing, pair_texture_offset(t));
        // The list ends at an empty texture and not at the pair count, so a texture carried by the
        // terminator pair is collected too.
        if (is_zero_key(key)) break;
        textures.push_back(texture_files_of_key(key));
    }
    return textures;
}

// Rebuilds the file lists and names of `manifest` from its own packing. The key, tone and variant
// are left to the caller. A failure can leave the manifest partly filled, since fields are
// assigned as the checks go along.
void unpack_into(AppearanceManifest& manifest, bool substitute_hard_mesh) {
    AppearancePacking& packing = manifest.packing;
    std::vector<AppearancePartFiles> textures = texture_records(packing);
    if (substitute_hard_mesh) default_hard_mesh(packing);
    manifest.hard_mesh = part_files_of_key(read_manifest_key(packing, kHardMeshOffset));
    const std::uint64_t n = manifest_pair_count(packing);
    // Each part needs a texture at its own index, and this check keeps textures[i] within range in
    // the loop below.
    if (textures.size() < n) appearance_error("a part has no texture slot");
    manifest.pairs.clear();
    for (std::uint64_t i = 0; i < n; ++i) {
        manifest.pairs.push_back(
            {part_files_of_key(read_manifest_key(packing, pair_part_offset(i))), textures[i]});
    }
    // One texture beyond the parts is allowed and belongs to the terminator. With 10 parts, 10
    // textures leave terminator_texture empty, 11 put the last one there, and 12 fail.
    if (textures.size() > n + 1) appearance_error("textures continue past the terminator pair");
    manifest.terminator_texture.reset();
    if (textures.size() == n + 1) manifest.terminator_texture = textures.back();
    manifest.bone_preset = key_text(read_manifest_key(packing, kBonePresetOffset));
    manifest.shape_morph = key_text(read_manifest_key(packing, kShapeMorphOffset));
    manifest.skeleton_name = key_text(read_manifest_key(packing, kSkeletonNameOffset));
    manifest.skeleton_code = skeleton_code(manifest.skeleton_name);
}

// The new look (bytes 10..13) of the wearer's hair key under the disguise's
// hat, or none when the hair stays as it is.
std::optional<std::string_view> hair_look_under_hat(const AppearancePacking& working,
                                                    const AppearancePacking& disguise,
                                                    int disguise_hat) {
    const AppearanceKey hat =
        read_manifest_key(disguise, pair_part_offset(static_cast<std::size_t>(disguise_hat)));
    const bool blank = has_form(hat, "BLA");
    const int wearer_hat = find_manifest_slot(working, "HAT-_");
    // Hair is at its full look when the wearer has no hat, or one whose own look is HAIR. A blank
    // disguise hat then changes nothing, and a real one switches the hair to its HAT- look.
    if (wearer_hat == -1) {
        if (blank) return std::nullopt;
        return "HAT-";
    }
    const AppearanceKey worn =
        read_manifest_key(working, pair_part_offset(static_cast<std::size_t>(wearer_hat)));
    if (std::equal(worn.begin() + 10, worn.begin() + 14, "HAIR")) {
        if (blank) return std::nullopt;
        return "HAT-";
    }
    // Here the wearer's hat already shapes the hair. A blank disguise hat brings back the full
    // HAIR look, while a real one leaves the hair as it is.
    if (blank) return "HAIR";
    return std::nullopt;
}

}  // namespace

std::string registry_key_of(std::string_view member_name) {
    // The explicit length of 2 is needed because the set starts with a NUL, which would otherwise
    // end the literal and leave nothing to search for.
    const auto end = member_name.find_first_of(std::string_view("\0.", 2));
    const std::string_view key =
        member_name.substr(0, end == std::string_view::npos ? member_name.size() : end);
    if (key.size() >= kRegistryKeyLimit)
        appearance_error("registry key of 31 or more characters is unterminated");
    return std::string(key);
}

// Only bounds are checked here. An entry of an empty row comes back with `present` false, so the
// caller has to test that before using `member`.
DisguiseEntry DisguiseTable::entry(std::uint8_t row, int column) const {
    if (row > 1) {
        appearance_error(
            "the disguise table read for 004067e0 kind 2 (+118.., past g_AgentPartCache +f8 / "
            "+108)");
    }
    if (column < 0 || column > 3)
        appearance_error("the disguise table read outside the four entries of a row");
    return rows[row][static_cast<std::size_t>(column)];
}

// The key is cut at its extension and upper-cased before an exact comparison, so registry keys
// must be stored in upper case to be found, and the first match wins. A negative variant number
// asks for the plain look with its blank pairs removed; zero or more goes through the variant
// merge.
AppearanceManifest load_appearance_manifest(std::string_view key, int variant_number,
                                            const RegistryMember* registry,
                                            std::size_t registry_count) {
    AppearanceManifest manifest;
    manifest.key = folded_upper(registry_key_of(key));
    const RegistryMember* member = nullptr;
    for (std::size_t i = 0; i < registry_count; ++i) {
        if (registry[i].key == manifest.key) {
            member = &registry[i];
            break;
        }
    }
    if (member == nullptr) {
        appearance_error("manifest " + manifest.key +
                         " is not in the mission registry (COMMON/SKL.HOG fallback not supported)");
    }
    manifest.packing = member->packing;
    // The tone is read before any variant is merged, so it remains that of the registry look even
    // if the variant recolours the textures.
    manifest.tone = manifest_tone(manifest.packing);
    if (variant_number < 0) {
        remove_blank_pairs(manifest.packing);
    } else {
        const std::uint64_t n = manifest_pair_count(manifest.packing);
        // The full name is compared, extension included, because manifest.key has already lost its
        // ".SKL".
        if (folded_upper(key) == "PC_MALE.SKL") {
            // The terminator and sentinel pairs come first: the look has no pairs.
            for (std::uint64_t k = 0; k < 2; ++k) {
                move_manifest_name(manifest.packing, pair_part_offset(k), pair_part_offset(n + k));
                move_manifest_name(manifest.packing, pair_texture_offset(k),
                                   pair_texture_offset(n + k));
            }
        } else {
            manifest.variant = apply_manifest_variant(manifest.packing, variant_number, n,
                                                      manifest.key, registry, registry_count);
        }
    }
    unpack_manifest(manifest);
    return manifest;
}

// Variants are the consecutive registry members whose keys begin with the manifest key, so the
// registry has to keep them adjacent. A run of one member offers no choice, and the packing is
// left unchanged. The result is the chosen member's registry index.
std::optional<std::uint64_t> apply_manifest_variant(AppearancePacking& packing, int variant_number,
                                                    std::uint64_t pair_count,
                                                    std::string_view manifest_key,
                                                    const RegistryMember* registry,
                                                    std::size_t registry_count) {
    std::size_t first = 0;
    while (first < registry_count && !begins_with(registry[first].key, manifest_key)) ++first;
    if (first == registry_count) return std::nullopt;
    std::size_t run = 1;
    while (first + run < registry_count && begins_with(registry[first + run].key, manifest_key))
        ++run;
    if (run == 1) return std::nullopt;
    // The number wraps around the run: with first = 5, a run of 3 and variant 7, 7 % 3 is 1 and
    // member 6 is chosen. The caller passes only non-negative numbers, and the run is at least 2
    // here, so the remainder is defined.
    const std::uint64_t chosen_index =
        first + static_cast<std::uint64_t>(static_cast<std::int64_t>(variant_number)) % run;
    const AppearancePacking& chosen = registry[chosen_index].packing;

    // A chosen look with a definite tone recolours the base textures before the merge, so that
    // parts the variant does not replace match it. Textures with '_' at byte 9 carry no tone and
    // are skipped.
    const char tone = manifest_tone(chosen);
    if (tone != '_' && tone != manifest_tone(packing)) {
        for (std::size_t t = 0; t < kAppearancePairCount; ++t) {
            AppearanceKey texture = read_manifest_key(packing, pair_texture_offset(t));
            if (is_zero_key(texture)) break;
            if (texture[9] == '_') continue;
            texture[9] = static_cast<std::uint8_t>(tone);
            write_manifest_name(packing, pair_texture_offset(t), texture);
        }
    }
    write_manifest_name(packing, kBonePresetOffset, read_manifest_key(chosen, kBonePresetOffset));
    write_manifest_name(packing, kShapeMorphOffset, read_manifest_key(chosen, kShapeMorphOffset));

    std::uint64_t b = pair_count;
    std::size_t e = 0;
    for (; !manifest_key_is_empty(chosen, pair_part_offset(e)); ++e) {
        const AppearanceKey part = read_manifest_key(chosen, pair_part_offset(e));
        std::uint64_t w = find_matching_pair(packing, part, b);
        // Appending raises b, so w, still the old count, now names the new last pair.
        if (w == b) append_pair_slot(packing, b);
        // A blank part in the base look holds its place: the variant may not fill it.
        if (has_form(read_manifest_key(packing, pair_part_offset(w)), "BLA")) continue;
        write_manifest_name(packing, pair_texture_offset(w),
                            read_manifest_key(chosen, pair_texture_offset(e)));
        write_manifest_name(packing, pair_part_offset(w), part);
    }
    // e stopped on the variant's terminator, so its texture goes to the merged look's terminator,
    // now at b. An empty one leaves the existing texture alone.
    const AppearanceKey terminator_texture = read_manifest_key(chosen, pair_texture_offset(e));
    if (!is_zero_key(terminator_texture))
        write_manifest_name(packing, pair_texture_offset(b), terminator_texture);
    return chosen_index;
}

void unpack_manifest(AppearanceManifest& manifest) {
    unpack_into(manifest, true);
}

// Unpacks a copy of the packing exactly as it stands: no default hard mesh is written, blank pairs
// are not removed and the tone keeps its '_' default.
AppearanceManifest unpack_manifest_parts(std::string key, const AppearancePacking& packing) {
    AppearanceManifest manifest;
    manifest.key = std::move(key);
    manifest.packing = packing;
    unpack_into(manifest, false);
    return manifest;
}

// Prepares the packing as a load with a negative variant number does, but without a registry
// lookup.
AppearanceManifest make_custom_manifest(const AppearancePacking& packing) {
    AppearanceManifest manifest;
    manifest.key = "CUSTOM";
    manifest.packing = packing;
    manifest.tone = manifest_tone(manifest.packing);
    remove_blank_pairs(manifest.packing);
    unpack_manifest(manifest);
    return manifest;
}

DisguiseTable build_disguise_table(const std::vector<std::string>& member_keys,
                                   const std::vector<AppearancePacking>& member_packings) {
    if (member_keys.size() != member_packings.size()) {
        appearance_error("00407830: member names and packings differ in count");
    }
    DisguiseTable table;
    std::array<std::size_t, 2> filled{};
    for (std::size_t i = 0; i < member_keys.size(); ++i) {
        if (!begins_with(member_keys[i], "DISGUISE")) continue;
        // The count covers every disguise, including those beyond the four that a row can hold.
        ++table.count;
        const std::size_t row = manifest_sex(member_packings[i]) == 0 ? 0 : 1;
        if (filled[row] < 4) table.rows[row][filled[row]++] = {i, true};
    }
    // Short rows repeat their last real entry, so three disguises fill the columns as 0, 1, 2, 2.
    // A row with none is left with `present` false throughout.
    for (std::size_t row = 0; row < 2; ++row) {
        for (std::size_t column = filled[row]; filled[row] > 0 && column < 4; ++column) {
            table.rows[row][column] = table.rows[row][filled[row] - 1];
        }
    }
    return table;
}

// Both packings may change: `working` receives the merge, and `disguise` has its sex markers
// rewritten to suit the wearer.
DisguiseMerge apply_disguise_manifest(AppearancePacking& working, AppearancePacking& disguise,
                                      BodyBackup& backup) {
    DisguiseMerge merge;
    // A saved backup means a disguise is already on. The original look is put back first, so a
    // second disguise is merged over it and not over the first one.
    if (backup.saved) {
        working.block = backup.packing.block;
        working.written = backup.packing.written;
    } else {
        backup.packing = working;
        backup.saved = 1;
        merge.backup_made = true;
    }

    const int wearer_sex = manifest_sex(working);
    std::uint64_t n = manifest_pair_count(working);
    if (manifest_sex(disguise) != wearer_sex) {
        const std::uint8_t from = wearer_sex == 1 ? '2' : '1';
        const std::uint8_t to = wearer_sex == 1 ? '1' : '2';
        // Only keys carrying the opposite marker are changed; those with any other first byte fit
        // as they are.
        auto remark = [&](std::size_t offset) {
            AppearanceKey key = read_manifest_key(disguise, offset);
            if (key[0] != from) return;
            key[0] = to;
            write_manifest_name(disguise, offset, key);
        };
        const std::uint64_t disguise_pairs = manifest_pair_count(disguise);
        for (std::uint64_t c = 0; c < disguise_pairs; ++c) {
            remark(pair_part_offset(c));
            remark(pair_texture_offset(c));
        }
        remark(kHardMeshOffset);
    }

    // This has to run before the pairs are merged, because the merge replaces the wearer's hat,
    // which hair_look_under_hat still needs to see.
    const int hair = find_manifest_slot(working, "HAIR_");
    if (hair != -1) {
        const std::size_t hair_offset = pair_part_offset(static_cast<std::size_t>(hair));
        const int disguise_hair = find_manifest_slot(disguise, "HAIR_");
        if (disguise_hair != -1) {
            write_manifest_name(
                working, hair_offset,
                read_manifest_key(disguise,
                                  pair_part_offset(static_cast<std::size_t>(disguise_hair))));
        } else if (const int disguise_hat = find_manifest_slot(disguise, "HAT-_");
                   disguise_hat != -1) {
            if (const auto look = hair_look_under_hat(working, disguise, disguise_hat)) {
                AppearanceKey key = read_manifest_key(working, hair_offset);
                std::copy(look->begin(), look->end(), key.begin() + 10);
                // The name ends after the four look characters, so whatever followed at byte 14 is
                // dropped.
                key[14] = 0;
                merge.introduced_names.push_back(key_text(key));
                write_manifest_name(working, hair_offset, key);
            }
        }
    }

    const AppearanceKey disguise_hard = read_manifest_key(disguise, kHardMeshOffset);
    if (disguise_hard != read_manifest_key(working, kHardMeshOffset)) {
        merge.introduced_names.push_back(key_text(disguise_hard));
        write_manifest_name(working, kHardMeshOffset, disguise_hard);
    }

    std::uint64_t c = 0;
    // Unlike the variant merge, this one also replaces blank pairs and copies blank parts in;
    // remove_blank_pairs runs once all pairs are merged.
    for (; !manifest_key_is_empty(disguise, pair_part_offset(c)); ++c) {
        const AppearanceKey part = read_manifest_key(disguise, pair_part_offset(c));
        const std::uint64_t k = find_matching_pair(working, part, n);
        if (k == n) append_pair_slot(working, n);
        write_manifest_name(working, pair_texture_offset(k),
                            read_manifest_key(disguise, pair_texture_offset(c)));
        write_manifest_name(working, pair_part_offset(k), part);
    }
    const AppearanceKey terminator_texture = read_manifest_key(disguise, pair_texture_offset(c));
    if (!is_zero_key(terminator_texture))
        write_manifest_name(working, pair_texture_offset(n), terminator_texture);
    remove_blank_pairs(working);
    manifest_pair_count(working);
    return merge;
}

// Applies the disguise, lists the files of the merged look, and lists the names of the look it
// replaced. It uses up the backup, so restore_body_backup returns false afterwards until another
// merge saves a look.
AppearanceReading read_appearance_manifest(AppearancePacking& working, AppearancePacking& disguise,
                                           BodyBackup& backup) {
    DisguiseMerge merge = apply_disguise_manifest(working, disguise, backup);
    AppearanceReading reading;
    reading.introduced_names = std::move(merge.introduced_names);
    reading.backup_made = merge.backup_made;
    const std::uint64_t n = manifest_pair_count(working);
    reading.pair_count = static_cast<std::uint16_t>(n);
    default_hard_mesh(working);
    reading.hard_mesh = part_files_of_key(read_manifest_key(working, kHardMeshOffset));
    // The hard mesh comes first, so the file of pair i is at part_files[i + 1].
    reading.part_files.push_back(reading.hard_mesh);
    for (std::uint64_t i = 0; i < n; ++i) {
        reading.part_files.push_back(
            part_files_of_key(read_manifest_key(working, pair_part_offset(i))));
    }
    reading.texture_files = texture_records(working);

    if (!backup.saved) appearance_error("00391020: 00390940 left no +2c14 block");
    const std::uint64_t m = manifest_pair_count(backup.packing);
    // The bound includes the terminator, so there is one more texture name than part names. Empty
    // textures become empty strings, which keeps the indices in step with the pairs.
    for (std::uint64_t i = 0; i <= m; ++i) {
        const AppearanceKey texture = read_manifest_key(backup.packing, pair_texture_offset(i));
        reading.backup_texture_names.push_back(is_zero_key(texture) ? std::string()
                                                                    : key_text(texture));
        if (i < m)
            reading.backup_part_names.push_back(
                key_text(read_manifest_key(backup.packing, pair_part_offset(i))));
    }
    backup.saved = 0;
    return reading;
}

// Restores at most once per backup; without a saved look, `working` is untouched.
bool restore_body_backup(AppearancePacking& working, BodyBackup& backup) {
    if (!backup.saved) return false;
    working.block = backup.packing.block;
    working.written = backup.packing.written;
    backup.saved = 0;
    return true;
}

}  // namespace tovik
