#pragma once
// Runs an outside tool for the movie tests and returns what it printed
// (host builds only: under Wine there is no ffmpeg or Python).

#ifndef _WIN32

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tovik::test {

// The tool's standard output, and its exit status in status when given.
inline std::string run_tool(const std::string& command, int* status = nullptr) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (status != nullptr) {
            *status = -1;
        }
        return "";
    }
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, got);
    }
    const int result = pclose(pipe);
    if (status != nullptr) {
        *status = result;
    }
    return text;
}

// Whether the ffmpeg and ffprobe programs run here.
inline bool have_ffmpeg() {
    return std::system("ffmpeg -version >/dev/null 2>&1") == 0 &&
           std::system("ffprobe -version >/dev/null 2>&1") == 0;
}

}  // namespace tovik::test

#endif
