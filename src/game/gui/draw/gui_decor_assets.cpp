/*
 * Fetches GUI and interface-element files out of nested disc archives and serves the textures
 * those elements name. load_decor_ie parses an IE file once, keeps it with its archive image, and
 * makes that archive the current one. find_texture then looks up new names in the current archive,
 * so an IE load has to come before any texture not yet known.
 */
#include "gui_decor_assets.h"

#include <span>
#include <stdexcept>

#include "gui_arith.h"
#include "gui_hog_textures.h"
#include "hog_archive.h"

namespace tovik {
namespace {

const DiscPath kGuiArchives = {"GAMEDATA", "FRONTEND", "NTSC.HOG"};

}  // namespace

// Unpacks two levels: for name "X", X.HOG is read from the front-end archive, then X.GUI is
// located inside it. The bytes are copied out because the nested image dies on return.
std::vector<std::uint8_t> load_gui_file(DiscImage& disc, const std::string& name) {
    const std::string archive = name + ".HOG";
    const std::vector<std::uint8_t> nested = disc.read_hog_member(kGuiArchives, archive);
    const std::span<const std::uint8_t> header = checked_hog_header(nested, archive);
    const Extent member = find_hog_member(header, nested.size(), name + ".GUI");
    const auto begin = nested.begin() + static_cast<std::ptrdiff_t>(member.offset);
    return std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(member.size));
}

std::vector<std::uint8_t> load_gui_hog_image(GuiDecorAssets& assets, const std::string& name) {
    const std::string archive = name + ".HOG";
    // The index is searched ignoring case, and the read uses the index's own spelling.
    for (const std::string& member : assets.disc_.hog_index(kGuiArchives)) {
        if (gui::equals_ignore_case(member, archive)) {
            return assets.disc_.read_hog_member(kGuiArchives, member);
        }
    }
    // Archives absent from the front-end index are sought in the common directory; a failure there
    // is rethrown with the IE name.
    try {
        return assets.disc_.read(assets.disc_.file({"GAMEDATA", "COMMON", archive}));
    } catch (const std::exception& error) {
        throw std::runtime_error("unhosted(0x413124): IE file " + name + ".IE (" + error.what() +
                                 ")");
    }
}

const std::vector<std::uint8_t>& GuiDecorAssets::hog_image(const std::string& name) {
    auto found = hog_images_.find(name);
    if (found == hog_images_.end()) {
        found = hog_images_.emplace(name, load_gui_hog_image(*this, name)).first;
    }
    return found->second;
}

std::optional<GuiDecoIe> load_decor_ie(GuiDecorAssets& assets, const std::string& name) {
    if (assets.ie_files_.find(name) == assets.ie_files_.end()) {
        std::vector<std::uint8_t> image = load_gui_hog_image(assets, name);
        const auto member = read_hog_image_member(image, name + ".IE", name + ".HOG");
        if (!member) {
            throw std::runtime_error("unhosted(0x413124): " + name + ".HOG has no " + name +
                                     ".IE");
        }
        assets.hog_images_[name] = std::move(image);
        auto file = std::make_unique<IeFile>(parse_ie_file(member->data(), member->size()));
        assets.ie_files_.emplace(name, std::move(file));
    }
    // Runs on cached loads too, so textures resolve against the latest IE requested. A load that
    // throws earlier leaves the previous archive current.
    assets.current_hog_ = &assets.hog_image(name);
    assets.current_name_ = name;
    return GuiDecoIe{assets.ie_files_.at(name).get(), &assets};
}

std::int32_t GuiDecorAssets::find_texture(const std::string& name) {
    // Known names need no current archive.
    if (const auto known = known_gui_texture(name, ids_)) return *known;
    if (current_hog_ == nullptr) {
        throw std::runtime_error("unhosted(0x380a40): texture " + name + " outside an IE load");
    }
    return enter_gui_texture(*current_hog_, current_name_ + ".HOG", name, kFirstTextureId, ids_,
                             textures_);
}

std::uint32_t GuiDecorAssets::texture_record_word(std::int32_t texture) {
    throw std::runtime_error("unhosted(0x3f03dc): texture record +48 of slot " +
                             std::to_string(texture));
}

}  // namespace tovik
