/*
 * Owns ALSA handles through smart pointers whose deleters close them, and shields threads from
 * SIGPIPE while plugins write. The guard works on the calling thread's signal mask, so it must be
 * built and destroyed on the same thread, around the ALSA call it covers.
 */
#include "app/PlaybackKit/output/alsa_pcm.hpp"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <signal.h>

#include <ctime>

namespace quillet::playback::alsa {

namespace {

sigset_t pipeSignal() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    return pipe;
}

}  // namespace

PipeSignalGuard::PipeSignalGuard() {
    const sigset_t pipe = pipeSignal();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &pipe, &before);
    // Guards nest: when SIGPIPE was blocked before, the destructor leaves both the mask and a
    // pending signal to the outer holder.
    heldBefore_ = sigismember(&before, SIGPIPE) == 1;
}

PipeSignalGuard::~PipeSignalGuard() {
    if (heldBefore_) return;
    const sigset_t pipe = pipeSignal();
    const timespec now{0, 0};
    sigset_t pending;
    // Pending signals are taken before the unblock, which would otherwise deliver one at once. The
    // zero timeout keeps this from waiting if the signal is gone by then.
    while (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1 &&
           sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
    }
    pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
}

// Closing writes out what a plugin still keeps.
void PcmCloser::operator()(snd_pcm_t* pcm) const {
    const PipeSignalGuard held;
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
