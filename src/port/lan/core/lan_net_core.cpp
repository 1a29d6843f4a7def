/*
 * Prepares the console memory that the translated network routines expect and then answers their
 * calls by console address. The constructor creates the parts and the engine, writes its tables in
 * two phases around the message registration, and installs the join gate last. From then on `call`
 * is the main way in: it checks received messages, then tries the core's own routines, the handler
 * rows, the bound routines and the default chain, in that order. Engine events return through
 * `hne_callback`, and the HNE thread runs as steps inside `wake_hne_thread`. These paths share one
 * console memory, one stack pointer and one log.
 */
#include "lan_net_core.h"
#include "lan_net_c_library.h"
#include "lan_net_engine_objects.h"
#include "lan_net_typed_receives.h"
#include "lan_net_script_registry.h"
#include "lan_net_object_manager.h"
#include "lan_net_npc_control.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_level_network.h"
#include "lan_net_system_messages.h"
#include "lan_net_native_packs.h"
#include "lan_net_humans.h"
#include "lan_net_world_receives.h"
#include "lan_net_path_objects.h"
#include "lan_net_journal.h"
#include "lan_net_journal_event.h"
#include "lan_net_generic_messages.h"
#include "lan_net_session.h"

#include "character_creation.h"
#include "console_address.h"
#include "host_slot.h"
#include "lan_game_transport.h"
#include "lan_net_bindings.h"
#include "lan_net_generic_records.h"
#include "lan_net_receive_support.h"
#include "lan_net_received_kinds.h"
#include "peer_message_rejected.h"
#include "spawned_npc_addresses.h"
#include "lan_net_generic_messages.h"
#include "lan_net_humans.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace tovik::lan {
namespace {

// Passed to host_slot together with the slot's own name wherever a library slot is used.
constexpr std::string_view kLibrary = "LanNetLibrary";
// The generic class's receive routine, which has no row of its own.
constexpr std::uint32_t kGenericReceiveRoutine = 0x002822F0;

}  // namespace

