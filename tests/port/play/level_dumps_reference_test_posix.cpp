/*
 * Compares the node and object dumps with those a Python script makes from the same population
 * file. The test changes a fixture population, writes it out, runs the script, and prints its own
 * dumps from the reloaded bytes.
 */
#include "level_dumps.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "npc_node_graph.h"
#include "population.h"
#include "population_fixture.h"
#include "python_reference.h"
#include "temp_dir.h"

namespace level_dumps_reference_test {
namespace {

using namespace tovik::play;

// A file that cannot be opened gives an empty string, so a missing reference shows up as a
// mismatch.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The dumps of every identity agree with what a reader of the file written
// apart from the program's own prints.
TEST(LevelDumpsReference, TheAllFormsMatchAnIndependentReaderOfTheFile) {
    tovik::Population p = tovik::test::rich_population();
    // The first number is a node index: 1 and 0 print as the identities 393218 and 393217 in the
    // links text checked at the end.
    p.nodes[0].references_a = {{1, 1}, {0, 7}};
    p.generators[0].id = p.npcs[1].id;  // shown under the guard's identity
    p.event_objects[0].references_a = {{3, 4}, {5, 6}};
    p.hotboxes[0].transform[9] = 2.5f;
    const std::vector<std::uint8_t> bytes = tovik::test::pop_file_of(p, {});

    tovik::test::TempDir dir;
    const std::filesystem::path pop = dir.path() / "DATA.POP";
    const std::filesystem::path reference = dir.path() / "dumps.txt";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the script reads it.
    std::ofstream(pop, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const std::string failure = tovik::test::run_python_reference(
        TOVIK_POPULATION_DUMP_REFERENCE_SCRIPT,
        "\"" + pop.string() + "\" \"" + reference.string() + "\"");
    if (failure.rfind("no python3", 0) == 0) GTEST_SKIP() << failure;
    ASSERT_EQ(failure, "");

    const tovik::Population loaded = tovik::load_population(bytes);
    std::ostringstream out;
    print_node_dump(tovik::build_node_graph(loaded.nodes), {0}, out);
    print_object_dump(loaded, {0}, out);
    EXPECT_EQ(out.str(), file_text(reference));
    EXPECT_NE(out.str().find(" links 393218/1 393217/7\n"), std::string::npos);
}

}  // namespace
}  // namespace level_dumps_reference_test
