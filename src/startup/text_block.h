// Loading the numbered texts: the built-in text block, decoded at start-up.
// TextSlot (state/text_slots.h) looks the texts up afterwards.
#pragma once

#include <cstdint>

// Decodes the built-in text block into textBlock and converts slots 0 to 30
// to the Windows set; slot 31 stays as decoded.
void LoadTexts();

// LoadTexts over a given block: decodes the length bytes at block into a
// fresh textBlock and converts its first textsLength bytes to the Windows
// set. LoadTexts passes the built-in block; tests pass their own.
void LoadTextBlock(const uint8_t* block, uint16_t length, uint16_t textsLength);
