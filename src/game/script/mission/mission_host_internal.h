#pragma once
// Helpers the mission script host's source files share.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "script_value.h"

namespace tovik {

// What a run-time object handle names: the object itself, or the controller
// projection of an AI-driven or a human-driven actor.
inline constexpr std::uint32_t kObjectKind = 0;
inline constexpr std::uint32_t kAiKind = 1;
inline constexpr std::uint32_t kPlayerKind = 2;

// A native's refusal: one sentence.
[[noreturn]] inline void refuse(const std::string& text) {
    throw std::runtime_error(text);
}

// The activity label the host records with every native call goes back to
// "running" once a step (a delivery, the event pump, a harness call) ends,
// whether it returns or throws.
class RunningAfter {
public:
    explicit RunningAfter(std::string& activity) : activity_(activity) {}
    RunningAfter(const RunningAfter&) = delete;
    RunningAfter& operator=(const RunningAfter&) = delete;
    ~RunningAfter() { activity_ = "running"; }

private:
    std::string& activity_;
};

// An integer, boolean, enum value, ID or float argument: always a word.
inline std::uint32_t argument_word(const std::vector<Value>& arguments, std::size_t position) {
    const auto* word = std::get_if<std::uint32_t>(&arguments.at(position));
    if (word == nullptr) throw std::runtime_error("Objective callback expected an integer word");
    return *word;
}

// A null object, or the word 0 that stands for one.
inline bool null_object_argument(const Value& value) {
    const auto* word = std::get_if<std::uint32_t>(&value);
    return (word != nullptr && *word == 0) || is_null_object(value);
}

// A text argument; null when the argument is not a text.
inline const std::string* text_argument(const std::vector<Value>& arguments, std::size_t position) {
    return std::get_if<std::string>(&arguments.at(position));
}

}  // namespace tovik
