#pragma once

#include <expected>
#include <memory>
#include <string>

// The ALSA handles of the backend, owned. Only the alsa_*.cpp files of this folder use them.
typedef struct _snd_pcm snd_pcm_t;
typedef struct _snd_ctl snd_ctl_t;

namespace quillet::playback::alsa {

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const;
};
struct CtlCloser {
    void operator()(snd_ctl_t* ctl) const;
};

// While it lives, SIGPIPE is held on this thread, and one raised meanwhile is taken when it ends.
// A plugin that writes into a pipe or socket whose reader went away (ALSA's `file` writes what it
// keeps on a write, a drop or a close) then fails its call instead of ending the process: every
// call that may reach a PCM's plugins holds one.
class PipeSignalGuard {
  public:
    PipeSignalGuard();
    ~PipeSignalGuard();
    PipeSignalGuard(const PipeSignalGuard&) = delete;
    PipeSignalGuard& operator=(const PipeSignalGuard&) = delete;

  private:
    bool heldBefore_ = false;  // an outer guard (or the thread) holds it already
};

using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;
using Ctl = std::unique_ptr<snd_ctl_t, CtlCloser>;

// Opens a playback PCM in non-blocking mode; the error is ALSA's negative error code.
std::expected<Pcm, int> openPlayback(const std::string& name);
std::expected<Ctl, int> openControl(const std::string& name);

// ALSA's text for an error code.
std::string errorText(int code);

}  // namespace quillet::playback::alsa
