/*
 * Sends hook changes through one atomic function pointer, which starts as the decoder's own setter
 * and is never null, so it is called without a check.
 */
#include "mod_texture_hook.h"

#include "mod_set.h"
#include "tdx_decoder.h"

#include <atomic>
#include <stdexcept>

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


}  // namespace tovik::mods
