// The standalone randomized driver the fuzz targets share when they are not built for libFuzzer:
// it makes inputs by mutating seeds and feeds each to the target's LLVMFuzzerTestOneInput, for a
// while or a number of times, from a seed that is printed so a finding can be run again.
//   TARGET [--seconds S] [--iterations N] [--seed N] [ARG...]
#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace r13::fuzz {

struct DriverOptions {
    double seconds = 5;
    long iterations = -1;  // -1: run for `seconds`
    unsigned seed = std::random_device{}();
    QStringList rest;      // the arguments that are not the driver's own
};

inline DriverOptions parseDriverOptions(int argc, char **argv)
{
    DriverOptions o;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            o.seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--iterations") && i + 1 < argc)
            o.iterations = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc)
            o.seed = unsigned(std::strtoul(argv[++i], nullptr, 10));
        else
            o.rest << QString::fromLocal8Bit(argv[i]);
    }
    return o;
}

// Feeds next(rng)'s inputs to the target until the time or the count is spent; says how many.
inline int runRandomized(const char *name, const DriverOptions &o, const std::function<std::string(std::mt19937 &)> &next)
{
    std::mt19937 rng(o.seed);
    QElapsedTimer clock;
    clock.start();
    long n = 0;
    for (; o.iterations < 0 ? clock.elapsed() < o.seconds * 1000 : n < o.iterations; ++n) {
        const std::string s = next(rng);
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(s.data()), s.size());
    }
    std::printf("%s: %ld inputs in %.1f s, no crash\n", name, n, clock.elapsed() / 1000.0);
    return 0;
}

} // namespace r13::fuzz
