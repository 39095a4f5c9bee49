#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillet::playback::testing {

// The threads that the process starts while a sink is in use (the engine's, and the device calls
// that it leaves behind while the device hangs), awaited when the sink goes: once the device
// answers again a call left behind goes on inside ALSA, and must meet neither the next sink's
// settings nor the process's exit. A thread is known by its id, not its name: one that has not
// run yet still bears the name of the thread that started it.
class ThreadsStartedMeanwhile {
  public:
    ThreadsStartedMeanwhile();
    // Waits, ten seconds at most, until every thread started since construction has ended.
    void await() const;

  private:
    std::vector<long> before_;
};

// A private ALSA configuration in which `default` is a `plug` (held at `fixedRate` when given,
// else at whatever rate is asked) over a `file` plugin over `null`: what the engine plays through
// ALSA's default device lands, as raw 32-bit floats, in a named pipe that this fixture reads.
// `null` takes samples as fast as they come; the pipe's reader paces them at a few times real
// time (`speed` times that of 48 kHz stereo), so that the output does not spin on silence. Made
// before the engine's audio system is
// first used, and only one at a time: it sets ALSA_CONFIG_PATH for the process.
class AlsaSink {
  public:
    // `defaultPcm`, when given, replaces the `default` definition (for a default that fails).
    AlsaSink(const std::filesystem::path& dir, std::optional<int> fixedRate,
             std::optional<std::string> defaultPcm = std::nullopt, double speed = 8);
    ~AlsaSink();
    AlsaSink(const AlsaSink&) = delete;
    AlsaSink& operator=(const AlsaSink&) = delete;

    // Every frame written, interleaved stereo, once the last stream has closed the pipe (ALSA's
    // file plugin writes its last frames when the stream closes).
    std::vector<float> captured();
    // The pipe's reader goes away for good (a sound server that died): the next writes into the
    // pipe fail. No stream may open the sink afterwards (its open would wait for a reader).
    void hangUp();

  private:
    void read();

    ThreadsStartedMeanwhile threads_;
    std::filesystem::path fifo_;
    double bytesPerSecond_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> writerOpen_{false};
    std::atomic<bool> hangUp_{false};
    std::mutex mutex_;
    std::vector<float> samples_;
    std::thread reader_;
};

// A private ALSA configuration in which `default` is a `plug` (held at `fixedRate` when given)
// over a device that behaves like a sound card (the test plugin of alsa_delay_sink_plugin.cpp):
// its buffer holds what was written until it is played, `speed` times real time, which
// snd_pcm_delay counts and snd_pcm_drop loses; it offers snd_pcm_pause only when `pauses`. What
// it played lands in a file. With `delayAhead` (seconds) its snd_pcm_delay is an estimate that
// runs that far ahead of what it played, as a sound server's may, while snd_pcm_avail stays true.
// Made before the engine's audio system is first used, one at a time. The plugin is the one
// $QUILLET_ALSA_DELAY_PLUGIN names, else the one beside the test program.
class AlsaDelaySink {
  public:
    AlsaDelaySink(const std::filesystem::path& dir, std::optional<int> fixedRate, bool pauses,
                  double speed, double delayAhead = 0);
    ~AlsaDelaySink();
    AlsaDelaySink(const AlsaDelaySink&) = delete;
    AlsaDelaySink& operator=(const AlsaDelaySink&) = delete;

    // Every frame played so far, interleaved stereo.
    std::vector<float> played() const;
    // The device hangs, as a sound server that was stopped: it plays nothing, its buffer stays
    // full, a wait for room times out, and a drop, pause, prepare, close or open waits until it
    // thaws.
    void freeze();
    void thaw();
    // While set the device fails to start: once its buffer is full, writes take nothing and say
    // nothing (snd_pcm_writei returns 0).
    void failStarts(bool on);

  private:
    ThreadsStartedMeanwhile threads_;
    std::filesystem::path capture_;
    std::filesystem::path freezeFile_;
    std::filesystem::path noStartFile_;
};

// A private PulseAudio daemon, started for the test and ended with it (even when the test process
// dies), with a null sink as its only output (32-bit floats, stereo, at 44.1 kHz), its own socket,
// runtime, state and configuration folders under `dir`, and a private ALSA configuration in which
// `default` is ALSA's `pulse` plugin talking to that socket. Nothing of the machine's own sound
// set-up is read or changed. Made before the engine's audio system is first used, one at a time.
// `hang` stops the daemon (SIGSTOP), as a sound server that hangs, and `resume` lets it run again.
class PulseAudioSink {
  public:
    explicit PulseAudioSink(const std::filesystem::path& dir);
    ~PulseAudioSink();
    PulseAudioSink(const PulseAudioSink&) = delete;
    PulseAudioSink& operator=(const PulseAudioSink&) = delete;

    // Empty when the daemon answers on its socket; else what went wrong, with its log.
    const std::string& failure() const { return failure_; }
    void hang();
    void resume();

    // Records what the null sink plays, from its monitor with `parec`, as it comes out of the
    // sink: interleaved stereo floats at 44.1 kHz. False when the recorder did not start.
    bool startRecording();
    // Ends the recording (after a moment for the last frames to come through) and returns it.
    std::vector<float> stopRecording();

  private:
    ThreadsStartedMeanwhile threads_;
    std::filesystem::path dir_;
    std::filesystem::path runtime_;
    int pid_ = -1;
    int recorder_ = -1;
    std::string failure_;
};

// The frames of interleaved stereo `samples` that are not entirely silent: the output writes
// silence whenever it has nothing (before the first block, between restarts, after the end).
std::vector<float> audibleFrames(const std::vector<float>& samples);

}  // namespace quillet::playback::testing
