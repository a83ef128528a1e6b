// SPDX-License-Identifier: MIT
#include "orlune/audio/clip_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "audio/clip_builders.h"
#include "audio/wav_builder.h"

namespace orlune::audio {
namespace {

using test::ClipBytes;

// Hands clip_problem a table of clips built in memory and expects either no value, for a clip that
// may play, or the exact text of the refusal. That text gives the length in seconds, filled in
// here, or says that the length cannot be read. Clips that need damage or padding are prepared
// ahead of the table, and one loop checks them all.
std::string longer(int seconds) {
    return "the clip lasts " + std::to_string(seconds) +
           " seconds, longer than the 300 a spoken line can take.";
}

// Frames of silence of 65,536 samples at 8 kHz: 8.2 s in 14 bytes each.
constexpr std::uint32_t TEN_HOURS_OF_FRAMES = 4395;  // 36,004 s

TEST(ClipCheck, EveryFormatIsPlayedOnlyWhenItsBytesBoundItsLength) {
    const test::FlacSpec long_blocks{8000, 65536, 0};
    ClipBytes damaged_wav = test::make_tone_wav(440, 0.5);
    // The RIFF header takes 12 bytes and the fmt chunk's own header 8, so a cut at 30 falls inside
    // the 16 bytes of format fields, before any data chunk.
    damaged_wav.resize(30);
    ClipBytes mp4 = {0, 0, 0, 0x18};
    test::put_text(mp4, "ftypM4A ");
    mp4.resize(400, 0);
    ClipBytes flac_without_info = test::make_flac({}, test::tone_samples(440, 0.5, 8000));
    flac_without_info[4] = 0x84;          // the one metadata block is no STREAMINFO
    ClipBytes hidden_frames(3000, 0x11);  // frames behind damage are still decoded
    const ClipBytes frames = test::make_flac(long_blocks, {}, TEN_HOURS_OF_FRAMES);
    // 42 bytes are the marker (4), the block header (4) and STREAMINFO (34), so the garbage lands
    // between the metadata and the first frame.
    hidden_frames.insert(hidden_frames.begin(), frames.begin(), frames.begin() + 42);
    hidden_frames.insert(hidden_frames.end(), frames.begin() + 42, frames.end());

    // Where a FLAC header and its frames disagree, the longer length counts: 36,004 s of frames
    // beat a claim of 10 s, and a claim of 36,000 s beats 1 s of frames. A Vorbis packet counts as
    // 1024 samples, half a long block, so 3000 of them at 8 kHz make 384 s.
    const struct {
        const char* name;
        ClipBytes clip;
        std::optional<std::string> problem;
    } cases[] = {
        {"short FLAC", test::make_flac({}, test::tone_samples(440, 0.5, 8000)), std::nullopt},
        {"10 h of FLAC in 61 KB", frames, longer(36004)},
        {"FLAC claiming 10 s, holding 10 h",
         test::make_flac({8000, 65536, 80000}, {}, TEN_HOURS_OF_FRAMES), longer(36004)},
        {"FLAC claiming 10 h, holding 1 s",
         test::make_flac({8000, 4096, 288000000}, test::tone_samples(440, 1, 8000)), longer(36000)},
        {"FLAC frames after garbage", hidden_frames, longer(36004)},
        {"FLAC without STREAMINFO", flac_without_info,
         "the length of the FLAC clip cannot be read from it."},
        {"256 s of Vorbis", test::make_vorbis_ogg(8000, 2000), std::nullopt},
        {"384 s of Vorbis", test::make_vorbis_ogg(8000, 3000), longer(384)},
        {"Vorbis at 1 Hz", test::make_vorbis_ogg(1, 1), longer(1024)},
        {"Vorbis at 0 Hz", test::make_vorbis_ogg(0, 1),
         "the length of the Ogg clip cannot be read from it."},
        {"120 s of Opus", test::make_opus_ogg(1000), std::nullopt},
        {"360 s of Opus", test::make_opus_ogg(3000), longer(360)},
        {"Ogg of no audio codec", ClipBytes{'O', 'g', 'g', 'S', 0, 2},
         "the length of the Ogg clip cannot be read from it."},
        {"a MIDI note of 2 s", test::make_midi_note(2), std::nullopt},
        {"a MIDI note of 1 h in 36 bytes", test::make_midi_note(3600), longer(3600)},
        {"1 s of AIFF", test::make_aiff(8000, 8000, 16000), std::nullopt},
        {"AIFF claiming 10 h", test::make_aiff(8000, 288000000, 16000), longer(36000)},
        {"MP4", mp4, "the length of the MP4 clip cannot be read from it."},
        {"a WAV header cut short", damaged_wav,
         "the length of the WAV clip cannot be read from it."},
        {"an ID3 tag and no frame", ClipBytes{'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0},
         "the length of the MP3 clip cannot be read from it."},
    };
    for (const auto& [name, clip, problem] : cases) {
        EXPECT_EQ(clip_problem(clip), problem) << name << " (" << clip.size() << " bytes)";
    }
    // A frame takes 13 to 15 bytes as its coded number grows from one byte to three, so the clip
    // comes to 63,791 bytes.
    EXPECT_LT(frames.size(), 64u * 1024);
}

}  // namespace
}  // namespace orlune::audio
