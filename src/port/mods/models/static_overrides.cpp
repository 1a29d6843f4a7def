/*
 * Imports the mod model that stands for a static disc model and caches the outcome by key, in the
 * state and under the mutex that the character and gun loaders use.
 */
#include "static_overrides.h"

#include <mutex>
#include <optional>

#include "model_overrides.h"

namespace tovik::mods {

std::shared_ptr<const gfx::StaticReplacement> load_static_replacement(const std::string& key, const WxmModel& disc) {
    const ModSet* mods = active_mod_set();
    if (mods == nullptr || mods->model_entries.empty() || key.empty()) return nullptr;
    const std::optional<ModFile> file = mods->find_model(key);
    if (!file) return nullptr;
    ModelReplacementState& state = model_replacement_state();
    // Held through the import, so two threads asking for one key import it once.
    std::lock_guard lock(state.mutex);
    refresh_model_caches(state);
    // A null entry is an earlier refusal and is returned as it is. The key alone decides, so
    // `disc` matters only on the first call.
    if (const auto found = state.statics.find(key); found != state.statics.end()) return found->second;
    const std::string mod = file->mod != nullptr ? file->mod->name : "?";
    std::shared_ptr<const gfx::StaticReplacement> result;
    try {
        auto replacement = std::make_shared<gfx::StaticReplacement>(import_static_gltf_file(file->path, disc));
        mods_log("models/" + key + " <- " + mod + " (" + static_replacement_summary(*replacement) +
                 "); the collision stays the disc's");
        for (const std::string& note : replacement->notes) mods_log("models/" + key + ": " + note);
        result = std::move(replacement);
    } catch (const std::exception& e) {
        mods_log("models/" + key + " from " + mod + " rejected (" + e.what() + "); the disc's model is drawn");
    }
    // Stores refusals too, which keeps the rejection line from repeating.
    state.statics.emplace(key, result);
    return result;
}

}  // namespace tovik::mods
