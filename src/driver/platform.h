// The little the commands need of the operating system beyond standard C++,
// behind one seam: platform_posix.cpp or platform_windows.cpp, chosen by the
// build.
#pragma once

// Makes standard output pass bytes through unchanged. A listing's lines end
// in CR LF already; a Windows text stream would write CR CR LF.
void use_binary_standard_output();
