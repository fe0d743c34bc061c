#pragma once
// setenv and unsetenv for tests that are also built for Windows, whose C runtime spells them
// _putenv_s.
#ifdef _WIN32
#include <stdlib.h>

inline int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif
