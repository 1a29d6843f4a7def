#pragma once
// A GUI host for tests of the GUI runtime and its screens: every slot call is
// logged with its arguments; a slot answers through its `on_<operation>`
// callable when one is set and falls back to the interface's default
// otherwise. GUI files put into `files` are served by name through
// `resource_lookup` and `stream_open`; `strings` answers GetString. The
// recorder is made from GuiHost's one slot list (gui_host_slots.inl).

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gui_host.h"
#include "gui_widget.h"
#include "recording_host.h"

namespace tovik::test {

using gui::AgentRecordBytes;
using gui::AppearanceBlock;
using gui::AttachTable;
using gui::AwardRecord;
using gui::BonusItem;
using gui::CellMember;
using gui::ConnectionStatus;
using gui::DossierRow;
using gui::GuiHost;
using gui::GuiInputEvent;
using gui::GuiInterfaceDecorator;
using gui::GuiKeyEvent;
using gui::GuiTextLayout;
using gui::InventorySlots;
using gui::ItemEntry;
using gui::LevelRecord;
using gui::LobbyGame;
using gui::LobbyGameInfo;
using gui::LobbyMessage;
using gui::LobbyChatRecord;
using gui::LobbyGameList;
using gui::LobbyGameStatusRecord;
using gui::LobbyPersonList;
using gui::LobbyAnnouncement;
using gui::LobbyCallback;
using gui::NetworkConfig;
using gui::UniverseChoice;
using gui::UniverseEntry;
using gui::ObjectiveRecord;
using gui::ObjectiveRow;
using gui::OnlineServerProfile;
using gui::OptionsRecord;
using gui::PartCache;
using gui::PersonnelRecord;
using gui::RequirementRecord;
using gui::PlayerEntry;
using gui::PortSettingsScreen;
using gui::QuipRecord;
using gui::RankRow;
using gui::RatingRow;
using gui::Widget;

using GuiHostCall = HostCall;

// Every slot logged and answered through its callable or GuiHost's default.
class GuiHostRecorder : public GuiHost, public HostCallLog {
public:
#define TOVIK_SLOT_DEFAULT_ARGUMENT(value) = value
#define TOVIK_GUI_SLOT(number, result, name, parameters, arguments, fallback) \
    TOVIK_RECORDED_SLOT_DECLARATION(GuiHost, result, name, parameters)
#define TOVIK_GUI_CODE_SLOT(number, result, name, parameters, arguments) \
    TOVIK_RECORDED_SLOT_DECLARATION(GuiHost, result, name, parameters)
#include "gui_host_slots.inl"
#undef TOVIK_GUI_CODE_SLOT
#undef TOVIK_GUI_SLOT
#undef TOVIK_SLOT_DEFAULT_ARGUMENT
};

class RecordingGuiHost : public GuiHostRecorder {
public:
    std::map<std::string, std::vector<std::uint8_t>> files;
    // The string table GetString answers from when it has no callable.
    std::map<std::string, std::string> strings;

    std::optional<std::string> GetString(const std::string& key) override;
    std::optional<std::vector<std::uint8_t>> resource_lookup(const std::string& name) override;
    std::vector<std::uint8_t> stream_open(const std::string& name, std::int32_t kind) override;

    // The screens' tests answer the fader by its first argument alone.
    std::function<void(std::int32_t)> on_world_fader;
    void world_fader(std::int32_t on, std::int32_t amount = 0) override;
};

}  // namespace tovik::test
