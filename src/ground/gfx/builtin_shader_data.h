/*
 * Declares shader text and SPIR-V words as extern arrays with their lengths, stamped out by two
 * macros that are undefined again after use. Nothing is defined here, so each name that is used
 * needs one definition at link time.
 */
#pragma once
// The built-in shader sources and SPIR-V modules that the build embeds (see
// shaders/builtin_shaders.cmake). Users reach them through the program
// tables of shader_programs.h and spirv_programs.h.

#include <cstddef>
#include <cstdint>

namespace tovik::gfx::builtin {

// The name is pasted onto fixed suffixes, so model gives model_source and model_source_length. The
// array has no bound, so sizeof cannot measure it and the length has to travel beside it.
#define TOVIK_BUILTIN_SOURCE(name)       \
    extern const char name##_source[];   \
    extern const std::size_t name##_source_length;
// Renaming an entry changes the symbols it declares, so the definitions must change with it.
TOVIK_BUILTIN_SOURCE(model)
TOVIK_BUILTIN_SOURCE(shadow)
TOVIK_BUILTIN_SOURCE(gui)
TOVIK_BUILTIN_SOURCE(particle)
TOVIK_BUILTIN_SOURCE(corona)
TOVIK_BUILTIN_SOURCE(model_skinned)
TOVIK_BUILTIN_SOURCE(shadow_skinned)
#undef TOVIK_BUILTIN_SOURCE

#define TOVIK_BUILTIN_SPIRV(source, entry)                  \
    extern const std::uint32_t spirv_##source##_##entry[]; \
    extern const std::size_t spirv_##source##_##entry##_words;
TOVIK_BUILTIN_SPIRV(model, vertexMain)
TOVIK_BUILTIN_SPIRV(model, pixelMain)
TOVIK_BUILTIN_SPIRV(model_skinned, vertexSkinned)
TOVIK_BUILTIN_SPIRV(shadow, bufferVertex)
TOVIK_BUILTIN_SPIRV(shadow, bufferPixel)
TOVIK_BUILTIN_SPIRV(shadow, passVertex)
TOVIK_BUILTIN_SPIRV(shadow, passGeometry)
TOVIK_BUILTIN_SPIRV(shadow, passPixel)
TOVIK_BUILTIN_SPIRV(shadow_skinned, bufferSkinned)
TOVIK_BUILTIN_SPIRV(gui, vs_main)
TOVIK_BUILTIN_SPIRV(gui, ps_main)
TOVIK_BUILTIN_SPIRV(particle, vs_main)
TOVIK_BUILTIN_SPIRV(particle, vs_clip)
TOVIK_BUILTIN_SPIRV(particle, vs_haze)
TOVIK_BUILTIN_SPIRV(particle, ps_main)
TOVIK_BUILTIN_SPIRV(particle, ps_haze)
TOVIK_BUILTIN_SPIRV(particle, ps_copy)
TOVIK_BUILTIN_SPIRV(corona, vs_main)
TOVIK_BUILTIN_SPIRV(corona, ps_probe)
TOVIK_BUILTIN_SPIRV(corona, ps_reduce)
TOVIK_BUILTIN_SPIRV(corona, ps_element)
#undef TOVIK_BUILTIN_SPIRV

}  // namespace tovik::gfx::builtin
