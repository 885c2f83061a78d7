// bbdata_t: the reference-counted byte buffer that packets, record sets and encodings travel in.
// Copies share one block with no copy-on-write; only the count is thread-safe, not the bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/qv_except.h"
#include "base/core_export.h"

namespace qvb {

class QV_CORE_API bbdata_t {
public:
    bbdata_t() noexcept = default;
    // n zero bytes (n = 0 gives a block of length 0, not an empty handle).
    explicit bbdata_t(uint32_t n) : m_block(new_block(n)) {}
    // A new block holding a copy of the n bytes at p.
    bbdata_t(const void* p, uint32_t n) : m_block(new_block(n, false)) {
        if (n != 0) {
            std::memcpy(m_block->bytes, p, n);
        }
    }
    bbdata_t(const bbdata_t& other) noexcept : m_block(other.m_block) { add_ref(m_block); }
    bbdata_t(bbdata_t&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
    bbdata_t& operator=(const bbdata_t& other) noexcept {
        add_ref(other.m_block);
        release(m_block);
        m_block = other.m_block;
        return *this;
    }
    bbdata_t& operator=(bbdata_t&& other) noexcept {
        if (this != &other) {
            release(m_block);
            m_block = other.m_block;
            other.m_block = nullptr;
        }
        return *this;
    }
    ~bbdata_t() { release(m_block); }

    // Drops this handle's block and, for n > 0, takes a new one holding a copy of p[0..n).
    // The copy is made first, so p may point into the block being dropped.
    void assign(const void* p, uint32_t n) {
        block* fresh = nullptr;
        if (n != 0) {
            fresh = new_block(n, false);
            std::memcpy(fresh->bytes, p, n);
        }
        release(m_block);
        m_block = fresh;
    }

    // Changes the length in place: every handle sharing the block sees the new bytes.
    void resize(uint32_t n) {
        if (m_block == nullptr) {
            m_block = new_block(n);
            return;
        }
        if (m_block->len == n) {
            return;
        }
        uint8_t* bytes = new_bytes(n, false);
        uint32_t keep = n < m_block->len ? n : m_block->len;
        if (keep != 0) {
            std::memcpy(bytes, m_block->bytes, keep);
        }
        if (n > keep) {
            std::memset(bytes + keep, 0, n - keep);
        }
        std::free(m_block->bytes);
        m_block->bytes = bytes;
        m_block->len = n;
    }

    uint8_t* get_ptr() const noexcept { return m_block ? m_block->bytes : nullptr; }
    uint32_t get_len() const noexcept { return m_block ? m_block->len : 0; }

private:
    struct block {
        std::atomic<int32_t> refs;
        uint8_t* bytes;  // C heap; null when len is 0
        uint32_t len;
    };

    // Bytes that are about to be overwritten whole skip the zero fill: for large messages
    // it is a full extra pass over memory.
    static uint8_t* new_bytes(uint32_t n, bool zero = true) {
        if (n == 0) {
            return nullptr;
        }
        void* bytes = zero ? std::calloc(n, 1) : std::malloc(n);
        if (bytes == nullptr) {
            throw qv_except(QVE_NOMEMORY);
        }
        return static_cast<uint8_t*>(bytes);
    }

    static block* new_block(uint32_t n, bool zero = true) {
        uint8_t* bytes = new_bytes(n, zero);
        block* b = new (std::nothrow) block{{1}, bytes, n};
        if (b == nullptr) {
            std::free(bytes);
            throw qv_except(QVE_NOMEMORY);
        }
        return b;
    }

    static void add_ref(block* b) noexcept {
        if (b != nullptr) {
            b->refs.fetch_add(1, std::memory_order_relaxed);
        }
    }

    static void release(block* b) noexcept {
        if (b != nullptr && b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::free(b->bytes);
            delete b;
        }
    }

    block* m_block = nullptr;
};

}  // namespace qvb