namespace {

// Words the network modules expect before their set-up routines run (phase
// A) and after they succeeded (phase B): {address, width, value}.
struct ConsoleWord {
    // The width counts bytes: the tables below use 4 for words and 1 for single flags, and
    // write_words hands it to the memory unchanged.
    std::uint32_t address;
    std::uint32_t width;
    std::uint32_t value;
};
// The words stay three to a line; clang-format would give each its own.
// clang-format off
constexpr ConsoleWord kPhaseAWords[] = {
    {0x004A4A68, 4, 0x004A4AB0}, {0x004A4A70, 4, 0x004A4AD0}, {0x004A4A78, 4, 0x004A4AF0},
    {0x004A4A80, 4, 0x004A4B60}, {0x004A4A88, 4, 0x004A4B90}, {0x0051F0B0, 4, 0x004DE4F0},
    {0x0055D480, 4, 0x004BE540}, {0x0055D498, 4, 0x004BE570}, {0x0055D4B8, 4, 0x004BE5B0},
    {0x00572188, 4, 0x004E0E60}, {0x00572198, 4, 0x004E0E80}, {0x004D95B8, 4, 0x0015C2F0},
    {0x004D9640, 4, 0x003CDFF0}, {0x004D9898, 4, 0x0016F550}, {0x004D98E4, 4, 0x0012F370},
    {0x004D98F8, 4, 0x0015B800}, {0x004D991C, 4, npc_spawned::kAiComponentBinding},
    {0x004D9930, 4, 0x0016F490},
    {0x004DB7AC, 4, 0x0012ED00}, {0x004DB7B8, 4, 0x0012ED30}, {0x004DB7BC, 4, 0x0012ED40},
    {0x004DB7EC, 4, 0x0012ED00}, {0x004DB7F0, 4, 0x00228FF0}, {0x004DB7F4, 4, 0x00228FE0},
    {0x004DB7F8, 4, 0x0012ED30}, {0x004DB7FC, 4, 0x0012ED40}, {0x004DBA28, 4, 0x002301E0},
    {0x004DBAAC, 4, npc_spawned::kAiComponentBinding},
    {0x004DE500, 4, 0x002D7580}, {0x004DE538, 4, 0x002D8570},
    {0x004DE598, 4, 0x002D7C80}, {0x004DE5BC, 4, npc_spawned::kAiComponentBinding},
    {0x004DF648, 4, 0x0036E600},
    {0x004DF64C, 4, 0x0036F920}, {0x004DF684, 4, 0x0036ECD0}, {0x004DF68C, 4, 0x0036F210},
    {0x004DF694, 4, 0x0036F110}, {0x004DF698, 4, 0x0036ECF0}, {0x004DF6A8, 4, 0x0036FC80},
    {0x004DF6AC, 4, 0x00131C10}, {0x004DF6E4, 4, 0x0036F190}, {0x004DFDA8, 4, 0x003CAD70},
    {0x004DFDE8, 4, 0x003CB330}, {0x004DFE28, 4, 0x003CB530}, {0x004DFE2C, 4, 0x003CB590},
    {0x004DFE30, 4, 0x003CB4F0}, {0x004DFF58, 4, 0x003CEF20}, {0x004DFFE0, 4, 0x003CDFF0},
    {0x004E06C8, 4, 0x003EA5B0}, {0x004E074C, 4, 0x003CCF20}, {0x004E0E70, 4, 0x00428CD0},
    {0x004E0E90, 4, 0x00429150},
};
// clang-format on
constexpr ConsoleWord kPhaseBWords[] = {
    {0x004D9308, 4, 0x0015AC10}, {0x004D930C, 4, 0x0015B470}, {0x004D9310, 4, 0x003C9CA0},
    {0x004DA69C, 4, 0x001B3B60}, {0x004DA6A4, 4, 0x0015C060}, {0x004DA6A8, 4, 0x00184CC0},
    {0x004DA6AC, 4, 0x00185A30}, {0x004DA6B0, 4, 0x001B4F40}, {0x004DA6B4, 4, 0x001B4970},
    {0x004DA6B8, 4, 0x001B3A60}, {0x004DA6BC, 4, 0x001B3960}, {0x004DA6EC, 4, 0x001B53D0},
    {0x004DA6F0, 4, 0x001B5190}, {0x004DA6F4, 4, 0x0015BF80}, {0x004DA6F8, 4, 0x0015BF90},
    {0x004DA70C, 4, 0x00184CD0}, {0x004DA750, 4, 0x01D38F1C}, {0x004DA784, 4, 0x00132280},
    {0x004DA788, 4, 0x0014D3D0}, {0x004DA790, 4, 0x01D38F20}, {0x004DA798, 4, 0x01D38F00},
    {0x004DA7A0, 4, 0x0013E020}, {0x004DB5E8, 4, 0x0021C940}, {0x004DB5EC, 4, 0x0021C830},
    {0x004DB5F0, 4, 0x0021D110}, {0x004DB608, 4, 0x00157D20}, {0x004DB60C, 4, 0x00222410},
    {0x004DB610, 4, 0x0021D370}, {0x004DB628, 4, 0x0021D990}, {0x004DB62C, 4, 0x00222530},
    {0x004DB630, 4, 0x0021D420}, {0x004DB648, 4, 0x0021DA00}, {0x004DB64C, 4, 0x00222640},
    {0x004DB650, 4, 0x0021D4D0}, {0x004DB668, 4, 0x00157D90}, {0x004DB66C, 4, 0x00222750},
    {0x004DB670, 4, 0x0021D580}, {0x004DCB98, 4, 0x00267980}, {0x004DCB9C, 4, 0x002699F0},
    {0x004DCBA0, 4, 0x002823E0}, {0x004DCBA8, 4, 0x00269880}, {0x004DCBAC, 4, 0x002699E0},
    {0x004DE118, 4, 0x002C5460}, {0x004DE11C, 4, 0x002C54C0}, {0x004DE120, 4, 0x002C5C80},
    {0x004DE248, 4, 0x0021DF80}, {0x004DE24C, 4, 0x002D0EE0}, {0x004DE250, 4, 0x002D1100},
    {0x004DE268, 4, 0x00220350}, {0x004DE26C, 4, 0x002D15C0}, {0x004DE270, 4, 0x002D1790},
    {0x004DE334, 4, 0x01D38F2C}, {0x004DE33C, 4, 0x002D29C0}, {0x004DE4D8, 4, 0x002D6380},
    {0x004DE4DC, 4, 0x002D6250}, {0x004DE4E0, 4, 0x002D7100}, {0x004DE518, 4, 0x001606C0},
    {0x004DE51C, 4, 0x002D7780}, {0x004DE520, 4, 0x002D79D0}, {0x004DE524, 4, 0x003C8C60},
    {0x004DE570, 4, 0x002D83C0}, {0x004DE584, 4, 0x002D7C70}, {0x004DE588, 4, 0x00140E10},
    {0x004DE58C, 4, 0x001535D0}, {0x004DE590, 4, 0x0022F5B0}, {0x004DE5B8, 4, 0x002D7C60},
    {0x004DFDEC, 4, 0x003CB210}, {0x004E0108, 4, 0x0014D270}, {0x004E010C, 4, 0x003E5D70},
    {0x004E0110, 4, 0x003E57B0}, {0x004E01E8, 4, 0x00184EB0}, {0x004E01EC, 4, 0x003E7370},
    {0x004E01F0, 4, 0x003E6270}, {0x004E0868, 4, 0x0016FC70}, {0x004E086C, 4, 0x003FF3B0},
    {0x004E0870, 4, 0x003FF570}, {0x004E0888, 4, 0x0016FD90}, {0x004E088C, 4, 0x003FF690},
    {0x004E0890, 4, 0x003FF850}, {0x004E08A8, 4, 0x001880E0}, {0x004E08AC, 4, 0x00407F40},
    {0x004E08B0, 4, 0x004083D0}, {0x004E0EA8, 4, 0x0042CA40}, {0x004E0EAC, 4, 0x0042CAA0},
    {0x004E0EB0, 4, 0x0042CC40}, {0x004E0EC8, 4, 0x00429BA0}, {0x004E0ECC, 4, 0x00431750},
    {0x004E0ED0, 4, 0x00431900}, {0x004E0EE8, 4, 0x003CC670}, {0x004E0EEC, 4, 0x00431960},
    {0x004E0EF0, 4, 0x00431BC0}, {0x004E0F10, 4, 0x00431EA0}, {0x004E1168, 4, 0x0042CED0},
    {0x004E116C, 4, 0x0043FF70}, {0x004E1170, 4, 0x00440160}, {0x01D3800C, 4, 0x001B3B60},
    {0x01D38014, 4, 0x0015C060}, {0x01D38018, 4, 0x00184CC0}, {0x01D38020, 4, 0x01D38F00},
    {0x01D38060, 4, 0x01D38F0C}, {0x01D380C0, 4, 0x01D38F1C}, {0x01D38100, 4, 0x01D38F20},
    {0x01D38108, 4, 0x01D38F00}, {0x01D3810C, 4, 0x01D38F00}, {0x01D38158, 4, 0x01D38F00},
    {0x01D38254, 4, 0x01D38F04}, {0x01D38258, 4, 0x00140E10}, {0x01D3825C, 4, 0x001535D0},
    {0x01D38288, 4, 0x01D38F08}, {0x01D38354, 4, 0x01D38F04}, {0x01D38358, 4, 0x00140E10},
    {0x01D3835C, 4, 0x001535D0}, {0x01D38388, 4, 0x01D38F04}, {0x01D38400, 4, 0x01D38100},
    {0x01D38450, 1, 0x00000000}, {0x01D38900, 4, 0x01D38F20}, {0x01D38908, 4, 0x01D38F00},
    {0x01D38A0C, 4, 0x00221610}, {0x01D38A18, 4, 0x00222870}, {0x01D38A1C, 4, 0x01D38F30},
    {0x01D38A20, 4, 0x002212D0}, {0x01D38A24, 4, 0x00221420}, {0x01D38A28, 4, 0x01D38F10},
    {0x01D38A2C, 4, 0x01D38F14}, {0x01D38AC0, 4, 0x01D38F18}, {0x01D38B1C, 4, 0x0012ED00},
    {0x01D38B20, 4, 0x003CE810}, {0x01D38B24, 4, 0x003CE7D0}, {0x01D38B28, 4, 0x01D38F24},
    {0x01D38B2C, 4, 0x01D38F28}, {0x01D44064, 4, 0x01D44080}, {0x01D44080, 4, 0x00000000},
    // The take-over notice's pack, a port cell: the console's has no address we know.
    {0x004E0F30, 4, 0x01D38F34},
};

// Written before the method tables and before the message registration runs. A row that
// registration itself changes keeps the registration's value, unless a phase B table writes it
// again.
constexpr ConsoleWord kPhaseAFlags[] = {
    {0x0048A100, 1, 1},
    {0x0048C450, 4, 4},
    {0x00493A10, 1, 2},
    {0x00493A11, 1, 2},
    {0x00493A12, 1, 2},
    {0x00493A13, 1, 2},
    {0x00493C28, 4, 1},
    {0x00494178, 4, 0xFFFFFFFF},
    {0x00494180, 4, 4},
    {0x00494198, 4, 0xFFFFFFFF},
    {0x00497540, 1, 1},
    {0x00497548, 4, 0xFFFFFFFF},
    {0x00497568, 1, 1},
    {0x00497578, 4, 0xFFFFFFFF},
    {0x004FFC04, 4, 0x01D30000},
    {0x005721A8, 4, 0},
    {0x005721C8, 1, 1},
    // List heads whose sentinel sits eight bytes below.
    {0x0055C7AC, 4, 0x0055C7A4},
    {0x005826AC, 4, 0x005826A4},
    {0x005826CC, 4, 0x005826C4},
    {0x005826EC, 4, 0x005826E4},
    {0x0058270C, 4, 0x00582704},
    {0x0058272C, 4, 0x00582724},
    {0x0058802C, 4, 0x00588024},
};

// Written once registration has succeeded, so these values replace whatever it left at the same
// addresses. The last two rows come to 0x004DE588 and 0x004DE58C, which kPhaseBWords writes again
// later with the same values; a change has to be made in both tables, since the later write wins.
constexpr ConsoleWord kPhaseBFlags[] = {
    {0x0048A2F8, 4, 0xFFFFFFFF},
    {0x0048A2FC, 4, 0xFFFFFFFF},
    {0x0048A300, 4, 0xFFFFFFFF},
    {0x0048C0C0, 1, 1},
    {0x004EA0A0, 4, 0},
    {0x004EA1B0, 4, 0},
    {0x004EA1B4, 4, 0x004EA1B4},
    {0x004EA1B8, 4, 0x004EA1B4},
    {0x005724B0, 1, 6},
    {0x00582760, 4, 0x004E0F00},
    {0x004FFD44, 4, 0x01D38500},
    {0x004F8580, 4, 0x004A8480},
    // The message class numbers 1 to 33 are the generic kinds' list's
    // (written after these words); the count of registered classes.
    {0x005061D8, 4, 34},
    // List heads.
    {0x0055C77C, 4, 0x0055C774},
    {0x00582B5C, 4, 0x00582B54},
    {0x0058390C, 4, 0x00583904},
    // A method table that shares two entries with the core's own objects.
    {0x004DE530 + 88, 4, 0x00140E10},
    {0x004DE530 + 92, 4, 0x001535D0},
};

// Empty lists whose two words hold the first word's own address.
constexpr std::uint32_t kSelfLinkedLists[] = {0x00582AB4, 0x00582AD4, 0x00582AF4, 0x00582B14,
                                              0x00582B34, 0x005838BC, 0x005838DC};

// A text and the console address it is written to; other table rows refer to such a text by that
// address, as the word at 0x004F8580 does with 0x004A8480.
struct ConsoleString {
    std::uint32_t address;
    const char* text;
};
// In place before the registration call, unlike the phase B strings, which follow it.
constexpr ConsoleString kPhaseAStrings[] = {
    {0x004BD168, "cMessage"}, {0x004BD3C8, "game::%s"}, {0x004BD3D8, "_"}, {0x004BFA10, "Foo"}};
constexpr ConsoleString kPhaseBStrings[] = {{0x0049E8B0, "PLAYER_LEFTGAME"},
                                            {0x004A8480, "cNetLocalTimerMsg"},
                                            {0x004BF9D0, "HOST_DISCONNECT"},
                                            {0x004BFA00, "GAME_DISCONNECT"},
                                            {0x004BFA18, "F_TO_JOINGAME"}};

// The two NPC controller method tables: {offset, AI value, network NPC value}.
constexpr std::uint32_t kAiControllerTable = 0x004D9380;
// Base of the second table; the offsets in kControllerEntries apply to both bases.
constexpr std::uint32_t kNetNpcControllerTable = 0x004DE2A0;
// One row fills the same slot in both tables, so the two controllers can share a routine or differ
// slot by slot.
struct ControllerEntry {
    std::uint32_t offset;
    std::uint32_t ai;
    std::uint32_t net_npc;
};
// Offsets are in bytes. Row 84 writes 0x0012F370 at 0x004D93D4 for the AI table and 0x002D2A90 at
// 0x004DE2F4 for the network one. The slots at 84, 88, 92, 136 and 156 differ between the two; the
// other rows give both the same routine.
constexpr ControllerEntry kControllerEntries[] = {
    {68, 0x00157A40, 0x00157A40},  {80, 0x0015B820, 0x0015B820},  {84, 0x0012F370, 0x002D2A90},
    {88, 0x0015B7E0, 0x002D2AA0},  {92, 0x001535D0, 0x002D2B20},  {136, 0x001489C0, 0x002D2A80},
    {144, 0x00158350, 0x00158350}, {152, 0x0015B810, 0x0015B810}, {156, 0x0015B850, 0x002D29C0},
    {192, 0x00157510, 0x00157510}, {196, 0x001577B0, 0x001577B0}, {200, 0x00157940, 0x00157940},
    {240, 0x0014AFD0, 0x0014AFD0},
};

constexpr std::uint32_t kEngineBase = 0x01FF0000;
// Head of a list of three words; the constructor makes it empty.
constexpr std::uint32_t kListHead = 0x0055A2E0;
// A byte that must be nonzero after kRegisterMessages has run, or construction fails.
constexpr std::uint32_t kMessagesRegistered = 0x005723D0;
constexpr std::uint32_t kRegisterMessages = 0x00165BC0;
constexpr std::uint32_t kLeftCallback = 0x00429920;
constexpr std::uint32_t kConnectedCallback = 0x00429A90;
constexpr std::uint32_t kClientJoined = 0x003FAAB0;
constexpr std::uint32_t kSessionStarted = 0x00429C00;
constexpr std::uint32_t kObjectiveMessage = 0x002D7620;
// An array of one word per client, so client 2 has its slot at 0x0057242C.
constexpr std::uint32_t kClientSlots = 0x00572424;
constexpr std::uint32_t kServerJoinGame = 0x004451B0;
constexpr std::uint32_t kNetworkGameOn = 0x005721C8;
constexpr std::uint32_t kHostsGame = 0x005721C0;
constexpr std::uint32_t kValidClients = 0x00494180;
constexpr std::uint32_t kSendMessageRoutine = 0x003FB020;
// The send routine's failure line is logged only while this byte is nonzero.
constexpr std::uint32_t kSessionLiveByte = 0x005721D0;

// Rows are written in table order, so if an address appeared twice the later row would win.
void write_words(LevelLoadMemory& memory, std::span<const ConsoleWord> words) {
    for (const auto& w : words) memory.write(w.address, w.width, w.value);
}
void write_strings(LevelLoadMemory& memory, std::span<const ConsoleString> strings) {
    for (const auto& s : strings) memory.write_string(s.address, s.text);
}

// Tells which addresses go to zh_kernel_call: one inclusive range and two single addresses outside
// it. A match does not mean the service is answered, because that method throws for an address
// without a row.
bool is_kernel_service(std::uint32_t address) {
    return (address >= 0x0010C000 && address <= 0x0010F3FF) || address == 0x001161A0 ||
           address == 0x001161F8;
}
// Both ends of the engine range are included in the test in default_chain.
constexpr std::uint32_t kEngineApiFirst = 0x002E9320;
constexpr std::uint32_t kEngineApiLast = 0x002ECF08;

// Kernel services.
constexpr std::uint32_t kWakeupThread = 0x0010E010;
// The one pair of cause and handler that the AddIntcHandler service accepts; another pair throws.
constexpr std::uint32_t kTimerCause = 9;
constexpr std::uint32_t kTimerHandler = 0x004292B0;
// CreateThread compares the entry in the thread's parameter block with this address and refuses a
// different one.
constexpr std::uint32_t kHneThreadEntry = 0x004295E0;
// CreateThread returns this id, and the other thread services recognise the HNE thread by it. Id 0
// stands for the calling thread where a priority is read or set.
constexpr std::uint32_t kHneThreadId = 2;
// The stack pointer is set to this address for the length of each HNE thread pass, so the thread's
// frames do not run into those of the code that woke it.
constexpr std::uint32_t kHneThreadStack = 0x00582500;

}  // namespace

