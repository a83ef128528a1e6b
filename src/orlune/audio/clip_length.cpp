// SPDX-License-Identifier: MIT
#include "orlune/audio/clip_length.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

namespace orlune::audio {

namespace {

using Bytes = std::span<const std::uint8_t>;

// True only when the whole tag fits at `offset`: a clip that ends inside the tag gives false, so
// callers can probe a short or empty clip.
bool has_at(Bytes clip, std::size_t offset, std::string_view tag) {
    return clip.size() >= offset + tag.size() &&
           std::memcmp(clip.data() + offset, tag.data(), tag.size()) == 0;
}

// Big-endian read of up to four bytes. It checks no bounds, so the caller must know that `bytes`
// bytes are there.
std::uint32_t be(const std::uint8_t* p, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = value << 8 | p[i];
    }
    return value;
}

std::uint32_t le32(const std::uint8_t* p) {
    // Each byte is widened to 32 unsigned bits first; shifted as a plain int, a top byte of 0x80
    // or more would reach the sign bit.
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// ---- FLAC --------------------------------------------------------------------

std::uint8_t crc8(const std::uint8_t* p, std::size_t size) {
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; ++bit) {
            // Works from the high bit down with polynomial 0x07 and a start value of 0, as the
            // FLAC frame header checksum needs.
            crc = static_cast<std::uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
        }
    }
    return crc;
}

// The block size of the frame whose header starts at `pos`, or 0 when no
// valid frame header is there.
std::uint32_t flac_frame_block(Bytes clip, std::size_t pos) {
    const std::uint8_t* h = clip.data() + pos;
    const std::size_t left = clip.size() - pos;
    // The mask leaves out the lowest bit, which tells fixed from variable block size, so both FF
    // F8 and FF F9 pass. Six bytes is the shortest header: four fixed, one for the number, one for
    // the checksum.
    if (left < 6 || h[0] != 0xFF || (h[1] & 0xFE) != 0xF8) {
        return 0;
    }
    const int block_code = h[2] >> 4;
    const int rate_code = h[2] & 0x0F;
    // These codes are reserved or invalid in FLAC. Refusing them here also means that rate codes
    // of 13 and up below can only be 13 or 14.
    if (block_code == 0 || rate_code == 15 || (h[3] >> 4) > 10) {
        return 0;
    }
    // The frame or sample number, coded like UTF-8 in one to seven bytes.
    std::size_t at = 4;
    int extra = 0;
    // Counts the leading one bits of the first byte, which give the length of the number: 0xC2
    // starts with two, so it takes two bytes and `at` becomes 6.
    while (extra < 7 && (h[at] & (0x80 >> extra)) != 0) {
        ++extra;
    }
    // A single leading one marks a continuation byte, which cannot start a number. With seven ones
    // only 0xFE is valid, so 0xFF is refused.
    if (extra == 1 || (extra == 7 && h[at] != 0xFE)) {
        return 0;
    }
    at += extra == 0 ? 1 : static_cast<std::size_t>(extra);
    const std::size_t block_bytes = block_code == 6 ? 1 : block_code == 7 ? 2 : 0;
    const std::size_t rate_bytes = rate_code == 12 ? 1 : rate_code >= 13 ? 2 : 0;
    // The 1 is the checksum byte itself, which is read at `at` once the optional fields are
    // passed.
    if (at + block_bytes + rate_bytes + 1 > left) {
        return 0;
    }
    std::uint32_t block = 0;
    if (block_code == 1) {
        block = 192;
    } else if (block_code <= 5) {
        // Codes 2 to 5 give 576, 1152, 2304 and 4608 samples.
        block = 576u << (block_code - 2);
    } else if (block_code <= 7) {
        // The field holds the block size less one, so a single byte of 0xFF means 256 samples.
        block = be(h + at, static_cast<int>(block_bytes)) + 1;
    } else {
        block = 256u << (block_code - 8);
    }
    at += block_bytes + rate_bytes;
    // The checksum covers everything from the sync code up to its own byte. It rejects most sync
    // patterns that merely occur inside compressed data, which matters because the caller tries
    // every offset.
    return crc8(h, at) == h[at] ? block : 0;
}

// ---- Ogg ---------------------------------------------------------------------

struct OggStream {
    enum class Codec { unknown, vorbis, opus } codec = Codec::unknown;
    double rate = 0;
    double most_per_packet = 0;      // Vorbis: half the long block
    std::uint64_t packets = 0;       // finished, the headers among them
    std::vector<std::uint8_t> head;  // the first bytes of the packet being read
    double samples = 0;
};

