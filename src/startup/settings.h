// The archive's own settings: folder, run-after command, startup message.
#pragma once

void LoadSettings();
