// The KELM CRC: CRC-16/XMODEM (polynomial 0x1021, initial 0, not reflected, no final XOR)
// written as the tag "CBC304027" and the CRC in five decimal digits.
#pragma once

#include <cstdint>
#include <string>

extern const uint16_t CrcTable[256];  // entry i: byte i shifted through 8 steps of 0x1021
extern const char CrcTag[];           // "CBC304027"

// Register after folding Count bytes of Data into Crc, in order; Count 0 returns Crc.
uint16_t CrcUpdate(const void* Data, uint16_t Count, uint16_t Crc);

// Value as exactly five decimal digits, zero-padded.
std::string CrcToText(uint16_t Value);
