/*
 * Opens the disc image once its size matches, and hashes its whole content unless a process-wide
 * set already holds the same path, size, write time and digest. verify_disc_image adds the key
 * after a matching hash; mark_disc_image_verified adds it after the size check alone, so a later
 * verification with an equal key skips the hash. Threads share the set behind one mutex, which is
 * not held during hashing, so two of them may hash the same file at once and store the same key.
 */
#include "disc_verify.h"

#include "sha256.h"

#include <mutex>
#include <set>
#include <stdexcept>
#include <tuple>

namespace tovik {
namespace {

// Every image verified in this process; only grows.
struct VerifiedImages {
    std::mutex mutex;
    std::set<VerifiedImageKey> keys;
};

// Built on first use, which C++ guarantees happens once even when threads race for it.
VerifiedImages& verified_images() {
    static VerifiedImages images;
    return images;
}

bool is_verified(const VerifiedImageKey& key) {
    auto& images = verified_images();
    const std::lock_guard lock(images.mutex);
    return images.keys.count(key) != 0;
}

void remember(VerifiedImageKey key) {
    auto& images = verified_images();
    const std::lock_guard lock(images.mutex);
    images.keys.insert(std::move(key));  // a key another thread added meanwhile stays as it is
}

void check_size(const std::filesystem::path& image_path, std::uint64_t expected_size) {
    if (std::filesystem::file_size(image_path) != expected_size) {
        throw std::runtime_error("Unsupported ISO size; see research/REQUIRED_DISC.md");
    }
}

// Both operators compare this one tuple, so order and equality agree. The tuple holds references
// into `k` and must not outlive it.
auto ordering(const VerifiedImageKey& k) {
    return std::tie(k.path.native(), k.size, k.last_write_time, k.expected_digest);
}

}  // namespace

bool operator<(const VerifiedImageKey& a, const VerifiedImageKey& b) { return ordering(a) < ordering(b); }
bool operator==(const VerifiedImageKey& a, const VerifiedImageKey& b) { return ordering(a) == ordering(b); }

VerifiedImageKey verified_image_key(const std::filesystem::path& image_path, std::uint64_t size,
                                    const std::string& digest) {
    VerifiedImageKey key;
    // Lexically normal, as the platform's full-path form is: "a/../b" and "b" are one
    // file, while letter case and links stay as given.
    key.path = std::filesystem::absolute(image_path).lexically_normal();
    // Part of the key so that a file rewritten under the same path is hashed again.
    key.last_write_time = static_cast<std::int64_t>(
        std::filesystem::last_write_time(image_path).time_since_epoch().count());
    key.size = size;
    key.expected_digest = digest;
    return key;
}

std::ifstream& verify_disc_image(std::ifstream& stream, const std::filesystem::path& image_path,
                                 std::uint64_t expected_size, const std::string& expected_digest) {
    check_size(image_path, expected_size);
    if (stream.is_open()) {
        // Opening an ifstream that is already open fails, so an earlier file is let go first.
        stream.close();
    }
    stream.open(image_path, std::ios::binary);
    if (!stream.is_open()) {
        throw std::runtime_error("Cannot open the supplied ISO");
    }
    // Taken before the hash: if the file's write time changes during hashing, the remembered key
    // no longer matches the file.
    VerifiedImageKey key = verified_image_key(image_path, expected_size, expected_digest);
    if (!is_verified(key)) {
        if (sha256_hex(stream) != expected_digest) {
            throw std::runtime_error("Unsupported ISO SHA-256; see research/REQUIRED_DISC.md");
        }
        remember(std::move(key));
    }
    // Reading up to the end sets the stream's end and fail bits, and seekg does nothing but fail
    // while the fail bit is set.
    stream.clear();
    if (!stream.seekg(0)) {
        throw std::runtime_error("Cannot rewind the verified ISO");
    }
    return stream;
}

void mark_disc_image_verified(const std::filesystem::path& image_path, std::uint64_t expected_size,
                              const std::string& expected_digest) {
    check_size(image_path, expected_size);
    remember(verified_image_key(image_path, expected_size, expected_digest));
}

}  // namespace tovik
