// validate over a mods folder of 300 by-hash replacement PNGs (256 x 256,
// written by PIL with zlib compression) against an xorriso disc image, beside
// reading and decoding the same 300 files with the game's PNG reader alone:
// the decoding is the floor of validate's work, the rest (the scan of the
// folder, the disc, the records, the memory table) its overhead.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "image_files.h"
#include "mod_tool_validate.h"
#include "png_image.h"

namespace {

namespace fs = std::filesystem;

constexpr int kImages = 300;

struct Fixture {
    fs::path root;
    fs::path iso;
    fs::path mods;
    // Paths of the generated PNGs, in whatever order the directory iterator gives. The decode
    // benchmark sums over the whole list, so the order does not matter.
    std::vector<fs::path> pngs;

    Fixture() {
        // The clock count in the name gives each run a folder of its own, so files left by another
        // run are not counted among the PNGs below.
        root = fs::temp_directory_path() /
               ("tovik-validate-bench-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        mods = root / "mods";
        const fs::path mod = mods / "many";
        fs::create_directories(mod / "textures" / "by-hash");
        std::ofstream(mod / "manifest.txt") << "name=many\n";
        const fs::path script = root / "pngs.py";
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before python3 starts. Red is the column, green three times the row modulo 256,
        // blue one of eight random multiples of 32, alpha 255: x = 1000 is column 232 of row 3, so
        // red 232 and green 9. The fixed seed repeats the same noise on every run. The names run
        // from 0000000000001000.png to 000000000000112b.png.
        std::ofstream(script) << "import random, sys\n"
                                 "from PIL import Image\n"
                                 "r = random.Random(138)\n"
                                 "for i in range(" << kImages << "):\n"
                                 "    im = Image.new('RGBA', (256, 256))\n"
                                 "    im.putdata([(x & 255, (x >> 8) * 3 & 255, r.randrange(8) * 32, 255)"
                                 " for x in range(65536)])\n"
                                 "    im.save('%s/%016x.png' % (sys.argv[1], 0x1000 + i))\n";
        run("/usr/bin/python3 '" + script.string() + "' '" + (mod / "textures" / "by-hash").string() + "'");
        fs::create_directories(root / "disc" / "GAMEDATA");
        std::ofstream(root / "disc" / "GAMEDATA" / "README.TXT") << "bench\n";
        iso = root / "bench.iso";
        run("xorriso -as mkisofs -quiet -o '" + iso.string() + "' '" + (root / "disc").string() +
            "' 2>/dev/null");
        for (const auto& entry : fs::directory_iterator(mod / "textures" / "by-hash")) {
            pngs.push_back(entry.path());
        }
        // An exit status of 0 does not prove that the files are there, so the count is checked as
        // well; both benchmarks report kImages items per iteration and rely on it.
        if (pngs.size() != kImages) throw std::runtime_error("PIL wrote too few PNGs");
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    static void run(const std::string& command) {
        // A non-zero status throws out of the constructor, so no benchmark times a half-built
        // folder.
        if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
    }
};

// Built on the first call and shared by both benchmarks, then removed at program exit. Each
// benchmark calls it before its timing loop, which keeps the generation of the images out of the
// measured time.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_ValidateReplacementPngs(benchmark::State& state) {
    tovik::mod_tool::Options options;
    options.command = "validate";
    options.iso = fixture().iso;
    options.mods = fixture().mods;
    // The fixture writes no file of this name.
    options.settings = fixture().root / "none.txt";
    for (auto _ : state) {
        // A new stream for each pass keeps the report text from piling up over the iterations.
        std::ostringstream out;
        benchmark::DoNotOptimize(tovik::mod_tool::validate_mods(options, out));
    }
    state.SetItemsProcessed(state.iterations() * kImages);
}

void BM_DecodePngsAlone(benchmark::State& state) {
    const std::vector<fs::path>& files = fixture().pngs;
    for (auto _ : state) {
        // Sums the rgba sizes, four per pixel: 256 x 256 x 4 = 262,144 for one image. The sum
        // depends on every decoded image, and DoNotOptimize keeps it alive.
        std::uint64_t pixels = 0;
        for (const fs::path& file : files) {
            const tovik::Image image = tovik::read_png(tovik::read_image_bytes(file));
            pixels += image.rgba.size();
        }
        benchmark::DoNotOptimize(pixels);
    }
    state.SetItemsProcessed(state.iterations() * kImages);
}

BENCHMARK(BM_ValidateReplacementPngs)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DecodePngsAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