// The parts are handed the core while it is still being built: the engine does not exist yet and
// the console tables are not written, so a part's constructor cannot rely on either. The order of
// the body matters as well, since registration runs translated routines through `call` and needs
// the bindings, the engine and the phase A words by then.
LanNetCore::LanNetCore(LanGameTransport& transport_in, std::function<std::uint64_t()> clock,
                       bool host, LanNetLibrary library)
    : transport(transport_in),
      library_(std::move(library)),
      c_library_(std::make_unique<LanCLibrary>(*this)),
      engine_objects_(std::make_unique<LanEngineObjects>(*this)),
      typed_receives_(std::make_unique<LanTypedReceives>(*this)),
      script_registry_(std::make_unique<LanScriptRegistry>(*this)),
      object_manager_(std::make_unique<LanObjectManager>(*this)),
      npc_control_(std::make_unique<LanNpcControl>(*this)),
      npc_transfer_(std::make_unique<LanNpcTransfer>(*this)),
      level_network_(std::make_unique<LanLevelNetwork>(*this)),
      system_messages_(std::make_unique<LanSystemMessages>(*this)),
      native_packs_(std::make_unique<LanNativePacks>(*this)),
      humans_(std::make_unique<LanHumans>(*this)),
      world_receives_(std::make_unique<LanWorldReceives>(*this)),
      path_objects_(std::make_unique<LanPathObjects>(*this)),
      journal_(std::make_unique<LanJournal>(*this)),
      generic_messages_(std::make_unique<LanGenericMessages>(*this)),
      session_(std::make_unique<LanNetSession>(*this)) {
    // Set before the bindings and the registration, so that the queues exist when the first
    // routine runs.
    generic_messages().generic_queues_ = std::make_unique<GenericQueues>();
    // Binds the routines that find_translated_routine knows by name. A binding whose routine is
    // not found is left out here, and a call to its address then falls through to the default
    // chain.
    for (const LanBinding& b : lan_bindings())
        if (const TranslatedRoutineRun run = find_translated_routine(b.routine))
            bound_routines_.emplace(b.address, run);
    // The library's routines fill the gaps. emplace keeps an existing entry, so a library routine
    // does not replace one found above; bind_routine is the way to do that.
    for (const TranslatedRoutine& r : library_.routines)
        for (const LanBinding& b : lan_bindings())
            if (r.name == b.routine) bound_routines_.emplace(b.address, r.run);
    // The engine receives closures that hold this core, one for its events and one for calls by
    // address, so it must not run them after the core is gone.
    hne_ = host_slot(library_.create_engine, kLibrary, "create_engine")(
        transport, std::move(clock),
        [this](LevelLoadMemory& m, std::uint32_t routine, std::uint32_t a) {
            hne_callback(m, routine, a);
        },
        [this](LevelLoadMemory& m, std::uint32_t address, std::span<const std::uint32_t> args) {
            return call(m, address, args);
        },
        kEngineBase);
    memory.write(0x00493C28, 4, 1);

    write_words(memory, kPhaseAFlags);
    // The role is fixed at construction: 1 on the console that hosts the game, 0 on a joiner.
    memory.write(kHostsGame, 1, host ? 1 : 0);
    write_strings(memory, kPhaseAStrings);
    write_words(memory, kPhaseAWords);
    // An empty list: the first word is 0, and the words at +4 and +8 both hold the address of the
    // one at +4, 0x0055A2E4.
    memory.write(kListHead, 4, 0);
    memory.write(kListHead + 4, 4, kListHead + 4);
    memory.write(kListHead + 8, 4, kListHead + 4);

    // Needs the phase A words written above. A false answer ends construction, because without the
    // handler the timer would not drive the network.
    if (!host_slot(library_.network_timer_setup, kLibrary, "network_timer_setup")(memory, *this))
        throw std::runtime_error("LanNetCore: the TIM0 handler was not installed");
    host_slot(library_.write_net_library_constants, kLibrary,
              "write_net_library_constants")(memory);
    // Runs the registration through the same dispatch as any later call, so the bindings and the
    // library slots are already in use here.
    call(memory, kRegisterMessages, {});
    // The routine's own result is not looked at; the byte it leaves in memory tells whether it
    // succeeded, and a zero there becomes an exception before phase B is written.
    if (memory.read(kMessagesRegistered, 1) == 0)
        throw std::runtime_error("LanNetCore: 00165bc0 did not register the network messages");

    write_words(memory, kPhaseBFlags);
    // With both words holding the list's own address, a walk that starts at the head comes
    // straight back to it and finds no entry.
    for (const std::uint32_t list : kSelfLinkedLists) {
        memory.write(list, 4, list);
        memory.write(list + 4, 4, list);
    }
    write_strings(memory, kPhaseBStrings);
    write_words(memory, kPhaseBWords);
    // Every generic kind's inner ID, in each console word that holds it.
    for (std::uint32_t id = 0; id < kGenericMessageKindCount; ++id) {
        // The position in the table is the kind's inner ID, so inserting or moving a row renumbers
        // the kinds behind it. A second word of 0 means that the kind has no second place for its
        // ID.
        memory.write(kGenericMessageKinds[id].id_word, 4, id);
        if (kGenericMessageKinds[id].second_word != 0) memory.write(kGenericMessageKinds[id].second_word, 4, id);
    }
    for (const auto& e : kControllerEntries) {
        // The same offset is written under both bases, which keeps the two tables in step slot for
        // slot.
        memory.write(kAiControllerTable + e.offset, 4, e.ai);
        memory.write(kNetNpcControllerTable + e.offset, 4, e.net_npc);
    }
    // Slot 148 has no row in kControllerEntries, because only the network table gets it. The
    // address comes to 0x004DE334.
    memory.write(kNetNpcControllerTable + 148, 4, 0x01D38F2C);
    // The engine reports these two events by the routine addresses given here, and hne_callback
    // has a case for each of them.
    host_slot(library_.set_engine_callbacks, kLibrary, "set_engine_callbacks")(
        hne_.get(), kLeftCallback, kConnectedCallback);
    // Lines from the engine go into the core's own log, so both appear in the order in which they
    // happened.
    host_slot(library_.set_engine_log, kLibrary, "set_engine_log")(
        hne_.get(), [this](const std::string& line) { log_lines.push_back(line); });

    // Installed last: a construction that fails leaves the transport no
    // callback into a core that no longer exists.
    transport.set_join_gate([this] { return admit_join(); });
}

