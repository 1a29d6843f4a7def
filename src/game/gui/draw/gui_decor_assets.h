#pragma once
// The GUI's screen files and decorator interface-element files on the disc:
// screens are nested archives inside FRONTEND/NTSC.HOG, decorators are HOG
// archives there or, failing that, loose in GAMEDATA/COMMON. The decorator
// textures all decorators share are decoded once and kept by id (16 up, in
// order of first use) for the owner's renderer.
//
// Used from one thread at a time; nothing here takes a lock.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disc_image.h"
#include "ie_file.h"
#include "ie_texture_service.h"
#include "tdx_texture.h"

namespace tovik {

// The bytes of "<name>.GUI" inside "<name>.HOG" of FRONTEND/NTSC.HOG.
std::vector<std::uint8_t> load_gui_file(DiscImage& disc, const std::string& name);

class GuiDecorAssets : public IeTextureService {
public:
    static constexpr std::int32_t kFirstTextureId = 16;

    explicit GuiDecorAssets(DiscImage& disc) : disc_(disc) {}

    // The decorator's archive image, read and kept on first use.
    const std::vector<std::uint8_t>& hog_image(const std::string& name);

    // Textures are looked up in the archive of the decorator loaded last,
    // unless a texture of the same key is already known.
    std::int32_t find_texture(const std::string& name) override;
    std::uint32_t texture_record_word(std::int32_t texture) override;
    bool texture_words_known() override { return false; }

    const std::map<std::int32_t, Texture>& textures() const { return textures_; }

private:
    friend std::vector<std::uint8_t> load_gui_hog_image(GuiDecorAssets& assets,
                                                        const std::string& name);
    friend std::optional<struct GuiDecoIe> load_decor_ie(GuiDecorAssets& assets,
                                                         const std::string& name);

    DiscImage& disc_;
    std::map<std::string, std::unique_ptr<IeFile>> ie_files_;
    std::map<std::string, std::vector<std::uint8_t>> hog_images_;
    const std::vector<std::uint8_t>* current_hog_ = nullptr;
    std::string current_name_;
    std::map<std::string, std::int32_t> ids_;
    std::map<std::int32_t, Texture> textures_;
};

// A decorator's parsed IE file and the service its screen binds textures
// against; both live as long as the GuiDecorAssets.
struct GuiDecoIe {
    const IeFile* file = nullptr;
    IeTextureService* textures = nullptr;
};

// The byte image of the decorator's archive: the member "<name>.HOG" of
// NTSC.HOG in any letter case, else GAMEDATA/COMMON/<name>.HOG, whose read
// errors become "unhosted(0x413124): IE file <name>.IE (<error>)".
std::vector<std::uint8_t> load_gui_hog_image(GuiDecorAssets& assets, const std::string& name);

// Reads and parses "<name>.IE" of the decorator's archive once and makes the
// decorator the one textures are looked up in. Always filled; failures raise.
std::optional<GuiDecoIe> load_decor_ie(GuiDecorAssets& assets, const std::string& name);

}  // namespace tovik
