#pragma once
// The identifiers of a queue's original order, read-only: a list of
// identifiers of its own, those of a list of entries, or those of a list of
// entries taken at the given positions. A queue made from a library-sized
// list names its order by that list's entries, and a restored one by where
// its entries stand in it, so neither copies an identifier for it. Compares
// by content, whichever it reads.

#include "library/queue_entry.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace sorvalind {

class IdentifierView {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string*;
        using reference = const std::string&;

        Iterator() = default;
        Iterator(const IdentifierView* view, std::size_t index) : view_(view), index_(index) {}
        reference operator*() const { return (*view_)[index_]; }
        pointer operator->() const { return &(*view_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++index_;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }

    private:
        const IdentifierView* view_ = nullptr;
        std::size_t index_ = 0;
    };
    using iterator = Iterator;
    using const_iterator = Iterator;
    using value_type = std::string;

    IdentifierView() = default;
    explicit IdentifierView(std::span<const std::string> identifiers) : identifiers_(identifiers) {}
    explicit IdentifierView(std::span<const QueueEntry> entries) : entries_(entries) {}
    // Each position an index into `entries`.
    IdentifierView(std::span<const QueueEntry> entries, std::span<const std::uint32_t> positions)
        : entries_(entries), positions_(positions) {}

    std::size_t size() const noexcept {
        return identifiers_.size() + (positions_.empty() ? entries_.size() : positions_.size());
    }
    bool empty() const noexcept { return size() == 0; }
    const std::string& operator[](std::size_t index) const {
        if (!positions_.empty()) return entries_[positions_[index]].id;
        return entries_.empty() ? identifiers_[index] : entries_[index].id;
    }
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size()); }
    std::vector<std::string> toVector() const { return std::vector<std::string>(begin(), end()); }

    friend bool operator==(const IdentifierView& a, const IdentifierView& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator==(const IdentifierView& a, const std::vector<std::string>& b) {
        return a == IdentifierView(std::span<const std::string>(b));
    }

private:
    std::span<const std::string> identifiers_;
    std::span<const QueueEntry> entries_;
    std::span<const std::uint32_t> positions_;
};

} // namespace sorvalind
