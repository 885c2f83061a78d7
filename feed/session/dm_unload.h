// The library's unload for hosts that end (or unload it) without NM_CloseNetPlatform and
// DM_bUninitialize: the network platform and then the data module are released, so that the
// transport, client-data, service and monitor threads stop before the statics they use go.
#pragma once

// Arms the release at exit or unload; called whenever a platform or module instance is made.
// Makes the stores' static locks and logs first, so that they outlive the release.
void DMArmUnload();
