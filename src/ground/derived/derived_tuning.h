#pragma once
// Actor and navigation tuning numbers that the console program's start-up
// code stores into static variables, recovered by tracking the literal
// stores of that code, and the two small files they are written to.

#include "elf_image.h"

#include <string>

namespace tovik::derived {

// "TOVIK_ACTOR_TUNING 1" and a line of 22 values.
std::string actor_tuning_text(const ElfImage& image);

// "TOVIK_NAVIGATION_TUNING 1" and a line of 3 values.
std::string navigation_tuning_text(const ElfImage& image);

}  // namespace tovik::derived
