/*
 * Probes each candidate interpreter with a throwaway numpy import and runs the script with the
 * first that passes. A failing script ends the search; later interpreters are not tried.
 */
#include "python_reference.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

namespace tovik::test {

namespace {

// Every python3 on the PATH, then the system's own.
std::vector<std::filesystem::path> python_candidates() {
    std::vector<std::filesystem::path> found;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    for (std::string entry; std::getline(dirs, entry, ':');) {
        if (!entry.empty()) found.push_back(std::filesystem::path(entry) / "python3");
    }
    // Added last so that PATH entries win; a duplicate only costs another probe.
    found.emplace_back("/usr/bin/python3");
    return found;
}

}  // namespace

std::string run_python_reference(const std::string& script, const std::string& arguments) {
    for (const auto& python : python_candidates()) {
        std::error_code ec;
        // With the error_code form, a path that cannot be examined is skipped instead of throwing.
        if (!std::filesystem::exists(python, ec)) continue;
        const std::string quoted = "\"" + python.string() + "\"";
        if (std::system((quoted + " -c \"import numpy\" > /dev/null 2>&1").c_str()) != 0) continue;
        // The script path is quoted as one word, while the shell splits the arguments.
        const std::string command = quoted + " \"" + script + "\" " + arguments;
        if (std::system(command.c_str()) != 0) return "the reference model failed: " + command;
        return "";
    }
    return "no python3 with numpy found (scripts/packages/animation.txt installs python3-numpy)";
}

}  // namespace tovik::test
