// NM_: the network session's exports for the main program (and any program that logs on through
// the library): start the two-stage logon, keep it alive, send a composed request, close it.
// The outcome of a logon arrives later as an event (23 disconnect, 24 logon, 26 reconnect); none
// of these raises an exception. Called on the UI thread.
#pragma once

#include <string>

#include "base/bbdata.h"
#include "base/spacket.h"
#include "feed/feed_export.h"

// Starts the session with the login server of QVSOCK.INI [CONNECT] CURRENT_SERVER. True when the
// login-server connection is being made; false (and the platform closed) otherwise.
QV_FEED_API bool NM_InitNetPlatform(const std::string& user_id, const std::string& password,
                                    const std::string& product_id, const std::string& client_version);
// Closes every connection and stops the transport and the client-data thread; waits for a
// thread still sending through the platform, and sends that begin afterwards find none.
QV_FEED_API void NM_CloseNetPlatform();
// Whether a data server session is logged on now. Unlike the module's connected flag, false while a
// dropped session is being re-established. Any thread.
QV_FEED_API bool NM_bIsOnline();
// Sends one composed request on the data connection; false when there is none or it was refused.
QV_FEED_API bool NM_SendRequest(const STPacketInfo& info, const qvb::bbdata_t& payload);
// The keep-alive request; the main frame sends it every 30 s while connected.
QV_FEED_API bool NM_SendAliveRequest();
