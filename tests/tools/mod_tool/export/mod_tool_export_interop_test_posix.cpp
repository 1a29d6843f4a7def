// The built tovik_mod_tool on an xorriso-made disc, judged by other tools:
// every exported glTF set loads in tinygltf (where Debian's libtinygltf-dev
// is installed), every PNG passes pngcheck, and Python's csv and zlib read
// the texture index and recompute each content hash.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "disc_test_support.h"
#include "export_disc_fixture.h"
#include "temp_dir.h"

#if defined(TOVIK_HAVE_TINYGLTF)
#include <tiny_gltf.h>
#include "tovik_test_paths.h"
#endif

namespace mod_tool_export_interop_test {
namespace {

namespace fs = std::filesystem;
using namespace tovik;

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The tool's exit status, its standard output in `out`.
int run_tool(const std::string& arguments, const fs::path& out) {
    const std::string command = std::string(TOVIK_MOD_TOOL_PATH) + " " + arguments + " > " + quoted(out) + " 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<fs::path> files_with(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().extension() == extension) found.push_back(entry.path());
    }
    return found;
}

class ExportInterop : public ::testing::Test {
protected:
    void SetUp() override {
        if (export_test::export_disc().empty()) GTEST_SKIP() << "xorriso and isoinfo make the disc image";
    }
    std::string iso() const { return "--iso " + quoted(export_test::export_disc()); }
    test::TempDir dir;
};

TEST_F(ExportInterop, ExportedModelsLoadElsewhereAndPngsPassPngcheck) {
    const fs::path mod = dir.path() / "Mod";
    ASSERT_EQ(run_tool("export-model " + iso() + " --out " + quoted(mod) +
                           " 1HEADA 2HEADB=SKIN.TDX GAMEDATA/M01/MAPWXM.HOG GAMEDATA/COMMON/WPNHOG.HOG",
                       dir.path() / "log.txt"),
              0)
        << disc_test::run_command("cat " + quoted(dir.path() / "log.txt"));
    const std::vector<fs::path> gltf = files_with(mod, ".gltf");
    EXPECT_EQ(gltf.size(), 8u);  // 2 parts, 3 level models, 2 gun parts and the whole gun
    const std::vector<fs::path> png = files_with(mod, ".png");
    ASSERT_FALSE(png.empty());
    if (disc_test::tool_on_path("pngcheck")) {
        for (const fs::path& file : png) {
            EXPECT_EQ(std::system(("pngcheck -q " + quoted(file) + " > /dev/null").c_str()), 0) << file;
        }
    }
#if defined(TOVIK_HAVE_TINYGLTF)
    for (const fs::path& file : gltf) {
        tinygltf::TinyGLTF loader;
        tinygltf::Model model;
        std::string error, warning;
        EXPECT_TRUE(loader.LoadASCIIFromFile(&model, &error, &warning, file.string())) << file << ": " << error;
        EXPECT_EQ(model.buffers.size(), 1u) << file;
    }
#endif
    // Nothing to export: the count 0 and the status 1.
    EXPECT_EQ(run_tool("export-model " + iso() + " --out " + quoted(mod) + " --match zzz GAMEDATA/M01/MAPWXM.HOG",
                       dir.path() / "none.txt"),
              1);
    EXPECT_NE(disc_test::run_command("cat " + quoted(dir.path() / "none.txt")).find("Exported 0 model(s) to "),
              std::string::npos);
}

TEST_F(ExportInterop, PythonReadsTheIndexAndRecomputesTheHashes) {
    if (!disc_test::tool_on_path("python3")) GTEST_SKIP() << "python3 reads the index";
    const fs::path mod = dir.path() / "Tex";
    ASSERT_EQ(run_tool("export-textures " + iso() + " --out " + quoted(mod) + " --by-hash GAMEDATA/M01/MAPTEX.HOG",
                       dir.path() / "log.txt"),
              0);
    ASSERT_EQ(run_tool("export-textures " + iso() + " --out " + quoted(mod) + " GAMEDATA/COMMON/MANTEX.HOG",
                       dir.path() / "log2.txt"),
              0);
    const std::string rows = disc_test::run_command("python3 " + quoted(fs::path(TOVIK_TEST_SOURCE_DIR) /
                                                                       "check_texture_index.py") +
                                                   " " + quoted(mod));
    EXPECT_EQ(rows, "7\n");  // five frames by hash (two share one file) and two by key
}

}  // namespace
}  // namespace mod_tool_export_interop_test
