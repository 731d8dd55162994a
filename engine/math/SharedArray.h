#pragma once
// An immutable array shared by its copies: one allocation holds the count, the reference count and the
// elements, and a copy only counts one more holder. Curves and gradients are copied with every copy of
// a template, and their keys never change once built; a change builds a new array, so the others keep
// theirs. Not for sharing across threads (plain counter).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>

namespace stampede::engine {

template <class T> class SharedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    SharedArray() = default;
    explicit SharedArray(std::span<const T> items) {
        if (items.empty()) return;
        void* mem = ::operator new(Offset() + items.size() * sizeof(T));
        block_ = new (mem) Block{1, uint32_t(items.size())};
        std::memcpy(static_cast<void*>(Data()), items.data(), items.size() * sizeof(T));
    }
    SharedArray(const SharedArray& o) noexcept : block_(o.block_) {
        if (block_) ++block_->refs;
    }
    SharedArray(SharedArray&& o) noexcept : block_(o.block_) { o.block_ = nullptr; }
    SharedArray& operator=(const SharedArray& o) noexcept {
        Block* b = o.block_; // read first: o may be this
        if (b) ++b->refs;
        Release();
        block_ = b;
        return *this;
    }
    SharedArray& operator=(SharedArray&& o) noexcept {
        if (this != &o) {
            Release();
            block_ = o.block_;
            o.block_ = nullptr;
        }
        return *this;
    }
    ~SharedArray() { Release(); }

    std::span<const T> span() const { return block_ ? std::span<const T>(Data(), block_->size) : std::span<const T>(); }
    size_t size() const { return block_ ? block_->size : 0; }
    bool empty() const { return !block_; }
    // Holders of this array (0 when empty): for tests of the sharing.
    uint32_t holders() const { return block_ ? block_->refs : 0; }
    bool SharesWith(const SharedArray& o) const { return block_ && block_ == o.block_; }

    bool operator==(const SharedArray& o) const {
        if (block_ == o.block_) return true;
        auto a = span(), b = o.span();
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!(a[i] == b[i])) return false;
        return true;
    }

private:
    struct Block {
        uint32_t refs;
        uint32_t size;
    };
    static constexpr size_t Offset() { return (sizeof(Block) + alignof(T) - 1) / alignof(T) * alignof(T); }
    T* Data() const { return reinterpret_cast<T*>(reinterpret_cast<std::byte*>(block_) + Offset()); }
    void Release() {
        if (block_ && --block_->refs == 0) Delete(block_);
        block_ = nullptr;
    }
    // Out of line: seeing the delete inlined next to another holder's count, GCC warns of a use after free.
    [[gnu::noinline]] static void Delete(Block* b) { ::operator delete(static_cast<void*>(b)); }
    Block* block_ = nullptr;
};

} // namespace stampede::engine
