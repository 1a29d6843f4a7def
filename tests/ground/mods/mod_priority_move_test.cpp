// Moving a mod in the load order: the plans as a table, the priority line
// rewritten with every other byte kept, the moves carried out on folder mods
// and on archives made by Info-ZIP zip (checked with unzip afterwards), and a
// move that finds a manifest changed on disk writing nothing.

#include "mod_priority_move.h"

#include "error_text.h"
#include "mod_management.h"
#include "mods_test_support.h"
#include "zip_archive.h"
#include "zip_writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace tovik::mods {
namespace {

using mods_test::bytes_of;

// Builds a listing entry purely in memory, with no folder behind it, so the planner can be tested
// without a disk. The archive field is left at its default, which marks a folder mod.
ModStatus listed_mod(std::string name, std::int32_t priority) {
    ModStatus status;
    status.name = std::move(name);
    status.root = "/mods/" + status.name;
    // The manifest has to exist before its priority can be set through the arrow. An entry whose
    // manifest is never set is one the planner must leave alone.
    status.manifest = Manifest{};
    status.manifest->priority = priority;
    status.enabled = true;
    return status;
}

// Keeps the order given. Cases pass an index into this order, so they write their mods as a
// listing would show them: highest priority first, equal priorities by name.
std::vector<ModStatus> listed_mods(const std::vector<std::pair<std::string, std::int32_t>>& mods) {
    std::vector<ModStatus> list;
    for (const auto& [name, priority] : mods) {
        list.push_back(listed_mod(name, priority));
    }
    return list;
}

// "name old->new" for each change.
std::vector<std::string> plan_text(const std::vector<PriorityChange>& plan) {
    // Leaves out the root and archive of a change; tests that care about those compare whole
    // PriorityChange values instead. The order of the changes is kept and so is checked too.
    std::vector<std::string> text;
    for (const PriorityChange& change : plan) {
        text.push_back(change.mod_name + " " + std::to_string(change.old_priority) + "->" +
                       std::to_string(change.new_priority));
    }
    return text;
}

// A mod moves either by raising mods above a neighbour or by lowering mods below it, and the plan
// with fewer changes is taken. At equal priority the name decides, so passing a mod with an
// earlier name needs a strictly higher number. With X=5, Y=3, Z=3, moving Z up works as Z=4 or as
// Y=2, one change each, and the upward move picks the raise.
TEST(ModPriorityPlan, FewestChangesWinUpRaisesDownLowersOnATie) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct PlanCase {
        const char* what;
        std::vector<std::pair<std::string, std::int32_t>> list;
        std::size_t index;
        int direction;
        std::vector<std::string> plan;
    };
    // A move that cannot happen (first mod up, last mod down, index beyond the list, direction 0)
    // yields an empty plan and no error. The cascades come from ties: with A to E all at 3, moving
    // C up by raising needs C=4 and A=4, two changes, while lowering B would drag D and E down
    // with it, three changes.
    const std::vector<PlanCase> cases = {
        {"Z up: raising and lowering change one mod each; up raises",
         {{"X", 5}, {"Y", 3}, {"Z", 3}},
         2,
         -1,
         {"Z 3->4"}},
        {"X down: raising Y is one change, lowering X and Z two",
         {{"X", 5}, {"Y", 3}, {"Z", 3}},
         0,
         +1,
         {"Y 3->6"}},
        {"Y down: one change either way; down lowers",
         {{"X", 5}, {"Y", 3}, {"Z", 3}},
         1,
         +1,
         {"Y 3->2"}},
        {"Y up: Y needs one above X", {{"X", 5}, {"Y", 3}, {"Z", 3}}, 1, -1, {"Y 3->6"}},
        {"the first mod cannot move up", {{"X", 5}, {"Y", 3}, {"Z", 3}}, 0, -1, {}},
        {"the last mod cannot move down", {{"X", 5}, {"Y", 3}, {"Z", 3}}, 2, +1, {}},
        {"beyond the list", {{"X", 5}, {"Y", 3}}, 7, -1, {}},
        {"no direction", {{"X", 5}, {"Y", 3}}, 1, 0, {}},
        {"raising would cascade through three mods; lowering changes one",
         {{"A", 3}, {"B", 3}, {"C", 3}, {"D", 3}},
         3,
         -1,
         {"C 3->2"}},
        {"lowering would cascade through three mods; raising changes one",
         {{"A", 3}, {"B", 3}, {"C", 3}, {"D", 3}},
         0,
         +1,
         {"B 3->4"}},
        {"raising cascades upward when it is the smaller plan",
         {{"A", 3}, {"B", 3}, {"C", 3}, {"D", 3}, {"E", 3}},
         2,
         -1,
         {"A 3->4", "C 3->4"}},
        {"priorities may become negative", {{"A", 0}, {"B", 0}}, 0, +1, {"A 0->-1"}},
        {"raising past the range is not taken",
         {{"X", kMax}, {"Y", kMax}},
         1,
         -1,
         {"X 2147483647->2147483646"}},
        {"lowering past the range is not taken",
         {{"X", kMin}, {"Y", kMin}},
         0,
         +1,
         {"Y -2147483648->-2147483647"}},
    };
    // One loop serves the whole table, so the case's text is attached to the check to tell which
    // row failed.
    for (const PlanCase& c : cases) {
        EXPECT_EQ(plan_text(plan_priority_move(listed_mods(c.list), c.index, c.direction)), c.plan)
            << c.what;
    }
    // Both ways are closed here: Y would need one more than the largest value to pass X, and X
    // would need one less than the smallest to fall below Y. This is reported as an error, unlike
    // a move that has no neighbour to pass.
    EXPECT_EQ(test::error_of([&] {
                  (void)plan_priority_move(listed_mods({{"X", kMax}, {"Y", kMin}}), 1, -1);
              }),
              "Y cannot move up: the priorities would leave -2147483648..2147483647");
}

