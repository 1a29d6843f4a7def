#pragma once
// The smallest PAR text the parser takes: a version 1.0 type-0 definition
// with the given name line and children (each read as a plain child line
// with one trigger at time 0).

#include <string>
#include <vector>

namespace tovik::test {

inline std::string minimal_par_text(const std::string& name,
                                    const std::vector<std::string>& children = {}) {
    std::string t;
    t += "1.0 ;version\n0 ;emitter type\n1 1 1 ;light\n1 ;h4\n4 2 ;count\n1 1 ;size\n";
    t += "1 1 ;pair\n1 1 ;pair\n1 1 ;colour\n1 1 ;rate\n2 ;alphaMode\n0 1 1 1 ;passes\n";
    t += "draw block follows ;text\nC:\\fx\\Smoke.tga ;texture\nunread ;text\nunread too ;text\n";
    t += "1 1 1 1 ;A\n1 1 1 1 ;B\n";
    t += name + " ;name\n";
    t += std::to_string(children.size()) + " ;children\n";
    for (const std::string& child : children) {
        t += child + " ;child\n7 ;x count\n1 0 0 ;row0\n0 1 0 ;row1\n";
    }
    t += "1 1 ;E1\n1 1 ;E2\n1 1 ;E3\n1 1 ;friction\n1 ;E5\n1 1 ;E6\n";
    return t;
}

}  // namespace tovik::test