// The gate goes first, so that the transport cannot ask a core that is being taken down whether a
// peer may join.
LanNetCore::~LanNetCore() {
    transport.set_join_gate({});
    // A pump still running is stopped; the error that may have ended it is
    // dropped with the core.
    if (load_pump_thread.joinable()) {
        load_pump_stop.exchange(true);
        // Waits until the pump has ended, because the members it may still use are destroyed after
        // this body.
        load_pump_thread.join();
    }
}

// Ends every path that finds nobody to serve an address. It does not return, which is why
// default_chain and zh_kernel_call can end on it without a result.
void LanNetCore::throw_unhosted(std::uint32_t address, std::string_view text) {
    throw std::runtime_error("unhosted(0x" + hex8(address) + "): " + std::string(text));
}

// The central dispatch from a console address to the code that serves it. The first server that
// accepts the address ends the search, so a core routine hides a handler, a binding and the
// default chain for the same address. Receive routines get two extra steps: the check at the door
// and the note of their sender.
std::uint32_t LanNetCore::call(LevelLoadMemory& memory_in, std::uint32_t address,
                               std::span<const std::uint32_t> args) {
    // A received message meets its kind's checks before any routine of it
    // runs, whoever serves it.
    check_at_door(memory_in, address, args);
    // Its sender is known while its routine runs.
    std::optional<std::uint16_t> sender_before;
    // The generic receive is tested on its own because find_received_kind has no row for it.
    const bool receive_routine = address == kGenericReceiveRoutine || find_received_kind(address) != nullptr;
    if (receive_routine) {
        sender_before = receiving_client;
        // Argument word 2 of a receive routine is the sending client, cut to 16 bits.
        receiving_client = static_cast<std::uint16_t>(arg(args, 2));
    }
    // The destructor puts the earlier sender back on a normal return and on an exception alike. A
    // receive that is called from within another one therefore hands the outer sender back when it
    // ends. For other routines nothing was changed and nothing is restored.
    struct SenderRestore {
        LanNetCore& core;
        bool active;
        std::optional<std::uint16_t> before;
        ~SenderRestore() {
            if (active) core.receiving_client = before;
        }
    } restore{*this, receive_routine, sender_before};
    // The routines the core answers itself come first (each written once, in
    // its table), then the one handler row serving the address; an address
    // no row serves, or one its handler declines, goes to the routine bound
    // to it and then down the default chain.
    if (const LanCoreRoutine* routine = find_core_routine(address))
        return routine->run(*this, memory_in, args);
    if (const LanHandler* handler = find_handler(address))
        if (const auto served = handler->serve(*this, memory_in, address, args)) return *served;
    // The constructor and bind_routine take these addresses from lan_bindings(), so a bound
    // address has a binding row to look up.
    if (const auto bound = bound_routines_.find(address); bound != bound_routines_.end()) {
        const std::uint32_t result = run_binding(memory_in, *find_lan_binding(address), bound->second, args);
        // A message that did not go says so once: its callers carry on, and
        // the line is what tells a lost hand-over or state from a slow one.
        if (address == kSendMessageRoutine && result == 0 && memory_in.read(kSessionLiveByte, 1) != 0)
            log_lines.push_back("LAN: 003fb020: message 0x" + hex8(args.size() > 1 ? args[1] : 0) + " for key 0x" +
                                hex8(args.empty() ? 0 : args[0]) + " (owner " + hex8(args.size() > 2 ? args[2] : 0) + ", to " +
                                hex8(args.size() > 3 ? args[3] : 0) + ") not sent: nothing packed or a packet refused");
        return result;
    }
    // Reached when no core routine, accepting handler or bound routine exists for the address; it
    // either serves the call or throws.
    return default_chain(memory_in, address, args);
}

