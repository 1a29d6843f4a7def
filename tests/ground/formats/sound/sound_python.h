#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::audio::testing {

// Runs `script` with a file holding `input` as its one argument under the
// first python3 (on the PATH, then /usr/bin) that can import every module in
// `modules`; returns its standard output, or nothing when no such python3 runs it.
inline std::optional<std::string> run_python(const std::string& script, const std::string& input,
                                             const std::vector<std::string>& modules = {}) {
    const auto dir = std::filesystem::temp_directory_path();
    const std::string stem = "tovik_sound_py_" + std::to_string(std::random_device{}());
    const auto script_path = dir / (stem + ".py"), input_path = dir / (stem + ".in"),
               output_path = dir / (stem + ".out");
    std::string imports;
    for (const auto& m : modules) imports += "import " + m + "\n";
    // Under Wine the command runs in cmd, whose exit status was seen to read 0
    // without python having run; only a script that reached its end counts.
    static constexpr std::string_view kDone = "\n#tovik-python-done\n";
    std::ofstream(script_path) << imports << script
                               << "\nimport sys\nsys.stdout.write('\\n#tovik-python-done\\n')\n";
    std::ofstream(input_path, std::ios::binary) << input;
    std::vector<std::filesystem::path> candidates;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    for (std::string entry; std::getline(dirs, entry, ':');)
        if (!entry.empty()) candidates.push_back(std::filesystem::path(entry) / "python3");
    candidates.push_back("/usr/bin/python3");
    std::optional<std::string> result;
    for (const auto& python : candidates) {
        std::error_code ec;
        if (!std::filesystem::exists(python, ec)) continue;
        const std::string command = "\"" + python.string() + "\" \"" + script_path.string() +
                                    "\" \"" + input_path.string() + "\" > \"" +
                                    output_path.string() + "\" 2>/dev/null";
        if (std::system(command.c_str()) != 0) continue;
        std::ifstream in(output_path, std::ios::binary);
        std::string text(std::istreambuf_iterator<char>(in), {});
        if (text.size() < kDone.size() || text.compare(text.size() - kDone.size(), kDone.size(), kDone) != 0)
            continue;
        text.resize(text.size() - kDone.size());
        result = std::move(text);
        break;
    }
    std::error_code ec;
    for (const auto& p : {script_path, input_path, output_path}) std::filesystem::remove(p, ec);
    return result;
}

// A float as a hexadecimal literal, which Python's float.fromhex reads exactly.
inline std::string hex_float(float v) {
    std::ostringstream s;
    s << std::hexfloat << static_cast<double>(v);
    return s.str();
}

}  // namespace tovik::audio::testing
