// Whether a file's lines are checksum records: what the window asks of a file handed to it (a drop,
// a file it is started with) to choose between verifying it and hashing it.
#pragma once

#include <string>

// True when the whole lines of the first 64 KiB of the file Path hold a record with a hash token in
// a writer's form (32 or 128 hexadecimal digits, the CRC's tag and digits, a size token) and no
// more records with other tokens than with such tokens (header, comment and blank lines aside);
// false for any other file, and for one that cannot be read.
bool HoldsChecksumRecords(const std::string& Path);
