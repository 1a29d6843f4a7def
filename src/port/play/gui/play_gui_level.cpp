// The overlay of a level: what it owns (the texts, fonts, host, runtime,
// painter, renderer and decorator bridge), its construction from the disc,
// the second stage that lets the runtime open the game's menus, and the
// frame draw after the scene.

#include <algorithm>
#include <iostream>
#include <exception>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "disc_image.h"
#include "disc_reading.h"
#include "gui_decor.h"
#include "gui_decor_assets.h"
#include "gui_file.h"
#include "gui_font.h"
#include "gui_painter.h"
#include "gui_renderer.h"
#include "gui_runtime.h"
#include "gui_widget.h"
#include "gui_widget_factory.h"
#include "gun_model.h"
#include "hud_object.h"
#include "hud_screen_draw.h"
#include "ie_draw_state.h"
#include "ie_screen_draw.h"
#include "ie_text_layout.h"
#include "localization.h"
#include "pickup_menu_screen.h"
#include "play_gui_character_figures.h"
#include "play_gui_figures.h"
#include "play_gui_host.h"
#include "play_gui_level_parts.h"
#include "play_gui_overlay.h"
#include "play_hud_bindings.h"
#include "play_port_pages.h"
#include "scene_renderer.h"

namespace tovik {

namespace {

const DiscPath kCommonStrings{"GAMEDATA", "COMMON", "STRINGS.DAT"};
const DiscPath kGuiArchives{"GAMEDATA", "FRONTEND", "NTSC.HOG"};
// The decorator bridge's IE screens take ids of their own.
constexpr std::uint32_t kDecorScreenId = 0x41DB0000u;
// The HUD services make font handles as this plus the font number.
constexpr std::uint32_t kHudFontHandleBase = 0xF0000000u;
// A gun preview's weapon table index that shows no gun.
constexpr std::uint8_t kNoGunIndex = 7;

StringPool read_string_pool(DiscImage& disc, const DiscPath& path) {
    const DiscReadingScope reading;
    const std::vector<std::uint8_t> bytes = disc.read(disc.file(path));
    return parse_string_pool(bytes);
}

bool hosted_child(const GuiNode& child, bool quick_chat) {
    static const std::set<std::string> kHosted = {
        "interact", "weaponselect", "subtitles", "choosemenu", "value_codename", "headset_playing"};
    if (kHosted.count(child.name) != 0) return true;
    if ((child.name == "value_timer" || child.name == "value_timer_description") &&
        child.class_name == "GuiTextWidget")
        return true;
    return quick_chat && child.name == "quickchat" && child.class_name == "GuiQuickChat";
}

const char* found_text(const gui::Widget* widget) {
    return widget != nullptr ? "found" : "absent";
}

void play_gui_level_set_shown(gui::Widget& widget, bool shown) {
    if (shown)
        widget.flags = static_cast<std::uint16_t>(widget.flags | gui::kWidgetShown);
    else
        widget.flags = static_cast<std::uint16_t>(widget.flags & ~gui::kWidgetShown);
}

}  // namespace

namespace play {

std::int32_t innermost_single_child(IeScreen& tree) {
    std::int32_t index = 0;
    for (;;) {
        const IeNode& node = tree.node(index);
        if (node.children.size() != 1 || !node.elements.empty()) return index;
        // Children follow their parent in the flattened tree; a link back
        // up would walk for ever.
        if (node.children.front() <= index) {
            throw std::runtime_error("Innermost single child: element " + std::to_string(index) +
                                     " names element " + std::to_string(node.children.front()) +
                                     " as its child, which does not follow it");
        }
        index = node.children.front();
    }
}

}  // namespace play

PlayGuiOverlay::Parts::Parts(DiscImage& disc, SceneRenderer& scene, GuiDecorAssets& assets)
    : lights(load_figure_lights(disc)),
      strings(read_string_pool(disc, kCommonStrings)),
      fonts(GuiFontSet::load(disc)),
      host(&fonts, [this](const std::string& key) { return play_overlay_text(strings, key); }),
      runtime(host),
      renderer(scene.device()),
      gui_file(),
      decor_assets(&assets),
      decor([this](const std::string& name) { return load_decor_ie(*decor_assets, name); },
            kDecorScreenId),
      figures([this](std::uint32_t id, const Texture& image) { renderer.set_texture(id, image); }, lights.gun,
              &runtime),
      figure_overlay(figures, lights) {
    renderer.wide_layout = true;
    renderer.count_full_screen_always = true;
    renderer.side_mirroring = true;
    const std::vector<std::uint8_t> bytes = load_gui_file(disc, "GAMEGUI");
    gui_file = parse_gui_file(bytes.data(), bytes.size());
    painter.font_lookup = [this](std::uint32_t handle) { return fonts.find(handle); };
}

PlayGuiOverlay::PlayGuiOverlay() = default;
PlayGuiOverlay::~PlayGuiOverlay() = default;

PlayGuiOverlay::PlayGuiOverlay(DiscImage& disc, SceneRenderer& scene, GuiDecorAssets& decor_assets,
                               WeaponModelLibrary* weapons, bool partner_menu, bool network_game,
                               std::ostream& out)
    : parts_(std::make_unique<Parts>(disc, scene, decor_assets)) {
    Parts& p = *parts_;
    const bool quick_chat_hosted = partner_menu || network_game;

    // The hosted children of GAMEGUI's root, in file order.
    GuiFile filtered = p.gui_file;
    filtered.root.children.clear();
    std::vector<std::string> hosted;
    std::vector<std::string> left_out;
    std::size_t interacts = 0;
    for (const GuiNode& child : p.gui_file.root.children) {
        if (child.name == "interact") ++interacts;
        if (!hosted_child(child, quick_chat_hosted)) {
            left_out.push_back(
                child.name + " (" + child.class_name +
                ((child.shown != 0) ? ", visible in the file)" : ", hidden in the file)"));
            continue;
        }
        hosted.push_back(child.name);
        filtered.root.children.push_back(child);
        if (child.name == "quickchat") filtered.root.children.back().class_name = "GuiWidget";
    }
    if (interacts != 1) throw std::runtime_error("GAMEGUI.GUI: expected one \"interact\" child");

    p.runtime.current_gui_file = "GAMEGUI";
    p.host.weapon_models = weapons;
    wire_figures(weapons);
    // The HUD root is a plain widget (class 0) built from the file's root,
    // which must name that class.
    gui::Widget* made = p.runtime.instantiate_root(filtered.root, 0);
    p.painter.hud_root = made;
    p.runtime.game_canvas_setup(*made);

    const auto joined = [](const std::vector<std::string>& parts_list) {
        std::string text;
        for (const std::string& part : parts_list) text += (text.empty() ? "" : ", ") + part;
        return text;
    };
    const gui::Widget* codename = p.runtime.codename_label;
    out << "GAMEGUI hosted children: " << joined(hosted)
        << "; not hosted: " << (left_out.empty() ? std::string("none") : joined(left_out))
        << "; weapon select " << found_text(p.runtime.select_widget) << ", subtitles "
        << found_text(p.runtime.subtitle_display) << ", floor chooser "
        << found_text(p.runtime.chooser) << ", codename "
        << (codename == nullptr                          ? "absent"
            : (codename->flags & gui::kWidgetShown) != 0 ? "shown (port-only co-op HUD)"
                                                         : "hidden")
        << ", headset " << found_text(p.runtime.headset_label) << ", hand model ";
    if (p.runtime.hand_model_missing != 0)
        out << "not loaded (no --weapon-models)";
    else
        out << p.runtime.hand_model;
    out << "\n";

    p.decor.attach_root(p.runtime, *made, filtered.root);
    p.decor.bridge_install(p.runtime);
    p.runtime.activate_screen(made, 0);

    p.interact = gui::GuiRuntime::find_widget(made, "interact");
    if (p.interact == nullptr)
        throw std::runtime_error("GAMEGUI.GUI: 0041db80 found no \"interact\"");
    for (const char* name : {"value_timer_description", "value_timer"}) {
        if (gui::Widget* timer = gui::GuiRuntime::find_widget(made, name)) {
            play_gui_level_set_shown(*timer, false);
            p.value_timers.emplace_back(name, timer);
        }
    }
    root = made;
    if (quick_chat_hosted) {
        bind_quick_chat();
        if (quick_chat == nullptr) {
            throw std::runtime_error(
                "GAMEGUI.GUI: 0041db80 found no \"quickchat\" (the port's partner command menu)");
        }
        for (std::size_t i = 0; i < quick_chat_entries.size(); ++i) {
            quick_chat_entries[i] =
                gui::GuiRuntime::find_widget(quick_chat, "dpad" + std::to_string(i));
            if (quick_chat_entries[i] == nullptr) {
                throw std::runtime_error("GAMEGUI.GUI: the quickchat has no \"dpad" +
                                         std::to_string(i) + "\"");
            }
        }
        play_gui_level_set_shown(*quick_chat, false);
        out << (network_game
                    ? "GAMEGUI quickchat hosted (GuiQuickChat 002b1b30, a network game, 134on3)"
                    : "GAMEGUI quickchat hosted (port-only partner command menu, 132pw3)")
            << ": dpad0..dpad3 found, hidden until the menu opens\n";
    }
    for (const auto& [handle, texture] : p.fonts.textures())
        p.renderer.set_texture(handle, texture);
    p.painter.decor = &p.decor;
    p.painter.state = &p.draw_state;
    // The map screen's widget draws the HUD map under its camera.
    p.painter.hud_map_draw = [this](GuiDrawList& list, IeDrawState*, const gui::Widget&) { draw_map(list); };

    // The frame step's view of the parts.
    host = &p.host;
    runtime = &p.runtime;
    // The equipment screen answers the figure's turn each frame it is drawn.
    p.figure_overlay.loadout_turn = [&p](const gui::Widget& owner) {
        return p.runtime.loadout_figure_turn(const_cast<gui::Widget*>(&owner));
    };
    decor = &p.decor;
    text_widget = p.interact;
    p.host.strings = &p.strings;
    font_lookup = [&p](std::uint32_t handle) { return p.fonts.find(handle); };
    overlay_active = true;
}

void PlayGuiOverlay::lend_text_layout(HudObject& hud) {
    if (!parts_) throw std::logic_error("lend_text_layout needs the level's overlay");
    bind_hud_text_layout(hud, parts_->fonts);
}

HudCalloutGui PlayGuiOverlay::callout_gui() const {
    HudCalloutGui gui;
    if (!parts_ || !parts_->menu_hosted || runtime == nullptr) return gui;
    // The pause menu and the port menu keep their flags up under every page
    // they open, as the loadout's hold of the pad does.
    gui.hide_all = overlay_takes_input() || runtime->menu_open != 0 || runtime->port_menu_open != 0;
    gui.busy = runtime->screen_active();
    gui.state = runtime->select_state;
    return gui;
}

void PlayGuiOverlay::host_menu(DiscImage& disc, const std::string& level) {
    if (!parts_) throw std::logic_error("host_menu needs the level's overlay");
    Parts& p = *parts_;
    p.menu_hosted = true;
    p.strings.add_pool(read_string_pool(disc, DiscPath{"GAMEDATA", level, "STRINGS.DAT"}));
    p.runtime.level_name = level;
    p.host.runtime = &p.runtime;
    p.host.hog_names = disc.hog_index(kGuiArchives);
    p.host.hog_reader = [&disc](const std::string& name) { return load_gui_file(disc, name); };
    // The screen event is the pad-record reset: the session's held buttons
    // of the clear mask read released, the GUI's pad bits of it drop (the
    // new presses stay), and the mask is all bits again.
    p.host.screen_event_call = [this] { reset_pad_records(); };
    // In-level operation: the runtime makes its own screens from the
    // archives, a level with a HUD, no memory card to watch.
    p.runtime.native_screens = true;
    p.runtime.in_game = true;
    p.runtime.hud_present = 1;
    p.runtime.card_present = 0;
    p.runtime.widget_loaded_hook = [this](gui::Widget& widget, const GuiNode& node) {
        parts_->decor.attach_root(parts_->runtime, widget, node);
    };
    gui::Widget* popup = p.runtime.create_screen("GuiMessageBox", std::string("POPUP"));
    if (popup == nullptr)
        throw std::runtime_error("002cb3d0: 004187c0 GuiMessageBox \"POPUP\" failed");
    p.runtime.message_box = popup;
}

void PlayGuiOverlay::fix_free_hud_elements(const HudObject& hud, std::size_t first,
                                           std::uint32_t frame, std::ostream& out) {
    Parts& p = *parts_;
    if (!p.wide || !hud.screen) return;
    const IeScreen& screen = *hud.screen;
    for (std::size_t i = first; i < p.draw_list.batches.size(); ++i) {
        GuiBatch& batch = p.draw_list.batches[i];
        if (batch.anchor == 0) continue;
        const int kind = screen.anchor_kind(batch.anchor, std::cerr);
        if (kind == 1) continue;
        if (kind == 2) {
            batch.layout_element = true;
            const std::uint32_t index = batch.anchor & ~0x20000u;
            const std::string& name = screen.nodes[index - 1].name;
            if (p.reported_anchors.insert("free:" + name).second) {
                out << "Play GUI (port-only, 132ws2 wide): HUD element '" << name
                    << "' drawn free (its 3D-placed position over the whole window) at frame "
                    << frame << "\n";
            }
        }
        batch.anchor = 0;
    }
}

void PlayGuiOverlay::wire_figures(WeaponModelLibrary* weapons) {
    Parts& p = *parts_;
    WeaponModelView& view = p.figure_overlay.gun_services.view;
    view.library = weapons;
    fill_figure_painters(p.figure_overlay, p.figures.figure_host(view).services, &p.draw_state);
    // A figure's guns take their model from the weapon record slot 233 reads.
    p.figure_overlay.gun_services.weapon_model = [&p](std::int32_t id) -> std::optional<std::uint32_t> {
        const gui::GuiHost::WeaponRecord record = p.host.weapon_record(id);
        if (record.present == 0) return std::nullopt;
        return record.model;
    };
    // Without the weapon models the figure code names them as missing.
    const auto models = [&p, &view]() -> const GuiWeaponModels* {
        return view.library != nullptr ? &p.figures.weapon_models(view) : nullptr;
    };
    // The painter hands its widgets over as const; the figure code only reads
    // them, it takes them as the GUI runtime's screens hold them.
    // A level drawn without its textures decoded no gun texture either: the
    // weapon panels (the weapon select's strip) then show no model, as the
    // level's own models go untextured, and say so once.
    p.painter.weapon_display_draw = [&p, &view, models, told = false](GuiDrawList& list, IeDrawState* state,
                                                                      const gui::Widget& widget) mutable {
        if (view.gun_textures == nullptr || view.gun_textures->empty()) {
            if (!std::exchange(told, true))
                p.host.host_log.push_back("00440580: GuiWeaponDisplay \"" + widget.name +
                                          "\" shows no model: no gun textures are decoded (--textured)");
            return;
        }
        draw_gui_weapon_display(p.figures.figure_host(view), models(), list, state, const_cast<gui::Widget&>(widget));
    };
    p.painter.figure_draw = [&p, &view, models](GuiDrawList& list, IeDrawState* state, const gui::Widget&,
                                                const gui::Widget& figure) {
        draw_gui_character_display(p.figures.figure_host(view), models(), list, state,
                                   const_cast<gui::Widget&>(figure));
    };
}

void PlayGuiOverlay::hand_textures(const std::map<std::uint32_t, Texture>* textures) {
    if (!parts_) throw std::logic_error("hand_textures needs the level's overlay");
    parts_->handed_textures = textures;
}

void PlayGuiOverlay::lend_textures(const std::map<std::int32_t, Texture>* textures) {
    if (!parts_) throw std::logic_error("lend_textures needs the level's overlay");
    parts_->lent_textures = textures;
}

FigureOverlay* PlayGuiOverlay::figures() {
    return parts_ ? &parts_->figure_overlay : nullptr;
}

void PlayGuiOverlay::draw_hud_texts(IeScreen& screen, std::uint32_t frame, std::ostream& out) {
    Parts& p = *parts_;
    // The pause menu's and the port menu's pages cover the HUD, which is
    // drawn under them; its texts come after the pages in the list, so
    // while a page is up they would stand over its rows (the ammo count,
    // the ticker): they wait until the page goes.
    if (p.runtime.menu_open != 0 || p.runtime.port_menu_open != 0) return;
    // The text of a hidden element goes with it: a callout the HUD hides
    // (its object gone, too far off, under a page of the pause menu) would
    // otherwise leave its words standing where it was last placed.
    std::vector<bool> hidden(screen.text_objects.size(), false);
    for (const IeElement& element : screen.elements)
        if (!element.freed && !element.shown && element.text_object >= 0 &&
            static_cast<std::size_t>(element.text_object) < hidden.size())
            hidden[static_cast<std::size_t>(element.text_object)] = true;
    for (std::size_t k = 0; k < screen.text_objects.size(); ++k) {
        const IeTextObject& object = screen.text_objects[k];
        if (!object.text || object.freed || hidden[k]) continue;
        const std::uint32_t handle = static_cast<std::uint32_t>(object.font);
        if (handle - kHudFontHandleBase > 15u || (handle & 0xFu) > 2u) {
            throw std::runtime_error("--gui-overlay: HUD text font handle " +
                                     std::to_string(handle));
        }
        const GuiFont* font = p.fonts.find((handle & 0xFu) + 12u);
        const std::string& text = *object.text;
        if (!text.empty() && p.reported_texts.insert(text).second) {
            std::string shown;
            for (const char c : text) shown += c == '\n' ? std::string("\\n") : std::string(1, c);
            out << "GUI overlay at frame " << frame << ": HUD text \"" << shown << "\" at "
                << object.x << ", " << object.y << " (" << object.width << " x " << object.height
                << "), colour (" << object.colour[0] << ", " << object.colour[1] << ", "
                << object.colour[2] << ", " << object.colour[3] << ")";
            if (object.fading) out << " fading to alpha " << object.fade_target;
            out << ", font " << (handle & 0xFu) << "\n";
        }
        if (font == nullptr) continue;
        const std::size_t first = p.draw_list.batches.size();
        draw_ie_text(p.draw_list, IeTextLayout(object, font));
        if (!p.wide || object.anchor_word == 0) continue;
        const int kind = screen.anchor_kind(object.anchor_word, std::cerr);
        for (std::size_t i = first; i < p.draw_list.batches.size(); ++i) {
            if (kind == 1) p.draw_list.batches[i].anchor = object.anchor_word;
            if (kind == 2) p.draw_list.batches[i].layout_element = true;
        }
    }
}

namespace {

// The rounds of each weapon the weapon select shows, written across the
// foot of its panel in the HUD's count font (clear of the HUD's meters
// below the strip) and faded with the panel's model.
void draw_select_ammo_labels(GuiDrawList& list, gui::GuiRuntime& runtime, const GuiFontSet& fonts) {
    if (runtime.select_widget == nullptr || !runtime.select_widget->has(gui::kWidgetShown)) return;
    const GuiFont* font = fonts.find(13);
    if (font == nullptr) return;
    for (const gui::GuiAmmoLabel& label : runtime.weapon_select_ammo_labels()) {
        // A panel's fade runs from 0 (shown) to 1 (gone), as its model's.
        const float fade = label.panel != nullptr && label.panel->data.weapon_display
                               ? label.panel->data.weapon_display->fade
                               : 1.0f;
        if (!(fade < 1.0f)) continue;
        IeTextObject object;
        object.x = static_cast<std::int32_t>(label.box[0]);
        object.width = static_cast<std::int32_t>(label.box[2]);
        object.y = static_cast<std::int32_t>(label.box[1] - label.box[3]) + 18;
        object.height = 20;
        object.mode = IeTextLayout::kCentre;
        object.single_line = true;
        object.text = label.text;
        object.colour = {1.0f, 1.0f, 1.0f, 1.0f - std::max(fade, 0.0f)};
        draw_ie_text(list, IeTextLayout(object, font));
    }
}

}  // namespace

std::uint32_t PlayGuiOverlay::element_data_model(const HudObject& hud, std::uint32_t data,
                                                 std::string_view routine) const {
    const WeaponModelLibrary* library =
        parts_ ? parts_->figure_overlay.gun_services.view.library : nullptr;
    if (data == kHudWeaponDisplayData)
        return weapon_preview_model(static_cast<std::uint32_t>(hud.ammo_value), hud.ammo_mode, library, routine);
    const PickupMenuPreview* preview = pickup_preview ? pickup_preview(data) : nullptr;
    if (preview == nullptr)
        throw std::runtime_error(std::string(routine) +
                                 ": IE element data +78 other than the weapon display (hud + 634) or a pickup "
                                 "menu preview");
    return weapon_preview_model(static_cast<std::uint32_t>(preview->model), preview->mode, library, routine);
}

std::pair<std::uint32_t, std::string> PlayGuiOverlay::element_model_or_refusal(const HudObject& hud,
                                                                               std::uint32_t data,
                                                                               std::string_view routine) const {
    try {
        return {element_data_model(hud, data, routine), std::string()};
    } catch (const std::runtime_error& e) {
        return {0, e.what()};
    }
}

void PlayGuiOverlay::install_element_hooks(const HudObject* hud) {
    Parts& p = *parts_;
    if (hud == nullptr) {
        p.draw_state.element_bounds = nullptr;
        p.draw_state.element_draw = nullptr;
        return;
    }
    // A level without the weapon models has no gun to fit: the element is
    // left empty (its box drawn without a gun), and one line says so.
    p.draw_state.element_bounds = [this, hud](std::uint32_t element) -> std::pair<ConsoleVector, ConsoleVector> {
        constexpr float kFar = 3.4028235e38f;
        const std::pair<ConsoleVector, ConsoleVector> empty{{kFar, kFar, kFar, 1.0f}, {-kFar, -kFar, -kFar, 1.0f}};
        if (parts_->figure_overlay.gun_services.view.library == nullptr) {
            const PickupMenuPreview* preview =
                element != kHudWeaponDisplayData && pickup_preview ? pickup_preview(element) : nullptr;
            const bool names_gun = element == kHudWeaponDisplayData
                                       ? hud->ammo_value != 0 || hud->ammo_mode != kNoGunIndex
                                       : preview != nullptr && (preview->model != 0 || preview->mode != kNoGunIndex);
            if (names_gun && !std::exchange(parts_->preview_models_told, true))
                parts_->host.host_log.push_back("002592f0: the HUD's gun previews show no model: the weapon "
                                                "models are not loaded (--weapon-models)");
            return empty;
        }
        const auto [handle, refusal] = element_model_or_refusal(*hud, element, "002592f0");
        if (!refusal.empty() && !std::exchange(parts_->preview_refusal_told, true))
            parts_->host.host_log.push_back(refusal + "; the element is left empty");
        if (handle == 0) return empty;
        const GunModel& record = parts_->figure_overlay.gun_services.view.library->model(handle);
        std::pair<ConsoleVector, ConsoleVector> bounds;
        try {
            for (std::size_t i = 0; i < 4; ++i) {
                bounds.first[i] = gun_record_float(record, 0x3e0 + 4 * i);
                bounds.second[i] = gun_record_float(record, 0x3f0 + 4 * i);
            }
        } catch (const std::exception& e) {
            throw std::runtime_error("002592f0: model " + std::to_string(handle) + " bounds +3e0: " + e.what());
        }
        // A model flat across or up has nothing the panel's box can be fitted
        // to (the fit divides by both extents): its element is left empty, as
        // a missing model is, and one line says so instead of ending the level.
        if (bounds.second[0] >= bounds.first[0] &&
            (bounds.second[0] == bounds.first[0] || bounds.second[1] == bounds.first[1])) {
            if (!std::exchange(parts_->preview_flat_told, true))
                parts_->host.host_log.push_back("002592f0: model " + std::to_string(handle) +
                                                " is flat in its bounds +3e0 (no width or no height): "
                                                "its HUD preview is left empty");
            return empty;
        }
        return bounds;
    };
    // A level drawn without its textures decoded has no gun texture to show
    // in the panel: nothing is drawn there, and one line says so.
    p.draw_state.element_draw = [this, hud](GuiDrawList& list, IeDrawState& state, std::uint32_t element) {
        // A refusal was said by the bounds hook, which comes first.
        const std::uint32_t handle = element_model_or_refusal(*hud, element, "002593b0").first;
        if (handle == 0) return;
        Parts& parts = *parts_;
        const WeaponModelView& view = parts.figure_overlay.gun_services.view;
        if (view.gun_textures == nullptr || view.gun_textures->empty()) {
            if (!std::exchange(parts.preview_textures_told, true))
                parts.host.host_log.push_back("002593b0: the HUD's gun " + std::to_string(handle) +
                                              " shows no model: no gun textures are decoded (--textured)");
            return;
        }
        parts.figures.draw_hud_weapon_preview(list, &state, handle, view, std::nullopt, 128);
    };
}

void PlayGuiOverlay::draw(SceneRenderer& scene, int clock_ms, float frame_time, HudObject* hud,
                          std::uint32_t frame, const GuiViewProjection* view, std::ostream& out) {
    if (!parts_) throw std::logic_error("draw needs the level's overlay");
    Parts& p = *parts_;
    p.figure_overlay.frame_time = frame_time;
    p.figure_overlay.draw_flags = frame;
    map_out = &out;
    const auto install = [&p](std::uint32_t id, const Texture& image) { p.renderer.set_texture(id, image); };
    const auto remove = [&p](std::uint32_t id) { p.renderer.remove_texture(id); };
    sync_overlay_textures(p.texture_state, p.handed_textures, p.decor_assets->textures(), install, remove);
    sync_lent_textures(p.texture_state, p.lent_textures, install, remove);
    p.frame_number = frame;
    p.frame_time = frame_time;
    p.host.clock = clock_ms;
    p.decor.sync_runtime(p.runtime);
    p.draw_list.commit_batches();

    if (p.hud_hidden) hud = nullptr;
    IeScreen* screen = hud != nullptr && hud->screen ? &*hud->screen : nullptr;
    const std::uint32_t width = scene.width(), height = scene.height();
    p.wide = screen != nullptr && p.renderer.wide_layout && !scene.stretch_aspect && width != 0 &&
             height != 0 && std::uint64_t{width} * 3 > std::uint64_t{height} * 4;
    p.painter.hud_tag = 0;
    std::int32_t top = -1;
    if (p.wide) {
        top = play::innermost_single_child(*screen);
        const IeNode& node = screen->nodes[static_cast<std::size_t>(top)];
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            const std::int32_t child = node.children[i];
            if (screen->nodes[static_cast<std::size_t>(child)].name == "weaponselectpanel")
                p.painter.hud_tag = static_cast<std::uint32_t>(i + 1) | 0x20000u;
        }
    }
    install_element_hooks(hud);
    if (screen != nullptr) {
        if (p.wide) p.draw_state.anchor_node = top;
        const std::size_t first = p.draw_list.batches.size();
        // Under the HUD screen matrix, which lays the screen's points out on
        // the GUI's x, y and depth: its text boxes stand in front (depth 1)
        // and are drawn where their nodes put them.
        hud_screen_draw_003e7670(p.draw_list, p.draw_state, *screen, HudScreenDrawGlobals{});
        p.draw_state.anchor_node = -1;
        p.draw_state.anchor = 0;
        fix_free_hud_elements(*hud, first, frame, out);
    }
    p.painter.draw_canvas(p.draw_list, p.runtime, clock_ms);
    draw_select_ammo_labels(p.draw_list, p.runtime, p.fonts);
    if (screen != nullptr) draw_hud_texts(*screen, frame, out);

