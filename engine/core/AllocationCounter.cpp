/*
 * Replaces the global allocation operators so that each plain, array or no-throw new adds one to a
 * shared counter before calling malloc. Count reads that counter; under a sanitizer the operators
 * are left out and it answers 0.
 */
#include "engine/core/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace stampede::engine {

namespace {
// Constant-initialized, so allocations made by static constructors before main are counted too.
std::atomic<uint64_t> g_allocations{0};
} // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
uint64_t AllocationCounter::Count() {
    return 0;
}
bool AllocationCounter::Available() {
    return false;
}
#else
uint64_t AllocationCounter::Count() {
    // Relaxed order suffices: the number stands alone and orders no other memory.
    return g_allocations.load(std::memory_order_relaxed);
}
bool AllocationCounter::Available() {
    return true;
}
#endif

} // namespace stampede::engine

// The program's one replacement of the allocation operators: every plain, array and no-throw form,
// paired with free (a sanitizer brings its own and is left alone). Aligned forms stay the library's.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {
// A request for 0 bytes asks for 1, because malloc(0) may return null and operator new would take
// that for failure. Failed attempts are counted too.
void* Allocate(std::size_t n) noexcept {
    stampede::engine::g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
} // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = Allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return Allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return Allocate(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
// The size is ignored since free needs just the pointer.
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
#pragma GCC diagnostic pop
#endif
