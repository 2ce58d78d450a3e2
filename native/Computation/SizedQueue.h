#pragma once

// A queue that keeps only its newest N items; the holder reads m_queue directly.

#include <cstddef>
#include <deque>
#include <utility>

namespace Tolva::Computation {

template <typename T, std::size_t N>
class SizedQueue {
    static_assert(N > 0, "a SizedQueue must hold at least one item");

public:
    SizedQueue() = default;

    void Push(T value)
    {
        m_queue.push_back(std::move(value));
        if (m_queue.size() > N)
            m_queue.pop_front();
    }

    // Releases the storage as well, not just the items.
    void Clear() { std::deque<T>().swap(m_queue); }

    std::deque<T> m_queue;
};

} // namespace Tolva::Computation