// The list ends with a mod that has an error and no manifest. It can neither be moved nor be
// passed, so Z counts as the last mod although an entry follows it.
TEST(ModPriorityPlan, ModsWithoutAManifestNeverMoveNorTakePart) {
    std::vector<ModStatus> list = listed_mods({{"X", 5}, {"Y", 3}, {"Z", 3}});
    list[1].enabled = false;  // disabled mods take part like enabled ones
    list[2].archive = "/mods/z.zip";
    list[2].root = "/mods/z.zip/z-1.0";
    ModStatus bad;
    bad.name = "Bad";
    bad.error = "no manifest.txt";
    list.push_back(bad);
    // Z has only Bad below it, so there is nothing to move past; Bad itself has no priority that
    // could change.
    EXPECT_TRUE(plan_priority_move(list, 2, +1).empty());
    EXPECT_TRUE(plan_priority_move(list, 3, -1).empty());
    // Compared as a whole value: for an archived mod the change carries the root inside the
    // archive as well as the path of the archive itself.
    EXPECT_EQ(plan_priority_move(list, 2, -1),
              (std::vector<PriorityChange>{{"Z", "/mods/z.zip/z-1.0", 3, 4, "/mods/z.zip"}}));
    // Y is disabled and still gets the new priority, 6, to pass X at 5. Its last field is empty
    // because Y is a folder mod.
    EXPECT_EQ(plan_priority_move(list, 0, +1),
              (std::vector<PriorityChange>{{"Y", "/mods/Y", 3, 6, {}}}));
}