// Samples at 48 kHz that an Opus packet starting with these bytes decodes to;
// an empty (lost) packet counts as the longest a packet can be.
double opus_packet_samples(const std::vector<std::uint8_t>& head) {
    constexpr double LONGEST = 5760;  // 120 ms
    if (head.empty()) {
        return LONGEST;
    }
    // The top five bits of the first byte choose mode and frame length: below 12 SILK (10 to 60
    // ms), 12 to 15 hybrid (10 or 20 ms), above that CELT (2.5 to 20 ms).
    const int config = head[0] >> 3;
    static constexpr double SILK[4] = {480, 960, 1920, 2880};
    static constexpr double CELT[4] = {120, 240, 480, 960};
    const double frame = config < 12   ? SILK[config & 3]
                         : config < 16 ? (config & 1 ? 960 : 480)
                                       : CELT[config & 3];
    const int code = head[0] & 3;
    // Code 0 is one frame, 1 and 2 are two, and 3 puts the count in the low six bits of the second
    // byte. If that byte is absent, 48 is assumed, the most that fit in 120 ms at 2.5 ms each.
    const double frames = code == 0 ? 1 : code < 3 ? 2 : head.size() > 1 ? (head[1] & 0x3F) : 48;
    // For example, 0x1B is configuration 3 with code 3: 2880 samples a frame. A count of 3 would
    // make 8640, which is cut to 5760.
    return std::min(frames * frame, LONGEST);
}

// Called once a packet is complete. Packet 0 settles the codec for the stream; the remaining
// header packets (up to index 2 for Vorbis, 1 for Opus) add no samples, and later ones add their
// upper bound.
void finish_ogg_packet(OggStream& stream) {
    const std::vector<std::uint8_t>& head = stream.head;
    const std::uint64_t index = stream.packets++;
    if (index == 0) {
        const Bytes first(head.data(), head.size());
        // 29 bytes are required because the block sizes are read from byte 28.
        if (head.size() >= 29 && has_at(first, 0, "\x01vorbis")) {
            stream.codec = OggStream::Codec::vorbis;
            stream.rate = le32(head.data() + 12);
            // The high four bits are the long block's exponent: 0xB8 gives 1 << 11 = 2048, so each
            // packet counts 1024 samples.
            stream.most_per_packet = static_cast<double>(1u << (head[28] >> 4)) / 2;
        } else if (head.size() >= 19 && has_at(first, 0, "OpusHead")) {
            stream.codec = OggStream::Codec::opus;
            stream.rate = 48000;  // Opus always decodes at this rate
        }
    } else if (stream.codec == OggStream::Codec::vorbis && index >= 3) {
        stream.samples += stream.most_per_packet;
    } else if (stream.codec == OggStream::Codec::opus && index >= 2) {
        stream.samples += opus_packet_samples(head);
    }
    stream.head.clear();
}

// ---- MIDI --------------------------------------------------------------------

// A variable-length quantity at `pos` (at most four bytes); none past the end.
std::optional<std::uint32_t> midi_number(Bytes track, std::size_t& pos) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= track.size()) {
            return std::nullopt;
        }
        const std::uint8_t byte = track[pos++];
        value = value << 7 | (byte & 0x7F);
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
    return value;
}

// The ticks of one track up to its end (or as far as its events can be read);
// every tempo it sets raises `slowest` to it when slower.
std::uint64_t midi_track_ticks(Bytes track, std::uint32_t& slowest) {
    std::uint64_t ticks = 0;
    std::size_t pos = 0;
    // The last channel status, kept because later events may leave theirs out (running status).
    std::uint8_t status = 0;
    while (pos < track.size()) {
        const std::optional<std::uint32_t> delta = midi_number(track, pos);
        if (!delta || pos >= track.size()) {
            break;
        }
        ticks += *delta;
        std::uint8_t byte = track[pos];
        if (byte == 0xFF) {
            if (pos + 2 > track.size()) {
                break;
            }
            const std::uint8_t type = track[pos + 1];
            pos += 2;
            const std::optional<std::uint32_t> length = midi_number(track, pos);
            // Compared with what is left rather than added to `pos`, so a huge length cannot carry
            // the position past the track.
            if (!length || *length > track.size() - pos) {
                break;
            }
            if (type == 0x51 && *length == 3) {
                // A tempo is microseconds a quarter note, so larger is slower: 0F 42 40 is
                // 1000000, or 60 beats a minute. A faster tempo changes nothing.
                slowest = std::max(slowest, be(track.data() + pos, 3));
            }
            pos += *length;
            if (type == 0x2F) {
                break;  // the end of the track
            }
        } else if (byte == 0xF0 || byte == 0xF7) {
            ++pos;
            const std::optional<std::uint32_t> length = midi_number(track, pos);
            if (!length || *length > track.size() - pos) {
                break;
            }
            pos += *length;
        } else {
            // With the high bit clear, this byte is already the first data byte of an event under
            // the running status, so `pos` stays on it.
            if (byte & 0x80) {
                status = byte;
                ++pos;
            } else if (status == 0) {
                break;  // data without a status: the track is damaged here
            }
            const int kind = status >> 4;
            // Program change (0xC) and channel pressure (0xD) carry one data byte; everything else
            // is skipped as two. This may step past the end, which the loop condition then
            // catches.
            pos += kind == 0xC || kind == 0xD ? 1 : 2;
        }
    }
    return ticks;
}

}  // namespace

