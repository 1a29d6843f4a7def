/*
 * Drives the network registration routines against a simulated memory and checks the ids, class
 * records, field descriptors and handler entries they leave there. Most tests start the library,
 * replay a routine by its address through the host, then read fixed addresses back. Several id
 * words are first filled with 0xEEEEEEEE, because 0 is a valid id and would not prove that a
 * routine wrote it. The start-up test takes its expected ids from a table that a Python script
 * writes to a temporary file.
 */
#include "hne_host.h"
#include "hne_library.h"
#include "net_registrations.h"

#include "error_text.h"
#include "level_load_memory.h"
#include "python_reference.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include "tovik_test_paths.h"

namespace net_registrations_test {

using tovik::LevelLoadMemory;
using tovik::host_call;
using tovik::lan::test::HneHost;
using tovik::lan::test::start_library;
namespace hne = tovik::lan::hne;

// Runs the Python table of the registrations; one "kind address [value]"
// line per id word.
struct ModelLine {
    std::string kind;
    std::uint32_t address = 0;
    // Stays 0 when a line has no third word, since the extraction then stops at the end of the
    // line.
    std::uint32_t value = 0;
    std::string text;
};
std::vector<ModelLine> registry_model() {
    tovik::test::TempDir scratch;
    const std::string out = (scratch.path() / "registry.txt").string();
    EXPECT_EQ(tovik::test::run_python_reference(TOVIK_HNE_REFERENCE_SCRIPT, "registry \"" + out + "\""), "");
    std::ifstream model(out);
    std::vector<ModelLine> lines;
    for (std::string line; std::getline(model, line);) {
        std::istringstream in(line);
        ModelLine l;
        std::string address;
        in >> l.kind >> address >> l.value;
        // The address is parsed as hexadecimal, with or without a 0x prefix. A line lacking it
        // makes stoul throw, which ends the test instead of checking address 0.
        l.address = static_cast<std::uint32_t>(std::stoul(address, nullptr, 16));
        l.text = line;
        lines.push_back(l);
    }
    return lines;
}
// Both ends are inclusive: 0x00598428 - 0x005983D8 is 80 bytes, so the range spans 80 / 4 + 1 = 21
// words, the count the start-up test expects.
bool system_id_word(std::uint32_t address) {
    return address >= 0x005983D8 && address <= 0x00598428;
}

std::uint32_t replay(LevelLoadMemory& m, HneHost& host, std::uint32_t routine) {
    return host_call(host, m, routine);
}

TEST(NetRegistrations, TheHumanClassHas27FieldsAndIdZero) {
    LevelLoadMemory m;
    HneHost host;
    ASSERT_EQ(start_library(m, host), 0u);
    m.write(0x0051F078, 4, 0xEEEEEEEE);
    EXPECT_EQ(replay(m, host, 0x002D1940), 1u);
    EXPECT_EQ(m.read(hne::kClassRecords, 4), 88u);
    EXPECT_EQ(m.read(hne::kClassRecords + 4, 4), 27u);
    EXPECT_EQ(m.read(0x0051F078, 4), 0u);
    EXPECT_EQ(m.read(hne::kCreatedCallbacks, 4), 0x002D1F00u);
    EXPECT_EQ(m.read(hne::kDeletedCallbacks, 4), 0x002D1D50u);
    // The 14th field (offset 80) carries interval 1000 and flags 0x40.
    const std::uint32_t d = m.read(hne::kClassRecords + 40 + 4 * 13, 4);
    // The class record holds descriptor pointers from byte 40 on, so index 13 sits at byte 40 + 52
    // = 92. In the descriptor the offset is at 0, the interval at 16 and the flags in the single
    // byte at 28.
    EXPECT_EQ(m.read(d, 4), 80u);
    EXPECT_EQ(m.read(d + 16, 4), 1000u);
    EXPECT_EQ(m.read(d + 20, 4), 1u);
    EXPECT_EQ(m.read(d + 28, 1), 0x40u);
}

TEST(NetRegistrations, TheFirstMessageTakesTypeZeroAndNeedsAStartedLibrary) {
    LevelLoadMemory m;
    HneHost host;
    EXPECT_EQ(replay(m, host, 0x002D78C0), 0u);  // its first call answers 17
    ASSERT_EQ(start_library(m, host), 0u);
    m.write(0x0051F0C8, 4, 0xEEEEEEEE);
    EXPECT_EQ(replay(m, host, 0x002D78C0), 1u);
    EXPECT_EQ(m.read(0x0051F0C8, 4), 0u);
    const std::uint32_t handlers = m.read(hne::kHandlerTable, 4);
    // The table is reached through a pointer and has rows of 256 four-byte entries, so type 0 of
    // row 2 is at byte 4 * 512 = 2048.
    EXPECT_EQ(m.read(handlers + 4 * (2 * 256 + 0), 4), 0x002D7A80u);
}

TEST(NetRegistrations, RefusalsAndTheRoutineSet) {
    LevelLoadMemory m;
    HneHost host;
    EXPECT_FALSE(tovik::lan::is_net_registration(0x00165BC0));
    EXPECT_TRUE(tovik::lan::is_net_registration(0x004402E0));
    EXPECT_EQ(tovik::lan::net_registration_tables().routines.size(), 72u);
    EXPECT_EQ(tovik::test::error_of([&] { tovik::lan::net_registration_call(m, host, 0x00165BC0, 0); }),
              "net_registration_call(0x00165bc0): not a registration function");
    // A result-0 routine answers the failed call's status.
    ASSERT_EQ(start_library(m, host), 0u);
    // This handler stays installed for both replays below, and both expect 43, not the 9 it
    // returns.
    host.handlers[0x00302260] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) { return 9u; };
    EXPECT_EQ(replay(m, host, 0x002107F0), 43u);
    // A failed layout call of the 39th message is ignored; its field
    // declarations' failures are not.
    EXPECT_EQ(replay(m, host, 0x002C7560), 43u);
}

