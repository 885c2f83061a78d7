// The client side of the file-download server's protocol: page addresses, the logon's session
// key, enciphered request texts and the pages' requests.
#include "download/fetch/internal/fdc_client.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/base64.h"
#include "base/des.h"
#include "download/fetch/internal/fdc_receivers.h"

namespace qvfetch {

namespace {

constexpr char kNoSession[] = "Session not created.";

// Builds the form the error texts share: code 5 and "x" give "[5]x".
std::string Bracketed(int code, const std::string& text) {
    return "[" + std::to_string(code) + "]" + text;
}

}  // namespace

FdcClient& FdcClient::Instance() {
    static FdcClient client;
    return client;
}

// Hands out a shared copy, so the object stays alive for its user even if DropTransfer runs
// meanwhile.
std::shared_ptr<CInetDown> FdcClient::Transfer() {
    qvp::ScopedLock lock(pointer_lock_);
    return transfer_;
}

void FdcClient::DropTransfer() {
    // Declared outside the locked block, so if this was the last reference the object is destroyed
    // after the lock is released.
    std::shared_ptr<CInetDown> gone;
    {
        qvp::ScopedLock lock(pointer_lock_);
        gone.swap(transfer_);
    }
}

// Only raises a flag; it does not wait for the transfer to end. The flag stays set on the object
// until the next download's Start clears it.
void FdcClient::Stop() {
    qvp::ScopedLock lock(pointer_lock_);
    if (transfer_) {
        transfer_->m_bStopRequest.store(true);
    }
}

std::string FdcClient::LastError() {
    qvp::ScopedLock lock(state_lock_);
    return last_error_;
}

void FdcClient::SetLastError(std::string text) {
    qvp::ScopedLock lock(state_lock_);
    last_error_ = std::move(text);
}

void FdcClient::SetOnlyCallback(FDCAckFunc ack) {
    qvp::ScopedLock lock(state_lock_);
    // Drops all callbacks registered before, not just an equal one.
    callbacks_.assign(1, ack);
}

void FdcClient::ResetCallback(FDCAckFunc ack, bool add) {
    qvp::ScopedLock lock(state_lock_);
    const auto it = std::find(callbacks_.begin(), callbacks_.end(), ack);
    if (add && it == callbacks_.end()) {
        callbacks_.push_back(ack);
    } else if (!add && it != callbacks_.end()) {
        callbacks_.erase(it);
    }
}

// Returns a copy, so a callback may add or remove entries while the caller is still looping.
std::vector<FDCAckFunc> FdcClient::Callbacks() {
    qvp::ScopedLock lock(state_lock_);
    return callbacks_;
}

// Takes no lock itself; the caller must hold the transfer lock.
void FdcClient::SetLogonStrings(const std::string& a, const std::string& b, const std::string& c) {
    a_ = a;
    b_ = b;
    c_ = c;
}

std::string FdcClient::Encipher(const std::string& text) const {
    std::string padded = text;
    // Rounds up to whole 8 byte blocks, filled with zeros: 9 bytes become 16, 8 stay 8, and an
    // empty text stays empty.
    padded.resize((text.size() + 7) / 8 * 8, '\0');
    qvb::des64x des;
    des.Setkey(session_key_);
    for (size_t i = 0; i < padded.size(); i += 8) {
        des.Encrypt(reinterpret_cast<unsigned char*>(padded.data() + i));
    }
    std::string out;
    qvb::base64::encode(qvb::bbdata_t(padded.data(), static_cast<uint32_t>(padded.size())), out);
    return out;
}

// A transport failure wins over the page's own code, because a reply that did not arrive properly
// has no meaningful code.
void FdcClient::Failed(int result, int code, const std::string& message) {
    SetLastError(result != 0 ? Bracketed(result, CInetDown::GetErrorText(result)) : Bracketed(code, message));
}

bool FdcClient::Connect() {
    SetLastError(std::string());
    // The old object goes before the new session is opened, so a failed attempt leaves no transfer
    // at all.
    DropTransfer();
    settings_ = ReadFetchSettings();
    auto down = std::make_shared<CInetDown>();
    const int result = down->OpenSession(settings_.session);
    if (result != 0) {
        SetLastError(Bracketed(result, CInetDown::GetErrorText(result)));
        return false;
    }
    // The new object becomes visible to other threads only once its session is open.
    qvp::ScopedLock lock(pointer_lock_);
    transfer_ = std::move(down);
    return true;
}

// Runs one page request and succeeds only if both the transfer result and the page's code are 0.
// reply is usually the receiver itself, passed again for its code and message; null means the page
// has no code to check.
bool FdcClient::Ask(const char* page, const CPostData* post, CInetReceiver& receiver, const ReceiverResult* reply) {
    SetLastError(std::string());
    const std::shared_ptr<CInetDown> down = Transfer();
    if (!down) {
        SetLastError(kNoSession);
        return false;
    }
    const int result = down->Request(Page(page), post, &receiver);
    // Read after the request, since the receiver gets its code while the reply comes in.
    const int code = reply != nullptr ? reply->m_nCode : 0;
    if (result != 0 || code != 0) {
        Failed(result, code, reply != nullptr ? reply->m_strMessage : std::string());
        return false;
    }
    return true;
}

bool FdcClient::SessionKeyStep() {
    CReceiver_default receiver(settings_.client_key, settings_.limits);
    if (!Ask("default.aspx", nullptr, receiver, &receiver)) {
        return false;
    }
    // From here on Encipher uses this key, so this step has to come before any enciphered request.
    std::memcpy(session_key_, receiver.m_key, 8);
    return true;
}

bool FdcClient::LogonStep() {
    CReceiver_logon receiver(settings_.limits);
    const CPostData post(Encipher(a_ + ":" + b_ + ":" + c_));
    return Ask("logon.aspx", &post, receiver, &receiver);
}

bool FdcClient::LogonAll() {
    connected.store(false);
    // The order matters: the session carries the key request, and the key enciphers the logon. The
    // first failure stops the chain and leaves connected false.
    if (!Connect() || !SessionKeyStep() || !LogonStep()) {
        return false;
    }
    connected.store(true);
    return true;
}

void FdcClient::Heartbeat() {
    const std::shared_ptr<CInetDown> down = Transfer();
    if (down) {
        const CPostData post("HeartBeat");
        // The result is ignored and the last error is left alone, so a missed heartbeat does not
        // hide an earlier message.
        down->Request(Page("hbeat.aspx"), &post, nullptr);
    }
}

bool FdcClient::FileList(const std::string& name, std::vector<tag_FDCFileInfo>& out) {
    CReceiver_flist receiver(settings_.limits);
    const CPostData post(Encipher(name));
    if (!Ask("flist.aspx", &post, receiver, &receiver)) {
        return false;
    }
    out = std::move(receiver.m_vFiles);
    return true;
}

bool FdcClient::Logout() {
    CInetReceiver nothing;
    const bool ok = Ask("exit.aspx", nullptr, nothing, nullptr);
    // Done even when the exit request failed, so a logout always ends the local session.
    DropTransfer();
    connected.store(false);
    return ok;
}

// Does not go through Ask: the caller gets the raw result and builds its own error text from it
// and the receiver.
int FdcClient::DownloadRequest(const std::string& name, int32_t offset, int32_t length, CReceiver_fdown& receiver) {
    const std::shared_ptr<CInetDown> down = Transfer();
    if (!down) {
        return INETDOWN_NO_SESSION;
    }
    // Room for a 259 byte name, two colons and two 32-bit numbers of up to 11 characters each, 283
    // in all, plus the end mark.
    char text[320];
    std::snprintf(text, sizeof text, "%s:%ld:%ld", name.c_str(), static_cast<long>(offset), static_cast<long>(length));
    const CPostData post(Encipher(text));
    return down->Request(Page("fdown.aspx"), &post, &receiver);
}

}  // namespace qvfetch
