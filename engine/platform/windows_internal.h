// Helpers the Windows platform files share; included by them alone (windows*.cpp).
#pragma once

#ifndef SUMBRIX_PLATFORM_INTERNALS
#error "an internal header of engine/platform: include its public headers instead"
#endif

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

#include <windows.h>

#include "platform/platform.h"

namespace platform {

// Windows error codes with the system's own messages.
const std::error_category& WindowsCategory();

// Raises std::system_error carrying Code, with Name as its what() prefix.
[[noreturn]] void RaiseError(DWORD Code, const std::string& Name);

// RaiseError with the calling thread's last error code.
[[noreturn]] void RaiseLastError(const std::string& Name);

// The system's own message for Code.
std::string SystemMessage(DWORD Code);

// UTF-8 to UTF-16, lone surrogates in their three-byte form; false for text that is not such
// UTF-8 or that holds a NUL.
bool Widen(std::string_view Text, std::wstring& Out);

// UTF-16 to UTF-8, lone surrogates kept in their three-byte form.
std::string Narrow(const wchar_t* Text, size_t Count);
std::string Narrow(const std::wstring& Text);

// Path as UTF-16 when it names something a file may be; otherwise false with the error code set.
bool FilePathW(const std::string& Path, std::wstring& W);

inline HANDLE AsHandle(THandle H) { return reinterpret_cast<HANDLE>(H); }

}  // namespace platform
