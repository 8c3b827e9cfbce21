#pragma once
// Side-by-side timing that a drifting machine cannot tilt: each round runs
// every side for the same number of calls, in an order shuffled afresh, so a
// change of load or disk speed falls on all sides alike; the ratio is taken
// round by round and printed as its median with its spread.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace citydrive::bench {

struct Side {
    std::string name;
    std::function<void()> call;
};

// Seconds a call, one entry a round, for each side in the order given.
using RoundTimes = std::vector<std::vector<double>>;

inline RoundTimes Interleave(const std::vector<Side>& sides, int rounds, int calls) {
    RoundTimes times(sides.size());
    std::vector<std::size_t> order(sides.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::mt19937_64 shuffle{std::random_device{}()};
    for (int round = 0; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), shuffle);
        for (std::size_t side : order) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < calls; ++i) {
                sides[side].call();
            }
            const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
            times[side].push_back(spent.count() / calls);
        }
    }
    return times;
}

struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
};

inline Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

// "label: 1.04x median (0.97x to 1.21x over 15 rounds); ours 61.2 us, plain 58.8 us"
inline void PrintRatio(const std::string& label, const std::vector<double>& ours,
                       const std::vector<double>& plain) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.size() && i < plain.size(); ++i) {
        if (plain[i] > 0) {
            ratios.push_back(ours[i] / plain[i]);
        }
    }
    const Spread ratio = SpreadOf(ratios);
    const Spread a = SpreadOf(ours);
    const Spread b = SpreadOf(plain);
    std::printf(
        "%s: %.2fx median (%.2fx to %.2fx over %zu interleaved rounds); "
        "%.2f us (%.2f to %.2f) against %.2f us (%.2f to %.2f) a call\n",
        label.c_str(), ratio.median, ratio.low, ratio.high, ratios.size(), a.median * 1e6,
        a.low * 1e6, a.high * 1e6, b.median * 1e6, b.low * 1e6, b.high * 1e6);
}

}  // namespace citydrive::bench
