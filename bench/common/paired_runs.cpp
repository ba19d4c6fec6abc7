#include "bench/common/paired_runs.h"

#include <algorithm>
#include <cstdio>

double medianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double PairedRuns::ratio() const {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < ours.size() && i < baseline.size(); ++i)
    if (baseline[i] > 0) ratios.push_back(ours[i] / baseline[i]);
  return medianOf(ratios);
}

PairedRuns runPairs(int pairs, const std::function<double()>& ours,
                    const std::function<double()>& baseline) {
  PairedRuns runs;
  for (int i = -1; i < pairs; ++i) {
    double a = 0, b = 0;
    if (i % 2 == 0) {
      a = ours();
      b = baseline();
    } else {
      b = baseline();
      a = ours();
    }
    if (a < 0 || b < 0) break;
    if (i < 0) continue;
    runs.ours.push_back(a);
    runs.baseline.push_back(b);
  }
  return runs;
}

void printPairs(const std::string& what, const std::string& oursName,
                const std::string& baselineName, const PairedRuns& runs, double goal,
                const char* unit) {
  auto side = [unit](const std::string& name, const std::vector<double>& values) {
    if (values.empty()) return;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::printf("    %-34s median %10.3f %s   spread %.3f to %.3f\n", name.c_str(),
                medianOf(values), unit, *low, *high);
  };
  std::printf("  %s, %zu pairs\n", what.c_str(), runs.ours.size());
  side(oursName, runs.ours);
  side(baselineName, runs.baseline);
  const double ratio = runs.ratio();
  std::printf("    ratio (median of pairs)            %10.2f x   goal: within %.2f x   %s\n", ratio,
              goal,
              runs.ours.empty() ? "NOT RUN"
              : ratio <= goal   ? "met"
                                : "NOT MET");
}
