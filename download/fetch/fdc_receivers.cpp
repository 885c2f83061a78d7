// The receivers of the file-download server's pages.
#include "download/fetch/internal/fdc_receivers.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/base64.h"
#include "base/des.h"
#include "download/fetch/internal/fdc_reply.h"
#include "platform/net/http_client.h"

namespace qvfetch {

namespace {

// Turns each response body of the file-download server into a result code with a message, and into
// a key, a file list or file data. CInetDown calls Receive once per request. Short replies go
// through ReadReply and ParseReplyLine, while file data runs through ReadChunks, which bounds,
// writes, copies and counts each chunk before Progress reports it. Failures travel by two routes:
// a refusal or bad format is kept in the receiver, a stop or failed write in the CInetDown. A code
// of 0 here therefore means success only when the request's own result is 0 too.
constexpr size_t kChunk = 16384;
constexpr size_t kListPiece = 4095;
// What a body without a Content-Length counts as for the percentage.
constexpr int64_t kUnknownLength = 4026531839LL;

}  // namespace

bool ReadReply(qvp::CHttpFile& file, size_t limit, ReceiverResult& result, ReplyLine& reply) {
    std::string text;
    // One byte more than the limit is asked for, so that a line that just fits can be told from
    // one that is too long: with a limit of 100, a text of 101 bytes is refused.
    if (!file.ReadString(text, limit + 1) || text.size() > limit) {
        result.Set(-1, kTextFormatError);
        return false;
    }
    reply = ParseReplyLine(text);
    result.Set(reply.code, reply.message);
    return reply.code == 0;
}

// The key is copied but the limits are kept by reference, so they must outlive the receiver.
CReceiver_default::CReceiver_default(const uint8_t client_key[8], const ReplyLimits& limits) : limits_(limits) {
    std::memcpy(client_key_, client_key, 8);
}

void CReceiver_default::Receive(CInetDown&, qvp::CHttpFile& file) {
    ReplyLine reply;
    if (!ReadReply(file, limits_.line, *this, reply)) {
        return;
    }
    qvb::bbdata_t key;
    // The session key is one DES block, so the payload must decode to exactly 8 bytes. Until that
    // holds m_key is not touched and stays zero.
    if (!qvb::base64::decode(reply.payload, key) || key.get_len() != 8) {
        Set(-3, kDataError);
        return;
    }
    qvb::des64x des;
    des.Setkey(client_key_);
    std::memcpy(m_key, key.get_ptr(), 8);
    des.Decrypt(m_key);
    Set(0, std::string());
}

void CReceiver_logon::Receive(CInetDown&, qvp::CHttpFile& file) {
    ReplyLine reply;
    // The return value is not needed: ReadReply has already stored the code and message in this
    // object.
    ReadReply(file, limits_.line, *this, reply);
}

void CReceiver_flist::Receive(CInetDown& down, qvp::CHttpFile& file) {
    std::string text;
    char piece[kListPiece];
    for (;;) {
        const int64_t n = file.Read(piece, sizeof piece);
        if (n <= 0) {
            if (n < 0) {
                return;  // the transfer's failure is the request's result
            }
            break;
        }
        // Tested before the append, so text never grows past the limit; a list of exactly
        // limits_.list bytes is still accepted.
        if (text.size() + static_cast<size_t>(n) > limits_.list) {
            Set(-1, kTextFormatError);
            return;
        }
        text.append(piece, static_cast<size_t>(n));
        down.Notify(11, static_cast<intptr_t>(text.size()));
    }
    ReplyLine reply = ParseReplyLine(text);
    if (reply.code != 0) {
        Set(reply.code, std::move(reply.message));
        return;
    }
    m_vFiles.clear();
    // On a bad entry the ones before it stay in m_vFiles, so the list is complete only when
    // m_nCode is 0.
    const int code = ParseFileList(reply.payload, m_vFiles);
    Set(code, code == 0 ? std::string() : std::string(kTextFormatError));
}

// The descriptor and the record are borrowed: both must stay valid through Receive, and fd is not
// closed here.
CReceiver_fdown::CReceiver_fdown(int fd, tag_FDCDownLoadInfo* record, std::vector<FDCAckFunc> callbacks,
                                 int64_t most, const ReplyLimits& limits)
    : fd_(fd), record_(record), callbacks_(std::move(callbacks)), most_(most), limits_(limits) {}

void CReceiver_fdown::Receive(CInetDown& down, qvp::CHttpFile& file) {
    std::string type = file.ContentType();
    // Lower-cased because the searches below are case-sensitive; searching for a part also accepts
    // parameters after the type.
    for (char& c : type) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const int64_t announced = file.ContentLength();
    if (type.find("application/octet-stream") != std::string::npos) {
        Sink sink = Sink::kFile;
        // A record length of -1 means the caller wants no copy in memory. Without an announced
        // length there is no size to allocate, so the data then goes to the file alone.
        if (announced >= 0 && record_->length != -1) {
            if (static_cast<uint64_t>(announced) > limits_.body || (most_ >= 0 && announced > most_)) {
                Set(-3, kDataError);
                return;
            }
            buffer_.assign(static_cast<size_t>(announced), 0);
            record_->data = buffer_.data();
            record_->length = static_cast<int32_t>(announced);
            sink = Sink::kFileAndBuffer;
        }
        ReadChunks(down, file, sink);
    } else if (type.find("application/compress-stream") != std::string::npos) {
        if (announced < 0) {
            Set(-1, "compress-stream not report uncompress length.");
            return;
        }
        if (announced < 4) {
            Set(-1, kDataError);
            return;
        }
        if (static_cast<uint64_t>(announced) > limits_.body) {
            Set(-3, kDataError);
            return;
        }
        buffer_.assign(static_cast<size_t>(announced), 0);
        record_->data = buffer_.data();
        record_->length = static_cast<int32_t>(announced);
        const int64_t most = most_;
        most_ = announced;  // the bound of what arrives; the inflated size is checked by the caller
        if (!ReadChunks(down, file, Sink::kBuffer)) {
            return;
        }
        most_ = most;
        // total_ is passed, not the announced length, because the body may have ended early and
        // the rest of buffer_ would be zeros.
        const int code = InflateCompressBody(buffer_.data(), static_cast<size_t>(total_), limits_.inflated, inflated_);
        buffer_.clear();
        buffer_.shrink_to_fit();
        // Freeing buffer_ left record_->data pointing at released memory, so it must be set anew
        // before a callback can see the record.
        record_->data = inflated_.empty() ? nullptr : inflated_.data();
        record_->length = static_cast<int32_t>(inflated_.size());
        if (code != 0) {
            record_->data = nullptr;
            Set(code, code == -2 ? kInflateError : kDataError);
            return;
        }
        if (most_ >= 0 && static_cast<int64_t>(inflated_.size()) > most_) {
            Set(-3, kDataError);
            return;
        }
        // A failed write needs no handling here: WriteAll leaves the cause in m_nReceiveFailure,
        // which the request returns.
        WriteAll(down, inflated_.data(), inflated_.size());
    } else if (type.find("text/plain") != std::string::npos) {
        ReplyLine reply;
        ReadReply(file, limits_.line, *this, reply);
    } else {
        Set(-1, "Response content type error");
    }
}

// Loops because write may take only part of the bytes. A write that takes nothing counts as a full
// disk, which also keeps the loop from spinning; on Linux ENOSPC is 28, giving 2000028.
bool CReceiver_fdown::WriteAll(CInetDown& down, const unsigned char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            down.m_nReceiveFailure = INETDOWN_FILE_ERROR + (n < 0 ? errno : ENOSPC);
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool CReceiver_fdown::ReadChunks(CInetDown& down, qvp::CHttpFile& file, Sink sink) {
    const int64_t announced = file.ContentLength();
    unsigned char chunk[kChunk];
    for (;;) {
        const int64_t n = file.Read(chunk, sizeof chunk);
        if (n < 0) {
            return false;  // the transfer's failure is the request's result
        }
        if (n == 0) {
            return true;
        }
        // The exchange consumes the request, so that one stop does not also end the next download.
        if (down.m_bStopRequest.exchange(false)) {
            down.m_bStopped = true;
            return false;
        }
        // Checked before writing, so no byte past the bound reaches the file. With most_ 20000 and
        // two full chunks, the first 16384 bytes are written and the second chunk is refused
        // whole.
        if (most_ >= 0 && total_ + n > most_) {
            Set(-3, kDataError);  // more than was asked for or listed
            return false;
        }
        if (sink != Sink::kBuffer && !WriteAll(down, chunk, static_cast<size_t>(n))) {
            return false;
        }
        if (sink != Sink::kFile && static_cast<size_t>(total_) < buffer_.size()) {
            const size_t room = buffer_.size() - static_cast<size_t>(total_);
            // total_ is still the offset of this chunk here, so it may be advanced only after the
            // copy. Bytes beyond the buffer are left out.
            std::memcpy(buffer_.data() + total_, chunk, std::min(room, static_cast<size_t>(n)));
        }
        total_ += n;
        Progress(down, announced);
    }
}

void CReceiver_fdown::Progress(CInetDown& down, int64_t announced) {
    down.Notify(11, static_cast<intptr_t>(total_));
    record_->status = FDC_STATUS_LOADING;
    const int64_t whole = announced >= 0 ? announced : kUnknownLength;
    // 50 of 200 bytes give 25. With an unknown length the first percent takes 40265319 bytes. A
    // length of 0 counts as 100, avoiding a division by zero, and a body longer than announced is
    // capped.
    const int64_t percent = whole > 0 ? std::min<int64_t>(total_ * 100 / whole, 100) : 100;
    // Callbacks run inside the read loop, so they are called only when the whole percentage
    // changes, not for every chunk.
    if (percent != record_->percent) {
        record_->percent = static_cast<uint8_t>(percent);
        for (FDCAckFunc ack : callbacks_) {
            if (ack != nullptr) {
                ack(record_);
            }
        }
    }
}

}  // namespace qvfetch
