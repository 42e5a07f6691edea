// Text conversions at the one place where paths reach Windows: UTF-8 inside the program, UTF-16
// in the operating system's wide-character calls.
#pragma once
#ifdef _WIN32
#include <string>

// The UTF-16 form of a UTF-8 path or text; an invalid sequence becomes U+FFFD.
std::wstring WidePath(const std::string& utf8);
// The UTF-8 form of a UTF-16 text from the operating system.
std::string Utf8FromWide(const std::wstring& wide);
#endif
