// ref_ptr: a reference-counted handle to an object with a virtual destructor; events travel
// through the event queue in it. The count is interlocked; the object itself is not guarded.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>

#include "base/qv_except.h"

namespace qvb {

template <class T>
class ref_ptr {
public:
    ref_ptr() noexcept = default;
    // Takes a newly created object (count 1); a null pointer gives an empty handle.
    explicit ref_ptr(T* object) {
        if (object == nullptr) {
            return;
        }
        m_block = new (std::nothrow) block{{1}, object};
        if (m_block == nullptr) {
            delete object;
            throw qv_except(QVE_NOMEMORY);
        }
    }
    ref_ptr(const ref_ptr& other) noexcept : m_block(other.m_block) { add_ref(m_block); }
    ref_ptr(ref_ptr&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
    ref_ptr& operator=(const ref_ptr& other) noexcept {
        add_ref(other.m_block);
        release(m_block);
        m_block = other.m_block;
        return *this;
    }
    ref_ptr& operator=(ref_ptr&& other) noexcept {
        if (this != &other) {
            release(m_block);
            m_block = other.m_block;
            other.m_block = nullptr;
        }
        return *this;
    }
    ~ref_ptr() { release(m_block); }

    void reset() noexcept {
        release(m_block);
        m_block = nullptr;
    }

    T* get() const noexcept { return m_block ? m_block->object : nullptr; }
    T* operator->() const noexcept { return m_block->object; }
    T& operator*() const noexcept { return *m_block->object; }
    explicit operator bool() const noexcept { return m_block != nullptr; }

private:
    struct block {
        std::atomic<int32_t> refs;
        T* object;
    };

    static void add_ref(block* b) noexcept {
        if (b != nullptr) {
            b->refs.fetch_add(1, std::memory_order_relaxed);
        }
    }

    static void release(block* b) noexcept {
        if (b != nullptr && b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete b->object;
            delete b;
        }
    }

    block* m_block = nullptr;
};

}  // namespace qvb
