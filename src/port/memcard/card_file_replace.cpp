#include "card_file_replace.h"

#include <fstream>
#include <system_error>

namespace tovik {

namespace fs = std::filesystem;

fs::path card_temporary_path(const fs::path& path) {
    fs::path temporary = path;
    temporary += ".tmp~";
    return temporary;
}

CardFileReplace replace_card_file(const fs::path& path, std::span<const unsigned char> bytes) {
    const fs::path temporary = card_temporary_path(path);
    std::error_code ec;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
            out.close();
        }
        if (!out) {
            fs::remove(temporary, ec);
            return CardFileReplace::WriteFailed;
        }
    }
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return CardFileReplace::RenameFailed;
    }
    return CardFileReplace::Done;
}

}  // namespace tovik
