/*
 * Keeps a table of voice slots on the game thread and mirrors it to the mixer core through
 * commands. Starting, stopping, seeking and pausing change a slot and send the matching command,
 * while Sync sends changed gain, pitch and loop values and frees the slots the mixer has finished
 * with. A generation number tells one use of a slot from the next, and a sequence number ties a
 * reported position to the latest start or seek. Without a sound card, PollInput also mixes the
 * frame's time itself.
 */
#include "engine/audio/AudioSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/time/Time.h"

namespace stampede::engine {

namespace {
constexpr int kScratchFrames = 4096;

bool WantsSilentDevice(const Engine* e) {
    if (!e || e->headless()) return true;
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    return driver && std::strcmp(driver, "dummy") == 0;
}
} // namespace

AudioSystem::AudioSystem() {
    order = -50; // the silent device plays the frame's time before the game reads positions
    current_ = this;
    overflow_.reserve(256);
    if (!WantsSilentDevice(Engine::Get())) {
        std::string error;
        if (device_.Open(kOutputRate, error)) {
            silent_ = false;
            core_ = std::make_unique<AudioMixCore>(device_.rate());
            device_.Start(core_.get());
            Log::Info(Str("Audio: sound card open at ", device_.rate(), " Hz"));
        } else {
            Log::Info("Audio: no sound card (" + error + "), playing on the silent device");
        }
    }
    // Also taken when the card failed to open, since silent_ turns false on success alone. The
    // scratch buffer holds two floats per stereo frame.
    if (silent_) {
        core_ = std::make_unique<AudioMixCore>(kOutputRate);
        scratch_.assign(size_t(kScratchFrames) * 2, 0.0f);
    }
}

AudioSystem::~AudioSystem() {
    device_.Close(); // the callback is done before the voices' clips go (and before the capture ring)
    // A newer system may have taken over current_ by now; it must stay registered.
    if (current_ == this) current_ = nullptr;
}

AudioSystem* AudioSystem::Get() {
    Engine* e = Engine::Get();
    if (!e) return nullptr;
    return &e->GetOrCreateSystem<AudioSystem>();
}

int AudioSystem::busyVoiceCount() const {
    int n = 0;
    for (const Slot& s : slots_)
        n += s.state != Slot::State::Free;
    return n;
}

void AudioSystem::Send(const AudioCommand& c) {
    // Once one command has overflowed, later ones queue behind it even if the ring has room again.
    // Otherwise a Stop could overtake the Start it belongs to.
    if (overflow_.empty() && core_->Push(c)) return;
    overflow_.push_back(c);
}

float AudioSystem::GainOf(const Slot& s) const {
    const AudioSource& o = *s.owner;
    if (o.mute) return 0.0f;
    // Volume is held to 0..1, but the scale is only kept from going negative, so a scale above 1
    // amplifies: volume 0.5 with scale 3 gives 1.5 before the group's gain.
    float g = std::clamp(o.volume, 0.0f, 1.0f) * std::max(s.volumeScale, 0.0f);
    if (o.outputAudioMixerGroup) g *= o.outputAudioMixerGroup->EffectiveGain();
    return g;
}
float AudioSystem::PitchOf(const Slot& s) const {
    return std::clamp(s.owner->pitch, 0.0f, 3.0f);
}
bool AudioSystem::LoopOf(const Slot& s) const {
    // One-shots ignore the owner's loop flag; they would otherwise repeat with no handle to stop
    // them singly.
    return !s.oneShot && s.owner->loop;
}

AudioVoice AudioSystem::Start(const AudioSource& owner, std::shared_ptr<AudioClip> clip, float startSeconds,
                              bool oneShot, float volumeScale) {
    if (!clip) return {};
    int index = -1;
    for (int i = 0; i < AudioMixCore::kMaxVoices && index < 0; ++i)
        if (slots_[i].state == Slot::State::Free) index = i;
    if (index < 0) {
        // At most one warning per frame, however many sounds are dropped in it.
        if (lastDropWarningFrame_ != Time::frameCount) {
            lastDropWarningFrame_ = Time::frameCount;
            Log::Warning(Str("Audio: all ", AudioMixCore::kMaxVoices, " voices are busy; \"", clip->name,
                             "\" was not played"));
        }
        return {};
    }
    Slot& s = slots_[index];
    s.state = Slot::State::Active;
    // The new generation makes handles from the slot's earlier use stale. The sequence is never
    // reset, so a position reported for an older start is not mistaken for this one.
    ++s.generation;
    ++s.sequence;
    s.owner = &owner;
    s.oneShot = oneShot;
    s.paused = false;
    s.volumeScale = volumeScale;
    s.startSeconds = std::clamp(startSeconds, 0.0f, clip->length());
    s.clip = std::move(clip);
    // Remembering what goes out with the Start keeps the next Sync from sending a Set unless
    // something changed.
    s.sentGain = GainOf(s);
    s.sentPitch = PitchOf(s);
    s.sentLoop = LoopOf(s);

    AudioCommand c;
    c.type = AudioCommand::Start;
    c.voice = uint16_t(index);
    c.generation = s.generation;
    c.sequence = s.sequence;
    // The mixer gets a bare pointer; the slot's shared_ptr keeps the clip alive until Sync sees it
    // released.
    c.clip = s.clip.get();
    // Positions travel in frames of the clip, not of the output: 0.5 s into a 22050 Hz clip is
    // frame 11025.
    c.position = double(s.startSeconds) * s.clip->frequency();
    c.gain = s.sentGain;
    c.pitch = s.sentPitch;
    c.loop = s.sentLoop;
    Send(c);
    return {index, s.generation};
}

bool AudioSystem::Matches(AudioVoice v) const {
    // Requiring Active means a voice being released no longer matches, so a second Stop or a late
    // Seek does nothing.
    return v.index >= 0 && v.index < AudioMixCore::kMaxVoices &&
           slots_[v.index].state == Slot::State::Active && slots_[v.index].generation == v.generation;
}

void AudioSystem::Stop(AudioVoice v) {
    if (!Matches(v)) return;
    Slot& s = slots_[v.index];
    s.state = Slot::State::Releasing; // the clip stays held until the mixer lets go of it
    AudioCommand c;
    c.type = AudioCommand::Stop;
    c.voice = uint16_t(v.index);
    c.generation = s.generation;
    Send(c);
}

void AudioSystem::StopAll(const AudioSource& owner) {
    for (int i = 0; i < AudioMixCore::kMaxVoices; ++i)
        if (slots_[i].state == Slot::State::Active && slots_[i].owner == &owner)
            Stop({i, slots_[i].generation});
}

void AudioSystem::SetPaused(const AudioSource& owner, bool paused) {
    for (int i = 0; i < AudioMixCore::kMaxVoices; ++i) {
        Slot& s = slots_[i];
        if (s.state != Slot::State::Active || s.owner != &owner || s.paused == paused) continue;
        s.paused = paused;
        AudioCommand c;
        c.type = paused ? AudioCommand::Pause : AudioCommand::Resume;
        c.voice = uint16_t(i);
        c.generation = s.generation;
        Send(c);
    }
}

bool AudioSystem::IsPlaying(AudioVoice v) const {
    // A sound that ran out stays Active until the next Sync, so the mixer's ended generation is
    // checked as well.
    return Matches(v) && !slots_[v.index].paused && core_->endedGeneration(v.index) != v.generation;
}

bool AudioSystem::AnyPlaying(const AudioSource& owner) const {
    for (int i = 0; i < AudioMixCore::kMaxVoices; ++i)
        if (slots_[i].owner == &owner && IsPlaying({i, slots_[i].generation})) return true;
    return false;
}

bool AudioSystem::Position(AudioVoice v, float& seconds) const {
    // A paused voice still has a position, although IsPlaying reports false for it.
    if (!Matches(v)) return false;
    const Slot& s = slots_[v.index];
    if (core_->endedGeneration(v.index) == v.generation) return false;
    double frames = 0;
    if (core_->Position(v.index, s.sequence, frames))
        seconds = float(frames / s.clip->frequency());
    else
        seconds = s.startSeconds; // the mixer has not seen the latest start or seek yet
    return true;
}

void AudioSystem::Seek(AudioVoice v, float seconds) {
    if (!Matches(v)) return;
    Slot& s = slots_[v.index];
    // Position returns the new startSeconds until the mixer reports under this sequence number, so
    // a seek shows at once.
    ++s.sequence;
    s.startSeconds = std::clamp(seconds, 0.0f, s.clip->length());
    AudioCommand c;
    c.type = AudioCommand::Seek;
    c.voice = uint16_t(v.index);
    c.generation = s.generation;
    c.sequence = s.sequence;
    c.position = double(s.startSeconds) * s.clip->frequency();
    Send(c);
}

void AudioSystem::Sync() {
    // Commands the ring refused earlier go first, so the order is kept.
    size_t sent = 0;
    while (sent < overflow_.size() && core_->Push(overflow_[sent]))
        ++sent;
    overflow_.erase(overflow_.begin(), overflow_.begin() + std::ptrdiff_t(sent));

    for (int i = 0; i < AudioMixCore::kMaxVoices; ++i) {
        Slot& s = slots_[i];
        if (s.state == Slot::State::Free) continue;
        const bool released = core_->releasedGeneration(i) == s.generation;
        // Freeing drops the clip, so it waits until the mixer has let go of this generation. A
        // stopped voice is already Releasing; one that ran out is still Active and is recognised
        // by its ended generation.
        if (released && (s.state == Slot::State::Releasing || core_->endedGeneration(i) == s.generation)) {
            s.state = Slot::State::Free;
            s.owner = nullptr;
            s.clip.reset();
            continue;
        }
        if (s.state != Slot::State::Active) continue;
        const float gain = GainOf(s), pitch = PitchOf(s);
        const bool loop = LoopOf(s);
        if (gain == s.sentGain && pitch == s.sentPitch && loop == s.sentLoop) continue;
        s.sentGain = gain;
        s.sentPitch = pitch;
        s.sentLoop = loop;
        AudioCommand c;
        c.type = AudioCommand::Set;
        c.voice = uint16_t(i);
        c.generation = s.generation;
        c.gain = gain;
        c.pitch = pitch;
        c.loop = loop;
        Send(c);
    }
}

void AudioSystem::SetCapture(std::vector<float>* sink) {
    capture_ = sink;
    if (silent_) return;
    // The ring is made on first use and kept when capture is switched off; a null sink merely
    // detaches it from the device. The silent device needs no ring, as PollInput appends to the
    // sink directly.
    if (sink && !captureRing_) captureRing_ = std::make_unique<AudioDevice::CaptureRing>();
    device_.SetCaptureRing(sink ? captureRing_.get() : nullptr);
}

void AudioSystem::PollInput() {
    if (!silent_) {
        if (capture_ && captureRing_)
            for (float v; captureRing_->Pop(v);)
                capture_->push_back(v);
        return;
    }
    // Overflowed commands and changed gains must reach the core before this frame's time is mixed.
    Sync();
    // The fraction of a frame left over is carried on, so no time is lost. At 44100 Hz and 1/144 s
    // per frame, 306.25 frames are due: 306 are mixed, and the carried quarters make the fourth
    // frame 307.
    frameCarry_ += double(Time::unscaledDeltaTime) * core_->outputRate();
    // A frame time like 0.02f is a hair under 882 frames; round within a thousandth of a frame.
    int frames = int(std::floor(frameCarry_ + 1e-3));
    // After rounding up, the carry is slightly negative and the next frame pays it back.
    frameCarry_ -= frames;
    while (frames > 0) {
        // Long frames are mixed in pieces that fit the scratch buffer: 11025 frames become 4096,
        // 4096 and 2833.
        const int n = std::min(frames, kScratchFrames);
        // The silent device keeps voices on time; samples are only made when someone takes them.
        core_->Render(capture_ ? scratch_.data() : nullptr, n);
        if (capture_) capture_->insert(capture_->end(), scratch_.begin(), scratch_.begin() + n * 2);
        frames -= n;
    }
}

void AudioSystem::EndOfFrame() {
    Sync();
}

} // namespace stampede::engine
