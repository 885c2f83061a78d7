// Inflating payloads whose uncompressed length the peer announces, under a process-wide cap
// so that a peer cannot make us allocate whatever it names. Used by the received-message
// dispatch and the client operation log; any thread.
#pragma once

#include <cstdint>

#include "base/bbdata.h"
#include "feed/feed_export.h"

inline constexpr uint32_t kDefaultMaxUncompressedLength = 64u << 20;

// The largest announced uncompressed length accepted (64 MiB unless set).
QV_FEED_API uint32_t NM_GetMaxUncompressedLength();
QV_FEED_API void NM_SetMaxUncompressedLength(uint32_t bytes);

// Inflates `length` packed bytes into a block of `announced` bytes with zlib's uncompress.
// False when the announced length is above the cap or zlib reports anything but success
// (a block too small included); otherwise `out` holds the inflated bytes, as many as zlib
// produced.
QV_FEED_API bool NM_bInflate(const void* packed, uint32_t length, uint32_t announced, qvb::bbdata_t& out);
