#pragma once

#include <exception>
#include <string>

namespace tovik::test {

// The message of the exception the call raises, or "(no error)".
template <class F>
std::string error_of(F&& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace tovik::test
