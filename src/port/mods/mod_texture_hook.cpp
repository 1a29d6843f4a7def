#include "mod_texture_hook.h"

#include "mod_set.h"
#include "tdx_decoder.h"

#include <atomic>

namespace tovik::mods {

namespace {

std::atomic<TextureHookSwitch> hook_switch_fn{&set_texture_decoded_hook};

}  // namespace

void set_texture_hook_switch(TextureHookSwitch hook_switch) {
    hook_switch_fn.store(hook_switch ? hook_switch : &set_texture_decoded_hook);
}

void switch_texture_decode_hook(TextureDecodeHook hook) {
    hook_switch_fn.load()(hook);
}

void reset_texture_replacement() {
    // No replacement images are kept yet, so there is nothing to forget.
}

void replace_texture(Texture&) {
    mods_log("replacement textures are not built yet; the disc's textures are kept");
}

}  // namespace tovik::mods
