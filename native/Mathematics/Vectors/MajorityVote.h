#pragma once

// The majority vote of the neural clicker models: the mean of the two output
// vectors whose directions agree best.

#include <deque>
#include <vector>

// Only the first two values of each vector take part; a vector with fewer takes
// part in no pair. Returns two values, or none when no pair agrees (fewer than
// two usable vectors, or every dot product NaN).
std::vector<float> ComputeMajorityVote(const std::deque<std::vector<float>>& outputs);
