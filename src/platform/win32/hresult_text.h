#pragma once
// The text of a failed COM or Win32 call, for the backend's error values.
#include <windows.h>

#include <string>

namespace velquor::platform::win32 {

// "<what> failed (0x8007000E)": the call and its HRESULT in the form Windows' documentation uses.
std::string hresult_text(const char* what, HRESULT hr);

}  // namespace velquor::platform::win32
