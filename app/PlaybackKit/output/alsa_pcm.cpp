#include "app/PlaybackKit/output/alsa_pcm.hpp"

#include <alsa/asoundlib.h>

namespace quillet::playback::alsa {

void PcmCloser::operator()(snd_pcm_t* pcm) const {
    snd_pcm_close(pcm);
}

void CtlCloser::operator()(snd_ctl_t* ctl) const {
    snd_ctl_close(ctl);
}

std::expected<Pcm, int> openPlayback(const std::string& name) {
    snd_pcm_t* pcm = nullptr;
    const int status = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (status < 0) return std::unexpected(status);
    return Pcm(pcm);
}

std::expected<Ctl, int> openControl(const std::string& name) {
    snd_ctl_t* ctl = nullptr;
    const int status = snd_ctl_open(&ctl, name.c_str(), 0);
    if (status < 0) return std::unexpected(status);
    return Ctl(ctl);
}

std::string errorText(int code) {
    return snd_strerror(code);
}

}  // namespace quillet::playback::alsa
