#pragma once
// The model archives a level load has already taken in: for each archive, the
// index of the first loaded entry that used it, so that a later object naming
// the same archive reuses that entry instead of loading the archive again.
// Names compare ignoring ASCII letter case only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

class LevelArchiveRegistry {
public:
    struct Entry {
        std::uint64_t index = 0;
        std::string name;
        std::optional<std::string> second_name;
    };

    void add(std::uint64_t index, std::string name, std::optional<std::string> second_name = {});

    // The first entry whose name, or whose second name, matches `name`.
    std::optional<std::uint64_t> find_either(std::string_view name) const;

    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

}  // namespace tovik
