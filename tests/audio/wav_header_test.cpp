// SPDX-License-Identifier: MIT
#include "orlune/audio/wav_header.h"

#include <gtest/gtest.h>

#include "audio/wav_builder.h"

namespace orlune::audio {
namespace {

using test::make_wav;
using test::WavSpec;
using Bytes = std::vector<std::uint8_t>;

// Takes its clip by value, so the caller's copy stays whole. Only shorter sizes are asked for
// here; a larger one would append zero bytes.
Bytes cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// Each expected value is whole frames divided by the frame rate: 24-bit stereo has 6-byte frames,
// so 6 * 12000 bytes at 48000 Hz last 0.25 s. With 4-byte frames, 43 bytes hold ten frames and 3
// spare bytes, which gives 0.01 s at 1000 Hz.
TEST(WavDuration, ReadsFramesOverFrameRateOrGivesNone) {
    struct Case {
        const char* name;
        Bytes clip;
        std::optional<double> duration;
    };
    // Used whole and as the source of both truncated clips. The format chunk fills bytes 12 to 35,
    // so a cut at 30 falls inside it and a cut at 36 ends just before the data chunk's header.
    const Bytes pcm16 = make_wav({1, 1, 8000, 16}, Bytes(16000));
    const Case cases[] = {
        {"8-bit PCM mono", make_wav({1, 1, 8000, 8}, Bytes(4000)), 0.5},
        {"16-bit PCM mono", pcm16, 1.0},
        {"24-bit PCM stereo", make_wav({1, 2, 48000, 24}, Bytes(6 * 12000)), 0.25},
        {"32-bit float stereo", make_wav({3, 2, 16000, 32}, Bytes(8 * 4000)), 0.25},
        {"extensible PCM", make_wav({1, 2, 44100, 16, true}, Bytes(4 * 22050)), 0.5},
        {"extensible float", make_wav({3, 1, 8000, 32, true}, Bytes(4 * 2000)), 0.25},
        {"partial last frame is not counted", make_wav({1, 2, 1000, 16}, Bytes(4 * 10 + 3)), 0.01},
        {"empty data chunk", make_wav({1, 1, 8000, 16}, Bytes()), 0.0},
        {"odd chunk before data is padded", make_wav({1, 1, 8000, 16}, Bytes(800), "abc"), 0.05},
        {"zero frame rate", make_wav({1, 1, 0, 16}, Bytes(100)), std::nullopt},
        {"unsupported encoding (A-law)", make_wav({6, 1, 8000, 8}, Bytes(800)), std::nullopt},
        {"not RIFF", Bytes{'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, std::nullopt},
        {"RIFF but not WAVE",
         [] {
             Bytes b = make_wav({1, 1, 8000, 16}, Bytes(8));
             // Byte 8 starts the form type, after "RIFF" and the four size bytes, so only that tag
             // becomes wrong.
             b[8] = 'A';
             return b;
         }(),
         std::nullopt},
        {"empty", Bytes(), std::nullopt},
        {"truncated inside the format chunk", cut(pcm16, 30), std::nullopt},
        {"truncated before the data chunk", cut(pcm16, 36), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<double> got = wav_duration_seconds(c.clip);
        // Leaves the test on a mismatch, so both optionals hold a value when they are compared
        // below.
        ASSERT_EQ(got.has_value(), c.duration.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.duration);
        }
    }
}

TEST(WavDuration, DataChunkLongerThanTheClipCountsOnlyTheBytesPresent) {
    Bytes clip = make_wav({1, 1, 8000, 16}, Bytes(800));
    // The size field is at offset 40: 12 bytes of RIFF header, 24 of format chunk, then the four
    // letters "data". The 800 bytes present are 400 frames, or 0.05 s at 8000 Hz.
    clip[40] = 0xFF;  // data size claims 0xFFFFFFFF bytes, as streaming writers leave it
    clip[41] = 0xFF;
    clip[42] = 0xFF;
    clip[43] = 0xFF;
    EXPECT_DOUBLE_EQ(wav_duration_seconds(clip).value(), 0.05);
}

}  // namespace
}  // namespace orlune::audio
