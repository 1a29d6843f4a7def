#pragma once
// The GUI, font and interface-element files scripts/generators/gui_fixtures.py
// writes at build time, each with the error text it must give ("" when it is
// read) and the bytes a successful read consumes.

#include <cstddef>
#include <cstdint>

namespace tovik::test {

struct GuiFixtureFile {
    const char* kind;  // "gui", "fnt" or "ie"
    const char* name;
    const std::uint8_t* data;
    std::size_t size;
    const char* error;
    std::uint64_t consumed;
};

extern const GuiFixtureFile kGuiFixtureFiles[];
extern const std::size_t kGuiFixtureFileCount;

}  // namespace tovik::test
