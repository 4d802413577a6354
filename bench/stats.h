// Medians of repeated timings, with min and max, printed against a floor.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// Stays all zeros for an empty sample, so a `count` of 0 is what tells no timings from timings of
// zero.
struct Stats {
    double median = 0, min = 0, max = 0;
    std::size_t count = 0;
};

// Sorts its own copy, so the caller's timings keep their order.
inline Stats Summarise(std::vector<double> v) {
    Stats s;
    s.count = v.size();
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    const std::size_t n = v.size();
    // An even count takes the mean of the two middle values: 1, 2, 4, 9 gives (2 + 4) / 2 = 3,
    // while 1, 2, 9 gives 2.
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return s;
}

inline double MillisSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

inline double MicrosSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

inline void PrintHeader(const char* unit) {
    std::printf("  %-34s %9s %9s %9s %8s %8s %8s %4s\n", "", ("median " + std::string(unit)).c_str(),
                "min", "max", "x floor", "min x", "max x", "n");
}

inline void PrintRow(const std::string& name, const Stats& s, const Stats& floor) {
    // All three ratios divide by the floor's median: with 20 there, a max of 30 prints as 1.50. A
    // zero median is replaced by 1 to avoid dividing by zero.
    const double f = floor.median > 0 ? floor.median : 1;
    std::printf("  %-34s %9.2f %9.2f %9.2f %8.2f %8.2f %8.2f %4zu\n", name.c_str(), s.median, s.min,
                s.max, s.median / f, s.min / f, s.max / f, s.count);
}

}  // namespace bench