    if (!scene.device() || !scene.back_buffer()) return;
    const std::shared_ptr<gfx::Texture> target(scene.device(), scene.back_buffer());
    const std::uint64_t fills_before = p.renderer.full_screen_fills;
    p.renderer.groups_enabled = p.full_height;
    draw_list(p.renderer, p.draw_list, target, width, height, view);
    const bool grouped = p.renderer.groups_enabled;
    p.full_height = p.renderer.full_height_pictures;
    if (p.full_height && !grouped) {
        p.renderer.draw_wide_fill(target, width, height);
        if (!p.side_fill_reported) {
            p.side_fill_reported = true;
            out << "Play GUI (port-only, 132ws wide): a 4:3 backdrop picture at frame " << frame
                << ", the side areas filled from it\n";
        }
    }
    if (p.wide && screen != nullptr) {
        for (const auto& [tag, shift] : p.renderer.anchor_offsets) {
            if ((tag & 0x10000u) != 0) continue;
            const std::uint32_t index = tag & ~0x20000u;
            if (index == 0 || index > screen->nodes.size()) continue;
            const std::string& name = screen->nodes[index - 1].name;
            if (!p.reported_anchors.insert(name).second) continue;
            out << "Play GUI (port-only, 132ws wide): HUD element '" << name << "' anchored "
                << (shift < 0   ? "left"
                    : shift > 0 ? "right"
                                : "centre")
                << " (x shift " << shift << " GUI units) at frame " << frame << "\n";
        }
    }
    if (fills_before == 0 && p.renderer.full_screen_fills > 0 && !p.backdrop_reported) {
        p.backdrop_reported = true;
        out << "Play GUI (port-only): a full-frame backdrop tint (GAMEBACK / ENDBACK "
               "objectivescreen_background) drawn over the whole "
            << width << " x " << height << " target at frame " << frame
            << ", the menu in the 4:3 fit rectangle\n";
    }
}

}  // namespace tovik
