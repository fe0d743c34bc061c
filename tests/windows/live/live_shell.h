#pragma once
// The program as main.cpp composes it, on the real Win32 backend, with the live-engine test's
// pages in its asset table and its main window opening url. Never returns.
#include <string>

namespace velquor::live_tests {

[[noreturn]] void run_live_shell(int argc, char** argv, const std::string& url);

}  // namespace velquor::live_tests
