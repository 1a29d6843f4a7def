/*
 * Checks how installed mods change what a disc image serves. A path is asked for through
 * DiscImage::file, which gives either the disc's own extent or one far above it that stands for
 * replaced bytes kept in a process-wide registry. The tests install a set, resolve paths, and
 * compare extents, contents, log lines, disc reads and what the registry remembers. Because the
 * registry outlives each set, tests work from its file count at the start, and the one that needs
 * it empty runs in its own process. The image is built once and shared.
 */
#include "replaced_files.h"

#include "data_overrides.h"
#include "disc_image.h"
#include "disc_test_support.h"
#include "error_text.h"
#include "hog_archive.h"
#include "iso_fixture.h"
#include "mod_entries.h"
#include "mod_set.h"
#include "mod_texture_hook.h"
#include "population.h"
#include "population_fixture.h"
#include "weapon_database.h"
#include "weapon_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace tovik {
namespace {

using disc_test::bytes_of;
using disc_test::split_path;
using test::error_of;
using Bytes = std::vector<std::uint8_t>;

const std::string weapons_path = "GAMEDATA/COMMON/WEAPONS.WDB";
const std::string level_pop_path = "GAMEDATA/T1/DATA.POP";
// The file at this path is plain text, so loading it as a population fails.
const std::string broken_pop_path = "GAMEDATA/T2/DATA.POP";
const std::string strings_path = "GAMEDATA/COMMON/STRINGS.DAT";
const std::string menu_path = "GAMEDATA/COMMON/MENU.TXT";
const std::string hog_path = "GAMEDATA/COMMON/SKA.HOG";
const std::string outer_path = "GAMEDATA/COMMON/OUTER.HOG";

Bytes inner_hog() {
    return disc_test::make_hog({{"gun.wxm", bytes_of("old gun")}, {"x.bin", bytes_of("x")}});
}

// The pistol's clip of 12 is the value the disc serves; the tests expect it as the old value in
// the log and as the clip read while no set is installed.
Bytes overlay_weapons() {
    return test::wdb_file(
        {test::weapon(0, 12, 3).text(128, "Pistol"), test::weapon(1, 30, 2).text(128, "Rifle")});
}

// The player (100) and two AI NPCs.
Bytes overlay_population() {
    Population p = test::minimal_population();
    // The player comes first. Each NPC starts at health 200, so a 150 percent override gives 300.
    const std::uint32_t ids[] = {100, 7, 8};
    for (std::uint32_t id : ids) {
        PopulationNpc npc;
        npc.id = id;
        npc.model = "MODEL";
        npc.label = "NPC";
        npc.health = 200;
        npc.armor = 10;
        p.npcs.push_back(npc);
    }
    return test::pop_file_of(p);
}

// Holds the temporary folder together with the source bytes, so the image file lasts as long as
// the fixture and tests can compare what they read with what was written.
struct OverlayFixture {
    disc_test::TempDir dir;
    std::filesystem::path iso;
    Bytes weapons = overlay_weapons();
    Bytes population = overlay_population();
    Bytes broken_population = bytes_of("not a population");
    // 3000 bytes take up two 2048-byte sectors, the second one partly filled.
    Bytes strings = disc_test::pseudo_random_bytes(3000, 7);
};

const OverlayFixture* overlay_fixture() {
    // The static is initialised once, even if threads arrive together. Without the tools it stays
    // null and the tests skip.
    static std::unique_ptr<OverlayFixture> fixture = [] {
        std::unique_ptr<OverlayFixture> f;
        if (!disc_test::iso_tools_available()) {
            return f;
        }
        f = std::make_unique<OverlayFixture>();
        f->iso = disc_test::make_iso(
            f->dir.path(), "overlay",
            {{weapons_path, f->weapons},
             {level_pop_path, f->population},
             {broken_pop_path, f->broken_population},
             {strings_path, f->strings},
             {menu_path, bytes_of("menu\n")},
             {hog_path, disc_test::make_hog({{"A.TDX", bytes_of("texture")}})},
             {outer_path, disc_test::make_hog({{"Inner.hog", inner_hog()},
                                               {"plain.bin", bytes_of("plain")},
                                               {"whole.bin", bytes_of("old whole")}})}});
        return f;
    }();
    return fixture.get();
}

// Declares `fixture` in the scope where it is used, and GTEST_SKIP returns from the enclosing
// function, so it belongs directly in a test's body.
#define REQUIRE_OVERLAY_FIXTURE()                                        \
    const OverlayFixture* fixture = overlay_fixture();                   \
    if (fixture == nullptr) {                                            \
        GTEST_SKIP() << "xorriso and isoinfo are needed for ISO images"; \
    }

// The mods log's lines, collected from the sink (called under the log's lock).
struct LogLines {
    std::mutex mutex;
    std::vector<std::string> lines;
    // The returned function keeps a pointer to this object, so the object has to outlive the time
    // its sink is installed.
    std::function<void(const std::string&)> sink() {
        return [this](const std::string& line) {
            const std::lock_guard lock(mutex);
            lines.push_back(line);
        };
    }
    std::vector<std::string> take() {
        const std::lock_guard lock(mutex);
        // Hands the lines over and leaves the list empty, so each check sees just what was logged
        // since the previous take.
        return std::exchange(lines, {});
    }
};

// A set of one mod ("ModA") with the data overrides of `ini`.
std::shared_ptr<mods::ModSet> data_set(const std::string& ini,
                                       const std::vector<std::string>& files,
                                       bool all_levels = false) {
    auto set = std::make_shared<mods::ModSet>();
    set->mods.push_back({"ModA", "mods/ModA", {}, {}});
    for (DataOverride& field : parse_data_overrides(bytes_of(ini), "data.ini")) {
        // The entry points at the first element of `mods`; adding another mod later could move the
        // vector's storage and leave that pointer dangling.
        set->data_entries.push_back({std::move(field), "mods/ModA/data.ini", &set->mods[0], {}});
    }
    set->data_files.insert(files.begin(), files.end());
    // With this set, `files` may stay empty: the "[npc * *]" overrides reach a level's population
    // without its path being listed.
    set->data_all_levels = all_levels;
    return set;
}

// Builds a new set object on each call, so installing the same clip twice still counts as two sets
// and is resolved twice.
std::shared_ptr<mods::ModSet> weapon_clip_set(int clip) {
    return data_set("[weapon Pistol]\nclip = " + std::to_string(clip) + "\n", {weapons_path});
}

std::uint32_t pistol_clip(const Bytes& wdb) {
    return weapon_record_u32(WeaponDatabase::parse(wdb).record(0), weapon_field::kClip);
}

std::size_t registered_files() {
    auto& registry = replaced_file_registry();
    const std::lock_guard lock(registry.mutex);
    return registry.files.size();
}

// The two optionals tell three states apart: the outer one empty means the path has no remembered
// answer, the inner one empty means the disc's file was chosen, and an extent means replaced
// bytes.
std::optional<std::optional<Extent>> remembered(const std::string& path) {
    auto& registry = replaced_file_registry();
    const std::lock_guard lock(registry.mutex);
    const auto found = registry.resolved.find(path);
    if (found == registry.resolved.end()) {
        return std::nullopt;
    }
    return found->second;
}

// What `resolved` holds for a path whose disc file is served.
const std::optional<std::optional<Extent>> remembered_disc{std::in_place, std::nullopt};

// `file` of a path, counting the reads it makes beyond walking the disc's
// folders: the whole-file reads of a resolution.
Extent file_counting_reads(DiscImage& image, const std::string& path, std::uint64_t& reads) {
    std::uint64_t before = image.reads;
    (void)image.resolve_iso_path(split_path(path));
    // Walking the folders costs reads too. The same walk is measured alone first and then
    // subtracted from what `file` needed, so a remembered answer comes out as 0. The subtraction
    // is unsigned and relies on `file` making that walk as well.
    const std::uint64_t walk = image.reads - before;
    before = image.reads;
    const Extent extent = image.file(split_path(path));
    reads = image.reads - before - walk;
    return extent;
}

// Each registered file has a 4 GiB range of its own above the base: index 0 starts at 2^40, index
// 1 at 2^40 + 2^32. The index can therefore be told from the offset, and ranges can't overlap
// while sizes stay below 2^32.
Extent replaced_extent(std::size_t index, std::uint64_t size) {
    return {replaced_extent_base + (std::uint64_t{index} << 32), size};
}

class ReplacedFiles : public ::testing::Test {
protected:
    // The installed set is process-wide and its sink points at this fixture's `log`, so it has to
    // be taken out before the members are destroyed.
    void TearDown() override { mods::install_mod_set(nullptr); }
    LogLines log;
};

TEST_F(ReplacedFiles, WeaponOverridesBecomeAReplacedFileOncePerSet) {
    REQUIRE_OVERLAY_FIXTURE();
    disc_test::OpenImage open(fixture->iso);
    DiscImage& image = open.image;
    // resolve_iso_path looks at the disc alone, which makes it the reference for what the image
    // serves without mods.
    const Extent disc = image.resolve_iso_path(split_path(weapons_path));

    mods::install_mod_set(weapon_clip_set(3), log.sink());
    // Earlier tests may have registered files already, so expected indexes are counted from here.
    const std::size_t first = registered_files();
    const Extent patched = image.file(split_path(weapons_path));
    // Changing a clip overwrites a field in place, so the replaced file is as long as the disc's.
    EXPECT_EQ(patched, replaced_extent(first, fixture->weapons.size()));
    EXPECT_EQ(pistol_clip(image.read(patched)), 3u);
    EXPECT_EQ(log.take(),
              std::vector<std::string>{"Mods (port-only): data: WEAPONS.WDB: 1 field(s) from ModA "
                                       "(WEAPONS.WDB record 0 Pistol clip 12 -> 3)"});

    // Asked again: the remembered answer, no disc read, nothing registered or logged.
    std::uint64_t reads = 0;
    EXPECT_EQ(file_counting_reads(image, weapons_path, reads), patched);
    EXPECT_EQ(reads, 0u);
    EXPECT_EQ(registered_files(), first + 1);
    EXPECT_TRUE(log.take().empty());

    // A path no mod touches: the disc's extent, not remembered.
    const Extent strings = image.file(split_path(strings_path));
    EXPECT_EQ(strings, image.resolve_iso_path(split_path(strings_path)));
    EXPECT_EQ(image.read(strings), fixture->strings);
    EXPECT_FALSE(remembered(strings_path).has_value());

    // The same content under a new set gets a new index; then other content,
    // while every extent handed out keeps reading its own bytes.
    mods::install_mod_set(weapon_clip_set(3), log.sink());
    const Extent again = image.file(split_path(weapons_path));
    EXPECT_EQ(again, replaced_extent(first + 1, fixture->weapons.size()));
    // The bytes are equal although the extents differ: the registry doesn't merge files of the
    // same content.
    EXPECT_EQ(image.read(again), image.read(patched));
    mods::install_mod_set(weapon_clip_set(4), log.sink());
    const Extent four = image.file(split_path(weapons_path));
    EXPECT_EQ(four, replaced_extent(first + 2, fixture->weapons.size()));
    EXPECT_EQ(pistol_clip(image.read(four)), 4u);
    EXPECT_EQ(pistol_clip(image.read(patched)), 3u);

    // Disc-only images never reach the overlay: nothing is resolved or logged.
    mods::install_mod_set(weapon_clip_set(5), log.sink());
    // Drops the line logged for clip 4, so that the check for an empty log below speaks of the
    // disc-only request alone.
    log.take();
    image.disc_only = true;
    EXPECT_EQ(image.file(split_path(weapons_path)), disc);
    // Three sets have been resolved so far, with clips 3, 3 and 4; the one with clip 5 hasn't been
    // looked at yet.
    EXPECT_EQ(registered_files(), first + 3);
    EXPECT_TRUE(log.take().empty());
    image.disc_only = false;
    // The disc-only request left no remembered answer behind, so the waiting set is resolved now
    // and its clip of 5 shows.
    EXPECT_EQ(pistol_clip(image.read(image.file(split_path(weapons_path)))), 5u);

    // Without a set the disc's file is served.
    mods::install_mod_set(nullptr);
    EXPECT_EQ(image.file(split_path(weapons_path)), disc);
}

TEST_F(ReplacedFiles, PopulationOverridesThatChangeNothingKeepTheDiscsFile) {
    REQUIRE_OVERLAY_FIXTURE();
    disc_test::OpenImage open(fixture->iso);
    DiscImage& image = open.image;
    const Extent disc = image.resolve_iso_path(split_path(level_pop_path));

    // NPC 99 is not in the level.
    mods::install_mod_set(data_set("[npc T1 99]\nhealth = 5\n", {level_pop_path}), log.sink());
    const std::size_t before = registered_files();
    EXPECT_EQ(image.file(split_path(level_pop_path)), disc);
    // The outcome "nothing changed" is remembered too, which spares the next request a whole-file
    // read.
    EXPECT_EQ(remembered(level_pop_path), remembered_disc);
    std::uint64_t reads = 0;
    EXPECT_EQ(file_counting_reads(image, level_pop_path, reads), disc);
    EXPECT_EQ(reads, 0u);
    EXPECT_EQ(registered_files(), before);
    EXPECT_TRUE(log.take().empty());

    // Every level's AI NPCs at 150%: the level's file is replaced, the player kept.
    mods::install_mod_set(data_set("[npc * *]\nhealth_percent = 150\n", {}, true), log.sink());
    const Extent patched = image.file(split_path(level_pop_path));
    // The first set registered nothing, so `before` is still the next free index.
    EXPECT_EQ(patched, replaced_extent(before, fixture->population.size()));
    const Population got = load_population(image.read(patched));
    ASSERT_EQ(got.npcs.size(), 3u);
    // The wildcard leaves out the player at index 0; the two AI NPCs go from 200 to 300.
    EXPECT_EQ(got.npcs[0].health, 200u);
    EXPECT_EQ(got.npcs[1].health, 300u);
    EXPECT_EQ(got.npcs[2].health, 300u);
    EXPECT_EQ(log.take(),
              std::vector<std::string>{"Mods (port-only): data: T1 DATA.POP: 2 field(s) from ModA "
                                       "(T1 DATA.POP NPC 7 health 200 -> 300, "
                                       "T1 DATA.POP NPC 8 health 200 -> 300)"});
}

// Each failure is logged once with its step's line; the path then serves the
// disc's file until the next set.
TEST_F(ReplacedFiles, FailuresAreLoggedAndServeTheDiscsFile) {
    REQUIRE_OVERLAY_FIXTURE();
    disc_test::OpenImage open(fixture->iso);
    DiscImage& image = open.image;
    // The expected text is taken from the loader itself, so the log check follows its wording.
    const std::string population_error =
        error_of([&] { (void)load_population(fixture->broken_population); });
    // An empty text would mean that the broken file loads, and the failure case below would then
    // test nothing.
    ASSERT_NE(population_error, "");

    auto set = data_set("[npc * *]\nhealth_percent = 150\n", {}, true);
    // No such file exists, so opening it fails when the path is resolved, not when the set is
    // installed.
    set->file_entries[menu_path] = {"mods/ModA/files/GAMEDATA/COMMON/MENU.TXT", nullptr, {}};
    set->file_parents = {"GAMEDATA", "GAMEDATA/COMMON"};
    set->texture_entries[hog_path + "/A"] = {"mods/ModA/textures/x.png", nullptr, {}};
    // The archive is listed among the parents here because the texture is a member inside it; a
    // whole-file entry needs just its folders.
    set->texture_parents = {"GAMEDATA", "GAMEDATA/COMMON", hog_path};
    mods::install_mod_set(set, log.sink());
    EXPECT_TRUE(log.take().empty());

    struct Case {
        std::string path;
        std::vector<std::string> lines;
        std::uint64_t disc_reads;  // whole-file reads of the resolution
    };
    const std::string prefix = "Mods (port-only): ";
    // One set, three ways to fail. The mod's menu file can't be opened, which is found out before
    // the disc's file is read, hence 0 reads. The texture and the population need the disc's bytes
    // before they can fail, hence 1.
    const std::vector<Case> cases = {
        {menu_path,
         {prefix + "files/" + menu_path +
          " not used (Cannot open mods/ModA/files/GAMEDATA/COMMON/MENU.TXT); the disc's file "
          "is read"},
         0},
        {hog_path,
         {prefix + "textures/" + hog_path +
          "/A matched no texture (no such member or animation frame)"},
         1},
        {broken_pop_path,
         {prefix + "data overrides of " + broken_pop_path + " not used (" + population_error + ")"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Extent disc = image.resolve_iso_path(split_path(c.path));
        const std::size_t before = registered_files();
        std::uint64_t reads = 0;
        EXPECT_EQ(file_counting_reads(image, c.path, reads), disc);
        EXPECT_EQ(reads, c.disc_reads);
        EXPECT_EQ(log.take(), c.lines);
        // A failure is stored like an unchanged file, which is why the second request neither
        // reads nor logs.
        EXPECT_EQ(remembered(c.path), remembered_disc);
        // Remembered: neither resolved nor logged again.
        EXPECT_EQ(file_counting_reads(image, c.path, reads), disc);
        EXPECT_EQ(reads, 0u);
        EXPECT_EQ(registered_files(), before);
        EXPECT_TRUE(log.take().empty());
    }
}

// The member holds `expected` and then only padding.
::testing::AssertionResult member_holds(const Bytes& got, const Bytes& expected) {
    // The size test has to come first: it keeps the comparison and the padding scan inside `got`.
    // Extra bytes are accepted if they are zero, so "new gun" followed by zeros passes.
    if (got.size() < expected.size() ||
        !std::equal(expected.begin(), expected.end(), got.begin()) ||
        std::any_of(got.begin() + static_cast<std::ptrdiff_t>(expected.size()), got.end(),
                    [](std::uint8_t b) { return b != 0; })) {
        return ::testing::AssertionFailure() << "the member holds other bytes";
    }
    return ::testing::AssertionSuccess();
}

// Mods in folders built into a set: one replaces a member of a HOG inside a
// HOG, another a member of the outer archive and a whole disc file. The disc's
// own HOG reader reads the rebuilt archives.
TEST_F(ReplacedFiles, ModsFilesReplaceMembersOfNestedArchivesAndWholeFiles) {
    REQUIRE_OVERLAY_FIXTURE();
    disc_test::TempDir mods_dir;
    // The folders run straight through both archives, as if they were directories. They are in
    // upper case while the members are stored as "Inner.hog" and "gun.wxm", so the match has to
    // ignore case.
    disc_test::write_file(
        mods_dir.path() / "ModA/files/GAMEDATA/COMMON/OUTER.HOG/INNER.HOG/GUN.WXM",
        bytes_of("new gun"));
    disc_test::write_file(mods_dir.path() / "ModB/files/GAMEDATA/COMMON/OUTER.HOG/WHOLE.BIN",
                          bytes_of("new whole"));
    disc_test::write_file(mods_dir.path() / "ModB/files/GAMEDATA/COMMON/MENU.TXT",
                          bytes_of("mod menu"));
    auto set = std::make_shared<mods::ModSet>();
    set->mods.push_back({"ModA", mods_dir.path() / "ModA", {}, {}});
    set->mods.push_back({"ModB", mods_dir.path() / "ModB", {}, {}});
    std::vector<std::string> build_log;
    set->build_entries(build_log);
    ASSERT_EQ(build_log.size(), 2u);  // the summaries
    mods::install_mod_set(set, log.sink());
    // Drops anything logged on installing, leaving just the lines from resolving the paths.
    log.take();

    disc_test::OpenImage open(fixture->iso);
    DiscImage& image = open.image;
    const std::size_t before = registered_files();
    const DiscPath outer = split_path(outer_path);
    const Extent rebuilt = image.file(outer);
    // The rebuilt archive's size isn't fixed by this test, so just its position is compared.
    EXPECT_EQ(rebuilt.offset, replaced_extent(before, 0).offset);
    const std::vector<HogEntry> entries = image.hog_entries(outer);
    ASSERT_EQ(entries.size(), 3u);
    // The member keeps the disc's spelling, not that of the mod's folder.
    EXPECT_EQ(entries[0].name, "Inner.hog");
    const Bytes inner = image.read_hog_member(outer, "Inner.hog");
    // The inner archive is parsed on its own, with its own length as the limit, so its extents
    // count from its first byte.
    const std::vector<HogEntry> inner_entries = parse_hog_entries(inner, inner.size());
    ASSERT_EQ(inner_entries.size(), 2u);
    EXPECT_EQ(inner_entries[0].name, "gun.wxm");
    const auto inner_member = [&](const HogEntry& entry) {
        return Bytes(
            inner.begin() + static_cast<std::ptrdiff_t>(entry.extent.offset),
            inner.begin() + static_cast<std::ptrdiff_t>(entry.extent.offset + entry.extent.size));
    };
    EXPECT_TRUE(member_holds(inner_member(inner_entries[0]), bytes_of("new gun")));
    // Untouched members have to come through the rebuild as well, in the inner archive and in the
    // outer one.
    EXPECT_TRUE(member_holds(inner_member(inner_entries[1]), bytes_of("x")));
    EXPECT_TRUE(member_holds(image.read_hog_member(outer, "plain.bin"), bytes_of("plain")));
    EXPECT_TRUE(member_holds(image.read_hog_member(outer, "whole.bin"), bytes_of("new whole")));
    EXPECT_EQ(image.read(image.file(split_path(menu_path))), bytes_of("mod menu"));
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{
                  "Mods (port-only): files/" + outer_path + "/INNER.HOG/GUN.WXM <- ModA",
                  "Mods (port-only): files/" + outer_path + "/WHOLE.BIN <- ModB",
                  "Mods (port-only): files/" + menu_path + " <- ModB"}));

    // Asked again: the same extent, nothing registered or logged.
    EXPECT_EQ(image.file(outer), rebuilt);
    // Two files were registered: the outer archive, which carries the changes of both mods at
    // once, and the menu.
    EXPECT_EQ(registered_files(), before + 2);
    EXPECT_TRUE(log.take().empty());
}

TEST(ReplacedFileRegistry, RefusesFilesOf4GiBAndPastTheLimit) {
    const std::uint64_t four_gib = std::uint64_t{1} << 32;
    struct Case {
        std::uint64_t size;
        std::size_t registered;
        std::string refusal;
    };
    // A size of 2^32 would reach into the next file's range, so one byte less is the largest
    // taken. With 1023 registered there is room for one more. The size is looked at first, as the
    // last case shows.
    const std::vector<Case> cases = {
        {four_gib - 1, 0, ""},
        {four_gib, 0, "the replaced file exceeds 4 GiB"},
        {0, 1023, ""},
        {10, 1024, "too many replaced disc files"},
        {four_gib, 1024, "the replaced file exceeds 4 GiB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(replaced_file_refusal(c.size, c.registered), c.refusal)
            << c.size << " " << c.registered;
    }
}

// Runs in a process of its own, so the registry starts empty: the first
// replaced file of the process answers at 2^40, and 1024 registrations since
// start-up are all the registry takes.
// What went wrong, after every folder the run made is removed again (the
// child leaves with std::exit, which runs no destructor of a caller's local).
std::vector<std::string> registration_problems(const std::filesystem::path& iso) {
    std::vector<std::string> problems;
    // Collects failures as text, because the result leaves this process as an exit code.
    const auto expect = [&](bool holds, const std::string& what) {
        if (!holds) {
            problems.push_back(what);
        }
    };
    disc_test::OpenImage open(iso);
    DiscImage& image = open.image;
    const Extent disc = image.resolve_iso_path(split_path(weapons_path));
    LogLines log;

    mods::install_mod_set(weapon_clip_set(3), log.sink());
    const Extent first = image.file(split_path(weapons_path));
    // This holds just for the first replaced file of a process, which gets index 0.
    expect(first.offset == replaced_extent_base, "the first replaced file is at 2^40");
    mods::install_mod_set(weapon_clip_set(3), log.sink());
    const Extent second = image.file(split_path(weapons_path));
    expect(second.offset == replaced_extent_base + (std::uint64_t{1} << 32),
           "the second replaced file is at 2^40 + 2^32");
    // Each round installs a new set and so adds one registration even though the content is the
    // same. Two are there already, so 1022 rounds reach the limit of 1024.
    while (registered_files() < ReplacedFileRegistry::max_files) {
        mods::install_mod_set(weapon_clip_set(3), log.sink());
        const Extent extent = image.file(split_path(weapons_path));
        expect(extent.offset >= replaced_extent_base, "every registration below the limit works");
    }
    // Index 1023, the last one. Its extent is worked out rather than kept from the loop; the size
    // is that of the first, as the overrides don't change the length.
    const Extent last = replaced_extent(ReplacedFileRegistry::max_files - 1, first.size);
    log.take();

    mods::install_mod_set(weapon_clip_set(4), log.sink());
    expect(image.file(split_path(weapons_path)) == disc, "the disc's extent serves past the limit");
    expect(log.take() ==
               std::vector<std::string>{"Mods (port-only): data overrides of " + weapons_path +
                                        " not used (too many replaced disc files)"},
           "the refusal is logged");
    // A mod's file is refused the same way.
    disc_test::TempDir mods_dir;
    disc_test::write_file(mods_dir.path() / "menu.txt", bytes_of("mod menu"));
    auto files_set = std::make_shared<mods::ModSet>();
    files_set->mods.push_back({"ModA", mods_dir.path(), {}, {}});
    // `files_set->mods` gets no further element after this, so the pointer to its first one stays
    // valid.
    files_set->file_entries[menu_path] = {mods_dir.path() / "menu.txt", &files_set->mods[0], {}};
    mods::install_mod_set(files_set, log.sink());
    expect(image.file(split_path(menu_path)) == image.resolve_iso_path(split_path(menu_path)),
           "the disc's extent serves a mod's file past the limit");
    // The mod's file is read and announced first and refused only when it is registered, so both
    // lines appear.
    expect(log.take() ==
               std::vector<std::string>{
                   "Mods (port-only): files/" + menu_path + " <- ModA",
                   "Mods (port-only): files/" + menu_path +
                       " not used (too many replaced disc files); the disc's file is read"},
           "the mod's file is refused");
    expect(registered_files() == ReplacedFileRegistry::max_files, "nothing more is registered");
    // Extents handed out before the limit was reached must keep reading their bytes after the
    // refusals.
    expect(pistol_clip(image.read(first)) == 3 && pistol_clip(image.read(last)) == 3,
           "the first and the last registered files still read");
    // The sink points at the local `log`, so the set is taken out before this function returns.
    mods::install_mod_set(nullptr);
    return problems;
}

void registrations_of_one_process(const std::filesystem::path& iso) {
    const std::vector<std::string> problems = registration_problems(iso);
    for (const std::string& problem : problems) {
        std::cerr << "failed: " << problem << "\n";
    }
    // The parent sees just this code: 0 means no problems. The lines printed above say what
    // failed.
    std::exit(problems.empty() ? 0 : 1);
}

TEST(ReplacedFilesDeathTest, RegistrationsStartAt2To40AndStopAt1024) {
    REQUIRE_OVERLAY_FIXTURE();
    // This style starts the test program anew for the child instead of only forking it, so files
    // registered by earlier tests aren't inherited. The child builds its own image for the same
    // reason.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(registrations_of_one_process(fixture->iso), ::testing::ExitedWithCode(0), "");
}

TEST_F(ReplacedFiles, AnUntouchedPathResolvesWhileTheRegistryIsHeld) {
    REQUIRE_OVERLAY_FIXTURE();
    disc_test::OpenImage open(fixture->iso);
    mods::install_mod_set(weapon_clip_set(3), log.sink());
    auto& registry = replaced_file_registry();
    // Holding the registry's lock here shows that a path no mod touches is resolved without it. If
    // the worker did need the lock, the wait below would run out instead of hanging the test.
    std::unique_lock hold(registry.mutex);
    auto untouched =
        std::async(std::launch::async, [&] { return open.image.file(split_path(strings_path)); });
    const bool done = untouched.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Has to come before `get`: a worker waiting for the lock could otherwise not finish, and this
    // thread would block on it.
    hold.unlock();
    EXPECT_TRUE(done);
    EXPECT_EQ(open.image.read(untouched.get()), fixture->strings);
}

// Readers of replaced and disc extents on several threads while the main
// thread installs sets; every read is one whole version of the file.
TEST_F(ReplacedFiles, ReadersRunWhileSetsAreInstalled) {
    REQUIRE_OVERLAY_FIXTURE();
    disc_test::OpenImage open(fixture->iso);
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    // Each reader has its own slot here and in `clips`. Both vectors get their size before a
    // thread starts, so nothing moves and no lock is needed.
    std::vector<int> bad(4, 0);
    std::vector<std::set<std::uint32_t>> clips(4);
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            while (!stop.load()) {
                // A new set may be installed between `file` and `read`. The extent already handed
                // out must still give the bytes it stood for, not a mixture.
                const Bytes wdb = open.image.read(open.image.file(split_path(weapons_path)));
                clips[t].insert(pistol_clip(wdb));
                if (open.image.read(open.image.file(split_path(strings_path))) !=
                    fixture->strings) {
                    ++bad[t];
                }
            }
        });
    }
    for (int round = 0; round < 60; ++round) {
        // Rounds cycle through clip 3, clip 4 and no set. Of the 60 rounds 40 install a set, so at
        // most 40 files are registered, far below the limit.
        mods::install_mod_set(round % 3 == 2 ? nullptr : weapon_clip_set(3 + round % 3),
                              log.sink());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The readers loop until they see this, so it has to be set before they are joined; their
    // results are read after the join.
    stop = true;
    for (auto& reader : readers) {
        reader.join();
    }
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(bad[t], 0);
        for (std::uint32_t clip : clips[t]) {
            // 12 is the disc's own clip, seen while no set is installed; 3 and 4 come from the two
            // sets. Another value would mean a torn or foreign read.
            EXPECT_TRUE(clip == 12 || clip == 3 || clip == 4) << clip;
        }
    }
}

}  // namespace
}  // namespace tovik
