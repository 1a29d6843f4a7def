#include "sound_module.h"

#include <stdexcept>
#include <string>

namespace tovik::snd743 {

namespace {

constexpr std::uint64_t kFileHeaderSize = 52;
constexpr std::uint64_t kSectionHeaderSize = 40;

std::uint32_t u32_at(std::span<const std::uint8_t> file, std::uint64_t at) {
    return static_cast<std::uint32_t>(file[at]) | (static_cast<std::uint32_t>(file[at + 1]) << 8) |
           (static_cast<std::uint32_t>(file[at + 2]) << 16) |
           (static_cast<std::uint32_t>(file[at + 3]) << 24);
}

std::uint16_t u16_at(std::span<const std::uint8_t> file, std::uint64_t at) {
    return static_cast<std::uint16_t>(file[at] | (file[at + 1] << 8));
}

[[noreturn]] void header_outside() {
    throw std::runtime_error("743snd: KMX header outside the file");
}

[[noreturn]] void section_missing(std::string_view name) {
    throw std::runtime_error("743snd: KMX section " + std::string(name) + " missing");
}

// The NUL-terminated name at `at`, cut at the end of the file.
std::string_view name_at(std::span<const std::uint8_t> file, std::uint64_t at) {
    if (at >= file.size()) return {};
    const auto* first = reinterpret_cast<const char*>(file.data() + at);
    std::uint64_t length = 0;
    while (at + length < file.size() && first[length] != '\0') ++length;
    return {first, static_cast<std::size_t>(length)};
}

}  // namespace

SoundModuleSection load_sound_module(std::span<const std::uint8_t> file, std::string_view name) {
    const std::uint64_t n = file.size();
    if (n < kFileHeaderSize || file[0] != 0x7f || file[1] != 'E' || file[2] != 'L' ||
        file[3] != 'F') {
        throw std::runtime_error("743snd: not an KMX (ELF) file");
    }
    const std::uint64_t table = u32_at(file, 32);
    const std::uint32_t count = u16_at(file, 48);
    const std::uint32_t names_index = u16_at(file, 50);
    if (names_index >= count) throw std::runtime_error("743snd: KMX without a section name table");
    const std::uint64_t names_header = table + kSectionHeaderSize * names_index;
    if (names_header + 20 > n) header_outside();
    const std::uint64_t names = u32_at(file, names_header + 16);

    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t header = table + kSectionHeaderSize * i;
        if (header + 4 > n) header_outside();
        if (name_at(file, names + u32_at(file, header)) != name) continue;
        if (header + 24 > n) header_outside();
        const std::uint64_t offset = u32_at(file, header + 16);
        const std::uint64_t size = u32_at(file, header + 20);
        if (offset + size > n) {
            throw std::runtime_error("743snd: KMX section " + std::string(name) +
                                     " outside the file");
        }
        return {u32_at(file, header + 12),
                file.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size)),
                size};
    }
    section_missing(name);
}

std::unique_ptr<BankEngine> start_bank_engine(std::span<const std::uint8_t> module_file,
                                              NlaInterface& processor, VolumeState& volumes) {
    const SoundModuleSection read_only = load_sound_module(module_file, ".rodata");
    const SoundModuleSection data = load_sound_module(module_file, ".data");
    auto engine = std::make_unique<BankEngine>(read_only.address, read_only.bytes, data.address,
                                               data.bytes, processor, volumes);
    engine->reset_voices();
    engine->reset_sound_ram();
    return engine;
}

}  // namespace tovik::snd743
