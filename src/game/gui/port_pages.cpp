/*
 * Builds the port's screens by copying widgets out of parsed GUI trees, renaming them and moving
 * them into place. The two attach functions add a button to a pause menu in place, Cheats first,
 * since that step insists on a seven-button group. install_port_menu_buttons runs both on a
 * private copy and keeps just the two new buttons with a message and a label. Pages start in
 * build_port_page, which lays out numbered rows that build_port_cheat_rows then finds again by
 * name. Rects are used as x, y, width and height, and a smaller y is lower on the screen.
 */
#include "port_pages.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>
#include <vector>

#include "port_cheats.h"

namespace tovik {
namespace {

constexpr std::size_t kDecoratorAnchor = 9;  // the decorator's horizontal anchor
constexpr std::size_t kDecoratorY = 11;      // the decorator value that moves with y
constexpr float kLabelDrop = -30.0F;

[[noreturn]] void port_pages_fail(const std::string& text) {
    throw std::runtime_error(text);
}

GuiNode& find(GuiNode& root, const std::string& name, const std::string& missing) {
    GuiNode* node = find_named_node(root, name);
    if (!node) port_pages_fail(missing);
    return *node;
}

float& y_of(GuiNode& node) {
    return node.rect[1];
}

// A node's y is held in its rect and again in its decorator, and children carry their own, so dy
// goes to the whole subtree; moving the rect alone would part a button from its children.
void shift(GuiNode& node, float dy) {
    node.rect[1] += dy;
    if (node.decorator) node.decorator->transform[kDecoratorY] += dy;
    for (GuiNode& child : node.children) shift(child, dy);
}

// Fills empty names only, so names already given survive a second pass. As node_name comes from
// node.name, this must run before a copy is renamed: a label copied for "pc_label3" can then still
// carry "label_freelookx" in its decorator.
void fill_decorator_names(GuiNode& node, const std::string& owner) {
    if (node.decorator) {
        if (node.decorator->ie_name.empty()) node.decorator->ie_name = owner;
        if (node.decorator->node_name.empty()) node.decorator->node_name = node.name;
    }
    for (GuiNode& child : node.children) fill_decorator_names(child, owner);
}

GuiNode copy_template(const GuiNode& gameopt2, const std::string& name) {
    const GuiNode* found = find_named_node(gameopt2, name);
    if (!found) port_pages_fail("port cheats: GAMEOPT2.GUI has no widget \"" + name + "\"");
    GuiNode copy = *found;
    fill_decorator_names(copy, "GAMEOPT2");
    return copy;
}

// "textbackground" followed by digits only names the number plus one.
void renumber_text_backgrounds(GuiNode& button) {
    constexpr std::string_view kStem = "textbackground";
    for (GuiNode& child : button.children) {
        const std::string& name = child.name;
        // The bare stem without digits is left alone too, hence the <= on the size.
        if (name.size() <= kStem.size() || name.compare(0, kStem.size(), kStem) != 0) continue;
        const std::string digits = name.substr(kStem.size());
        if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
        // Long digit strings are counted on as text so nothing overflows.
        std::string next = digits;
        std::size_t i = next.size();
        while (i > 0 && next[i - 1] == '9') next[--i] = '0';
        // i reaches 0 only when each digit was a nine: "99" has become "00" and gains a leading 1,
        // giving "100". "19" stops at i = 1 and becomes "20".
        if (i == 0)
            next.insert(next.begin(), '1');
        else
            ++next[i - 1];
        child.name = std::string(kStem) + next;
    }
}

void clone_last_button(GuiNode& group, const std::string& name, const std::string& text) {
    if (group.children.size() < 2)
        port_pages_fail("port cheats: INGAMENU.GUI's ingame_button_grp is too short");
    const GuiNode& last = group.children.back();
    // The spacing of the last two buttons, negative when the list runs downwards. With y 40 and 8
    // the step is -32, so the copy lands at -24 and the group's height grows by 32.
    const float step = last.rect[1] - group.children[group.children.size() - 2].rect[1];
    GuiNode copy = last;
    fill_decorator_names(copy, "");
    copy.name = name;
    if (!copy.text)
        port_pages_fail("port cheats: INGAMENU.GUI's " + last.name + " is not a button with text");
    copy.text->text = text;
    renumber_text_backgrounds(copy);
    shift(copy, step);
    // push_back may move the children and leave `last` dangling, so nothing reads `last` after
    // this line. The checks above also fail before the group has been touched.
    group.children.push_back(std::move(copy));
    group.rect[3] -= step;
}

// Compares the count and the last name only; the names of the first six are not looked at.
bool seven_buttons(const GuiNode& group) {
    return group.children.size() == 7 && group.children.back().name == "07";
}

}  // namespace

std::optional<std::string> port_menu_pages(const std::string& key) {
    static const std::array<std::pair<std::string_view, std::string_view>, 5> kTexts = {{
        {"StartMenu7", "Cheats"},
        {"PortCheatsTitle", "Cheats"},
        {"StartMenuOpt7", "Port-only cheats and unlock actions"},
        {"StartMenu8", "Port Settings"},
        {"StartMenuOpt8", "Port-only settings"},
    }};
    for (const auto& [name, text] : kTexts)
        if (key == name) return std::string(text);
    constexpr std::string_view kCheat = "PortCheat";
    // Exactly one digit may follow the stem: "PortCheat3" gives "End Level", while "PortCheat10"
    // falls through to nullopt. One digit spans 0 to 9, the ten cheats, so port_cheat_name cannot
    // fail here.
    if (key.size() == kCheat.size() + 1 && key.compare(0, kCheat.size(), kCheat) == 0 &&
        key.back() >= '0' && key.back() <= '9')
        return std::string(port_cheat_name(static_cast<PortCheat>(key.back() - '0')));
    return std::nullopt;
}

void attach_port_cheats_page(GuiNode& ingamenu) {
    GuiNode& group =
        find(ingamenu, "ingame_button_grp", "port cheats: INGAMENU.GUI has no ingame_button_grp");
    if (!seven_buttons(group))
        port_pages_fail(
            "port cheats: INGAMENU.GUI's ingame_button_grp is not the seven buttons 01..07");
    GuiNode& paused =
        find(ingamenu, "label_paused", "port cheats: INGAMENU.GUI has no label_paused");
    // The group's shape and the label are checked before this first change, so a missing label
    // leaves the menu as it was.
    clone_last_button(group, "08", "$StartMenu7");
    shift(paused, kLabelDrop);
}

void attach_port_settings_page(GuiNode& ingamenu) {
    GuiNode& group =
        find(ingamenu, "ingame_button_grp", "port settings: INGAMENU.GUI has no ingame_button_grp");
    if (group.children.empty() || group.children.back().name == "09")
        port_pages_fail(
            "port settings: INGAMENU.GUI's ingame_button_grp already has the Port Settings button");
    GuiNode& paused =
        find(ingamenu, "label_paused", "port settings: INGAMENU.GUI has no label_paused");
    // Spacing and height are taken before the clone, which adds a button and makes the group
    // taller. The 0 for fewer than two buttons is never applied, because clone_last_button then
    // fails.
    const std::size_t n = group.children.size();
    const float d = n >= 2 ? group.children[n - 1].rect[1] - group.children[n - 2].rect[1] : 0.0F;
    const float height = group.rect[3];
    clone_last_button(group, "09", "$StartMenu8");
    if (group.children.size() > 8) {
        // Nine buttons have to fit where eight stood. With d = -32 the squeeze is -28 + 32 = 4,
        // and button i rises by 4 * i: the ninth goes from 256 below the first to 224 below it,
        // where the eighth had been. The first button stays put.
        const float squeeze = (d * 7.0F) / 8.0F - d;
        for (std::size_t i = 1; i < group.children.size(); ++i)
            shift(group.children[i], static_cast<float>(i) * squeeze);
        group.rect[3] = height;
    } else {
        // Without the Cheats button the group has just grown from at most seven buttons to eight,
        // so the label makes room for it as in attach_port_cheats_page.
        shift(paused, kLabelDrop);
    }
}

void install_port_menu_buttons(GuiNode& out, const GuiNode& ingamenu) {
    const std::string shape =
        "port menu: INGAMENU.GUI's ingame_button_grp is not the seven buttons 01..07";
    GuiNode tree = ingamenu;
    float y01 = 0, y02 = 0, y07 = 0, height = 0;
    {
        const GuiNode* group = find_named_node(ingamenu, "ingame_button_grp");
        if (!group || !seven_buttons(*group)) port_pages_fail(shape);
        // Positions and height come from the untouched input, because the attach calls below
        // squeeze the copy's buttons and change its group.
        y01 = group->children[0].rect[1];
        y02 = group->children[1].rect[1];
        y07 = group->children[6].rect[1];
        height = group->rect[3];
    }
    attach_port_cheats_page(tree);
    attach_port_settings_page(tree);
    GuiNode& group = find(tree, "ingame_button_grp", shape);
    std::vector<GuiNode> buttons;
    for (GuiNode& child : group.children)
        if (child.name == "08" || child.name == "09") buttons.push_back(std::move(child));
    if (buttons.size() != 2)
        port_pages_fail("port menu: the Cheats / Port Settings buttons are missing");
    // Each button moves by the difference between its target and its present y, so its children
    // and decorators come along from wherever the squeeze left it.
    for (GuiNode& button : buttons) shift(button, (button.name == "08" ? y01 : y02) - y_of(button));
    group.children = std::move(buttons);
    // Takes five spacings off the height, for seven buttons cut to two. With y02 = 168 and y07 = 8
    // the group becomes 160 shorter.
    group.rect[3] = height + y07 - y02;
    GuiNode moved_group = std::move(group);

    const std::string missing = "port menu: INGAMENU.GUI has no xbutton_message / label_paused";
    GuiNode* message = find_named_node(tree, "xbutton_message");
    GuiNode* paused = find_named_node(tree, "label_paused");
    if (!message || !paused) port_pages_fail(missing);
    // Copied before tree.children is cleared, since both pointers lead into that tree.
    GuiNode message_copy = *message;
    GuiNode paused_copy = *paused;
    // One spacing below the second button: with y01 = 200 and y02 = 168 the label goes to 136.
    shift(paused_copy, 2.0F * y02 - y01 - y_of(paused_copy));

    tree.children.clear();
    tree.children.push_back(std::move(moved_group));
    tree.children.push_back(std::move(message_copy));
    tree.children.push_back(std::move(paused_copy));
    tree.name = "portmenu";
    if (tree.decorator) {
        if (tree.decorator->ie_name.empty()) tree.decorator->ie_name = "INGAMENU";
        if (tree.decorator->node_name.empty()) tree.decorator->node_name = "portmenu";
    }
    for (GuiNode& child : tree.children) fill_decorator_names(child, "INGAMENU");
    out = std::move(tree);
}

void build_port_page(GuiNode& out, const GuiNode& gameopt2, const std::string& page_name,
                     const std::string& prefix, const std::string& title_text,
                     const std::string& row_text_prefix, std::int32_t rows, float top, float step) {
    // The copy keeps the root's own values, such as its rect and decorator; only the children are
    // replaced.
    GuiNode page = gameopt2;
    page.children.clear();
    page.name = page_name;
    if (!page.decorator) port_pages_fail("port cheats: GAMEOPT2.GUI's root has no decorator");
    if (page.decorator->ie_name.empty()) page.decorator->ie_name = "GAMEOPT2";
    if (page.decorator->node_name.empty()) page.decorator->node_name = page_name + "_root";

    GuiNode title = copy_template(gameopt2, "label_controlsettings");
    title.name = prefix + "title";
    if (!title.text) port_pages_fail("port cheats: label_controlsettings is not a text widget");
    title.text->text = title_text;
    page.children.push_back(std::move(title));

    const GuiNode background = copy_template(gameopt2, "textbackground8");
    const GuiNode label = copy_template(gameopt2, "label_freelookx");
    const GuiNode value = copy_template(gameopt2, "value_manualaim");
    const GuiNode anchor = copy_template(gameopt2, "label_manualaim");
    if (!label.text || !value.text)
        port_pages_fail("port cheats: label_freelookx / value_manualaim carry no text");
    // Background and value are moved relative to label_manualaim's y, which keeps their offsets to
    // it. With y = 10, a background at 7 and a row at b = 46, the shift of 36 puts the background
    // at 43. The row label comes from another line of the template, so it is moved by its own y
    // and lands exactly on b.
    const float y = anchor.rect[1];
    std::vector<GuiNode> values;
    for (std::int32_t i = 0; i < rows; ++i) {
        const float b = top - static_cast<float>(i) * step;
        const std::string n = std::to_string(i);
        GuiNode row_background = background;
        row_background.name = prefix + "background" + n;
        shift(row_background, b - y);
        page.children.push_back(std::move(row_background));
        GuiNode row_label = label;
        row_label.name = prefix + "label" + n;
        row_label.text->text = row_text_prefix.empty() ? std::string() : row_text_prefix + n;
        shift(row_label, b - label.rect[1]);
        page.children.push_back(std::move(row_label));
        GuiNode row_value = value;
        row_value.name = prefix + "value" + n;
        row_value.text->text.clear();
        shift(row_value, b - y);
        values.push_back(std::move(row_value));
    }
    // Children later in the list are drawn over earlier ones, so the values end up above all
    // backgrounds and labels.
    for (GuiNode& row_value : values) page.children.push_back(std::move(row_value));
    out = std::move(page);
}

void build_port_cheat_rows(GuiNode& out, const GuiNode& gameopt2) {
    GuiNode page;
    build_port_page(page, gameopt2, "portcheats", "pc_", "$PortCheatsTitle", "$PortCheat",
                    kPortCheatCount, 100.0F, 27.0F);
    // One-click rows show no state: their label and value sit centred on
    // the row's background instead. The label then stands on the value's
    // bar: it is drawn after the values (the page's last children), or the
    // bar would hide it.
    std::vector<GuiNode> action_labels;
    for (std::int32_t row = 0; row < kPortCheatCount; ++row) {
        if (!port_cheat_row_is_action(row)) continue;
        const std::string n = std::to_string(row);
        // The lookups are dereferenced unchecked because build_port_page has just made these names
        // for each of the ten rows. They are repeated for each row, as the erase below shifts the
        // children and old references would name other nodes.
        const GuiNode& background = *find_named_node(page, "pc_background" + n);
        // A background at x 100 and 400 wide gives centre 300 and width 320, so value and label
        // start at 140.
        const float centre = background.rect[0] + background.rect[2] / 2.0F;
        const float width = 0.8F * background.rect[2];
        GuiNode& value = *find_named_node(page, "pc_value" + n);
        if (value.decorator) {
            // The scale needs the value's old width, so this must run before rect[2] is
            // overwritten.
            value.decorator->transform[0] *= width / value.rect[2];
            value.decorator->transform[kDecoratorAnchor] = centre;
        }
        value.rect[0] = centre - width / 2.0F;
        value.rect[2] = width;
        GuiNode& label = *find_named_node(page, "pc_label" + n);
        label.rect[0] = value.rect[0];
        label.rect[2] = width;
        label.text->style = 2;
        // erase needs an iterator into the page's direct children, which find_named_node does not
        // give.
        const auto at = std::find_if(page.children.begin(), page.children.end(),
                                     [&](const GuiNode& node) { return node.name == "pc_label" + n; });
        action_labels.push_back(std::move(*at));
        page.children.erase(at);
    }
    for (GuiNode& label : action_labels) page.children.push_back(std::move(label));
    out = std::move(page);
}

void build_port_settings_rows(GuiNode& out, const GuiNode& gameopt2, std::int32_t rows) {
    // Row i sits at 90 - 30 * i, so row 3 is at 0.
    build_port_page(out, gameopt2, "portsettings", "ps_", "", "", rows, 90.0F, 30.0F);
}

}  // namespace tovik
