#include "replaced_files.h"

#include "data_overrides_apply.h"
#include "mod_resolve.h"
#include "mod_set.h"
#include "mod_texture_hook.h"
#include "texture_memory_cap.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace tovik {

namespace {

constexpr std::uint64_t max_replaced_size = std::uint64_t{1} << 32;

void refuse_if_full(const ReplacedFileRegistry& registry) {
    if (registry.files.size() >= ReplacedFileRegistry::max_files) {
        throw std::runtime_error("too many replaced disc files");
    }
}

// How the set touches a path.
struct Touches {
    bool replacement = false;  // a files/ entry for it or below it
    bool textures = false;     // it is a replaced TDX or lies above one
    bool data = false;         // data overrides change it
};

// The first resolution of a touched path under the current set, with the
// registry's lock held. Every failure is logged and falls back to the disc's
// file or to the content so far; none reaches the caller.
std::optional<Extent> resolve_touched_path(DiscImage& image, ReplacedFileRegistry& registry,
                                           const std::string& key, Extent disc,
                                           const mods::ModSet& set, Touches touches) {
    const auto disc_bytes = [&] { return image.read_iso(disc, true); };
    std::optional<std::vector<std::uint8_t>> content;
    if (touches.replacement) {
        try {
            std::optional<std::vector<std::uint8_t>> bytes =
                mods::resolve_bytes(set, key, disc_bytes);
            if (bytes) {
                const std::string refusal =
                    replaced_file_refusal(bytes->size(), registry.files.size());
                if (!refusal.empty()) {
                    throw std::runtime_error(refusal);
                }
                content = std::move(bytes);
            }
        } catch (const std::exception& error) {
            mods::mods_log("files/" + key + " not used (" + error.what() +
                           "); the disc's file is read");
        }
    }

    if (touches.data) {
        try {
            std::vector<std::uint8_t> disc_input;
            if (!content) {
                refuse_if_full(registry);
                disc_input = disc_bytes();
            }
            // The overrides write into a copy; their input is never changed.
            DataOverridesResult out = apply_data_overrides(data_override_entries(set), key,
                                                           content ? *content : disc_input);
            if (out.replaced) {
                content = std::move(out.bytes);
            }
        } catch (const std::exception& error) {
            mods::mods_log("data overrides of " + key + " not used (" + error.what() + ")");
        }
    }

    std::optional<Extent> result;
    std::shared_ptr<const std::vector<std::uint8_t>> buffer;
    if (content) {
        if (mods::texture_memory_cap() != 0) {
            try {
                mods::measure_replaced_file(key, *content, disc_bytes());
            } catch (const std::exception& error) {
                mods::mods_log("files/" + key + ": textures not checked against the memory cap (" +
                               error.what() + ")");
            }
        }
        buffer = std::make_shared<const std::vector<std::uint8_t>>(std::move(*content));
        const std::uint64_t index = registry.files.size();
        registry.files.push_back(buffer);
        result = Extent{replaced_extent_base + (index << 32), buffer->size()};
    }

    if (touches.textures) {
        try {
            if (buffer) {
                set.catalogue_textures(key, *buffer);
            } else {
                const std::vector<std::uint8_t> served = disc_bytes();
                set.catalogue_textures(key, served);
            }
        } catch (const std::exception& error) {
            mods::mods_log("textures below " + key + " not used (" + error.what() + ")");
        }
    }
    return result;
}

}  // namespace

ReplacedFileRegistry& replaced_file_registry() {
    static ReplacedFileRegistry registry;
    return registry;
}

std::string replaced_file_refusal(std::uint64_t size, std::size_t registered) {
    if (size >= max_replaced_size) {
        return "the replaced file exceeds 4 GiB";
    }
    if (registered >= ReplacedFileRegistry::max_files) {
        return "too many replaced disc files";
    }
    return {};
}

Extent overlay_replaced_file(DiscImage& image, const DiscPath& components, Extent disc,
                             const mods::ModSet& set) {
    // The key is built in a buffer of the thread, so that a path no mod
    // touches, and the remembered answer of one that a mod does, cost no
    // allocation.
    thread_local std::string key_buffer;
    mods::join_path_upper_into(key_buffer, components);
    const std::string_view key = key_buffer;
    const auto replacement = [&] {
        return set.find_file(key).has_value() || set.has_files_below(key);
    };
    const auto textures = [&] {
        return set.texture_bases.find(key) != set.texture_bases.end() || set.covers_path(key);
    };
    if (!set.data_applies(key) && !replacement() && !textures()) {
        return disc;
    }

    // Held through the whole resolution, mod files and disc reads included,
    // so every path is resolved once per set; `disc_read_mutex` comes after.
    ReplacedFileRegistry& registry = replaced_file_registry();
    const std::lock_guard lock(registry.mutex);
    const std::uint64_t generation = mods::mod_set_generation();
    if (registry.generation != generation) {
        registry.generation = generation;
        registry.resolved.clear();
    }
    if (const auto known = registry.resolved.find(key); known != registry.resolved.end()) {
        return known->second.value_or(disc);
    }
    // None of the services below may call `file`: the lock is not recursive.
    const std::string path(key);
    const std::optional<Extent> result = resolve_touched_path(
        image, registry, path, disc, set, {replacement(), textures(), set.data_applies(path)});
    registry.resolved.emplace(path, result);
    return result.value_or(disc);
}

}  // namespace tovik
