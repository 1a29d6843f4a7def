/*
 * Reads a tuning stream into a bounded buffer, then parses header, duration and timings from that
 * copy in strict order. Nothing is returned unless the whole text fits the format, so a caller
 * never receives a partly filled tuning.
 */
#include "actor_animation_tuning.h"

#include <sstream>
#include <stdexcept>
#include <string>

#include "actor_animation_records.h"

namespace tovik {
namespace {

constexpr std::size_t kMaxTuningCharacters = 4096;

std::string read_bounded(std::istream& input) {
    std::string buffer;
    std::istream::int_type c = 0;
    while ((c = input.get()) != std::istream::traits_type::eof()) {
        // Tested before the append: 4096 characters are accepted and the next one throws.
        if (buffer.size() == kMaxTuningCharacters) {
            throw std::runtime_error("Actor animation tuning input exceeds bounded extent");
        }
        buffer.push_back(static_cast<char>(c));
    }
    // A stream that had already failed ends the loop without its end-of-file flag, and is refused
    // here.
    if (input.bad() || !input.eof()) {
        throw std::runtime_error("Actor animation tuning input failed");
    }
    return buffer;
}

}  // namespace

ActorAnimationTuning read_actor_animation_tuning(std::istream& input) {
    const std::string text = read_bounded(input);
    std::istringstream parser(text);
    // Keeps the decimal point a dot whatever the global locale is.
    parser.imbue(std::locale::classic());
    std::string magic;
    std::string version;
    float duration = 0.0f;
    if (!(parser >> magic >> version >> duration) || magic != "TOVIK_ACTOR_TUNING" ||
        version != "1") {
        throw std::runtime_error("Actor animation tuning header is invalid");
    }
    ActorAnimationTuning tuning;
    tuning.duration = actor_checked(duration);
    if (!(duration > 0.0f)) {
        throw std::runtime_error("Actor animation tuning duration is invalid");
    }
    for (float& timing : tuning.timings) {
        if (!(parser >> timing)) {
            throw std::runtime_error("Actor animation tuning table is invalid");
        }
        actor_checked(timing);
        if (timing < 0.0f) {
            throw std::runtime_error("Actor animation tuning table is invalid");
        }
    }
    parser >> std::ws;
    // The last timing may itself have reached the end, making the whitespace skip fail, so only
    // end-of-file is tested.
    if (!parser.eof()) {
        throw std::runtime_error("Actor animation tuning has trailing data");
    }
    return tuning;
}

}  // namespace tovik
