// "SF" framing: composing frames, the frame finder and the segment reassembly.
#include "base/framing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "base/core_log.h"
#include "base/lock.h"
#include "base/qv_except.h"

namespace {

constexpr unsigned kOffLength = 2;
constexpr unsigned kOffFunction = 4;
constexpr unsigned kOffSeq = 6;
constexpr unsigned kOffSegment = 10;
constexpr unsigned kOffUncompressed = 11;
constexpr unsigned kOffLogon = 15;
constexpr unsigned kOffService = 19;
constexpr unsigned kOffSymbol = 20;
constexpr uint8_t kSegmentMask = 0x7F;

uint16_t load_u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t load_u32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void store_u16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void store_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

uint8_t next_segment(uint8_t s) {
    return s == 127 ? 0 : static_cast<uint8_t>(s + 1);
}

// Writes the header and symbol of a frame of frame_len bytes; answers where the payload goes.
uint8_t* write_header(uint8_t* f, unsigned frame_len, const STPacketInfo& info, uint8_t segment,
                      uint32_t uncompressed, uint32_t logon) {
    store_u16(f, kFrameMagic);
    store_u16(f + kOffLength, static_cast<uint16_t>(frame_len));
    store_u16(f + kOffFunction, info.function_no);
    store_u32(f + kOffSeq, info.tx_seq);
    f[kOffSegment] = segment;
    store_u32(f + kOffUncompressed, uncompressed);
    store_u32(f + kOffLogon, logon);
    f[kOffService] = info.service_id;
    std::memcpy(f + kOffSymbol, info.symbol_id.data(), info.symbol_id.size());
    f[kOffSymbol + info.symbol_id.size()] = 0;
    return f + kOffSymbol + info.symbol_id.size() + 1;
}

// A NUL inside the symbol would end it early on the receiving side and shift the payload.
bool symbol_fits_frame(const std::string& symbol) {
    return symbol.find('\0') == std::string::npos;
}

// The frame's fixed fields; the symbol ends at `nul`.
void read_header(const uint8_t* f, const uint8_t* nul, STPacketInfo& info) {
    info.function_no = load_u16(f + kOffFunction);
    info.tx_seq = load_u32(f + kOffSeq);
    info.uncompressed_len = load_u32(f + kOffUncompressed);
    info.logon_id = load_u32(f + kOffLogon);
    info.service_id = f[kOffService];
    info.symbol_id.assign(reinterpret_cast<const char*>(f + kOffSymbol), reinterpret_cast<const char*>(nul));
}

}  // namespace

// ---- frame finder ----

bool QVPacketCache::CCache::findheader(const void* data, unsigned length, unsigned& skip) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (length >= 2) {
        const uint8_t* s = p;
        const uint8_t* last = p + length - 1;  // an "S" here cannot be followed by "F" yet
        while (s < last && (s = static_cast<const uint8_t*>(std::memchr(s, 'S', last - s))) != nullptr) {
            if (s[1] == 'F') {
                skip = static_cast<unsigned>(s - p);
                return true;
            }
            ++s;
        }
    }
    skip = length < 2 ? 0 : length - 1;
    return false;
}

