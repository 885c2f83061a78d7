// What the module's own exports need of the market exports.
#pragma once

// Empties the cached A-share lists (DM_bUninitialize).
void DMClearShSzASymbols();
