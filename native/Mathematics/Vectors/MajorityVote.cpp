/*
 * Finds the pair of outputs whose first two components have the largest dot product, and returns
 * the mean of those two components. Vectors shorter than two are skipped, and with fewer than two
 * usable vectors the result is empty.
 */
#include "MajorityVote.h"

#include <cstddef>
#include <limits>

std::vector<float> ComputeMajorityVote(const std::deque<std::vector<float>>& outputs)
{
    float best = std::numeric_limits<float>::lowest();
    const std::vector<float>* first = nullptr;
    const std::vector<float>* second = nullptr;
    const std::size_t n = outputs.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const std::vector<float>& a = outputs[i];
        if (a.size() < 2) {
            continue;
        }
        for (std::size_t j = i + 1; j < n; ++j) {
            const std::vector<float>& b = outputs[j];
            if (b.size() < 2) {
                continue;
            }
            // Only the first two components count. Example: (1, 0) and (0.8, 0.2) give 0.8.
            const float d = a[0] * b[0] + a[1] * b[1];
            // Strictly greater: on a tie the earlier pair stays chosen.
            if (d > best) {
                best = d;
                first = &a;
                second = &b;
            }
        }
    }
    if (first == nullptr) {
        return {};
    }
    // The result always has exactly two elements, whatever the inputs' lengths.
    return {((*first)[0] + (*second)[0]) * 0.5f, ((*first)[1] + (*second)[1]) * 0.5f};
}
