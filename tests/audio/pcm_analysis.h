// SPDX-License-Identifier: MIT
#pragma once

// Reads what SDL's disk audio driver recorded (signed 16-bit little-endian,
// interleaved stereo, 44.1 kHz) and tells which test tone sounded when.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <vector>

namespace orlune::test {

struct Recording {
    std::vector<double> left;  // the left channel; the tests' clips are mono
    int peak = 0;              // the largest magnitude on either channel
};

// Reads the recording from byte `offset` on (rounded down to whole frames).
inline Recording read_recording(const std::filesystem::path& path, std::uintmax_t offset = 0) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset - offset % 4));
    const std::vector<char> raw(std::istreambuf_iterator<char>(in), {});
    Recording recording;
    for (std::size_t i = 0; i + 4 <= raw.size(); i += 4) {
        const auto sample = [&](std::size_t at) {
            return static_cast<std::int16_t>(static_cast<std::uint8_t>(raw[at]) |
                                             (static_cast<std::uint8_t>(raw[at + 1]) << 8));
        };
        const int left = sample(i);
        const int right = sample(i + 2);
        recording.left.push_back(left);
        recording.peak = std::max({recording.peak, std::abs(left), std::abs(right)});
    }
    return recording;
}

// The power of one frequency in a window of samples (Goertzel).
inline double tone_power(const std::vector<double>& samples, std::size_t start, std::size_t count,
                         double frequency, double frame_rate = 44100) {
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / frame_rate);
    double previous = 0;
    double before = 0;
    for (std::size_t i = start; i < start + count; ++i) {
        const double current = samples[i] + coefficient * previous - before;
        before = previous;
        previous = current;
    }
    return previous * previous + before * before - coefficient * previous * before;
}

struct ToneRun {
    double frequency;
    std::size_t first_window;  // where the run begins
    std::size_t last_window;   // where it ends (inclusive)
    std::size_t windows;       // windows of this tone in the run
};

// The recording cut into 10 ms windows; each window that carries one tone
// clearly is given the strongest of `frequencies`; consecutive equal windows
// form a run.
// Silent windows separate nothing: runs of the same tone across silence merge.
inline std::vector<ToneRun> tone_runs(const Recording& recording,
                                      const std::vector<double>& frequencies,
                                      std::size_t window = 441) {
    std::vector<ToneRun> runs;
    std::size_t index = 0;
    for (std::size_t start = 0; start + window <= recording.left.size(); start += window, ++index) {
        double energy = 0;
        for (std::size_t i = start; i < start + window; ++i) {
            energy += recording.left[i] * recording.left[i];
        }
        if (energy / static_cast<double>(window) < 1000.0 * 1000.0) {
            continue;  // quieter than an RMS of 1000: silence or a clip's edge
        }
        double best = 0;
        double best_power = -1;
        double second_power = 0;
        for (double frequency : frequencies) {
            const double power = tone_power(recording.left, start, window, frequency);
            if (power > best_power) {
                second_power = std::max(second_power, best_power);
                best_power = power;
                best = frequency;
            } else {
                second_power = std::max(second_power, power);
            }
        }
        if (best_power < 4 * second_power) {
            continue;  // no tone stands out: a window cut by a clip's start or end
        }
        if (!runs.empty() && runs.back().frequency == best) {
            ++runs.back().windows;
            runs.back().last_window = index;
        } else {
            runs.push_back({best, index, index, 1});
        }
    }
    return runs;
}

}  // namespace orlune::test
