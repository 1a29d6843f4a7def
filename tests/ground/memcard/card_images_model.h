#pragma once
// The card images of the Python model (written beside the generated source)
// and the folders each one lists.

#include <string>
#include <utility>
#include <vector>

namespace tovik::test {

struct CardImageModelFolder {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
};

struct CardImageModel {
    std::string label;  // small_ecc, small_plain, standard_fresh, standard_export
    std::string path;
    std::vector<CardImageModelFolder> folders;
};

extern const std::vector<CardImageModel> kCardImageModels;
// The files of the standard_export folder "BAQRVM-51830", in its order.
extern const std::vector<std::pair<std::string, std::string>> kCardExportFiles;

}  // namespace tovik::test
