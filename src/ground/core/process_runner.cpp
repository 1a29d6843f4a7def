/*
 * Gives access to a child program's results, repeats start attempts that may yet succeed, and
 * normalises line ends in its output.
 */
#include "process_runner.h"

#include <thread>

namespace tovik {

bool ChildProcess::exited() const {
    return ended_ && exited_;
}
std::uint32_t ChildProcess::exit_code() const {
    return code_;
}
const std::string& ChildProcess::output() const {
    return output_;
}
const std::string& ChildProcess::errors() const {
    return errors_;
}

bool start_with_retries(const std::function<bool()>& attempt, const std::function<bool()>& passing,
                        int tries, std::chrono::milliseconds pause) {
    for (int n = 1;; ++n) {
        if (attempt()) return true;
        // passing is asked only while a try is left: tries = 4 makes at most four attempts and
        // three pauses.
        if (n >= tries || !passing()) return false;
        std::this_thread::sleep_for(pause);
    }
}

std::string child_text_lines(std::string_view text) {
    std::string lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') lines += text[i];
    return lines;
}

}  // namespace tovik