// The key is found whatever its case and surrounding blanks, and its line is written anew as
// "priority=9", so the old spelling and blanks of that one line go. A missing key is appended at
// the end.
TEST(ModManifestKey, OnlyThePriorityLineChanges) {
    struct KeyCase {
        const char* what;
        std::string before;
        std::string after;
    };
    // For an append to "name=X\r\nauthor=Kay", the file's CRLF is first added to close the last
    // line and then used again after "priority=9". A replaced last line without a line end stays
    // without one.
    const std::vector<KeyCase> cases = {
        {"a plain line", "name=X\npriority=5\nauthor=Kay\n", "name=X\npriority=9\nauthor=Kay\n"},
        {"line ends kept", "name=X\r\npriority=5\r\n", "name=X\r\npriority=9\r\n"},
        {"any case, blanks around the key", "name=X\n\t Priority  = 7\n", "name=X\npriority=9\n"},
        {"no final line end", "name=X\npriority=5", "name=X\npriority=9"},
        {"a comment mentioning priority is kept", "# priority stays low\nname=X\npriority=1\n",
         "# priority stays low\nname=X\npriority=9\n"},
        {"a value that reads priority is no key", "name=priority\n", "name=priority\npriority=9\n"},
        {"appended with the file's line end", "name=X\r\nauthor=Kay\r\n",
         "name=X\r\nauthor=Kay\r\npriority=9\r\n"},
        {"a line end first when the file lacks a final one", "name=X\r\nauthor=Kay",
         "name=X\r\nauthor=Kay\r\npriority=9\r\n"},
        {"blank lines and other keys keep their place", "\n\nname=X\n\npriority=1\n\n# end",
         "\n\nname=X\n\npriority=9\n\n# end"},
        {"a byte-order mark before the key stays in front", "\xEF\xBB\xBFpriority=1\nname=X\n",
         "\xEF\xBB\xBFpriority=9\nname=X\n"},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(set_manifest_key(c.before, "priority", "9"), c.after) << c.what;
    }
    // The result is checked as a manifest; nothing is returned that would not load.
    EXPECT_EQ(test::error_of([] { (void)set_manifest_key("", "priority", "9"); }),
              "manifest has no name");
    // The expected message is taken from parse_manifest itself, so the test asks for the same
    // refusal from both functions without fixing its wording.
    const std::string repeated =
        test::error_of([] { (void)parse_manifest(bytes_of("name=X\npriority=9\npriority=2\n")); });
    // error_of gives an empty string when nothing is thrown. Without this check, two calls that
    // both accept the text would compare equal and pass.
    ASSERT_FALSE(repeated.empty());
    EXPECT_EQ(test::error_of([] {
                  (void)set_manifest_key("name=X\npriority=1\npriority=2\n", "priority", "9");
              }),
              repeated);
    const std::string not_number =
        test::error_of([] { (void)parse_manifest(bytes_of("name=X\npriority=high\n")); });
    ASSERT_FALSE(not_number.empty());
    // The key is absent, so the value is appended, which makes exactly the text that
    // parse_manifest was given above.
    EXPECT_EQ(test::error_of([] { (void)set_manifest_key("name=X\n", "priority", "high"); }),
              not_number);
}

// How a fixture mod is stored on disk. The move tests run the same cases over these forms and
// expect the same manifest bytes from each.
enum class ModForm { folders, info_zip, our_packer };

const char* form_name(ModForm form) {
    return form == ModForm::folders    ? "folders"
           : form == ModForm::info_zip ? "archives made by Info-ZIP zip"
                                       : "archives made by our packer";
}

// The forms this machine can make: Info-ZIP's archives need zip and unzip
// on the path (never under Wine).
std::vector<ModForm> mod_forms() {
    // These two need no outside tool, so tests that loop over the forms cover a folder and an
    // archive on every machine.
    std::vector<ModForm> forms = {ModForm::folders, ModForm::our_packer};
    // Both tools are required: zip makes the archive, and unzip reads it back and tests it.
    if (mods_test::tool_on_path("zip") && mods_test::tool_on_path("unzip")) {
        forms.push_back(ModForm::info_zip);
    }
    return forms;
}

// A mods folder whose mods are folders, or archives with everything in a
// top folder "<name>-1.0" and the manifest spelled "Manifest.TXT".
struct MoveFixture : mods_test::ModsFolder {
    // Set this before the first add(): writing, reading back and checking all branch on it, so a
    // later change would look for the mods in the wrong form.
    ModForm form = ModForm::folders;

    // The unusual spelling shows two things at once: the manifest is found whatever its case, and
    // a rewrite keeps the stored name.
    std::string member(const std::string& name) const { return name + "-1.0/Manifest.TXT"; }
    std::filesystem::path archive(const std::string& name) const { return mods / (name + ".zip"); }

    // Creates the mod or replaces an earlier one of the same name. The second use matters to the
    // test that changes a manifest behind a finished plan.
    void add(const std::string& name, const std::string& manifest) {
        if (form == ModForm::folders) {
            write(name + "/manifest.txt", manifest);
            write(name + "/files/A.TXT", name);
            return;
        }
        // Given an existing archive, zip updates it and keeps its other members, so the old one is
        // removed to start afresh.
        std::filesystem::remove(archive(name));
        if (form == ModForm::our_packer) {
            // pack_zip writes straight into the mods folder, and no write() has come before it in
            // this branch, so the folder is made here.
            std::filesystem::create_directories(mods);
            pack_zip(archive(name), {{member(name), bytes_of(manifest)},
                                     {name + "-1.0/files/A.TXT", bytes_of(name)}});
            return;
        }
        // The source tree lies beside the mods folder, not in it; otherwise the listing would find
        // it as one more entry.
        const std::string source = "../sources/" + name;
        std::filesystem::remove_all(mods / source);
        write(source + "/" + member(name), manifest);
        write(source + "/" + name + "-1.0/files/A.TXT", name);
        zip("sources/" + name, name + ".zip");
    }