// For callers whose routine takes more words than the registers hold. The stack pointer is passed
// along because the extra words lie there and not in `args`.
std::uint32_t LanNetCore::call_with_register_args(LevelLoadMemory& memory_in, std::uint32_t address,
                                                  std::span<const std::uint32_t> args,
                                                  std::uint32_t caller_sp) {
    // The routines whose words past the registers sit at the caller's stack
    // pointer, one line an address; any other goes through `call`.
    using Args = std::span<const std::uint32_t>;
    // Every row has the same signature, so a routine that has no use for its address still
    // receives it and ignores it.
    struct RegisterArgsRoutine {
        std::uint32_t address;
        std::uint32_t (*run)(LanNetCore& core, LevelLoadMemory& memory, std::uint32_t address,
                             Args args, std::uint32_t caller_sp);
    };
    static constexpr RegisterArgsRoutine kRoutines[] = {
        {0x001B8130, [](LanNetCore& core, LevelLoadMemory& m, std::uint32_t, Args words,
                        std::uint32_t sp) { return core.humans().construct_human(m, words, sp); }},
        {0x002C7110,
         [](LanNetCore& core, LevelLoadMemory& m, std::uint32_t routine, Args words,
            std::uint32_t sp) { return core.send_named_character(m, routine, words, sp); }},
        {0x003D84F0,
         [](LanNetCore& core, LevelLoadMemory& m, std::uint32_t routine, Args words,
            std::uint32_t sp) { return core.call_on_caller_stack(m, routine, words, sp); }},
        {0x003D8740,
         [](LanNetCore& core, LevelLoadMemory& m, std::uint32_t routine, Args words,
            std::uint32_t sp) { return core.call_on_caller_stack(m, routine, words, sp); }},
        {0x002EAF28,
         [](LanNetCore& core, LevelLoadMemory& m, std::uint32_t routine, Args words,
            std::uint32_t sp) {
             return core.create_object_with_stack_words(m, routine, words, sp);
         }},
    };
    for (const RegisterArgsRoutine& routine : kRoutines)
        if (routine.address == address)
            return routine.run(*this, memory_in, address, args, caller_sp);
    // An address without a row loses the caller's stack pointer here, so a routine that reads
    // words from the stack needs a row in the table above.
    return call(memory_in, address, args);
}

// Calls the bound routine directly and not through run_binding, because the binding's own frame
// would be placed below the core's stack pointer. The binding's word list is bypassed too, so the
// words are laid out by hand.
std::uint32_t LanNetCore::send_named_character(LevelLoadMemory& memory_in, std::uint32_t address,
                                               std::span<const std::uint32_t> args,
                                               std::uint32_t caller_sp) {
    // The send reads its ninth word at the caller's stack pointer, so it
    // runs on a frame below that, not below the core's own.
    if (args.size() != 8)
        throw_unhosted(address, "a named character send without its eight register arguments");
    // There is no fallback to the default chain: without a bound routine the send throws.
    const auto bound = bound_routines_.find(address);
    if (bound == bound_routines_.end())
        throw_unhosted(address,
                       "the translated routine tovik::lan::send_named_character has not landed");
    // A frame lowered to 4 KiB below the caller's stack pointer.
    const StackFrame frame(*this, stack_pointer - (caller_sp - 4096));
    // Eight words are passed: the register arguments without args[2], then the caller's stack
    // pointer last, through which the routine reaches its ninth word.
    const std::uint32_t words[] = {args[0], args[1], args[3], args[4],
                                   args[5], args[6], args[7], caller_sp};
    const std::uint32_t result =
        bound->second(memory_in, *this, std::span<const std::uint32_t>(words));
    // A send that answered 0 is not counted.
    if (result != 0) ++named_character_sends;
    return result;
}

// The frame size is the distance from the core's stack pointer to the caller's. With the core at
// 0x5000 and the caller at 0x4800 it is 0x800, which lands exactly on 0x4800.
std::uint32_t LanNetCore::call_on_caller_stack(LevelLoadMemory& memory_in, std::uint32_t address,
                                               std::span<const std::uint32_t> args,
                                               std::uint32_t caller_sp) {
    // The call runs on the caller's stack pointer.
    const StackFrame frame(*this, stack_pointer - caller_sp);
    // Goes on through `call` and not call_with_register_args, which would find the same row again
    // and never end.
    return call(memory_in, address, args);
}

// Gathers the eight register words and two stack words into one list and hands it straight to the
// HNE library call, without the dispatch in `call`.
std::uint32_t LanNetCore::create_object_with_stack_words(LevelLoadMemory& memory_in,
                                                         std::uint32_t address,
                                                         std::span<const std::uint32_t> args,
                                                         std::uint32_t caller_sp) {
    // The count has to be exact, because the stack words are appended behind the registers and
    // must become words 8 and 9.
    if (args.size() != 8)
        throw_unhosted(address, "an object create without its eight register arguments");
    std::vector<std::uint32_t> words(args.begin(), args.end());
    // Stack arguments lie eight bytes apart, so the second one is at +8 and not at +4.
    words.push_back(memory_in.read(caller_sp, 4));
    words.push_back(memory_in.read(caller_sp + 8, 4));
    // The words at the caller's stack pointer were copied before this frame is opened, so the
    // library call can use the frame freely.
    const StackFrame frame(*this, 1024);
    return host_slot(library_.hne_library_call, kLibrary, "hne_library_call")(
        memory_in, *this, address, words, frame.top());
}

// The last resort of `call`. The groups are asked in a fixed order: registration, HNE library,
// engine, kernel. An address claimed by two groups goes to the earlier one, and an address that no
// group claims ends in an exception.
std::uint32_t LanNetCore::default_chain(LevelLoadMemory& memory_in, std::uint32_t address,
                                        std::span<const std::uint32_t> args) {
    // The registration call receives no argument words, only the top of a 4 KiB frame.
    if (host_slot(library_.serves_net_registration, kLibrary, "serves_net_registration")(address)) {
        const StackFrame frame(*this, 0x1000);
        return host_slot(library_.net_registration_call, kLibrary, "net_registration_call")(
            memory_in, *this, address, frame.top());
    }
    // Asked before the engine's address range, so the library can claim an address that lies
    // inside that range.
    if (host_slot(library_.serves_hne_library, kLibrary, "serves_hne_library")(address)) {
        const StackFrame frame(*this, 0x200);
        return host_slot(library_.hne_library_call, kLibrary, "hne_library_call")(
            memory_in, *this, address, args, frame.top());
    }
    // A plain range test: an address inside it goes to the engine whether or not the engine knows
    // it.
    if (address >= kEngineApiFirst && address <= kEngineApiLast)
        return host_slot(library_.engine_api_call, kLibrary, "engine_api_call")(
            hne_.get(), memory_in, address, args);
    if (is_kernel_service(address)) return zh_kernel_call(address, args);
    // From here on nothing can serve the call; the binding is looked up only to word the error,
    // which names the routine if the address has one.
    const LanBinding* binding = find_lan_binding(address);
    const std::string missing =
        binding != nullptr
            ? std::string("the translated routine ") + binding->routine + " has not landed"
            : std::string("not ported (LAN phase 3: docs/areas/lan.md)");
    // While a received message is handed to its callback, a routine nothing
    // here serves is what that message asked for: a type this console never
    // handles (its callback itself), or a path of it this port does not
    // take (a class routine of an object the message made). The message is
    // dropped like any other bad one, with its line, and the level goes on.
    const std::uint32_t delivering =
        library_.delivering_callback ? library_.delivering_callback(hne_.get()) : 0;
    // Here the address is the message's own callback, so the whole type is unknown to this
    // console. The next test covers a known callback that ran into an unserved routine further
    // down, and its text names both addresses.
    if (delivering != 0 && address == delivering)
        throw PeerMessageRejected("unhosted(0x" + hex8(address) +
                                  "): a received message of a type this console does not handle");
    if (delivering != 0)
        throw PeerMessageRejected("unhosted(0x" + hex8(address) + "): a received message (callback 0x" +
                                  hex8(delivering) + ") reached a routine this console does not serve: " +
                                  missing);
    // With no message being delivered the call came from the game itself, so the error is a plain
    // one and not a rejected message.
    throw_unhosted(address, missing);
}

