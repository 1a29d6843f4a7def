#pragma once
// The mods' side of the hook that every decoded TDX texture passes through
// while a set with texture, by-hash or file entries is installed.
//
// The TDX decoder owns the hook itself and is not built yet: it registers
// how to switch its hook with set_texture_hook_switch when it lands. The
// replacement textures are not built yet either: replace_texture keeps the
// disc's texture and says so once per installed set in the mods log.

namespace tovik {
struct Texture;
}

namespace tovik::mods {

using TextureDecodeHook = void (*)(Texture&);
using TextureHookSwitch = void (*)(TextureDecodeHook);

// Called by the TDX decoder once: how the install sets (or, with null,
// removes) the decoder's post-decode hook. Null unregisters it.
void set_texture_hook_switch(TextureHookSwitch hook_switch);

// Sets or removes the decoder's hook through the registered switch; without
// a switch there is no decoder to hook, and nothing happens.
void switch_texture_decode_hook(TextureDecodeHook hook);

// Forgets every replacement image of the previous set.
void reset_texture_replacement();

// The hook: puts a mod's image into the texture's replacement slot. Until
// replacement textures are built it keeps the disc's texture and writes
// "replacement textures are not built yet; the disc's textures are kept".
void replace_texture(Texture& texture);

}  // namespace tovik::mods
