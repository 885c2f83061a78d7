// What the logon dialog's run tells its caller (start-up and the logon-again command).
#pragma once

namespace qvterm {

enum LogonOutcome : int {
    kLogonCancelled = -1,
    kLogonOffline = 0,
    kLogonOnline = 1,
    kLogonUpdateStarted = 2,
};

}  // namespace qvterm
