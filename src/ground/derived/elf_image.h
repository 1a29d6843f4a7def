#pragma once
// The disc's boot executable (a 32-bit little-endian ELF file for the
// console's processor), read by console address. Only the file-backed part
// of loadable segments is reachable; nothing is loaded, relocated or run.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tovik::derived {

// One program header, as far as address translation needs it.
struct ElfSegment {
    std::uint32_t type = 0;  // 1 = loadable
    std::uint32_t file_offset = 0;
    std::uint32_t virtual_address = 0;
    std::uint32_t file_size = 0;

    friend bool operator==(const ElfSegment&, const ElfSegment&) = default;
};

class ElfImage {
public:
    // Fails with "Expected little-endian ELF32" for anything but a
    // little-endian 32-bit ELF file of at least 52 bytes, and with
    // "Derived data: truncated word" when a program header runs past the end.
    explicit ElfImage(std::vector<std::uint8_t> bytes);

    // Exactly `length` bytes at a console address, from the first loadable
    // segment whose file-backed part holds the whole range. Fails with
    // "Address outside file-backed executable: " and the address otherwise.
    std::span<const std::uint8_t> bytes_at(std::uint32_t address, std::uint32_t length) const;

    // The little-endian word at a console address.
    std::uint32_t word_at(std::uint32_t address) const;

    // A NUL-terminated name of printable ASCII, at most 255 characters.
    std::string registration_name(std::uint32_t address) const;

    // For fast instruction fetch: the run of file bytes, starting at console
    // address `start`, from which `word_at` reads every word of the range that
    // holds `address`. Fails as `word_at` does.
    struct Window {
        std::uint32_t start = 0;
        std::span<const std::uint8_t> bytes;
    };
    Window window_at(std::uint32_t address) const;

    const std::vector<ElfSegment>& segments() const { return segments_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<ElfSegment> segments_;
};

}  // namespace tovik::derived
