#pragma once
// First-in first-out ring of values that also removes from the middle in order. Pools move copies
// between two of these on every spawn and return, so steady play never allocates once it has grown.
#include <cstddef>
#include <vector>

namespace stampede {

template <class T> class PoolQueue {
public:
    size_t Count() const { return count_; }
    bool empty() const { return count_ == 0; }

    void Enqueue(const T& value) {
        if (count_ == ring_.size()) Grow();
        ring_[(head_ + count_) % ring_.size()] = value;
        ++count_;
    }
    // Call only when not empty.
    T Dequeue() {
        T v = ring_[head_];
        ring_[head_] = T();
        head_ = (head_ + 1) % ring_.size();
        --count_;
        return v;
    }
    const T& Peek() const { return ring_[head_]; }
    // i-th entry from the front.
    const T& operator[](size_t i) const { return ring_[(head_ + i) % ring_.size()]; }

    // Removes the first entry equal to value; the others keep their order. False when absent.
    template <class U> bool Remove(const U& value) {
        for (size_t i = 0; i < count_; ++i) {
            if (!(ring_[(head_ + i) % ring_.size()] == value)) continue;
            for (size_t k = i; k + 1 < count_; ++k)
                ring_[(head_ + k) % ring_.size()] = ring_[(head_ + k + 1) % ring_.size()];
            ring_[(head_ + count_ - 1) % ring_.size()] = T();
            --count_;
            return true;
        }
        return false;
    }
    // Removes every entry the predicate picks, keeping the order of the rest; returns how many.
    template <class P> size_t RemoveIf(P pick) {
        size_t kept = 0, removed = 0;
        for (size_t i = 0; i < count_; ++i) {
            T& v = ring_[(head_ + i) % ring_.size()];
            if (pick(v)) {
                ++removed;
                continue;
            }
            if (kept != i) ring_[(head_ + kept) % ring_.size()] = v;
            ++kept;
        }
        for (size_t i = kept; i < count_; ++i)
            ring_[(head_ + i) % ring_.size()] = T();
        count_ = kept;
        return removed;
    }
    void Clear() {
        for (auto& v : ring_)
            v = T();
        head_ = 0;
        count_ = 0;
    }
    void Reserve(size_t n) {
        while (ring_.size() < n)
            Grow();
    }

private:
    void Grow() {
        std::vector<T> bigger(ring_.empty() ? 8 : ring_.size() * 2);
        for (size_t i = 0; i < count_; ++i)
            bigger[i] = ring_[(head_ + i) % ring_.size()];
        ring_.swap(bigger);
        head_ = 0;
    }
    std::vector<T> ring_;
    size_t head_ = 0;
    size_t count_ = 0;
};

} // namespace stampede
