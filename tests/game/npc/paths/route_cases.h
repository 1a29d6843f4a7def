#pragma once
// Cases make_route_cases.py writes at build time: generated node graphs with
// the cost of the shortest route networkx's astar_path finds for each query
// (-1 when none), and GRP section payloads packed with Python's struct.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace tovik::test {

struct RouteQuery {
    std::int32_t start = 0;
    std::int32_t goal = 0;
    double cost = 0;  // -1: unreachable
};

struct RouteGraphCase {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> links;  // {target, value}
    std::vector<RouteQuery> queries;
};

extern const bool kRouteCasesHaveNetworkx;
extern const std::vector<RouteGraphCase> kRouteGraphCases;
// Groups [0, 1, 2] and [3, 4]; the second declared one node too long.
extern const std::vector<std::uint8_t> kGrpTwoGroups;
extern const std::vector<std::uint8_t> kGrpOneNodeTooLong;

}  // namespace tovik::test
