#include "mod_texture_hook.h"

#include "mod_set.h"

#include <atomic>

namespace tovik::mods {

namespace {

std::atomic<TextureHookSwitch> hook_switch_fn{nullptr};

}  // namespace

void set_texture_hook_switch(TextureHookSwitch hook_switch) {
    hook_switch_fn.store(hook_switch);
}

void switch_texture_decode_hook(TextureDecodeHook hook) {
    if (const TextureHookSwitch fn = hook_switch_fn.load()) {
        fn(hook);
    }
}

void reset_texture_replacement() {
    // No replacement images are kept yet, so there is nothing to forget.
}

void replace_texture(Texture&) {
    mods_log("replacement textures are not built yet; the disc's textures are kept");
}

}  // namespace tovik::mods