// Installs or replaces a routine by name after construction. One name may stand in several
// bindings, and each of those addresses gets the routine.
void LanNetCore::bind_routine(std::string_view name, TranslatedRoutineRun run) {
    bool found = false;
    for (const LanBinding& b : lan_bindings()) {
        if (b.routine != name) continue;
        // Assignment and not emplace: the new routine takes the place of one bound earlier.
        bound_routines_[b.address] = run;
        found = true;
    }
    // A name that matches no binding would have no effect at all, so it is reported as an error.
    if (!found)
        throw std::invalid_argument("LanNetCore: no console address is bound to " +
                                    std::string(name));
}

// Reads the counter that the `counted` row for 0x0042D360 raises in run_binding. The entry does
// not exist before the first call, which reads as 0.
std::uint32_t LanNetCore::transfer_request_count() const {
    const auto found = call_counts.find(0x0042D360);
    return found == call_counts.end() ? 0 : found->second;
}

// Runs a bound routine with the words, the host and the frame that its binding asks for, inside
// whatever extra work the table kAround holds for the address. The extra work gets the run as a
// function, so it can act before it, after it, or throw and leave it out.
std::uint32_t LanNetCore::run_binding(LevelLoadMemory& memory_in, const LanBinding& binding,
                                      TranslatedRoutineRun run,
                                      std::span<const std::uint32_t> args) {
    const std::uint32_t address = binding.address;
    // The bound routine on its frame, its words laid out from the binding's
    // word list.
    const auto run_bound = [&]() -> std::uint32_t {
        // The list is read one character at a time. With the word list "0d1s" and a caller that
        // passed just 7, the routine gets 7, then 1 as the default for the second word, then the
        // stack top.
        std::vector<std::uint32_t> words;
        // Taken before the frame below is opened, so 's' stands for the upper end of the frame.
        const std::uint32_t top = stack_pointer;
        for (const char* w = binding.words; *w != 0; ++w) {
            if (*w == 's')
                words.push_back(top);
            else if (*w == '*')
                words.insert(words.end(), args.begin(), args.end());
            else if (*w == 'd' && w[1] != 0) {
                // Steps onto the digit behind the 'd', so that the loop does not read it again as
                // a word of its own.
                const auto n = static_cast<std::size_t>(*++w - '0');
                words.push_back(n < args.size() ? args[n] : 1u);
            } else
                words.push_back(arg(args, static_cast<std::size_t>(*w - '0')));
        }
        // Built for each run, but handed on only if the binding asks for the receive host; the
        // others get the core itself as their host.
        ReceiveHost receive_host(*this);
        LevelLoadHost& host = binding.host == LanBinding::Host::receive
                                  ? static_cast<LevelLoadHost&>(receive_host)
                                  : static_cast<LevelLoadHost&>(*this);
        // Opened after the words are laid out and closed when the routine returns or throws, so
        // the stack pointer comes back either way.
        const StackFrame frame(*this, binding.frame);
        return run(memory_in, host, words);
    };
    // What the core does around a bound routine, one line an address: its
    // call counted, its arguments checked, or what it leaves noted. The
    // message's length and fields were checked at the door (`check_at_door`)
    // before the routine was reached.
    using Args = std::span<const std::uint32_t>;
    using RunBound = const std::function<std::uint32_t()>&;
    using Around = std::uint32_t (*)(LanNetCore & core, LevelLoadMemory & m, std::uint32_t routine,
                                     Args words, RunBound bound);
    // One address and the wrapper to run for it; addresses without a row run plain.
    struct AroundBinding {
        std::uint32_t address;
        Around around;
    };
    // Counts before it runs the routine, so a call that throws is counted too.
    static constexpr Around counted = [](LanNetCore& core, LevelLoadMemory&, std::uint32_t routine,
                                         Args, RunBound bound) {
        ++core.call_counts[routine];
        return bound();
    };
    static constexpr AroundBinding kAround[] = {
        {0x002C5B80, counted},
        {0x00440100, counted},
        {0x004081E0, counted},
        {0x0021D240, counted},
        {0x002D1810, counted},
        {0x0021D6C0, counted},
        {0x003E4430, counted},
        {0x002D11D0, counted},
        {0x0042D110, counted},
        {0x0042D360, counted},
        {0x0042D300,
         [](LanNetCore& core, LevelLoadMemory&, std::uint32_t, Args, RunBound bound) {
             // Counted with its sibling 0x0042d110.
             ++core.call_counts[0x0042D110];
             return bound();
         }},
        {0x0042CCC0,
         [](LanNetCore& core, LevelLoadMemory& m, std::uint32_t, Args words, RunBound bound) {
             // The payload address is argument word 3, and the key lies at its +4. Both the count
             // and the line come before the run, so they stand even if the routine throws.
             ++core.activate_and_control_received;
             core.log_lines.push_back("0042ccc0: cNetActivateAndControlMsg received for key 0x" +
                                      hex8(m.read(arg(words, 3) + 4, 4)));
             return bound();
         }},
        {0x003CA530,
         [](LanNetCore&, LevelLoadMemory&, std::uint32_t routine, Args words, RunBound bound) {
             // Rejected before the routine runs, so nothing has been written when this throws.
             if (arg(words, 1) == 0)
                 throw_unhosted(
                     routine,
                     "a null queued-message tree node without constructed embedded list storage");
             return bound();
         }},
        {0x003D7380,
         [](LanNetCore&, LevelLoadMemory&, std::uint32_t routine, Args words, RunBound bound) {
             // The count is read as a signed number, so 0xFFFFFFFF is -1 and refused. A null
             // source is accepted with a count of 0, since nothing would be read from it.
             if (arg(words, 0) == 0 || static_cast<std::int32_t>(arg(words, 4)) < 0 ||
                 (arg(words, 4) != 0 && arg(words, 5) == 0))
                 throw_unhosted(routine,
                                "raw member-function constructor requires a destination, "
                                "nonnegative count and nonnull argument source");
             return bound();
         }},
        {0x002D7A80,
         [](LanNetCore& core, LevelLoadMemory&, std::uint32_t, Args words, RunBound bound) {
             // The sender stays set while the routine runs and comes back
             // only when it returns.
             const std::uint16_t saved = core.path_message_sender;
             core.path_message_sender = static_cast<std::uint16_t>(arg(words, 2));
             const std::uint32_t result = bound();
             core.path_message_sender = saved;
             return result;
         }},
        {0x003E4F70,
         [](LanNetCore& core, LevelLoadMemory& m, std::uint32_t, Args words, RunBound bound) {
             // An action 0x42 of kind 2 while the game runs should remove
             // its sender's human; one that removed none is noted for the
             // play.
             const std::uint32_t payload = arg(words, 3);
             // Both bytes and the sender's key are read before the run, so the later test does not
             // depend on what the routine does to the payload.
             const bool special = m.read(payload + 8, 1) == 0x42 && m.read(payload + 9, 1) == 2;
             if (special) ++core.char_action_42_count;
             const std::uint32_t sender = m.read(payload + 4, 4);
             // The number of lifecycle entries before the run; if it is the same afterwards, the
             // routine recorded no removal and the sender's key is noted.
             const std::size_t removals = core.humans().remote_human_lifecycles.size();
             // The state is also taken beforehand, so a message that itself ends the game is still
             // judged as one that arrived while it ran.
             const bool running = m.read(0x005721D0, 1) != 0;
             const std::uint32_t result = bound();
             if (special && running && core.humans().remote_human_lifecycles.size() == removals)
                 core.unhandled_char_action_keys.push_back(sender);
             return result;
         }},
        {0x00431A70,
         [](LanNetCore& core, LevelLoadMemory&, std::uint32_t routine, Args, RunBound bound) {
             ++core.call_counts[routine];
             // The receive's quiet health change (0x003cc990) is the
             // received health; every way out ends the capture.
             struct EndCapture {
                 // A reference to the core's flag, cleared by the destructor, so an exception in
                 // the routine cannot leave the flag set and make later health changes look
                 // received.
                 bool& running;
                 ~EndCapture() { running = false; }
             } end{core.health_receive_running};
             core.health_receive_running = true;
             return bound();
         }},
        {0x003E57B0,
         [](LanNetCore& core, LevelLoadMemory&, std::uint32_t routine, Args, RunBound bound) {
             const std::uint32_t result = bound();
             // Only runs that answer 40 are counted, so the number means completed calls and not
             // attempts.
             if (result == 40) ++core.call_counts[routine];
             return result;
         }},
        {0x00429B30,
         [](LanNetCore& core, LevelLoadMemory&, std::uint32_t, Args, RunBound bound) {
             const std::uint32_t result = bound();
             // Logged after the run, so a send that throws leaves no line that claims it happened.
             core.log_lines.push_back(
                 "00429b30 cHNE_SendPlayGame: 00572400 = 1, NetPlayGameMsg sent to every client");
             return result;
         }},
        {0x00440450,
         [](LanNetCore& core, LevelLoadMemory&, std::uint32_t, Args, RunBound bound) {
             const std::uint32_t result = bound();
             // A separate counter for the answer 12; other answers pass through uncounted.
             if (result == 12) ++core.level_info_twelve_count;
             return result;
         }},
    };
    const auto around =
        std::find_if(std::begin(kAround), std::end(kAround),
                     [&](const AroundBinding& row) { return row.address == address; });
    const std::uint32_t result = around != std::end(kAround)
                                     ? around->around(*this, memory_in, address, args, run_bound)
                                     : run_bound();
    // A routine without a result answers 0, whatever its run left. The wrappers above see the raw
    // value, so a test such as the one for 40 works before this step.
    return binding.returns_result ? result : 0u;
}

