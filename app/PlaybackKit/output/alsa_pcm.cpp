#include "app/PlaybackKit/output/alsa_pcm.hpp"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <signal.h>

#include <ctime>

namespace quillet::playback::alsa {

// Closing flushes what a plugin still buffers (ALSA's `file` writes its last frames then): into
// a pipe whose reader went away that raises SIGPIPE, which must not end the process. The signal
// is blocked on this thread for the close, and one it raised is taken before unblocking.
void PcmCloser::operator()(snd_pcm_t* pcm) const {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &pipe, &before);
    snd_pcm_close(pcm);
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) == 1 && sigismember(&before, SIGPIPE) == 0) {
        const timespec now{0, 0};
        sigtimedwait(&pipe, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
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
