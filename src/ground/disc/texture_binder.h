#pragma once
// Binds the texture names of models to texture IDs: small integers indexing
// the binder's entries, each holding the raw bytes of one TDX file (decoded
// later, when the renderer creates the texture). Entries are shared by name
// and only ever appended, so an ID names the same bytes for the binder's
// whole life. A name no container holds binds to the common error texture,
// whose bytes the owner provides. One binder serves one thread at a time.
//
// Error texts:
//   "TextureBinder: ERROR.TDX fallback (00377570) not provided" (runtime_error)
//   "TextureBinder 0037fea0: texture ID table exhausted"         (length_error)
// Errors of a container's reader (the HOG index and member messages) pass
// through unchanged.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <span>

namespace tovik {

class TextureBinder {
public:
    // The TDX members of one HOG archive image.
    struct Container {
        std::string name;
        std::vector<std::string> members;  // in directory order
        std::function<std::vector<std::uint8_t>(const std::string&)> read;
    };

    struct Entry {
        std::string name;       // the texture key
        std::string container;  // where the bytes came from
        std::vector<std::uint8_t> bytes;
        std::int32_t references = 0;
    };

    struct Counters {
        std::uint64_t reused_by_name = 0;
        std::uint64_t loaded = 0;
        std::uint64_t bound_to_error = 0;
        std::uint64_t unbound = 0;
        std::uint64_t empty_models_skipped = 0;
    };

    // The largest TDX file taken: 1 MiB of texels plus one 64-byte header.
    static constexpr std::uint64_t kMaxTextureBytes = (1u << 20) + 64;
    static constexpr std::int32_t kUnbound = -1;

    // A container over a HOG image; the image must outlive the container.
    static Container hog_container(std::string name, std::span<const std::uint8_t> image);

    // The key a name is shared by: name + ".tdx" without any directory part,
    // cut at its first full stop.
    static std::string texture_key(std::string_view name);

    // The IDs of `names`, or nothing (one skipped model counted) when either
    // count of the model is zero.
    std::vector<std::int32_t> bind(const std::vector<std::string>& names,
                                   const Container& container, std::uint64_t first_count,
                                   std::uint64_t second_count);
    // One ID per name, in order; kUnbound where neither the name nor the
    // error texture could be bound.
    std::vector<std::int32_t> bind_names(const std::vector<std::string>& names,
                                         const Container& container);
    std::int32_t find_or_load(std::string_view name, const Container& container);
    // The ID of the entry with this key (ignoring case), counting a reference.
    std::int32_t find(std::string_view key);
    std::int32_t allocate_id(std::string key, std::string container_name,
                             std::vector<std::uint8_t> bytes);

    // The error texture's TDX bytes.
    void provide_fallback(std::vector<std::uint8_t> bytes);

    const std::vector<Entry>& entries() const { return entries_; }
    const Counters& counters() const { return counters_; }
    // "container:name" for each name bound to the error texture or unbound.
    const std::vector<std::string>& misses() const { return misses_; }

private:
    std::vector<Entry> entries_;
    std::vector<std::uint8_t> fallback_;
    bool fallback_provided_ = false;
    Counters counters_;
    std::vector<std::string> misses_;
};

}  // namespace tovik
