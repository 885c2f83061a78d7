// The "SF" frames of every quote-server connection: cutting a message into frames, finding
// frames in a received byte stream and joining their segments into whole messages.
// A QVPacketCache belongs to one connection and is fed by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/bbdata.h"
#include "base/pack_cache.h"
#include "base/spacket.h"
#include "base/core_export.h"

// Frame layout: magic, frame length, function number, sequence, segment, uncompressed length,
// logon id, service, then the NUL-terminated symbol and the payload piece.
inline constexpr uint16_t kFrameMagic = 0x4653;  // the bytes "S", "F"
inline constexpr unsigned kFrameFixedSize = 20;  // the header before the symbol text
inline constexpr unsigned kMaxFrameSize = 1460;
inline constexpr unsigned kMaxBroadcastFrameSize = 0xFC00;
inline constexpr uint8_t kLastSegmentBit = 0x80;
// Default bound on one reassembled message; the server could otherwise make us hold any amount.
inline constexpr uint32_t kDefaultMaxMessageSize = 64u << 20;

class QV_CORE_API QVPacketCache {
public:
    // The frame finder for "SF" frames.
    class CCache : public qvb::pack_cache {
    public:
        bool findheader(const void* data, unsigned length, unsigned& skip) override;
        bool checkpacket(const void* data, unsigned length, unsigned& packet_length) override;
    };

    QVPacketCache();
    ~QVPacketCache();
    QVPacketCache(const QVPacketCache&) = delete;
    QVPacketCache& operator=(const QVPacketCache&) = delete;

    // Appends received bytes; throws qvb::qv_except 1 when the buffer cannot grow.
    void AppendData(const void* data, unsigned length);
    // True when one whole message was taken out: message holds the joined payload and info the
    // header of its first frame. Call until it answers false. A message with a segment missing,
    // repeated or out of order, or passing the size cap, is dropped whole, through its last
    // frame, with one log line; nothing of it is handed out.
    bool GetPackage(qvb::bbdata_t& message, STPacketInfo& info);

    // Forgets the bytes of an unfinished frame and the message in hand (with a log line), as
    // when their connection ended: what a new connection sends is a stream of its own.
    void Reset();

    // A message whose payload would grow beyond this is dropped (with a log line).
    void SetMaxMessageSize(uint32_t bytes);
    uint32_t GetMaxMessageSize() const;

    // Cuts one message into frames of at most kMaxFrameSize bytes. False (and no frames) when
    // the symbol leaves no room for payload in a frame or holds a NUL byte.
    static bool ComposePackage(const STPacketInfo& info, const void* payload, unsigned length,
                               std::vector<qvb::bbdata_t>& frames);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The next transaction sequence of the process: 1 to 0x7FFFFFFF, never 0. Any thread.
QV_CORE_API unsigned QV_GetNewTXSeq();
// Makes the next QV_GetNewTXSeq answer follow `last` (for tests of the wrap).
QV_CORE_API void QV_SetTXSeqForTests(unsigned last);

// One frame of at most kMaxBroadcastFrameSize bytes, segment 0x81, uncompressed length and
// logon id 0. False when the message does not fit (or the symbol holds a NUL byte).
QV_CORE_API bool QV_bComposeBroadcastPackage(const STPacketInfo& info, const void* payload, unsigned length,
                                 qvb::bbdata_t& frame);
// Reads one broadcast frame; info keeps its uncompressed length and logon id.
QV_CORE_API bool QV_bParseBroadcastPackage(const void* data, unsigned length, STPacketInfo& info, qvb::bbdata_t& payload);
