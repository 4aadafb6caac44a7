#pragma once

// The Win32 API for the window's files. <windows.h> defines MessageBox as a macro for
// MessageBoxW, which would rename the editor's MessageBox interface in every file that sees it
// and in no other: the macro goes, and the system's box is called by its full name.
#include <windows.h>

#undef MessageBox