std::optional<double> flac_duration_seconds(Bytes clip) {
    if (!has_at(clip, 0, "fLaC")) {
        return std::nullopt;
    }
    std::size_t pos = 4;
    std::optional<double> rate;
    double claimed = 0;
    // Walks the metadata blocks, each a flag-and-type byte and a 24-bit length, until the one
    // flagged last. The frames start right after it.
    for (bool last = false; !last;) {
        if (pos + 4 > clip.size()) {
            return std::nullopt;
        }
        last = (clip[pos] & 0x80) != 0;
        const int type = clip[pos] & 0x7F;
        const std::size_t length = be(clip.data() + pos + 1, 3);
        pos += 4;
        if (length > clip.size() - pos) {
            return std::nullopt;
        }
        // Type 0 is STREAMINFO; 18 bytes reach to the end of its sample count.
        if (type == 0 && length >= 18) {
            const std::uint8_t* info = clip.data() + pos;
            // The rate is the upper 20 of these 24 bits: 0A C4 40 >> 4 is 44100.
            rate = static_cast<double>(be(info + 10, 3) >> 4);
            // The sample count has 36 bits, the top four in the low half of byte 13, hence the
            // 64-bit shift. A count of 0 means unknown, and the frames found then decide.
            claimed = static_cast<double>(std::uint64_t{info[13] & 0x0Fu} << 32 | be(info + 14, 4));
        }
        pos += length;
    }
    if (!rate || *rate <= 0) {
        return std::nullopt;
    }
    // Decoders find frames again after damage, so every header counts, even
    // one that a damaged frame before it hides.
    double samples = 0;
    // Moves on by one byte, since a frame header does not say how long its frame is.
    for (; pos + 6 <= clip.size(); ++pos) {
        samples += flac_frame_block(clip, pos);
    }
    return std::max(samples, claimed) / *rate;
}

std::optional<double> ogg_duration_seconds(Bytes clip) {
    // Keyed by serial number, so packets of streams whose pages alternate are kept apart, and a
    // packet may run on from one page of its stream to the next.
    std::map<std::uint32_t, OggStream> streams;
    std::size_t pos = 0;
    while (pos + 27 <= clip.size()) {
        if (!has_at(clip, pos, "OggS")) {
            ++pos;  // decoders look for the next page the same way
            continue;
        }
        const std::uint8_t* page = clip.data() + pos;
        const std::size_t segments = page[26];
        if (pos + 27 + segments > clip.size()) {
            break;
        }
        const std::uint32_t serial = le32(page + 14);
        OggStream& stream = streams[serial];
        if ((page[5] & 0x01) == 0) {
            stream.head.clear();  // no continued packet: a half one is dropped
        }
        std::size_t body = pos + 27 + segments;
        for (std::size_t i = 0; i < segments; ++i) {
            const std::size_t lace = page[27 + i];
            // The last page may declare more bytes than the file holds. The inner minimum keeps
            // the subtraction from wrapping once `body` lies beyond the end.
            const std::size_t present = std::min(lace, clip.size() - std::min(body, clip.size()));
            // `head` never grows beyond 32 bytes, enough for every field finish_ogg_packet reads.
            const std::size_t wanted = std::min<std::size_t>(present, 32 - stream.head.size());
            stream.head.insert(stream.head.end(), clip.begin() + static_cast<std::ptrdiff_t>(body),
                               clip.begin() + static_cast<std::ptrdiff_t>(body + wanted));
            body += lace;
            // A value below 255 ends a packet, and 255 means it goes on: 600 bytes are laced as
            // 255, 255, 90, and 510 as 255, 255, 0.
            if (lace < 255) {
                finish_ogg_packet(stream);
            }
        }
        pos = std::min(body, clip.size());
    }
    std::optional<double> seconds;
    for (const auto& [serial, stream] : streams) {
        if (stream.codec == OggStream::Codec::unknown) {
            continue;  // not audio the decoders play
        }
        if (stream.rate <= 0) {
            return std::nullopt;
        }
        // Streams are added up even when they would sound together, which keeps the result an
        // upper bound for chained and multiplexed files alike.
        seconds = seconds.value_or(0) + stream.samples / stream.rate;
    }
    return seconds;
}

