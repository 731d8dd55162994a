#pragma once
// Parameterless multicast callback: invoking calls every attached target in the order attached.
#include <functional>
#include <vector>

namespace stampede {

class CustomDelegate {
public:
    CustomDelegate() = default;
    CustomDelegate(std::nullptr_t) {}
    template <class F, class = std::enable_if_t<std::is_invocable_v<F&>>> CustomDelegate(F f) { Add(std::move(f)); }

    void Add(std::function<void()> f) {
        if (f) targets_.push_back(std::move(f));
    }
    CustomDelegate& operator+=(std::function<void()> f) {
        Add(std::move(f));
        return *this;
    }
    void Clear() { targets_.clear(); }
    bool empty() const { return targets_.empty(); }
    explicit operator bool() const { return !targets_.empty(); }
    void operator()() const {
        // Copy: a target may change the list.
        auto copy = targets_;
        for (auto& f : copy) f();
    }
    void Invoke() const { (*this)(); }

private:
    std::vector<std::function<void()>> targets_;
};

} // namespace stampede
