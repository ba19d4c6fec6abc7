#pragma once

#include <functional>
#include <string>
#include <vector>

// Timings of a measured thing against its baseline, taken in pairs run one
// after the other (the order turning each pair, so drift and caches favour
// neither), after one untimed pair.
struct PairedRuns {
  std::vector<double> ours, baseline;  // one figure a pair, in the unit printed
  // Median of the pairs' ratios: it holds when the machine's speed drifts.
  double ratio() const;
};

// Runs `pairs` timed pairs of `ours` and `baseline`, each answering its
// figure, or a negative one when it failed (the runs then stop early).
PairedRuns runPairs(int pairs, const std::function<double()>& ours,
                    const std::function<double()>& baseline);

// Prints one line per side (median and spread, min to max) and one for the
// ratio beside `goal` (at most that many times the baseline).
void printPairs(const std::string& what, const std::string& oursName,
                const std::string& baselineName, const PairedRuns& runs, double goal,
                const char* unit = "ms");

double medianOf(std::vector<double> values);
