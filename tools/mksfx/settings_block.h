// The settings block: four strings, each ended by a NUL, compressed as one
// raw deflate stream (no zlib or gzip wrapper). In order: the proposed
// unzip-to folder (DOS set, at most 260 bytes), the run-after command (DOS
// set, at most 99), the marks (formats/settings_marks.h; empty in a classic
// file), the startup message (Windows set, at most 513). A file marked
// "utf8" has UTF-8 as both sets: its strings are stored as they are, and
// the limits still count bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct Settings {  // each in UTF-8; empty when not given
    std::string folder;
    std::string command;
    std::string message;
    std::string marks;  // the third string, as it is stored
};

bool HasSettings(const Settings& settings);

// Whether the settings are well-formed UTF-8 and one of them has characters
// that its set lacks (the DOS set for the folder and the command, the
// Windows set for the message).
bool SettingsNeedUtf8(const Settings& settings);

// Converts and compresses the settings. Refuses a string that is too long
// for its field or holds characters that its character set lacks. Warns
// on standard error of control characters in the message (line feeds and
// tabs aside): the self-extractor shows them escaped.
std::vector<uint8_t> EncodeSettingsBlock(const Settings& settings);

// Decodes a block back to UTF-8; nothing when it does not inflate to four
// NUL-ended strings within the stub's 1000-byte area.
std::optional<Settings> DecodeSettingsBlock(std::span<const uint8_t> block);
