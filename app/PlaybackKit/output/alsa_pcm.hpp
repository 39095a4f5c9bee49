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

using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;
using Ctl = std::unique_ptr<snd_ctl_t, CtlCloser>;

// Opens a playback PCM in non-blocking mode; the error is ALSA's negative error code.
std::expected<Pcm, int> openPlayback(const std::string& name);
std::expected<Ctl, int> openControl(const std::string& name);

// ALSA's text for an error code.
std::string errorText(int code);

}  // namespace quillet::playback::alsa
