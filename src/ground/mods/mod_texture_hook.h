#pragma once
// The mods' side of the hook that every decoded TDX texture passes through
// while a set with texture, by-hash or file entries is installed.
//
// The TDX decoder owns the hook itself; the install switches it through
// set_texture_decoded_hook unless a test registers another switch.

#include <cstdint>
#include <string_view>
#include <vector>

namespace tovik {
struct Texture;
}

namespace tovik::mods {

using TextureDecodeHook = void (*)(Texture&);
using TextureHookSwitch = void (*)(TextureDecodeHook);

// How the install sets (or, with a null hook, removes) the decoder's
// post-decode hook. A null switch restores the decoder's own.
void set_texture_hook_switch(TextureHookSwitch hook_switch);

// Sets or removes the decoder's hook through the registered switch.
void switch_texture_decode_hook(TextureDecodeHook hook);

// Forgets what the texture replacement state learnt from the previous set;
// the next operation that sees the new generation clears the rest.
void reset_texture_replacement();

// The hook: puts a mod's image into the texture's replacement slot
// (texture_replacement.h).
void replace_texture(Texture& texture);

// The byte cap of replacement-texture memory; 0: none (texture_memory_cap.h).
std::uint64_t texture_memory_cap();

}  // namespace tovik::mods
