// The alert sound file, shared by the alert window and the settings' test button.
#pragma once

#include <string>

// Starts the file without waiting (a new sound replaces one still playing); only a regular file
// is played, since a device or a pipe named there could stall the reader. False when nothing
// was started.
bool PlayAlertSoundFile(const std::string& file);
