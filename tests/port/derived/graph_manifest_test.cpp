// Graph manifests built from the graph builder fixture.

#include "derived_data.h"
#include "derived_fixtures.h"
#include "error_text.h"
#include "graph_fixture.h"
#include "graph_manifest_writer.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovik::derived {
namespace {

using derived_test::fixture_clips;
using derived_test::graph_executable;
using derived_test::motion_list;
using test::error_of;

// Builds the derived texts from a fixture executable, the fixture clips and the MALE.SKAS and
// FEMALE.SKAS motion lists, then writes the graph, female graph, actor tuning and navigation
// tuning to four files under /tmp/d2; ofstream creates files but not folders, so /tmp/d2 has to
// exist before the run.
TEST(GraphManifestDump, Dump) {
    TOVIK_NEED_FIXTURES();
    const ElfImage image{std::vector<std::uint8_t>(graph_executable())};
    const DiscIdentity identity{std::string(64, 'a'), "QRVM_518.30", std::string(64, 'b'), 1};
    const DerivedTexts texts = build_derived_texts(image, fixture_clips(), motion_list("MALE.SKAS"),
                                                   motion_list("FEMALE.SKAS"), identity);
    std::ofstream("/tmp/d2/graph.manifest") << texts.graph;
    std::ofstream("/tmp/d2/female.manifest") << texts.female_graph;
    std::ofstream("/tmp/d2/actor.tuning") << texts.actor_tuning;
    std::ofstream("/tmp/d2/navigation.tuning") << texts.navigation_tuning;
}

}  // namespace
}  // namespace tovik::derived
