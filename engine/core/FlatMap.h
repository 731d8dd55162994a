#pragma once
// A map kept as one sorted vector: no allocation per entry, and none at all once reserved. For the
// small, pointer-keyed tables of play code, where a node map would allocate on every insert.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace stampede::engine {

template <class K, class V> class FlatMap {
public:
    using value_type = std::pair<K, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    void reserve(size_t n) { items_.reserve(n); }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void clear() { items_.clear(); }

    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

    iterator find(const K& key) {
        auto it = LowerBound(key);
        return it != items_.end() && it->first == key ? it : items_.end();
    }
    const_iterator find(const K& key) const { return const_cast<FlatMap*>(this)->find(key); }
    bool contains(const K& key) const { return find(key) != end(); }

    V& operator[](const K& key) {
        auto it = LowerBound(key);
        if (it == items_.end() || it->first != key) it = items_.insert(it, value_type(key, V{}));
        return it->second;
    }
    iterator erase(iterator it) { return items_.erase(it); }
    size_t erase(const K& key) {
        auto it = find(key);
        if (it == items_.end()) return 0;
        items_.erase(it);
        return 1;
    }

private:
    iterator LowerBound(const K& key) {
        return std::lower_bound(items_.begin(), items_.end(), key,
                                [](const value_type& item, const K& k) { return item.first < k; });
    }
    std::vector<value_type> items_;
};

} // namespace stampede::engine
