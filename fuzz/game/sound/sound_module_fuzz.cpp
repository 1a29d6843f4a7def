// The console sound module from the disc over any bytes: the ELF reader
// finds the two sections the bank engine copies in, and a section name the
// input's last byte picks among others the file might hold. A file that is
// no ELF file, lacks the section or names bytes outside itself is refused
// with a message; a section found lies inside the file.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

#include "sound_module.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    constexpr std::string_view kNames[] = {".rodata", ".data", ".bss", ".text", ".shstrtab", ""};
    for (const std::string_view name : kNames) {
        try {
            const tovik::snd743::SoundModuleSection section = tovik::snd743::load_sound_module(file, name);
            if (!section.bytes.empty() &&
                (section.bytes.data() < data || section.bytes.data() + section.bytes.size() > data + size))
                __builtin_trap();
        } catch (const std::runtime_error& e) {
            if (std::string_view(e.what()).empty()) __builtin_trap();
        }
    }
    return 0;
}
