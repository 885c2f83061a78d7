// The readers of the file-download server's pages: session key, logon, file list and file data.
// Each lives on its caller's stack for one request, on the transfer's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "download/fetch/fdc_api.h"
#include "download/fetch/inet_down.h"
#include "download/fetch/internal/fetch_settings.h"

namespace qvfetch {

// What every receiver keeps: the result (0 success) and its message.
struct ReceiverResult {
    int m_nCode = 0;
    std::string m_strMessage;
    void Set(int code, std::string message) {
        m_nCode = code;
        m_strMessage = std::move(message);
    }
};

class CReceiver_default final : public CInetReceiver, public ReceiverResult {
public:
    CReceiver_default(const uint8_t client_key[8], const ReplyLimits& limits);
    void Receive(CInetDown& down, qvp::CHttpFile& file) override;
    uint8_t m_key[8] = {};  // the deciphered session key once m_nCode is 0

private:
    uint8_t client_key_[8];
    const ReplyLimits& limits_;
};

class CReceiver_logon final : public CInetReceiver, public ReceiverResult {
public:
    explicit CReceiver_logon(const ReplyLimits& limits) : limits_(limits) {}
    void Receive(CInetDown& down, qvp::CHttpFile& file) override;

private:
    const ReplyLimits& limits_;
};

class CReceiver_flist final : public CInetReceiver, public ReceiverResult {
public:
    explicit CReceiver_flist(const ReplyLimits& limits) : limits_(limits) {}
    void Receive(CInetDown& down, qvp::CHttpFile& file) override;
    std::vector<tag_FDCFileInfo> m_vFiles;

private:
    const ReplyLimits& limits_;
};

// Writes the file data to fd at its end and serves the record copy: progress, status 4 and the
// callbacks. The buffers it hands out through record->data are its own and live as long as it.
class CReceiver_fdown final : public CInetReceiver, public ReceiverResult {
public:
    CReceiver_fdown(int fd, tag_FDCDownLoadInfo* record, std::vector<FDCAckFunc> callbacks, int64_t most,
                    const ReplyLimits& limits);
    void Receive(CInetDown& down, qvp::CHttpFile& file) override;

    int64_t Received() const { return total_; }

private:
    enum class Sink { kFile, kFileAndBuffer, kBuffer };
    // Reads the body chunk by chunk; false when it ended on a stop, a failure or a bound.
    bool ReadChunks(CInetDown& down, qvp::CHttpFile& file, Sink sink);
    void Progress(CInetDown& down, int64_t announced);
    bool WriteAll(CInetDown& down, const unsigned char* bytes, size_t size);

    int fd_;
    tag_FDCDownLoadInfo* record_;
    std::vector<FDCAckFunc> callbacks_;
    int64_t most_;  // the most bytes the body may hold, -1 unbounded
    const ReplyLimits& limits_;
    int64_t total_ = 0;
    std::vector<unsigned char> buffer_;
    std::vector<unsigned char> inflated_;
};

struct ReplyLine;
// Reads one reply line (the body up to its first line feed) within limit into reply and result:
// true for code 0. No line, or one too long, is -1.
bool ReadReply(qvp::CHttpFile& file, size_t limit, ReceiverResult& result, ReplyLine& reply);

}  // namespace qvfetch
