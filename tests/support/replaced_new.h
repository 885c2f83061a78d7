// The replaceable global operator new and delete of a test program, plain, array and nothrow
// forms, all on malloc and free so that the sanitizers' allocator still sees and checks every
// block; the aligned forms stay the runtime's, which pairs them among themselves. Included by
// exactly one source of the program, which defines the two functions declared here.
#pragma once

#include <cstdlib>
#include <new>

namespace qvtest {

// A block of n bytes (n > 0) or std::bad_alloc.
void* ReplacedNew(std::size_t n);
// A block of n bytes (n > 0) or null.
void* ReplacedNewOrNull(std::size_t n) noexcept;

}  // namespace qvtest

void* operator new(std::size_t n) {
    return qvtest::ReplacedNew(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n) {
    return qvtest::ReplacedNew(n == 0 ? 1 : n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return qvtest::ReplacedNewOrNull(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return qvtest::ReplacedNewOrNull(n == 0 ? 1 : n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
