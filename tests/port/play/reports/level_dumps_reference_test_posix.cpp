#include "level_dumps.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "level_disc_fixture.h"
#include "npc_node_graph.h"
#include "population.h"
#include "population_fixture.h"
#include "python_reference.h"
#include "temp_dir.h"
#include "tovik_test_paths.h"

namespace level_dumps_reference_test {
namespace {

using namespace tovik::play;

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The dumps' lines of `bytes`, the population file, as the level load prints
// them for the all forms, and what the independent reader prints of the
// same file; the reader's failure instead when it could not run.
struct DumpTexts {
    std::string failure;
    std::string program;
    std::string reference;
};

DumpTexts dumps_of(const std::vector<std::uint8_t>& bytes) {
    tovik::test::TempDir dir;
    const std::filesystem::path pop = dir.path() / "DATA.POP";
    const std::filesystem::path reference = dir.path() / "dumps.txt";
    std::ofstream(pop, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    DumpTexts texts;
    texts.failure = tovik::test::run_python_reference(
        TOVIK_POPULATION_DUMP_REFERENCE_SCRIPT,
        "\"" + pop.string() + "\" \"" + reference.string() + "\"");
    if (!texts.failure.empty()) return texts;
    const tovik::Population loaded = tovik::load_population(bytes);
    std::ostringstream out;
    print_node_dump(tovik::build_node_graph(loaded.nodes), {0}, out);
    print_object_dump(loaded, {0}, out);
    texts.program = out.str();
    texts.reference = file_text(reference);
    return texts;
}

// The dumps of every identity agree with what a reader of the file written
// apart from the program's own prints.
TEST(LevelDumpsReference, TheAllFormsMatchAnIndependentReaderOfTheFile) {
    tovik::Population p = tovik::test::rich_population();
    p.nodes[0].references_a = {{1, 1}, {0, 7}};
    p.generators[0].id = p.npcs[1].id;  // shown under the guard's identity
    p.event_objects[0].references_a = {{3, 4}, {5, 6}};
    p.hotboxes[0].transform[9] = 2.5f;
    const DumpTexts texts = dumps_of(tovik::test::pop_file_of(p, {}));
    if (texts.failure.rfind("no python3", 0) == 0) GTEST_SKIP() << texts.failure;
    ASSERT_EQ(texts.failure, "");
    EXPECT_EQ(texts.program, texts.reference);
    EXPECT_NE(texts.program.find(" links 393218/1 393217/7\n"), std::string::npos);
}

// The made-up level disc's own population (its sky section, objects, boxes,
// NPC records, generator, NI event objects and path nodes), as the level
// disc writes it into GAMEDATA/<level>/DATA.POP.
TEST(LevelDumpsReference, TheGeneratedLevelsDumpsMatchTheReader) {
    namespace fixture = tovik::level_disc_fixture;
    fixture::LevelDiscSpec spec;
    spec.population = fixture::full_population();
    spec.extra = {fixture::sky_section({{0, 3, "clouds.wxm", 1}}, 1)};
    spec.members = {{"CLOUDS.HOG", fixture::cloud_hog()}};
    const std::string path = "GAMEDATA/" + spec.mission + "/DATA.POP";
    std::vector<std::uint8_t> bytes;
    for (const tovik::disc_test::FixtureFile& file : fixture::level_disc_files(spec)) {
        if (file.path == path) bytes = file.bytes;
    }
    ASSERT_FALSE(bytes.empty()) << "the level disc has no " << path;

    const DumpTexts texts = dumps_of(bytes);
    if (texts.failure.rfind("no python3", 0) == 0) GTEST_SKIP() << texts.failure;
    ASSERT_EQ(texts.failure, "");
    EXPECT_EQ(texts.program, texts.reference);
    // Every table of the level shows: its path nodes, its NPC records and a
    // box.
    for (const char* line : {"Node dump: ", "Object dump: npc ", "Object dump: box "}) {
        EXPECT_NE(texts.program.find(line), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace level_dumps_reference_test