    // Reads the manifest back by the means that fits the form. Info-ZIP archives are read with
    // unzip, so the check of a rewritten archive does not rest on the project's own reader.
    std::string manifest_of(const std::string& name) const {
        mods_test::Bytes bytes;
        if (form == ModForm::folders) {
            bytes = mods_test::read_file(mods / name / "manifest.txt");
        } else if (form == ModForm::our_packer) {
            bytes = read_zip_member_bytes(archive(name), member(name));
        } else {
            std::string text;
            EXPECT_EQ(
                mods_test::run_in(mods, "unzip -p " + name + ".zip '" + member(name) + "'", &text),
                0);
            return text;
        }
        return std::string(bytes.begin(), bytes.end());
    }

    // No temporary file stays, an archive's members keep their spelling and
    // Info-ZIP's archives pass unzip's test.
    void check_written(const std::string& name) const {
        if (form == ModForm::folders) {
            EXPECT_FALSE(std::filesystem::exists(mods / name / "manifest.txt.tmp"));
            return;
        }
        EXPECT_FALSE(std::filesystem::exists(mods / (name + ".zip.tmp")));
        // This order suits both archive branches: the packer is given the manifest first, and in
        // byte order "M" (0x4D) sorts before "f" (0x66).
        const std::string expected = member(name) + "\n" + name + "-1.0/files/A.TXT\n";
        std::string output;
        if (form == ModForm::our_packer) {
            const std::shared_ptr<ZipArchive> written = read_zip_directory(archive(name));
            // The names are not sorted here, so the order of the members is checked along with
            // their spelling.
            for (const ZipArchive::Member& m : written->members) {
                output += m.name + "\n";
            }
            EXPECT_EQ(output, expected);
            return;
        }
        // The test run decompresses each member and compares its checksum, which catches a rewrite
        // that left the directory readable but the data wrong.
        EXPECT_EQ(mods_test::run_in(mods, "unzip -t -q " + name + ".zip", &output), 0) << output;
        // zip -r stores entries for folders too, which end in a slash and are filtered out. The C
        // locale fixes byte order; another locale could put "files" before "Manifest".
        EXPECT_EQ(mods_test::run_in(
                      mods, "unzip -Z1 " + name + ".zip | grep -v '/$' | LC_ALL=C sort", &output),
                  0);
        EXPECT_EQ(output, expected);
    }
};

