// The settings block's limits. The block is one raw deflate stream of four
// NUL-terminated strings: the unzip-to folder and the run-after command
// (DOS set), a third string nobody uses, and the startup message (Windows
// set). The stub decodes it into a fixed area, so the block and what it
// decodes to must each fit that area.
#pragma once

#include <cstddef>

constexpr size_t SettingsFolderLimit = 260;   // characters, the NUL not counted
constexpr size_t SettingsCommandLimit = 99;
constexpr size_t SettingsMessageLimit = 513;
constexpr size_t SettingsAreaSize = 1000;     // bytes: the block, and what it decodes to