bool QVPacketCache::CCache::checkpacket(const void* data, unsigned length, unsigned& packet_length) {
    packet_length = 0;
    if (length < kOffSymbol + 1) {
        return false;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    const void* nul = std::memchr(p + kOffSymbol, 0, length - kOffSymbol);
    const unsigned nul_pos =
        nul != nullptr ? static_cast<unsigned>(static_cast<const uint8_t*>(nul) - p) : length;
    const unsigned frame_len = load_u16(p + kOffLength);
    if (frame_len < nul_pos + 1 || frame_len > kMaxFrameSize) {
        packet_length = 4;
        return false;
    }
    if (nul == nullptr || length < frame_len) {
        return false;
    }
    packet_length = frame_len;
    return true;
}

// ---- reassembly ----

// The payload of a message being assembled, in one contiguous C-heap block that doubles as it
// fills (a large block grows by remapping, not by copying) and is kept for the next message
// unless it grew beyond kKeptCapacity. Handing the message out is then one plain copy.
class PayloadStaging {
public:
    static constexpr size_t kFirstCapacity = 64 * 1024;
    static constexpr size_t kKeptCapacity = 1024 * 1024;

    PayloadStaging() = default;
    PayloadStaging(const PayloadStaging&) = delete;
    PayloadStaging& operator=(const PayloadStaging&) = delete;
    ~PayloadStaging() { std::free(bytes_); }

    size_t size() const { return size_; }

    // Throws qv_except QVE_NOMEMORY when the block cannot grow (the bytes so far are kept).
    void append(const uint8_t* p, size_t n) {
        if (n == 0) {
            return;  // the block may not exist yet
        }
        if (n > capacity_ - size_) {
            grow(size_ + n);
        }
        std::memcpy(bytes_ + size_, p, n);
        size_ += n;
    }

    // The joined payload as one new buffer.
    qvb::bbdata_t take() const { return qvb::bbdata_t(bytes_, static_cast<uint32_t>(size_)); }

    void clear() {
        size_ = 0;
        if (capacity_ > kKeptCapacity) {
            std::free(bytes_);
            bytes_ = nullptr;
            capacity_ = 0;
        }
    }

private:
    void grow(size_t needed) {
        size_t capacity = capacity_ == 0 ? kFirstCapacity : capacity_;
        while (capacity < needed) {
            capacity *= 2;
        }
        void* p = std::realloc(bytes_, capacity);
        if (p == nullptr) {
            throw qvb::qv_except(qvb::QVE_NOMEMORY);
        }
        bytes_ = static_cast<uint8_t*>(p);
        capacity_ = capacity;
    }

    uint8_t* bytes_ = nullptr;  // C heap, owned
    size_t capacity_ = 0;
    size_t size_ = 0;
};

// Why a message was lost, for its log line.
enum class LossReason : uint8_t {
    kFirstMissing,    // a frame other than segment 1 began the sequence
    kSegmentSkipped,  // segment `got` arrived where `due` was expected
    kTooLarge,        // the payload would pass the size cap
    kCutOff,          // a frame of sequence `got` arrived before the last frame
    kUnfinished,      // the connection's cache went away mid-message
};

// Owned by the QVPacketCache; touched only by the thread that feeds it.
//
// Segment numbers repeat every 128 frames, so neither "segment 1" nor "expected segment 1"
// tells where a message starts: the first frame is `kept == 0`, and a damaged message is
// `lost` until its own last frame, so no later segment 1 of it can restart assembly.
struct QVPacketCache::State {
    CCache finder;
    uint32_t max_message = kDefaultMaxMessageSize;

    bool assembling = false;  // a sequence is recorded (any u32 value, 0xFFFFFFFF included)
    uint32_t seq = 0;
    // The message being assembled: frames kept, header of its first frame, payload so far.
    uint32_t kept = 0;
    uint8_t next_segment = 1;
    STPacketInfo first;
    PayloadStaging payload;

    // The recorded sequence's message is lost: its frames are dropped through its last one.
    bool lost = false;
    uint32_t lost_frames = 0;
    LossReason lost_reason = LossReason::kFirstMissing;
    uint32_t lost_got = 0;
    uint32_t lost_due = 0;
    STPacketInfo lost_info;  // function, service and symbol for the log line

    void start(uint32_t new_seq) {
        assembling = true;
        seq = new_seq;
        kept = 0;
        next_segment = 1;
        lost = false;
    }

    void finish() {
        payload.clear();
        assembling = false;
        kept = 0;
        next_segment = 1;
        lost = false;
    }

    // Drops what was kept of the current message and every later frame of it; `f` is the
    // frame that showed the damage and counts as dropped.
    void lose(const uint8_t* f, const uint8_t* nul, LossReason reason, uint32_t got, uint32_t due) {
        if (kept > 0) {
            lost_info = first;
        } else {
            read_header(f, nul, lost_info);
        }
        lost = true;
        lost_frames = kept + 1;
        lost_reason = reason;
        lost_got = got;
        lost_due = due;
        kept = 0;
        payload.clear();
    }

    // Ends whatever the recorded sequence held without delivering it, with one log line.
    void abandon(LossReason reason, uint32_t got) {
        if (!lost && kept > 0) {
            lost_info = first;
            lost_frames = kept;
            lost_reason = reason;
            lost_got = got;
            lost = true;
        }
        if (lost) {
            log_loss();
        }
        finish();
    }

    void log_loss() const {
        char why[64];
        switch (lost_reason) {
            case LossReason::kFirstMissing:
                std::snprintf(why, sizeof why, "lacks its first frame");
                break;
            case LossReason::kSegmentSkipped:
                std::snprintf(why, sizeof why, "has segment %u where %u was due", lost_got, lost_due);
                break;
            case LossReason::kTooLarge:
                std::snprintf(why, sizeof why, "exceeds %u bytes", lost_got);
                break;
            case LossReason::kCutOff:
                std::snprintf(why, sizeof why, "was cut off by seq %u", lost_got);
                break;
            case LossReason::kUnfinished:
                std::snprintf(why, sizeof why, "was left unfinished");
                break;
        }
        QVCoreLog().Warn("(%s.%02X framing: message func %u seq %u %s, dropped (%u frames)",
                         lost_info.symbol_id.c_str(), lost_info.service_id, unsigned{lost_info.function_no},
                         seq, why, lost_frames);
    }
};

QVPacketCache::QVPacketCache() : state_(std::make_unique<State>()) {}

QVPacketCache::~QVPacketCache() {
    try {
        if (state_->assembling) {
            state_->abandon(LossReason::kUnfinished, 0);
        }
    } catch (...) {
        // A log line is not worth an exception out of a destructor.
    }
}

void QVPacketCache::AppendData(const void* data, unsigned length) {
    state_->finder.insertdata(data, length);
}

void QVPacketCache::Reset() {
    State& st = *state_;
    if (st.assembling) {
        st.abandon(LossReason::kUnfinished, 0);
    }
    if (st.finder.pending() > 0) {
        QVCoreLog().Warn("framing: %u bytes of an unfinished frame dropped", st.finder.pending());
    }
    st.finder.clear();
}

void QVPacketCache::SetMaxMessageSize(uint32_t bytes) {
    state_->max_message = bytes;
}

uint32_t QVPacketCache::GetMaxMessageSize() const {
    return state_->max_message;
}

bool QVPacketCache::GetPackage(qvb::bbdata_t& message, STPacketInfo& info) {
    State& st = *state_;
    for (;;) {
        unsigned frame_len = 0;
        const auto* f = static_cast<const uint8_t*>(st.finder.getpacket(frame_len));
        if (f == nullptr) {
            if (frame_len == qvb::pack_cache::kCallAgain) {
                continue;
            }
            return false;
        }
        const uint32_t seq = load_u32(f + kOffSeq);
        const uint8_t segment_byte = f[kOffSegment];
        const uint8_t segment = segment_byte & kSegmentMask;
        const bool last = (segment_byte & kLastSegmentBit) != 0;

        if (st.assembling && seq != st.seq) {
            st.abandon(LossReason::kCutOff, seq);
        }
        if (!st.assembling) {
            st.start(seq);
        }
        if (st.lost) {
            ++st.lost_frames;
            if (last) {
                st.log_loss();
                st.finish();
            }
            continue;
        }

        // The finder guarantees a NUL inside the frame behind the fixed header.
        const auto* nul = static_cast<const uint8_t*>(std::memchr(f + kOffSymbol, 0, frame_len - kOffSymbol));
        const uint8_t* piece = nul + 1;
        const unsigned piece_len = static_cast<unsigned>(f + frame_len - piece);

        if (segment != st.next_segment) {
            st.lose(f, nul, st.kept == 0 ? LossReason::kFirstMissing : LossReason::kSegmentSkipped, segment,
                    st.next_segment);
        } else if (uint64_t{st.payload.size()} + piece_len > st.max_message) {
            st.lose(f, nul, LossReason::kTooLarge, st.max_message, 0);
        }
        if (st.lost) {
            if (last) {
                st.log_loss();
                st.finish();
            }
            continue;
        }

        if (st.kept == 0) {
            read_header(f, nul, st.first);
            if (last) {
                // One-frame message: straight from the receive buffer, no staging copy.
                message = qvb::bbdata_t(piece, piece_len);
                info = st.first;
                st.finish();
                return true;
            }
        }
        st.payload.append(piece, piece_len);
        ++st.kept;
        st.next_segment = next_segment(st.next_segment);
        if (last) {
            message = st.payload.take();
            info = st.first;
            st.finish();
            return true;
        }
    }
}

// ---- composing ----

bool QVPacketCache::ComposePackage(const STPacketInfo& info, const void* payload, unsigned length,
                                   std::vector<qvb::bbdata_t>& frames) {
    frames.clear();
    const size_t h = kOffSymbol + info.symbol_id.size() + 1;
    if (h >= kMaxFrameSize || !symbol_fits_frame(info.symbol_id)) {
        QVCoreLog().Warn("(%s.%02X framing: symbol of %zu bytes cannot be framed, message func %u refused",
                         info.symbol_id.c_str(), info.service_id, info.symbol_id.size(),
                         unsigned{info.function_no});
        return false;
    }
    const auto* src = static_cast<const uint8_t*>(payload);
    const unsigned room = static_cast<unsigned>(kMaxFrameSize - h);
    frames.reserve(length / room + 1);
    unsigned rest = length;
    uint8_t segment = 1;
    do {
        const unsigned piece = rest <= room ? rest : room;
        const bool last = piece == rest;
        const unsigned frame_len = static_cast<unsigned>(h) + piece;
        qvb::bbdata_t frame(frame_len);
        uint8_t* body = write_header(frame.get_ptr(), frame_len, info,
                                     static_cast<uint8_t>(segment | (last ? kLastSegmentBit : 0)),
                                     info.uncompressed_len, info.logon_id);
        if (piece > 0) {
            std::memcpy(body, src, piece);
        }
        frames.push_back(frame);
        src += piece;
        rest -= piece;
        segment = next_segment(segment);
    } while (rest > 0);
    return true;
}

// ---- transaction sequence ----

namespace {
qvb::CriticalSection& tx_lock() {
    static qvb::CriticalSection lock(1024);
    return lock;
}
unsigned g_tx_seq = 0;  // guarded by tx_lock()
}  // namespace

unsigned QV_GetNewTXSeq() {
    qvb::ScopedLock guard(tx_lock());
    g_tx_seq = g_tx_seq >= 0x7FFFFFFF ? 1 : g_tx_seq + 1;
    return g_tx_seq;
}

void QV_SetTXSeqForTests(unsigned last) {
    qvb::ScopedLock guard(tx_lock());
    g_tx_seq = last;
}

// ---- broadcast form ----

bool QV_bComposeBroadcastPackage(const STPacketInfo& info, const void* payload, unsigned length,
                                 qvb::bbdata_t& frame) {
    frame = qvb::bbdata_t();
    const uint64_t total = uint64_t{kOffSymbol} + info.symbol_id.size() + 1 + length;
    if (total > kMaxBroadcastFrameSize || !symbol_fits_frame(info.symbol_id)) {
        return false;
    }
    frame = qvb::bbdata_t(static_cast<unsigned>(total));
    uint8_t* body = write_header(frame.get_ptr(), static_cast<unsigned>(total), info,
                                 static_cast<uint8_t>(1 | kLastSegmentBit), 0, 0);
    if (length > 0) {
        std::memcpy(body, payload, length);
    }
    return true;
}

bool QV_bParseBroadcastPackage(const void* data, unsigned length, STPacketInfo& info,
                               qvb::bbdata_t& payload) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (p == nullptr || length < kOffSymbol + 1 || load_u16(p) != kFrameMagic) {
        return false;
    }
    const auto* nul = static_cast<const uint8_t*>(std::memchr(p + kOffSymbol, 0, length - kOffSymbol));
    if (nul == nullptr) {
        return false;
    }
    const unsigned nul_pos = static_cast<unsigned>(nul - p);
    const unsigned frame_len = load_u16(p + kOffLength);
    if (frame_len < nul_pos + 1 || frame_len > kMaxBroadcastFrameSize || length < frame_len) {
        return false;
    }
    info.function_no = load_u16(p + kOffFunction);
    info.tx_seq = load_u32(p + kOffSeq);
    info.service_id = p[kOffService];
    info.symbol_id.assign(reinterpret_cast<const char*>(p + kOffSymbol), reinterpret_cast<const char*>(nul));
    payload = qvb::bbdata_t(nul + 1, frame_len - (nul_pos + 1));
    return true;
}