// Stands in for the console kernel with a single extra thread. Services outside the table, and
// arguments the table does not expect, throw instead of being ignored. That way a new use of the
// kernel shows itself at once.
std::uint32_t LanNetCore::zh_kernel_call(std::uint32_t address,
                                         std::span<const std::uint32_t> args) {
    using Args = std::span<const std::uint32_t>;
    using Service = std::uint32_t (*)(LanNetCore & core, std::uint32_t service, Args words);
    // The priority of thread `id`: 0 (or no argument) the calling thread, 2
    // the HNE thread.
    static constexpr auto priority_of = [](LanNetCore& core, std::uint32_t service,
                                           std::uint32_t id, const char* unknown,
                                           bool needs_thread) -> std::int32_t& {
        // A reference is returned, so ChangeThreadPriority can assign through it and
        // ReferThreadStatus can read the same value.
        if (id == 0) return core.main_thread_priority;
        // needs_thread separates the two callers: the status of the HNE thread can be asked only
        // while it exists, but its priority may be changed without that test.
        if (id != kHneThreadId || (needs_thread && !core.hne_thread))
            throw_unhosted(service, unknown);
        return core.hne_thread_priority;
    };
    static constexpr Service quiet = [](LanNetCore&, std::uint32_t, Args) { return 0u; };
    // The kernel services the core answers, one line an address; the quiet
    // ones answer 0 and do nothing.
    static constexpr struct {
        std::uint32_t address;
        Service serve;
    } kServices[] = {
        {0x0010CFA0, quiet},
        {0x0010D080, quiet},
        {0x0010DC40, quiet},
        {0x0010DCA8, quiet},
        {0x0010E1C0, quiet},
        {0x001161A0, quiet},
        {0x001161F8, quiet},
        // AddIntcHandler: TIM0's only.
        {0x0010CE40,
         [](LanNetCore&, std::uint32_t service, Args words) {
             // Nothing is stored, because this pair is already fixed in the constants; the answer
             // 1 just reports success.
             if (arg(words, 0) != kTimerCause || arg(words, 1) != kTimerHandler)
                 throw_unhosted(service, "an interrupt handler other than TIM0's");
             return 1u;
         }},
        // CreateThread: the one HNE thread.
        {0x0010CF60,
         [](LanNetCore& core, std::uint32_t service, Args words) {
             // A non-null hne_thread means that the thread exists. wake_hne_thread clears it once
             // the thread has ended, and after that a new one may be created.
             if (core.hne_thread) throw_unhosted(service, "a second HNE thread");
             const std::uint32_t block = arg(words, 0);
             if (core.memory.read(block + 4, 4) != kHneThreadEntry)
                 throw_unhosted(service, "a thread entry other than 004295e0");
             core.hne_thread = std::make_unique<HneThreadState>();
             // The parameter block holds the entry address at +4 and the priority at +20. The
             // thread does not run yet; StartThread begins its first pass.
             core.hne_thread_priority = static_cast<std::int32_t>(core.memory.read(block + 20, 4));
             return kHneThreadId;
         }},
        // StartThread.
        {0x0010CF80,
         [](LanNetCore& core, std::uint32_t service, Args words) {
             if (arg(words, 0) != kHneThreadId || !core.hne_thread)
                 throw_unhosted(service, "StartThread of an unknown thread");
             // A smaller number outranks a larger one.
             if (!(core.hne_thread_priority < core.main_thread_priority))
                 throw_unhosted(service, "a HNE thread that does not outrank the main thread");
             // The new thread outranks the caller, so its first pass runs right here and
             // StartThread returns after it. With priorities 5 and 10 the thread with 5 goes
             // first; equal priorities are refused above.
             core.wake_hne_thread();
             return 0u;
         }},
        // ChangeThreadPriority.
        {0x0010CFF0,
         [](LanNetCore& core, std::uint32_t service, Args words) {
             priority_of(core, service, arg(words, 0), "ChangeThreadPriority of an unknown thread",
                         false) = static_cast<std::int32_t>(arg(words, 1));
             return 0u;
         }},
        // ReferThreadStatus.
        {0x0010D060,
         [](LanNetCore& core, std::uint32_t service, Args words) {
             // The priority is the one field filled in, at +24 of the caller's status block; the
             // rest of the block is left as it was.
             core.memory.write(arg(words, 1) + 24, 4,
                               static_cast<std::uint32_t>(
                                   priority_of(core, service, arg(words, 0),
                                               "ReferThreadStatus of an unknown thread", true)));
             return 0u;
         }},
        // iWakeupThread.
        {kWakeupThread,
         [](LanNetCore& core, std::uint32_t service, Args words) {
             if (arg(words, 0) != kHneThreadId)
                 throw_unhosted(service, "iWakeupThread of an unknown thread");
             // A wake from inside the thread's own pass finds it awake and
             // leaves it alone.
             if (core.hne_thread_sleeping) core.wake_hne_thread();
             // The answer is the thread's id even when the thread was awake and nothing was done.
             return kHneThreadId;
         }},
    };
    for (const auto& service : kServices)
        if (service.address == address) return service.serve(*this, address, args);
    throw_unhosted(address, "an ZH kernel call");
}

