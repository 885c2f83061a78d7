// ref_ptr: a reference-counted handle to an object with a virtual destructor; events travel
// through the event queue in it. The count is interlocked; the object itself is not guarded.
// make_ref puts the count and the object in one allocation: a reader on another thread then
// misses the cache once per object instead of twice, and the last release frees once.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "base/qv_except.h"

namespace qvb {

template <class T>
class ref_ptr;

// A new U (by default T) made from args, with its count in the same block.
template <class T, class U = T, class... Args>
ref_ptr<T> make_ref(Args&&... args);

template <class T>
class ref_ptr {
public:
    ref_ptr() noexcept = default;
    // Takes a newly created object (count 1); a null pointer gives an empty handle.
    explicit ref_ptr(T* object) {
        if (object == nullptr) {
            return;
        }
        m_block = new (std::nothrow) block{{1}, false, object};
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
    // Where the count lives (null when empty), for a reader that asks for it ahead of its turn
    // without touching it; with make_ref the object follows in the same block.
    const void* control() const noexcept { return m_block; }

private:
    template <class B, class U, class... Args>
    friend ref_ptr<B> make_ref(Args&&... args);

    struct block {
        std::atomic<int32_t> refs;
        bool joint;  // made by make_ref: the object lives in this block's own storage
        T* object;
    };
    template <class U>
    struct joint_block {
        block head;
        alignas(U) unsigned char storage[sizeof(U)];
    };

    static void add_ref(block* b) noexcept {
        if (b != nullptr) {
            b->refs.fetch_add(1, std::memory_order_relaxed);
        }
    }

    static void release(block* b) noexcept {
        if (b == nullptr || b->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) {
            return;
        }
        if (b->joint) {
            b->object->~T();
            b->~block();
            ::operator delete(static_cast<void*>(b));
        } else {
            delete b->object;
            delete b;
        }
    }

    block* m_block = nullptr;
};

template <class T, class U, class... Args>
ref_ptr<T> make_ref(Args&&... args) {
    using joint = typename ref_ptr<T>::template joint_block<U>;
    static_assert(alignof(joint) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "over-aligned objects need their own block");
    void* raw = ::operator new(sizeof(joint), std::nothrow);
    if (raw == nullptr) {
        throw qv_except(QVE_NOMEMORY);
    }
    auto* j = static_cast<joint*>(raw);
    U* object = nullptr;
    try {
        object = new (j->storage) U(std::forward<Args>(args)...);
    } catch (...) {
        ::operator delete(raw);
        throw;
    }
    ref_ptr<T> out;
    // The block is the joint block's first member, so its address is the allocation's.
    out.m_block = new (&j->head) typename ref_ptr<T>::block{{1}, true, object};
    return out;
}

}  // namespace qvb
