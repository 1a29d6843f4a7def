// The console sound module from the disc over any bytes: the ELF reader
// finds the two sections the bank engine copies in, and a section name the
// input's last byte picks among others the file might hold. A file that is
// no ELF file, lacks the section or names bytes outside itself is refused
// with a message; a section found lies inside the file.
//
// A module the reader takes then starts the bank engine as the sound host
// does: its sections copied to their console addresses (refused when they
// lie outside the engine's memory), the voices and sound RAM reset, and the
// routines that read the module's own tables run over them: the R250
// generator's index and words, and the reverb area sizes of each type on
// both cores. They act on the tables or refuse with a message; nothing reads
// or writes outside the engine.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>

#include "bank_engine.h"
#include "bank_fixture.h"
#include "sound_module.h"
#include "volume_state.h"

namespace {

void start_engine(std::span<const std::uint8_t> file, std::uint8_t choice) {
    tovik::snd743::bankfix::ProcessorStub processor;
    tovik::snd743::VolumeState volumes;
    std::unique_ptr<tovik::snd743::BankEngine> engine;
    try {
        engine = tovik::snd743::start_bank_engine(file, processor, volumes);
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).empty()) __builtin_trap();
        return;
    }
    for (int i = 0; i < 260; ++i) (void)engine->random();
    const std::uint32_t free_before = engine->free_sound_ram_total();
    for (std::uint32_t core = 0; core < 2; ++core) {
        try {
            (void)engine->set_reverb_type(core, 1 + (choice + core) % 9);
        } catch (const std::runtime_error& e) {
            if (std::string_view(e.what()).empty()) __builtin_trap();
        }
    }
    // A reverb area comes out of the free sound RAM, never adds to it.
    if (engine->free_sound_ram_total() > free_before) __builtin_trap();
}

}  // namespace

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
    start_engine(file, size > 0 ? data[size - 1] : 0);
    return 0;
}
