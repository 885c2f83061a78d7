// Calls into parts of the program not built yet. Each logs "not built yet" once and answers as
// its failure, so the caller takes its existing failure path; the part that builds the callee
// replaces the function here by the real call.
#pragma once

namespace qvterm::pending {

// The file-download server's heartbeat (sent only while that server is connected).
void FDC_SendHeartBeat();

}  // namespace qvterm::pending
