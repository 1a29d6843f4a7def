/*
 * Loads a level's morph resources and binds morph tables to part meshes. The loader joins shape
 * and grip names from the archive with curves and key names from the console executable. The
 * attaching function needs that result first: it takes the sizes of its name tables as shape
 * counts and asks the cache for the decoded table. Missing or ambiguous data ends in a
 * runtime_error, not a partial result.
 */
#include "morph_part_tables.h"

#include <iostream>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tovik {

// The text goes out exactly as given, with no newline added, so callers end their own lines.
void host_print(const CharacterMeshHost& host, std::string_view text) {
    if (host.print) {
        host.print(text);
    } else {
        std::cout << text << std::flush;
    }
}

namespace {

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

bool has_suffix(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The length test also makes the loader's read of character 5 valid. "1HAND.BIN" passes here too,
// with '.' at that place, and the loader then refuses it.
bool is_hand_member(std::string_view name) {
    return name.size() > 5 && name.substr(1, 4) == "HAND" && has_suffix(name, ".BIN");
}

MorphCurve curve_at(const ConsoleExecutable& exe, std::uint32_t address, std::uint32_t length) {
    const std::vector<std::uint8_t> bytes = exe.bytes_at(address, length);
    return read_morph_curve(bytes);
}

std::string shape_text(const ShapeNameTable& table) {
    return std::to_string(table.size());
}

}  // namespace

MorphResources load_morph_resources(const CharacterMeshHost& host, const HogPath& archive) {
    const auto& read_file = host_slot(host.read_file, kCharacterMeshBundle, "read_file");
    const auto& open = host_slot(host.open_executable, kCharacterMeshBundle, "open_executable");
    const auto& members = host_slot(host.archive_members, kCharacterMeshBundle, "archive_members");
    const auto& read_member = host_slot(host.read_member, kCharacterMeshBundle, "read_member");

    const ConsoleExecutable exe = open(read_file({"QRVM_518.30"}));
    // The opened image carries two functions of its own. They are tested here so that an empty one
    // is reported under its slot's name instead of failing as an empty std::function at the first
    // read.
    if (!exe.bytes_at || !exe.string_at) {
        raise_unfilled_host_slot(kCharacterMeshBundle, "open_executable",
                                 " that reads by console address");
    }

    MorphResources res;
    res.shape_names[0] = read_shape_names(read_member(archive, "FEMALE.BIN"));
    res.shape_names[1] = read_shape_names(read_member(archive, "MALE.BIN"));

    // The optionals tell a table not yet read from one that was read but holds no names; the
    // duplicate and completeness checks below depend on that.
    std::array<std::array<std::optional<ShapeNameTable>, 2>, 2> hands;
    for (const std::string& name : members(archive)) {
        if (name.size() > 3 && has_suffix(name, ".SKF")) res.skf_names.insert(name);
        if (!is_hand_member(name)) continue;
        const char s = name[0];
        const char h = name[5];
        if ((s != '1' && s != '2') || (h != '1' && h != '2')) {
            fail("00404060: hand table " + name +
                 " with a byte 0 / 5 other than '1' / '2' (not hosted)");
        }
        // '1' gives index 1 and '2' gives index 0, for sex and hand alike: "1HAND2.BIN" fills
        // hands[1][0], the male table of hand 0.
        const int sex = s == '1' ? 1 : 0;
        const int hand = h == '1' ? 1 : 0;
        // Only characters 0 and 5 choose the slot, so two different member names can meet in one.
        // That is refused, as the result would otherwise depend on archive order.
        if (hands[sex][hand]) fail("00404060: two hand tables for +571500 slot " + name);
        hands[sex][hand] = read_shape_names(read_member(archive, name));
    }
    for (int sex = 0; sex < 2; ++sex) {
        for (int hand = 0; hand < 2; ++hand) {
            if (!hands[sex][hand]) {
                fail("00404060: MORPH.HOG has no hand table for table " + std::to_string(sex) +
                     " hand " + std::to_string(hand));
            }
            // All four tables must be in their final place in res before the grip maps are built,
            // because build_grip_map is given pointers to them.
            res.hand_tables[sex][hand] = std::move(*hands[sex][hand]);
        }
    }

    std::vector<std::string> grip_keys;
    for (std::uint32_t i = 0; i < kGripKeys; ++i) {
        // Names lie at a fixed stride of 7 bytes, so key 2 is read at 0x493AF0 + 14 = 0x493AFE.
        grip_keys.push_back(exe.string_at(kGripKeyNamesAddress + kGripKeyNameStride * i));
    }
    // Lengths are in bytes, and the curves follow one another: 32 bytes from 0x493360 end at
    // 0x493380, where the next begins, and 32 more end at 0x4933A0, the start of the 40-byte one.
    const MorphCurve grip = curve_at(exe, kGripCurveAddress, 32);
    const MorphCurve first = curve_at(exe, kFirstExpressionCurveAddress, 32);
    const MorphCurve second = curve_at(exe, kSecondExpressionCurveAddress, 40);
    const std::string first_name = exe.string_at(kFirstExpressionNameAddress);
    const std::string second_name = exe.string_at(kSecondExpressionNameAddress);

    std::string line = "Morph expressions (00404060 / 0038b530): grip curve " +
                       std::to_string(grip.size()) + " keys, " + first_name + " " +
                       std::to_string(first.size()) + " keys, " + second_name + " " +
                       std::to_string(second.size()) + " keys;";
    for (int sex = 0; sex < 2; ++sex) {
        CharacterMorphCurves& set = res.morph_sets[sex];
        set.grip_curve = grip;
        set.sequence_curve = first;
        set.periodic_curve = second;
        // Both sexes share the curves and the expression names, but the shape is looked up in each
        // sex's own list, where the same name may have another position.
        set.sequence_shape = find_morph_shape(res.shape_names[sex], first_name);
        set.periodic_shape = find_morph_shape(res.shape_names[sex], second_name);
        res.grip_maps[sex] =
            build_grip_map(grip_keys, &res.hand_tables[sex][0], &res.hand_tables[sex][1]);
        line += sex == 0 ? " FEMALE.BIN " : " MALE.BIN ";
        line += shape_text(res.shape_names[sex]) + " shapes (" + first_name + " " +
                std::to_string(set.sequence_shape) + ", " + second_name + " " +
                std::to_string(set.periodic_shape) + "), hands " +
                shape_text(res.hand_tables[sex][0]) + " / " + shape_text(res.hand_tables[sex][1]) +
                " grips";
        for (int hand = 0; hand < 2; ++hand) {
            if (hand == 1) line += " |";
            for (const std::uint8_t b : res.grip_maps[sex].shapes[hand]) {
                line += " " + std::to_string(b);
            }
        }
        // Only the second sex adds the newline, so the host receives the whole report as one line
        // in one call.
        line += sex == 0 ? ";" : "\n";
    }
    host_print(host, line);
    return res;
}

// The host is kept by reference and must outlive the cache; the archive path is owned.
MorphTableCache::MorphTableCache(const CharacterMeshHost& host, HogPath archive)
    : host_(host), archive_(std::move(archive)) {}

std::shared_ptr<const MorphData> MorphTableCache::get(std::string_view member, std::uint32_t kind,
                                                      std::uint32_t shape_count,
                                                      std::uint32_t chunk_count) {
    // Both counts are part of the key because they steer the decoding: one member asked for with 3
    // and then 4 chunks is decoded twice. The lookup inserts an empty entry, which stays if
    // reading or decoding throws, and the next request then tries again.
    auto& entry = tables_[{chunk_count, shape_count, kind, std::string(member)}];
    if (!entry) {
        const auto bytes =
            host_slot(host_.read_member, kCharacterMeshBundle, "read_member")(archive_, member);
        entry = std::make_shared<const MorphData>(
            read_morph_table(bytes, kind, shape_count, chunk_count));
    }
    return entry;
}

// A part without a table returns with the mesh untouched. The sex index is checked only once a
// table is found, so a part that has none may come with an index of 2 or more.
void attach_part_morph_table(const MorphResources& resources, MorphTableCache& cache,
                             CharacterPartMesh& mesh, std::string_view part_name,
                             unsigned sex_index) {
    // The length test guards the read of part_name[5] below.
    if (part_name.size() <= 5 || !has_suffix(part_name, ".SKM")) return;
    const std::string member = std::string(part_name.substr(0, part_name.size() - 4)) + ".SKF";
    if (!resources.skf_names.contains(member)) return;
    if (sex_index >= 2) {
        fail("Morph part " + std::string(part_name) + " with shape table +2c0c " +
             std::to_string(sex_index) +
             " (004067e0 found no '1' / '2' head pair; 0038c920 reads past 005712f0 / 005712f8): "
             "not hosted");
    }
    // The mesh's model must already be loaded, since its chunk count goes into the table request.
    const auto chunks = static_cast<std::uint32_t>(mesh.model.chunks.size());
    const char c = part_name[5];
    // Character 5 picks the table: "1HAND1.SKM" takes hand 1 and binding 3, "1HAND2.SKM" hand 0
    // and binding 2, and any other character the face table with binding 1.
    if (c != '1' && c != '2') {
        const auto shapes = static_cast<std::uint32_t>(resources.shape_names[sex_index].size());
        mesh.morph_data = cache.get(member, 0, shapes, chunks);
        mesh.morph_binding = 1;
        return;
    }
    const int hand = c == '1' ? 1 : 0;
    const auto shapes = static_cast<std::uint32_t>(resources.hand_tables[sex_index][hand].size());
    mesh.morph_data = cache.get(member, 1, shapes, chunks);
    mesh.morph_binding = 2 + hand;
}

}  // namespace tovik