// Each case runs the full path: write the mods, list them, plan from the listing, carry out the
// plan, then read back both the manifests and the listing.
TEST(ModPriorityMove, MovesRewriteFolderAndArchiveManifests) {
    // The priorities are 5, 3, 3, and each manifest is written differently: plain LF, CRLF with a
    // comment, and a blank-padded key without a final line end.
    const std::map<std::string, std::string> three = {
        {"X", "name=X\npriority=5\n"},
        {"Y", "# the Y mod\r\nname=Y\r\npriority=3\r\n"},
        {"Z", "name=Z\n Priority = 3"},
    };
    struct MoveCase {
        const char* what;
        std::map<std::string, std::string> manifests;
        std::string mover;
        int direction;
        std::map<std::string, std::string> written;  // the manifests that change
    };
    // Q has no priority line and lists below X at 5. It needs only 5, not 6, because at equal
    // priority Q comes before X by name; Y in the same position would need 6.
    const std::vector<MoveCase> cases = {
        {"Z up: Z to 4, no final line end kept", three, "Z", -1, {{"Z", "name=Z\npriority=4"}}},
        {"X down: Y to 6 with its CRLF",
         three,
         "X",
         +1,
         {{"Y", "# the Y mod\r\nname=Y\r\npriority=6\r\n"}}},
        {"X up: nothing", three, "X", -1, {}},
        {"Z down, last with a manifest: nothing", three, "Z", +1, {}},
        {"a priority line appended",
         {{"X", "name=X\npriority=5\n"}, {"Q", "name=Q\r\nauthor=Kay"}},
         "Q",
         -1,
         {{"Q", "name=Q\r\nauthor=Kay\r\npriority=5\r\n"}}},
    };
    for (const ModForm form : mod_forms()) {
        for (const MoveCase& c : cases) {
            SCOPED_TRACE(std::string(form_name(form)) + ": " + c.what);
            MoveFixture f;
            f.form = form;
            for (const auto& [name, text] : c.manifests) {
                f.add(name, text);
            }
            // An entry without a manifest, which "Z down" must not treat as a neighbour to pass.
            f.write("Bad/readme.txt", "no manifest");
            const std::vector<ModStatus> list = list_managed_mods(f.mods, {});
            // The index is looked up by name because the listing sets the order. The assertion
            // after the loop stops the case if the mover was not listed, before the index is used.
            std::size_t index = 0;
            while (index < list.size() && list[index].name != c.mover) {
                ++index;
            }
            ASSERT_LT(index, list.size());
            // The cases with nothing to do pass through here as well, so an empty plan must be
            // accepted and must write nothing.
            set_manifest_priority(plan_priority_move(list, index, c.direction));
            // All mods are checked, not just the changed ones, so a write to an uninvolved
            // manifest fails the case.
            for (const auto& [name, text] : c.manifests) {
                const auto written = c.written.find(name);
                EXPECT_EQ(f.manifest_of(name), written != c.written.end() ? written->second : text)
                    << name;
                f.check_written(name);
            }
            // The list read again has the mover in its new place.
            const std::vector<ModStatus> again = list_managed_mods(f.mods, {});
            // For a move up, -1 becomes the largest size_t, and the unsigned addition wraps round
            // to index - 1; for Z, index 2 becomes 1.
            const std::size_t expected_index =
                c.written.empty() ? index : index + static_cast<std::size_t>(c.direction);
            EXPECT_EQ(again.at(expected_index).name, c.mover);
        }
    }
}

TEST(ModPriorityMove, AManifestChangedAfterTheListingStopsTheWholeMove) {
    for (const ModForm form : mod_forms()) {
        SCOPED_TRACE(form_name(form));
        MoveFixture f;
        f.form = form;
        // Five equal priorities give a plan with two changes. A plan with a single change could
        // not show whether an earlier mod had already been written when a later one is refused.
        for (const char* name : {"A", "B", "C", "D", "E"}) {
            f.add(name, "name=" + std::string(name) + "\npriority=3\n");
        }
        const std::vector<ModStatus> list = list_managed_mods(f.mods, {});
        const std::vector<PriorityChange> plan = plan_priority_move(list, 2, -1);
        ASSERT_EQ(plan_text(plan), (std::vector<std::string>{"A 3->4", "C 3->4"}));
        // Changes the second mod of the plan, after the plan was made from the old value 3.
        f.add("C", "name=C\npriority=9\n");
        EXPECT_EQ(test::error_of([&] { set_manifest_priority(plan); }),
                  "C's manifest changed since it was read (priority is no longer 3)");
        // A comes first in the plan and would pass its own check, so finding it untouched shows
        // that all manifests are checked before the first one is written.
        EXPECT_EQ(f.manifest_of("A"), "name=A\npriority=3\n");
        EXPECT_EQ(f.manifest_of("C"), "name=C\npriority=9\n");
    }
}

TEST(ModPriorityMove, AFolderManifestThatCannotBeWrittenStaysWhole) {
    MoveFixture f;
    f.add("X", "name=X\npriority=5\n");
    f.add("Y", "name=Y\npriority=3\n");
    // The temporary file's place is taken, so it cannot be written.
    std::filesystem::create_directories(f.mods / "Y" / "manifest.txt.tmp");
    // X is at 5 and Y at 3, so index 1 is Y, and the plan is to raise Y to 6.
    const std::vector<ModStatus> list = list_managed_mods(f.mods, {});
    // The message names the manifest by its absolute path, not the temporary file that could not
    // be written.
    EXPECT_EQ(
        test::error_of([&] { set_manifest_priority(plan_priority_move(list, 1, -1)); }),
        "Cannot write " + utf8_from_path(std::filesystem::absolute(f.mods) / "Y" / "manifest.txt"));
    EXPECT_EQ(f.manifest_of("Y"), "name=Y\npriority=3\n");
}

}  // namespace
}  // namespace tovik::mods
