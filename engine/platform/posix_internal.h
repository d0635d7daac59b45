// Helpers the POSIX platform files share; included by them alone (posix*.cpp).
#pragma once

#ifndef SUMBRIX_PLATFORM_INTERNALS
#error "an internal header of engine/platform: include its public headers instead"
#endif

#include <cerrno>
#include <string>

#include <sys/stat.h>

namespace platform {

// Raises std::system_error carrying errno, with Name as its what() prefix.
[[noreturn]] void RaiseErrno(const std::string& Name);

// The system sees a name only up to its first NUL, so a name holding one would name another file.
inline bool HasNul(const std::string& Path) { return Path.find('\0') != std::string::npos; }

// stat of Path, however long.
int StatPath(const std::string& Path, struct stat* St);

// open of Path, however long.
int OpenPath(const std::string& Path, int Flags, mode_t Mode = 0);

// How a path's links are treated: as the system does, none at all, none but the file's own.
enum { FollowLinks, NoLinks, NoLinksButFile };
// open of Path, however long, as Links says.
int OpenByRule(const std::string& Path, int Links, int Flags);

// A failure for lack of descriptors or memory, which ends a walk rather than skip a folder.
inline bool IsShortage(int Code) { return Code == EMFILE || Code == ENFILE || Code == ENOMEM; }

// Once descriptors ran short, no more shares of a walk's folder: files are opened by their paths.
void RefuseShares();

}  // namespace platform
