// The process-wide client state of the file-download server (transfer object, session key, logon
// strings, last error, connected flag, callbacks) and the protocol's operations on it. Every FDC_
// call that uses the transfer holds transfer_lock; it is recursive because a callback, called
// inside a download, may log out and on again on the same thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/lock.h"
#include "download/fetch/fdc_api.h"
#include "download/fetch/inet_down.h"
#include "download/fetch/internal/fetch_settings.h"
#include "platform/sys/thread_annotations.h"

namespace qvfetch {

class CReceiver_fdown;
struct ReceiverResult;

class FdcClient {
public:
    static FdcClient& Instance();

    qvb::CriticalSection transfer_lock;

    // The protocol's operations. Each but Heartbeat empties the last error first and sets it on a
    // failure; each but Connect needs the transfer object ("Session not created.").
    bool Connect() REQUIRES(transfer_lock);
    bool SessionKeyStep() REQUIRES(transfer_lock);
    bool LogonStep() REQUIRES(transfer_lock);
    void Heartbeat() REQUIRES(transfer_lock);
    bool FileList(const std::string& name, std::vector<tag_FDCFileInfo>& out) REQUIRES(transfer_lock);
    bool Logout() REQUIRES(transfer_lock);
    // The download request: the transfer's result code; the receiver holds the server's.
    int DownloadRequest(const std::string& name, int32_t offset, int32_t length, CReceiver_fdown& receiver)
        REQUIRES(transfer_lock);
    // Connect, session key, logon; the connected flag follows.
    bool LogonAll() REQUIRES(transfer_lock);

    // The current transfer object, shared so that a logout inside a callback cannot pull it from
    // under the request that runs it. Null when not logged on.
    std::shared_ptr<CInetDown> Transfer() EXCLUDES(pointer_lock_);
    void DropTransfer() REQUIRES(transfer_lock) EXCLUDES(pointer_lock_);
    // From any thread: sets the current transfer's stop request.
    void Stop() EXCLUDES(pointer_lock_);

    void SetLogonStrings(const std::string& a, const std::string& b, const std::string& c) REQUIRES(transfer_lock);
    const ReplyLimits& Limits() const REQUIRES(transfer_lock) { return settings_.limits; }

    std::string LastError() EXCLUDES(state_lock_);
    void SetLastError(std::string text) EXCLUDES(state_lock_);

    // The callback list: no duplicates; null entries stay but are never called.
    void SetOnlyCallback(FDCAckFunc ack) EXCLUDES(state_lock_);
    void ResetCallback(FDCAckFunc ack, bool add) EXCLUDES(state_lock_);
    std::vector<FDCAckFunc> Callbacks() EXCLUDES(state_lock_);

    std::atomic<bool> connected{false};

    // Enciphers a request text under the session key (zero-padded DES blocks, Base64).
    std::string Encipher(const std::string& text) const REQUIRES(transfer_lock);

private:
    FdcClient() = default;
    std::string Page(const char* name) const REQUIRES(transfer_lock) { return settings_.base + name; }
    // One request of the operations: false, with the last error, when there is no transfer object,
    // the transfer failed or reply (when given) holds a refusal.
    bool Ask(const char* page, const CPostData* post, CInetReceiver& receiver, const ReceiverResult* reply)
        REQUIRES(transfer_lock);
    // "[%d]%s" of a failed request: the transfer's code and text, or the server's refusal.
    void Failed(int result, int code, const std::string& message);

    qvp::CheckedMutex pointer_lock_ ACQUIRED_AFTER(transfer_lock);
    std::shared_ptr<CInetDown> transfer_ GUARDED_BY(pointer_lock_);  // replaced only under transfer_lock too

    uint8_t session_key_[8] GUARDED_BY(transfer_lock) = {};
    std::string a_ GUARDED_BY(transfer_lock);
    std::string b_ GUARDED_BY(transfer_lock);
    std::string c_ GUARDED_BY(transfer_lock);
    FetchSettings settings_ GUARDED_BY(transfer_lock);

    qvp::CheckedMutex state_lock_;
    std::string last_error_ GUARDED_BY(state_lock_);
    std::vector<FDCAckFunc> callbacks_ GUARDED_BY(state_lock_);
};

}  // namespace qvfetch
