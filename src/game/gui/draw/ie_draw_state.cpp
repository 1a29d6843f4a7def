/*
 * Gives access to the current level of the matrix stack, which grows on demand, and pushes copies
 * of it.
 */
#include "ie_draw_state.h"

#include <stdexcept>

namespace tovik {

ConsoleMatrix& IeDrawState::top_matrix() {
    if (depth < 0) throw std::runtime_error("IE draw 003ed290: matrix stack depth below zero");
    const auto at = static_cast<std::size_t>(depth);
    if (at >= matrices.size()) matrices.resize(at + 1, ConsoleMatrix{});
    return matrices[at];
}

ConsoleMatrix IeDrawState::top_matrix() const {
    if (depth < 0) throw std::runtime_error("IE draw 003ed290: matrix stack depth below zero");
    const auto at = static_cast<std::size_t>(depth);
    return at < matrices.size() ? matrices[at] : ConsoleMatrix{};
}

ConsoleMatrix& IeDrawState::push_matrix() {
    // Copied by value, since the next top_matrix() may resize the vector and move its matrices.
    const ConsoleMatrix current = top_matrix();
    ++depth;
    ConsoleMatrix& top = top_matrix();
    top = current;
    return top;
}

}  // namespace tovik
