// The mods panel's whole state over a mods folder and settings file the
// fuzzer writes: the input's pieces between NUL bytes are the settings text
// and then pairs of a file's name inside the folder (letters, digits, '.',
// '_', '-' and '/' kept, no ".." or empty part) and its contents. The state is
// read or refused with a message; a mod shown has its manifest or the reason
// it has none, and the load order holds no more mods than the list enables.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fuzz_scratch_folder.h"
#include "mod_management.h"

namespace {

// A relative name inside the folder, or empty when none is left.
std::string safe_name(std::string_view raw) {
    std::string name;
    for (const char c : raw) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
            c == '_' || c == '-' || c == '/')
            name += c;
    }
    std::string cleaned;
    std::size_t at = 0;
    while (at <= name.size()) {
        const std::size_t end = std::min(name.find('/', at), name.size());
        const std::string part = name.substr(at, end - at);
        if (!part.empty() && part != "." && part != "..") {
            if (!cleaned.empty()) cleaned += '/';
            cleaned += part;
        }
        at = end + 1;
    }
    return cleaned.size() > 120 ? std::string() : cleaned;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tovik::fuzz::make_scratch_folder("tovik_mods_panel_state_fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string_view> pieces;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    while (at <= input.size() && pieces.size() < 17) {
        const std::size_t end = std::min(input.find('\0', at), input.size());
        pieces.push_back(input.substr(at, end - at));
        at = end + 1;
    }
    const std::filesystem::path& root = tovik::fuzz::fresh_scratch_folder();
    const std::filesystem::path folder = root / "mods";
    const std::filesystem::path settings = root / "port_settings.txt";
    std::filesystem::create_directories(folder);
    std::ofstream(settings, std::ios::binary)
        .write(pieces[0].data(), static_cast<std::streamsize>(pieces[0].size()));
    for (std::size_t i = 1; i + 1 < pieces.size(); i += 2) {
        const std::string name = safe_name(pieces[i]);
        if (name.empty()) continue;
        const std::filesystem::path file = folder / name;
        std::error_code ignored;
        std::filesystem::create_directories(file.parent_path(), ignored);
        if (std::filesystem::is_directory(file, ignored)) continue;
        std::ofstream(file, std::ios::binary)
            .write(pieces[i + 1].data(), static_cast<std::streamsize>(pieces[i + 1].size()));
    }
    tovik::mods::ModsPanelState state;
    try {
        state = tovik::mods::read_mods_panel_state(folder, settings);
    } catch (const std::exception& e) {
        if (std::string_view(e.what()).empty()) __builtin_trap();
        return 0;
    }
    for (const tovik::mods::ModStatus& mod : state.statuses) {
        if (mod.manifest.has_value() == !mod.error.empty()) __builtin_trap();
        (void)tovik::mods::managed_mod_line(mod);
    }
    const auto enabled = std::count_if(state.statuses.begin(), state.statuses.end(),
                                       [](const tovik::mods::ModStatus& mod) { return mod.enabled; });
    if (state.load_order.size() > static_cast<std::size_t>(enabled)) __builtin_trap();
    return 0;
}
