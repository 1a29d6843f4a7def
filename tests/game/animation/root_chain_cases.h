#pragma once
// Root chains with numpy's world transforms (make_root_chain_cases.py).

#include <array>
#include <vector>

namespace tovik::test {

struct RootChainTransform {
    std::array<double, 4> rotation;
    std::array<double, 3> position;
};

struct RootChainCase {
    RootChainTransform external;
    std::vector<RootChainTransform> nodes;   // each relative to the one before
    std::vector<RootChainTransform> worlds;  // numpy's world transform of each
    RootChainTransform moved;                  // the external parent carried here
    std::vector<RootChainTransform> moved_worlds;  // and each node's world under it
};

extern const std::vector<RootChainCase> kRootChainCases;

}  // namespace tovik::test
