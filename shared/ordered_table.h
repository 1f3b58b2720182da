#pragma once
// An id-keyed table that is walked in insertion order, so that every rule that depends on the order
// of walking (nearest enemy ties, lightning victims, results) is the same run after run. A key set
// again keeps its place; a key removed and set again goes to the end.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

template <class K, class V>
class OrderedTable {
public:
    using Entry = std::pair<K, V>;

    /// The value under key, or null when there is none.
    V* find(const K& key) {
        auto it = locate(key);
        return it == entries_.end() ? nullptr : &it->second;
    }
    const V* find(const K& key) const { return const_cast<OrderedTable*>(this)->find(key); }
    bool contains(const K& key) const { return find(key) != nullptr; }

    /// The value under key, or a default-made V (a null pointer for pointer values).
    V get(const K& key) const {
        const V* v = find(key);
        return v ? *v : V{};
    }

    void set(const K& key, V value) {
        if (V* v = find(key)) {
            *v = std::move(value);
        } else {
            entries_.emplace_back(key, std::move(value));
        }
    }

    /// Removes the entry under key; a key not held does nothing.
    void erase(const K& key) {
        auto it = locate(key);
        if (it != entries_.end()) entries_.erase(it);
    }

    /// Empties the table; the table itself stays the same object.
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    /// A copy of the entries in walking order, to walk while callbacks may change the table.
    std::vector<Entry> snapshot() const { return entries_; }

    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    typename std::vector<Entry>::iterator locate(const K& key) {
        return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
    }
    std::vector<Entry> entries_;
};
