#pragma once
// The textures of one GUI HOG archive held in memory, served to an
// interface-element screen: texture ids from a first id up, in order of
// first use, each texture decoded once and kept by id for the owner's
// renderer. The loading screen builds one over its level's LOADING.HOG and
// reads its screen file from the same image.
//
// Used from one thread at a time; nothing here takes a lock.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ie_texture_service.h"
#include "tdx_texture.h"

namespace tovik {

// The index header of an archive image: "truncated <archive name>" below 20
// bytes, "invalid <archive name> header" when the header length (the word at
// byte 16) is below 20 or beyond the image.
std::span<const std::uint8_t> checked_hog_header(const std::vector<std::uint8_t>& image,
                                                 std::string_view archive_name);

// A member of an archive image, its name matched in any ASCII letter case;
// empty when the archive has none. A damaged archive fails with "truncated
// <archive name>", "invalid <archive name> header" or the HOG index's errors.
std::optional<std::vector<std::uint8_t>> read_hog_image_member(
    const std::vector<std::uint8_t>& image, std::string_view member, std::string_view archive_name);

// The key textures are shared by: the name after its last backslash, cut
// before its last dot, in upper case.
std::string gui_texture_key(std::string_view name);

// The id of a texture already keyed in `ids`, none when the key is new;
// "unhosted(0x380c68): texture <name> is not a TDX (answers -1)" for a name
// not ending in .tdx.
std::optional<std::int32_t> known_gui_texture(const std::string& name,
                                              const std::map<std::string, std::int32_t>& ids);

// Reads the texture's member from the archive image, decodes it and keys it
// under the next id (`first_id` plus the keys so far); "unhosted(0x380a40):
// texture <name> is not in <archive name>" when the archive lacks it.
std::int32_t enter_gui_texture(const std::vector<std::uint8_t>& image, std::string_view archive_name,
                               const std::string& name, std::int32_t first_id,
                               std::map<std::string, std::int32_t>& ids,
                               std::map<std::int32_t, Texture>& textures);

class GuiHogTextures : public IeTextureService {
public:
    GuiHogTextures(std::vector<std::uint8_t> image, std::string name, std::int32_t first_id);

    std::optional<std::vector<std::uint8_t>> read_member(std::string_view member) const;

    // "unhosted(0x380c68): texture <name> is not a TDX (answers -1)" for a
    // name not ending in .tdx; "unhosted(0x380a40): texture <name> is not in
    // <archive name>" for one the archive lacks.
    std::int32_t find_texture(const std::string& name) override;
    // "unhosted(0x3f03dc): texture record +48 of slot <id>": the record words
    // are not kept, which texture_words_known says.
    std::uint32_t texture_record_word(std::int32_t texture) override;
    bool texture_words_known() override { return false; }

    const std::map<std::int32_t, Texture>& textures() const { return textures_; }
    const std::string& name() const { return name_; }

private:
    std::vector<std::uint8_t> image_;
    std::string name_;
    std::int32_t first_id_ = 0;
    std::map<std::string, std::int32_t> ids_;
    std::map<std::int32_t, Texture> textures_;
};

}  // namespace tovik
