/*
 * Turns texture names into IDs that index one shared table of entries. bind skips a model with a
 * zero count and hands the others to bind_names, which has find_or_load search the table by key
 * and then the container. A name that fails both is recorded as a miss and takes the error
 * texture, which enters the table when first needed. provide_fallback has to be called before the
 * first miss, or bind_names throws.
 */
#include "texture_binder.h"

#include <cctype>
#include <limits>
#include <stdexcept>

#include "hog_archive.h"

namespace tovik {
namespace {

constexpr const char* kErrorKey = "ERROR";
constexpr const char* kErrorContainer = "GAMEDATA\\COMMON";

// Letter by letter after the C library's lower-casing, as the console did.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter: tolower is undefined for negative values, which a plain char above 0x7F
    // can have.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

TextureBinder::Container TextureBinder::hog_container(std::string name,
                                                      std::span<const std::uint8_t> image) {
    Container container;
    container.name = std::move(name);
    container.members = parse_hog_index(image, image.size());
    container.read = [image](const std::string& member) {
        const Extent extent = find_hog_member(image, image.size(), member);
        // find_hog_member checked the member against the image's size.
        const auto bytes = image.subspan(extent.offset, extent.size);
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    return container;
}

std::string TextureBinder::texture_key(std::string_view name) {
    // ENV\WALL.01 becomes ENV\WALL.01.tdx, then WALL.01.tdx, then WALL, so WALL.02 shares its
    // entry. Dropping the directory first keeps a full stop in a directory name from ending the
    // key.
    std::string key = std::string(name) + ".tdx";
    const std::size_t slash = key.rfind('\\');
    if (slash != std::string::npos) key.erase(0, slash + 1);
    const std::size_t dot = key.find('.');
    if (dot != std::string::npos) key.resize(dot);
    return key;
}

std::vector<std::int32_t> TextureBinder::bind(const std::vector<std::string>& names,
                                              const Container& container, std::uint64_t first_count,
                                              std::uint64_t second_count) {
    if (first_count == 0 || second_count == 0) {
        ++counters_.empty_models_skipped;
        return {};
    }
    return bind_names(names, container);
}

std::vector<std::int32_t> TextureBinder::bind_names(const std::vector<std::string>& names,
                                                    const Container& container) {
    std::vector<std::int32_t> ids;
    ids.reserve(names.size());
    for (const std::string& name : names) {
        std::int32_t id = find_or_load(name, container);
        if (id == kUnbound) {
            // Recorded before the fallback is tried, so the name is listed even when the throw
            // below follows.
            misses_.push_back(container.name + ":" + name);
            if (!fallback_provided_)
                throw std::runtime_error(
                    "TextureBinder: ERROR.TDX fallback (00377570) not provided");
            // Later misses find the entry that the first one allocated. A texture with this key
            // loaded from a container serves as well.
            id = find(kErrorKey);
            if (id == kUnbound && !fallback_.empty() && fallback_.size() <= kMaxTextureBytes)
                id = allocate_id(kErrorKey, kErrorContainer, fallback_);
            if (id == kUnbound)
                ++counters_.unbound;
            else
                ++counters_.bound_to_error;
        }
        ids.push_back(id);
    }
    return ids;
}

std::int32_t TextureBinder::find_or_load(std::string_view name, const Container& container) {
    const std::string key = texture_key(name);
    // The table comes before the container, so whichever container first supplies a key decides
    // its bytes for later names.
    const std::int32_t found = find(key);
    if (found != kUnbound) {
        ++counters_.reused_by_name;
        return found;
    }
    const std::string file = std::string(name) + ".tdx";
    for (const std::string& member : container.members) {
        // Members are compared with the full name, directory included, while the entry is stored
        // under the shortened key.
        if (!equal_ignoring_case(member, file)) continue;
        std::vector<std::uint8_t> bytes = container.read(member);
        // An oversized member ends the search, and bind_names then treats the name as a miss.
        if (bytes.size() > kMaxTextureBytes) return kUnbound;
        const std::int32_t id = allocate_id(key, container.name, std::move(bytes));
        ++counters_.loaded;
        return id;
    }
    return kUnbound;
}

// Each hit adds a reference, so a call made just to test for presence would change the count. The
// lowest matching ID wins.
std::int32_t TextureBinder::find(std::string_view key) {
    for (std::size_t id = 0; id < entries_.size(); ++id) {
        if (equal_ignoring_case(entries_[id].name, key)) {
            ++entries_[id].references;
            return static_cast<std::int32_t>(id);
        }
    }
    return kUnbound;
}

std::int32_t TextureBinder::allocate_id(std::string key, std::string container_name,
                                        std::vector<std::uint8_t> bytes) {
    // Keeps the new ID within the signed 32-bit range, so it can never turn negative and be taken
    // for kUnbound.
    if (entries_.size() >= std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("TextureBinder 0037fea0: texture ID table exhausted");
    entries_.push_back(Entry{std::move(key), std::move(container_name), std::move(bytes), 1});
    return static_cast<std::int32_t>(entries_.size() - 1);
}

void TextureBinder::provide_fallback(std::vector<std::uint8_t> bytes) {
    fallback_ = std::move(bytes);
    // Kept apart from the bytes, so an empty fallback still counts as provided: misses may then
    // stay unbound, but bind_names does not throw for lack of one.
    fallback_provided_ = true;
}

}  // namespace tovik