// Runs one pass of the HNE thread as a plain nested call and returns when the thread sleeps or
// ends. No second host thread is involved, so the thread's state and the core's memory change only
// within this call.
void LanNetCore::wake_hne_thread() {
    // State 2 marks a thread that has ended.
    if (!hne_thread || hne_thread->state == 2)
        throw_unhosted(kWakeupThread, "the HNE thread is not running");
    // A pass must not start inside another, because both would use the same stack area and the
    // same state. iWakeupThread avoids this by testing the sleeping flag first.
    if (hne_thread_running) throw_unhosted(kWakeupThread, "the HNE thread woken from itself");
    // Cleared before the pass, so a wake that arrives during it finds the thread awake.
    hne_thread_sleeping = false;
    hne_thread_running = true;
    ++hne_thread_wakes;
    // The thread has its own stack, so the caller's pointer is kept aside and put back on both
    // ways out.
    const std::uint32_t saved = stack_pointer;
    stack_pointer = kHneThreadStack;
    bool sleeps = false;
    try {
        sleeps = host_slot(library_.hne_thread_step, kLibrary, "hne_thread_step", kHneThreadEntry)(
            hne_thread->state, memory, *this);
    } catch (...) {
        // The same clean-up as after a normal pass, so the error reaches the caller with its own
        // stack pointer back and the running flag cleared.
        stack_pointer = saved;
        hne_thread_running = false;
        throw;
    }
    // A finished thread is removed, which lets CreateThread make a new one. A thread that went to
    // sleep keeps its state for the next wake.
    if (!sleeps && hne_thread->state == 2) hne_thread.reset();
    stack_pointer = saved;
    hne_thread_running = false;
    // Set last, from the step's answer: true lets the next iWakeupThread start another pass.
    hne_thread_sleeping = sleeps;
}

// The transport asks this when a peer wants to join. The decision is left to the console's own
// routine, and the line logged afterwards shows the values that bear on it.
bool LanNetCore::admit_join() {
    // The peer that asks is counted in: with two peers connected, the routine is given 3.
    const auto joining = static_cast<std::uint32_t>(transport.connected_peers().size() + 1);
    // Only the low byte is the answer, so a result of 0x100 counts as a refusal.
    const bool admitted = (host_call(*this, memory, kServerJoinGame, joining) & 0xFF) != 0;
    log_lines.push_back("004451b0 Callback_ServerJoinGame -> 0042b5d0: the join is " +
                        std::string(admitted ? "admitted" : "refused") +
                        " (00572400 = " + std::to_string(memory.read(0x00572400, 1)) +
                        ", 005723f8 = " + std::to_string(memory.read(0x005723F8, 1)) + ", " +
                        std::to_string(joining) + " valid clients of 00494180 = " +
                        std::to_string(memory.read(kValidClients, 4)) + ")");
    return admitted;
}

// The engine's way back into the game: it names a routine by console address and passes one word,
// whose meaning depends on the routine. Some events go through `call` like any other routine,
// others straight to a library slot.
void LanNetCore::hne_callback(LevelLoadMemory& memory_in, std::uint32_t routine, std::uint32_t a) {
    switch (routine) {
        case kObjectiveMessage:
            // The same receive serves the call of that address, whose packet
            // is argument word 3.
            host_call(*this, memory_in, kObjectiveMessage, 0, 0, 0, a);
            return;
        case kClientJoined:
            host_slot(library_.on_client_joined, kLibrary, "on_client_joined", routine)(memory_in,
                                                                                        *this, a);
            return;
        case kLeftCallback:
            host_call(*this, memory_in, kLeftCallback, a);
            return;
        case kConnectedCallback: {
            // Runs first, so the slot is looked at below in the state that the connect handling
            // leaves.
            host_slot(library_.client_connected, kLibrary, "client_connected", routine)(memory_in,
                                                                                        *this, a);
            if (transport.is_console_wire()) return;
            // The port's own wire admits a client before its slot is
            // claimed; the pending mark would keep the slot from being freed.
            const std::uint32_t client = memory_in.read(a + 4, 4);
            // Client 0 and numbers above 3 are left alone, which also keeps the slot address
            // inside the four entries.
            if (client >= 1 && client <= 3) {
                const std::uint32_t slot = kClientSlots + 4 * client;
                // Only the pending mark is replaced, by 0xFFFFFFFF; a slot with another value,
                // such as one already claimed, is not touched.
                if (memory_in.read(slot, 4) == 0x0FFFFFFE) memory_in.write(slot, 4, 0xFFFFFFFF);
            }
            return;
        }
        case kSessionStarted:
            host_slot(library_.on_session_started, kLibrary, "on_session_started", routine)(
                memory_in, *this, a);
            return;
        default:
            // An unknown event throws, so a callback newly given to the engine also needs a case
            // here.
            throw_unhosted(routine, "a HNE callback that is not ported");
    }
}

// Reports the hooks that nobody has filled, part by part, into `empty`. It changes nothing in the
// core and can be called at any time after the hooks are set.
void LanNetCore::list_empty_hooks(EmptyHostSlots& empty) const {
// Each hook list is included with this macro defined as a call to list_if_empty, so one entry in
// the list becomes one check. The macro is undefined after each include, because the next part
// needs it with a different accessor.
#define TOVIK_LAN_CORE_HOOK(name, serves, ...) list_if_empty(empty, engine_objects().name, "LanNetCore", #name, serves);
#include "lan_net_engine_objects_hooks.inl"
#undef TOVIK_LAN_CORE_HOOK
#define TOVIK_LAN_CORE_HOOK(name, serves, ...) list_if_empty(empty, typed_receives().name, "LanNetCore", #name, serves);
#include "lan_net_typed_receives_hooks.inl"
#undef TOVIK_LAN_CORE_HOOK
#define TOVIK_LAN_CORE_HOOK(name, serves, ...) list_if_empty(empty, object_manager().name, "LanNetCore", #name, serves);
#include "lan_net_object_manager_hooks.inl"
#undef TOVIK_LAN_CORE_HOOK
#define TOVIK_LAN_CORE_HOOK(name, serves, ...) list_if_empty(empty, npc_control().name, "LanNetCore", #name, serves);
#include "lan_net_npc_control_hooks.inl"
#undef TOVIK_LAN_CORE_HOOK
#define TOVIK_LAN_CORE_HOOK(name, serves, ...) list_if_empty(empty, npc_transfer().name, "LanNetCore", #name, serves);
#include "lan_net_npc_transfer_hooks.inl"
#undef TOVIK_LAN_CORE_HOOK
#define TOVIK_LAN_CORE_HOOK(name, serves, ...) list_if_empty(empty, level_network().name, "LanNetCore", #name, serves);
#include "lan_net_level_network_hooks.inl"
#undef TOVIK_LAN_CORE_HOOK
#define TOVIK_LAN_CORE_HOOK(name, serves, ...) list_if_empty(empty, humans().name, "LanNetCore", #name, serves);
#include "lan_net_humans_hooks.inl"
#undef TOVIK_LAN_CORE_HOOK
#define TOVIK_LAN_CORE_HOOK(name, serves, ...) list_if_empty(empty, path_objects().name, "LanNetCore", #name, serves);
#include "lan_net_path_objects_hooks.inl"
#undef TOVIK_LAN_CORE_HOOK
#define TOVIK_LAN_CORE_HOOK(name, serves, ...) list_if_empty(empty, generic_messages().name, "LanNetCore", #name, serves);
#include "lan_net_generic_messages_hooks.inl"
#undef TOVIK_LAN_CORE_HOOK
// A further part with a hook list needs its own block like this one, or its empty hooks go
// unreported.
#define TOVIK_LAN_CORE_HOOK(name, serves, ...) list_if_empty(empty, session().name, "LanNetCore", #name, serves);
#include "lan_net_session_hooks.inl"
#undef TOVIK_LAN_CORE_HOOK
}

}  // namespace tovik::lan
