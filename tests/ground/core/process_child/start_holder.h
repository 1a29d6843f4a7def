#pragma once
// Starts this program again as `self hold RELEASE DONE`, with this process's
// standard streams as its own: a program that keeps its parent's pipes open
// after the parent ended. True once it started.
#include <string>

bool start_holder(const std::string& self, const std::string& release, const std::string& done);
