#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/PlaybackKit/output/alsa_pcm.hpp"
#include "app/PlaybackKit/output/stream_format.hpp"

namespace quillet::playback::alsa {

// One playback PCM device of a sound card, as the kernel lists it.
struct PcmDevice {
    std::string cardId;  // the card's stable id, for example "PCH" or "DAC"
    int cardIndex = -1;
    int device = 0;
    std::string cardName;
    std::string pcmName;
    std::string driver;
};

// Every playback PCM device of every card, cards in index order.
std::vector<PcmDevice> listPlaybackDevices();
// The device's entry when its card is still present and still has that playback device.
std::optional<PcmDevice> findPlaybackDevice(const std::string& cardId, int device);

// "hw:CARD=<id>,DEV=<n>": the direct, exclusive path to the hardware; stable across reboots and
// re-plugging because it names the card by id, not by index.
std::string hwName(const std::string& cardId, int device);
// The mixing path for shared mode: plug over dmix of the same device.
std::string sharedName(const std::string& cardId, int device);
std::string displayName(const PcmDevice& device);
std::uint32_t transportOf(const PcmDevice& device);

// What a device offers: formats over rates, and the rates themselves.
struct Capabilities {
    std::vector<RangedStreamFormat> formats;
    std::vector<RateRange> rates;
};
Capabilities probe(snd_pcm_t* pcm);
// The rates a PCM runs without ALSA resampling: what a shared path (plug over dmix, the system's
// default) really runs at, usually one fixed rate or any rate of a range.
std::vector<RateRange> nativeRates(snd_pcm_t* pcm);

// The sample format at the device end of an open, configured PCM's chain: what a plug over dmix
// (or over a sound server's plugin) really hands on, not what it takes from us. None when the
// PCM's setup cannot be read.
std::optional<StreamFormat> negotiatedFormat(snd_pcm_t* pcm);

// The process that has the device's first sub-device open, from /proc/asound; -1 when closed.
int openerOf(const PcmDevice& device);

// The card's volume control for the device, if any: element 0 for a joined (or mono) control, 1
// and 2 for the left and right channels of a split one. Only device 0 of a card gets the card's
// control: on cards with several outputs (HDMI next to analogue) the others are not governed by
// it.
bool hasMixerVolume(const PcmDevice& device, int element);
std::optional<float> mixerVolume(const PcmDevice& device, int element);
void writeMixerVolume(const PcmDevice& device, int element, float value);

}  // namespace quillet::playback::alsa
