#pragma once
// How a later start of the program finds the running one's main window and asks it to come to
// the front (Windows only): the window class every window of ours is made with, and a message
// registered by name that the window answers with kRaisedAnswer once it has raised itself.
#include <cstdint>

namespace velquor::os {

inline constexpr const wchar_t* kMainWindowClass = L"VelquorWindow";
inline constexpr const wchar_t* kRaiseMessageName = L"Velquor.RaiseMainWindow";
inline constexpr std::intptr_t kRaisedAnswer = 0x56515253;

}  // namespace velquor::os
