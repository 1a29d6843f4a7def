// The level's thermal class images over archives the fuzzer writes: the
// input is pieces of a two-byte length each, the first the ERROR.TDX file,
// then pairs of a member's name and bytes, the name's first byte choosing
// the level's NPCTEX.HOG (even) or the common MANTEX.HOG (odd). The five
// images are made with the real TDX decoder and appended whole, or an error
// with a message leaves the list as it was.
//
// With TOVIK_FUZZ_SEEDS naming a folder, the target first writes there
// archives of the format tests' TDX files under the class names, so the
// fuzzer starts inside the decoder and the member matching.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tdx_decoder.h"
#include "tdx_fixture.h"
#include "thermal_images.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Archives {
    Bytes error_file;
    std::vector<std::pair<std::string, Bytes>> npctex;
    std::vector<std::pair<std::string, Bytes>> mantex;
};

void put_piece(Bytes& out, const Bytes& piece) {
    out.push_back(static_cast<std::uint8_t>(piece.size()));
    out.push_back(static_cast<std::uint8_t>(piece.size() >> 8));
    out.insert(out.end(), piece.begin(), piece.end());
}

void write_seeds(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const auto text = [](std::string_view s) { return Bytes(s.begin(), s.end()); };
    const auto write = [&](const char* name, const std::vector<std::pair<std::string, Bytes>>& members) {
        Bytes seed;
        put_piece(seed, tovik::test::true_colour_tdx(0xE0));
        for (const auto& [member, bytes] : members) {
            put_piece(seed, text(member));
            put_piece(seed, bytes);
        }
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
    };
    // Even first bytes land in NPCTEX.HOG, odd ones in MANTEX.HOG.
    write("both_archives.bin", {{"1_THER_COO_----0.TDX", tovik::test::true_colour_tdx(0x20)},
                                {"0_THER_WAR_----0.TDX", tovik::test::true_colour_tdx(0x40)},
                                {"0_THER_WAR_----1.TDX", tovik::test::true_colour_tdx(0x48)},
                                {"0_THER_FLA_----1.TDX", tovik::test::true_colour_tdx(0x50)}});
    write("error_only.bin", {});
    write("level_only.bin", {{"2_THER_HOT_----0.TDX", tovik::test::true_colour_tdx(0x38)}});
}

Archives archives_of(std::span<const std::uint8_t> input) {
    const auto take = [&input]() {
        if (input.size() < 2) {
            input = {};
            return Bytes{};
        }
        const std::size_t n = std::min<std::size_t>(input[0] | input[1] << 8, input.size() - 2);
        Bytes piece(input.begin() + 2, input.begin() + 2 + static_cast<std::ptrdiff_t>(n));
        input = input.subspan(2 + n);
        return piece;
    };
    Archives archives;
    archives.error_file = take();
    while (!input.empty() && archives.npctex.size() + archives.mantex.size() < 16) {
        const Bytes name = take();
        Bytes bytes = take();
        if (name.empty()) continue;
        auto& archive = name[0] % 2 == 0 ? archives.npctex : archives.mantex;
        archive.emplace_back(std::string(name.begin() + 1, name.end()), std::move(bytes));
    }
    return archives;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("TOVIK_FUZZ_SEEDS")) write_seeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Archives archives = archives_of({data, size});
    const auto archive = [&](const tovik::HogPath& path) -> const std::vector<std::pair<std::string, Bytes>>& {
        if (path.size() == 3 && path[1] == "M01" && path[2] == "NPCTEX.HOG") return archives.npctex;
        if (path.size() == 3 && path[1] == "COMMON" && path[2] == "MANTEX.HOG") return archives.mantex;
        throw std::runtime_error("no such archive");
    };
    const auto member = [&](const tovik::HogPath& path, std::string_view name) {
        for (const auto& [member_name, bytes] : archive(path))
            if (member_name == name) return bytes;
        throw std::runtime_error("no such member");
    };
    tovik::CharacterMeshHost host;
    host.read_file = [&](const tovik::HogPath& path) {
        if (path.size() == 3 && path[2] == "ERROR.TDX") return archives.error_file;
        throw std::runtime_error("no such file");
    };
    host.archive_members = [&](const tovik::HogPath& path) {
        std::vector<std::string> names;
        for (const auto& entry : archive(path)) names.push_back(entry.first);
        return names;
    };
    host.read_member = member;
    host.read_member_full = member;
    host.decode_tdx = [](std::span<const std::uint8_t> bytes) { return tovik::decode_tdx(bytes); };
    host.print = [](std::string_view) {};

    std::vector<tovik::ThermalImage> list(1);
    list[0].source = "before";
    try {
        tovik::load_thermal_images(host, "M01", list);
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).empty()) __builtin_trap();
        if (list.size() != 1 || list[0].source != "before") __builtin_trap();
        return 0;
    }
    if (list.size() != 6) __builtin_trap();
    if (list[1].texture) __builtin_trap();  // the blank class has no image
    for (std::size_t k = 2; k < 6; ++k) {
        if (!list[k].texture) __builtin_trap();
        const tovik::Texture& t = *list[k].texture;
        if (std::uint64_t{t.width} * t.height * 4 > t.rgba.size()) __builtin_trap();
    }
    return 0;
}