std::optional<double> midi_duration_seconds(Bytes clip) {
    if (!has_at(clip, 0, "MThd") || clip.size() < 14 || be(clip.data() + 4, 4) < 6) {
        return std::nullopt;
    }
    const std::uint32_t format = be(clip.data() + 8, 2);
    const std::uint32_t division = be(clip.data() + 12, 2);
    // Uses the header's declared length, which may be more than the usual six bytes.
    std::size_t pos = 8 + be(clip.data() + 4, 4);
    std::uint32_t slowest = 500000;  // µs a quarter note; 120 beats a minute until set
    std::uint64_t longest = 0;
    std::uint64_t total = 0;
    bool found = false;
    while (pos + 8 <= clip.size()) {
        const std::size_t length = be(clip.data() + pos + 4, 4);
        const std::size_t start = pos + 8;
        const std::size_t present = std::min(length, clip.size() - start);
        if (has_at(clip, pos, "MTrk")) {
            // `slowest` is shared by all tracks and applied only after the loop, so a tempo set in
            // one track also counts for the ticks of those before it.
            const std::uint64_t ticks = midi_track_ticks(clip.subspan(start, present), slowest);
            longest = std::max(longest, ticks);
            total += ticks;
            found = true;
        }
        // Chunks of other types are stepped over. Using `present` keeps `pos` within the clip when
        // a length overstates what is there.
        pos = start + present;
    }
    if (!found) {
        return std::nullopt;
    }
    const double ticks = static_cast<double>(format == 2 ? total : longest);
    if (division & 0x8000) {
        // Frames a second (as a negative byte) times ticks a frame.
        const int fps = -static_cast<std::int8_t>(division >> 8);
        const int per_frame = static_cast<int>(division & 0xFF);
        if (fps <= 0 || per_frame == 0) {
            return std::nullopt;
        }
        // Tempo plays no part in this form: a division of 0xE728 is 25 frames of 40 ticks, so 1000
        // ticks a second.
        return ticks / (fps * per_frame);
    }
    if (division == 0) {
        return std::nullopt;
    }
    // 960 ticks at 500000 µs a quarter note and 480 ticks a quarter note make 1 second.
    return ticks * slowest / 1e6 / division;
}

std::optional<double> aiff_duration_seconds(Bytes clip) {
    if (!has_at(clip, 0, "FORM") || !(has_at(clip, 8, "AIFF") || has_at(clip, 8, "AIFC"))) {
        return std::nullopt;
    }
    std::optional<double> claimed_frames;
    double rate = 0;
    std::size_t frame_bytes = 1;
    std::size_t data_bytes = 0;
    std::size_t pos = 12;
    while (pos + 8 <= clip.size()) {
        const std::size_t length = be(clip.data() + pos + 4, 4);
        const std::size_t start = pos + 8;
        const std::size_t present = std::min(length, clip.size() - start);
        if (has_at(clip, pos, "COMM") && present >= 18) {
            const std::uint8_t* comm = clip.data() + start;
            const std::size_t channels = be(comm, 2);
            const std::size_t bits = be(comm + 6, 2);
            // Sample sizes are rounded up to whole bytes: two channels of 12 bits take 4 bytes.
            // The minimum of 1 keeps the division below from being by zero.
            frame_bytes = std::max<std::size_t>(1, channels * ((bits + 7) / 8));
            claimed_frames = be(comm + 2, 4);
            // An 80-bit extended float: sign and exponent, then a 64-bit mantissa.
            const int exponent = static_cast<int>(be(comm + 8, 2) & 0x7FFF);
            const double mantissa =
                static_cast<double>(be(comm + 10, 4)) * 4294967296.0 + be(comm + 14, 4);
            // The mantissa is scaled as a 64-bit integer, hence the extra 63 beside the bias. For
            // 44100 the exponent is 16398 and the mantissa 44100 * 2^48, and 16398 - 16383 - 63 =
            // -48. A negative rate becomes 0 and is refused below.
            rate = (comm[8] & 0x80) ? 0 : std::ldexp(mantissa, exponent - 16383 - 63);
        } else if (has_at(clip, pos, "SSND")) {
            data_bytes += present;
        }
        // Chunks are padded to an even length, and the pad byte is not part of the declared one.
        pos = start + present + (present & 1);
    }
    if (!claimed_frames || !std::isfinite(rate) || rate < 1) {
        // ldexp gives infinity for a huge exponent, which would otherwise make any clip look 0
        // seconds long.
        return std::nullopt;
    }
    // Divided only after the loop, so COMM and SSND may come in either order.
    const double frames = std::max(*claimed_frames, static_cast<double>(data_bytes / frame_bytes));
    return frames / rate;
}

}  // namespace orlune::audio
