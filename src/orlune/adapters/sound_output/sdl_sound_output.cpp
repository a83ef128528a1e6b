// SPDX-License-Identifier: MIT
#include "orlune/adapters/sound_output/sdl_sound_output.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "orlune/common/device_names.h"

namespace orlune::adapters::sound_output {

namespace {

constexpr int FRAME_RATE = 44100;
constexpr int CHANNELS = 2;
constexpr int CHUNK_FRAMES = 1024;
// SDL numbers opened devices from 2 (1 is its legacy device) in a small table.
constexpr SDL_AudioDeviceID FIRST_DEVICE_ID = 2;
constexpr SDL_AudioDeviceID LAST_DEVICE_ID = 64;

std::string mixer_error(const char* what) {
    return std::string(what) + ": " + Mix_GetError();
}

// The mixer's state, shared by the output and its streams. The mixer is not
// safe to query while the device is reopened or a chunk is freed, so every
// mixer call of this adapter holds `lock` (the watcher threads' queries too).
// Decoding a clip reads only the open device's format, never the channels: it
// holds `device_lock` shared, so the UI thread's calls need not wait for it,
// and only a reopen of the device (which takes it whole, before `lock`) does.
struct Mixer {
    std::shared_mutex device_lock;
    std::mutex lock;
    std::optional<std::string> device;  // the open device's name; none: the default
    SDL_AudioDeviceID device_id = 0;    // 0 when unknown: then it is never paused
    bool paused = false;

    // Opens the mixer on a device (none: the system's default). Lock held.
    bool open(const std::optional<std::string>& name) {
        std::vector<SDL_AudioDeviceID> before;
        for (SDL_AudioDeviceID id = FIRST_DEVICE_ID; id <= LAST_DEVICE_ID; ++id) {
            if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED) {
                before.push_back(id);
            }
        }
        // No changes allowed: SDL converts to this one format, so chunks decoded
        // for one device stay valid on the next.
        if (Mix_OpenAudioDevice(FRAME_RATE, AUDIO_S16SYS, CHANNELS, CHUNK_FRAMES,
                                name ? name->c_str() : nullptr, 0) != 0) {
            return false;
        }
        device = name;
        // SDL_mixer does not tell which device it opened; it is the one that
        // started running just now.
        device_id = 0;
        for (SDL_AudioDeviceID id = FIRST_DEVICE_ID; id <= LAST_DEVICE_ID && device_id == 0; ++id) {
            if (SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_STOPPED &&
                std::find(before.begin(), before.end(), id) == before.end()) {
                device_id = id;
            }
        }
        paused = false;
        pause();
        return true;
    }

    void pause() {
        if (!paused && device_id != 0 && Mix_Playing(-1) == 0) {
            SDL_PauseAudioDevice(device_id, 1);
            paused = true;
        }
    }

    void resume() {
        if (paused) {
            SDL_PauseAudioDevice(device_id, 0);
            paused = false;
        }
    }
};

std::vector<std::string> list_devices() {
    const int count = SDL_GetNumAudioDevices(0);
    if (count < 0) {
        throw audio::SoundOutputError(std::string("no device list: ") + SDL_GetError());
    }
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        names.emplace_back(name ? name : "");
    }
    return names;
}

class SdlStream : public audio::SoundStream {
public:
    SdlStream(std::shared_ptr<Mixer> mixer, Mix_Chunk* chunk)
        : _mixer(std::move(mixer)), _chunk(chunk) {}

    ~SdlStream() override {
        std::lock_guard guard(_mixer->lock);
        Mix_FreeChunk(_chunk);  // halts any channel that still plays it
    }

    void play() override {
        std::lock_guard guard(_mixer->lock);
        _mixer->resume();
        _channel = Mix_PlayChannel(-1, _chunk, 0);
        if (_channel < 0) {
            throw audio::SoundOutputError(mixer_error("cannot play the clip"));
        }
    }

    bool is_playing() override {
        std::lock_guard guard(_mixer->lock);
        return owns_channel() && Mix_Playing(_channel) != 0;
    }

    bool is_paused() override {
        std::lock_guard guard(_mixer->lock);
        return owns_channel() && Mix_Paused(_channel) != 0;
    }

private:
    // A finished channel may be given to a later clip, and a reopened device
    // starts with fresh channels: the channel is this stream's only while it
    // still holds this chunk.
    bool owns_channel() const { return _channel >= 0 && Mix_GetChunk(_channel) == _chunk; }

    std::shared_ptr<Mixer> _mixer;
    Mix_Chunk* const _chunk;
    int _channel = -1;
};

class SdlSoundOutput : public audio::SoundOutput {
public:
    explicit SdlSoundOutput(std::shared_ptr<Mixer> mixer) : _mixer(std::move(mixer)) {}

    std::vector<std::string> device_names() override {
        std::lock_guard guard(_mixer->lock);
        return list_devices();
    }

    void set_device(std::size_t position) override {
        // Waits for a decode under way: a device is chosen rarely, from the
        // options, and the longest clip taken decodes in a fraction of a second.
        std::unique_lock device_guard(_mixer->device_lock);
        std::lock_guard guard(_mixer->lock);
        std::optional<std::string> wanted;
        if (position > 0) {
            const std::vector<std::string> names = common::normalize_device_names(list_devices());
            if (position > names.size()) {
                throw audio::SoundOutputError("no output device at position " +
                                              std::to_string(position));
            }
            wanted = names[position - 1];
        }
        if (wanted == _mixer->device) {
            return;
        }
        const std::optional<std::string> previous = _mixer->device;
        Mix_CloseAudio();
        if (_mixer->open(wanted)) {
            return;
        }
        const std::string reason = mixer_error("cannot open the output device");
        if (!_mixer->open(previous)) {
            _mixer->device_id = 0;  // nothing is open; make_stream reports it
        }
        throw audio::SoundOutputError(reason);
    }

    std::unique_ptr<audio::SoundStream> make_stream(const std::uint8_t* data,
                                                    std::size_t size) override {
        if (data == nullptr || size == 0 || size > static_cast<std::size_t>(INT32_MAX)) {
            return nullptr;
        }
        std::shared_lock device_guard(_mixer->device_lock);
        SDL_RWops* source = SDL_RWFromConstMem(data, static_cast<int>(size));
        if (source == nullptr) {
            throw audio::SoundOutputError(std::string("cannot read the clip: ") + SDL_GetError());
        }
        Mix_Chunk* chunk = Mix_LoadWAV_RW(source, 1);
        if (chunk == nullptr) {
            return nullptr;  // not a format the mixer decodes
        }
        return std::make_unique<SdlStream>(_mixer, chunk);
    }

    void suspend() noexcept override {
        std::lock_guard guard(_mixer->lock);
        _mixer->pause();
    }

private:
    std::shared_ptr<Mixer> _mixer;
};

}  // namespace

std::shared_ptr<audio::SoundOutput> open_sdl_sound_output() {
    // Leave Ctrl+C and termination to the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return nullptr;
    }
    // Decoders that are missing only narrow what plays from memory.
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    auto mixer = std::make_shared<Mixer>();
    std::lock_guard guard(mixer->lock);
    if (!mixer->open(std::nullopt)) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return std::make_shared<SdlSoundOutput>(mixer);
}

}  // namespace orlune::adapters::sound_output