TEST(NetRegistrations, ElevatorClassesKeepTheirFifthFieldIndex) {
    LevelLoadMemory m;
    HneHost host;
    ASSERT_EQ(start_library(m, host), 0u);
    EXPECT_EQ(replay(m, host, 0x002120D0), 0u);
    // Indices count from 0, so the fifth field has index 4.
    EXPECT_EQ(m.read(0x004F5488, 4), 4u);
    EXPECT_EQ(m.read(0x004F5478, 4), 0u);
    // With the descriptor table full after four more, the fifth fails: the
    // fourth's index is kept and the routine answers 0.
    m.write(hne::kDescriptorCount, 4, 1024 - 4);
    // With 1020 of 1024 descriptors taken, four declarations succeed with indices 0 to 3. The
    // poison shows that the 3 read below was stored by this routine and is not the 4 left by the
    // one before.
    m.write(0x004F5488, 4, 0xEEEEEEEE);
    EXPECT_EQ(replay(m, host, 0x00212920), 0u);
    EXPECT_EQ(m.read(0x004F5488, 4), 3u);
}

TEST(NetRegistrations, TheStartUpLeavesTheIdsThePythonTablePredicts) {
    const std::vector<ModelLine> lines = registry_model();
    ASSERT_EQ(lines.size(), 9u + 1 + 63 + 21);
    LevelLoadMemory m;
    HneHost host;
    ASSERT_EQ(start_library(m, host), 0u);
    // The system ids the start wrote match the table as they stand.
    int system = 0;
    for (const ModelLine& l : lines) {
        if (!system_id_word(l.address)) continue;
        EXPECT_EQ(m.read(l.address, 4), l.value) << l.text;
        ++system;
    }
    EXPECT_EQ(system, 21);
    // Every other id word starts poisoned, so an untouched one shows.
    for (const ModelLine& l : lines)
        if (!system_id_word(l.address) && l.address != hne::kClassCount) m.write(l.address, 4, 0xEEEEEEEE);
    // The class count was left out of the poisoning, so registration continues from the value the
    // start gave it.
    tovik::lan::register_network_messages(m, host);
    EXPECT_EQ(m.read(0x005723D0, 1), 1u);
    int checked = 0;
    for (const ModelLine& l : lines) {
        if (system_id_word(l.address)) continue;
        // Words of kind "untouched" must still hold the poison, so a routine that writes one by
        // mistake fails here too.
        EXPECT_EQ(m.read(l.address, 4), l.kind == "untouched" ? 0xEEEEEEEE : l.value) << l.text;
        ++checked;
    }
    EXPECT_EQ(checked, 9 + 1 + 63);
    const std::size_t calls = host.calls.size();
    tovik::lan::register_network_messages(m, host);
    // A repeated registration must reach the host not even once, or ids would be handed out twice.
    EXPECT_EQ(host.calls.size(), calls);
}

TEST(NetRegistrations, ExitCallsAndTheSharedListPair) {
    LevelLoadMemory m;
    m.write(0x004E1DB0, 4, 0x00E00000);
    EXPECT_EQ(tovik::lan::shared_list_pair(m), 0x00543760u);
    EXPECT_EQ(m.read(0x004E1DB0, 4), 0x00543748u);
    // The new exit record goes in front of the chain: its first word takes the old head, the
    // second the function to call and the third the object.
    EXPECT_EQ(m.read(0x00543748, 4), 0x00E00000u);
    EXPECT_EQ(m.read(0x0054374C, 4), 0x003D0B90u);
    EXPECT_EQ(m.read(0x00543750, 4), 0x00543760u);
    // An empty list's end node links to itself, here at 0x00543768 for the first list and
    // 0x00543774 for the second.
    EXPECT_EQ(m.read(0x00543768, 4), 0x00543768u);
    EXPECT_EQ(m.read(0x00543778, 4), 0x00543774u);
    EXPECT_EQ(m.read(0x0054377C, 1), 1u);
    // Set up once: a second use links nothing more.
    m.write(0x00543768, 4, 0x1234);
    EXPECT_EQ(tovik::lan::shared_list_pair(m), 0x00543760u);
    // The planted 0x1234 would have been replaced by a self link if the lists had been initialised
    // again.
    EXPECT_EQ(m.read(0x00543768, 4), 0x1234u);
    EXPECT_EQ(m.read(0x004E1DB0, 4), 0x00543748u);
}

}  // namespace net_registrations_test
