// The texture memory table checked against a Python model of the cap's
// halving rule (a POSIX host runs the model).

#include <gtest/gtest.h>

#include <fstream>

#include "check_fixture.h"
#include "mod_tool_texture_memory.h"
#include "python_reference.h"
#include "temp_dir.h"
#include "tovik_test_paths.h"

namespace mod_tool_texture_memory_test_posix {

using namespace tovik;
using namespace tovik::mod_tool;
using check_test::Captured;

// The table's rows against texture_memory_model.py, which plans the same
// footprints with its own halving rule.
TEST(TextureMemoryTable, FiguresEqualThePythonModel) {
    // Each image pairs a level name with a footprint; an empty name stands for images that belong
    // to no level.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, TextureFootprint>> images;
    };
    const std::vector<Case> cases = {
        {"common only", {{"", {64, 64, 1, 1, 0}}, {"", {16, 16, 1, 1, 8}}}},
        {"two levels and common",
         {{"", {2048, 2048, 256, 256, 0}}, {"TOKYO", {4096, 4096, 512, 512, 0}},
          {"TOKYO", {1024, 512, 64, 32, 16}}, {"MINSK", {4096, 2048, 4096, 2048, 0}}}},
        {"screens", {{"FRONTEND/A.HOG", {2048, 2048, 16, 16, 0}},
                     {"FRONTEND/B.HOG", {4096, 4096, 16, 16, 0}},
                     {"FRONTEND/C.HOG", {1, 1, 1, 1, 0}}}},
        {"six images", {{"", {3, 5, 1, 1, 0}}, {"", {300, 7, 1, 1, 0}}, {"", {9, 9, 1, 1, 8}},
                        {"", {4100, 3, 1, 1, 16}}, {"", {8192, 8192, 8192, 4096, 0}},
                        {"", {1, 1, 1, 1, 0}}}},
    };
    test::TempDir dir;
    for (const Case& k : cases) {
        TextureMemoryRecord record;
        std::ofstream input(dir.path() / "in.txt");
        // Counts across the whole case, so labels stay unique between levels: in the second case
        // TOKYO holds img1 and img2, and MINSK holds img3.
        int n = 0;
        for (const auto& [level, fp] : k.images) {
            // One footprint goes into the record twice, under its level and into the flat list
            // with the bytes of its full mip chain; a repeated level name appends to the same
            // group.
            record.levels[level].push_back(fp);
            const std::string label = "img" + std::to_string(n++);
            record.largest.push_back({label, fp.width, fp.height,
                                      mip_chain_bytes(fp.width, fp.height, fp.block_bytes)});
            // The model reads columns split by spaces, so an empty level is written as "-" to keep
            // the later columns in place.
            input << (level.empty() ? "-" : level) << ' ' << label << ' ' << fp.width << ' '
                  << fp.height << ' ' << fp.floor_width << ' ' << fp.floor_height << ' '
                  << fp.block_bytes << '\n';
        }
        // Closed before the model starts, because another process would miss lines still in the
        // buffer.
        input.close();
        Captured c;
        // Neither the 2 nor the 3 << 20 (3145728) reaches the model through its input file or
        // command line.
        print_texture_memory_report(record, 2, 3 << 20, c.counts);
        const std::string failure = test::run_python_reference(
            std::string(TOVIK_CHECK_TEST_SOURCE_DIR) + "/texture_memory_model.py",
            "'" + (dir.path() / "in.txt").string() + "' '" + (dir.path() / "out.txt").string() + "'");
        // The skip leaves the whole test, and a different failure text stops at the assertion
        // before out.txt is read.
        if (failure.starts_with("no python3")) GTEST_SKIP() << failure;
        ASSERT_EQ(failure, "");
        std::ifstream model(dir.path() / "out.txt");
        const std::string expected((std::istreambuf_iterator<char>(model)), {});
        EXPECT_EQ(c.out.str(), expected) << k.name;
    }
}

}  // namespace mod_tool_texture_memory_test_posix
