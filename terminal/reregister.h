// Rebuilds the quote server's registrations after a new logon: the server forgot them, the
// module's counts did not.
#pragma once

namespace qvterm {

// Withdraws one registration of every market's "^MKTSTAT" and every news service's "^HEADLINE",
// clears all counts, then restores each symbol and whole service to its former count and adds
// the pseudo symbols once more. Counts come back in one registration call for symbols and one
// for services, whatever their size (the module splits what one request cannot carry).
void ReregisterSymbols();

}  // namespace qvterm
