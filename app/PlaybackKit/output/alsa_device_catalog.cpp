/*
 * Walks the ALSA control interface to build `PcmDevice` entries, which the naming, transport,
 * `/proc` and mixer functions then take as their input. `probe` and `nativeRates` work on a PCM
 * the caller has already opened: they test and narrow parameter sets in memory and never install
 * one, so the PCM's setup stays as it was. `negotiatedFormat` is the opposite case and reads the
 * setup a PCM already has, so it belongs after configuration. Nothing is cached between calls:
 * each lookup and each mixer access opens its own handle, so a card that has gone shows up as an
 * empty result.
 */
#include "app/PlaybackKit/output/alsa_device_catalog.hpp"

#include <alsa/asoundlib.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/PlaybackKit/output/alsa_sample_conversion.hpp"
#include "app/PlaybackKit/output/transport.hpp"

namespace quillet::playback::alsa {

namespace {

constexpr std::array<unsigned, 16> kStandardRates = {8000,   11025,  16000,  22050, 32000,  44100,
                                                     48000,  64000,  88200,  96000, 176400, 192000,
                                                     352800, 384000, 705600, 768000};

struct HwFormat {
    snd_pcm_format_t alsa;
    AlsaSampleLayout layout;
};

// Deepest containers first; among equal depths the left-justified 32-bit container wins.
constexpr std::array<HwFormat, 5> kFormats = {{
    {SND_PCM_FORMAT_S32_LE, AlsaSampleLayout::s32},
    {SND_PCM_FORMAT_S24_3LE, AlsaSampleLayout::s24Packed},
    {SND_PCM_FORMAT_S24_LE, AlsaSampleLayout::s24Low},
    {SND_PCM_FORMAT_S16_LE, AlsaSampleLayout::s16},
    {SND_PCM_FORMAT_FLOAT_LE, AlsaSampleLayout::float32},
}};

struct HwParamsDeleter {
    void operator()(snd_pcm_hw_params_t* params) const { snd_pcm_hw_params_free(params); }
};
using HwParams = std::unique_ptr<snd_pcm_hw_params_t, HwParamsDeleter>;

// The full configuration space of the PCM, before any choice narrows it; null when it cannot be
// had. The pointer gets its owner before the query, so the failing return frees it too.
HwParams anyParams(snd_pcm_t* pcm) {
    snd_pcm_hw_params_t* params = nullptr;
    if (snd_pcm_hw_params_malloc(&params) < 0) return nullptr;
    HwParams owned(params);
    if (snd_pcm_hw_params_any(pcm, params) < 0) return nullptr;
    return owned;
}

// Setting a format narrows a parameter set for good, so `probe` tries each format on a copy and
// keeps the full space for the next one.
HwParams copyOf(const snd_pcm_hw_params_t* source) {
    snd_pcm_hw_params_t* params = nullptr;
    if (snd_pcm_hw_params_malloc(&params) < 0) return nullptr;
    snd_pcm_hw_params_copy(params, source);
    return HwParams(params);
}

// The offered rates: each standard rate the device takes, and, when it also takes a rate that
// no list names, its whole range as one continuous range.
std::vector<RateRange> ratesOf(snd_pcm_t* pcm, snd_pcm_hw_params_t* params) {
    // The result depends on what `params` already fixes: with a format set, these are the rates
    // for that format only. The continuous range, if there is one, comes last and overlaps the
    // single rates before it.
    std::vector<RateRange> rates;
    for (unsigned rate : kStandardRates) {
        if (snd_pcm_hw_params_test_rate(pcm, params, rate, 0) == 0) {
            rates.push_back({double(rate), double(rate)});
        }
    }
    unsigned low = 0;
    unsigned high = 0;
    int dir = 0;
    // A device with one fixed rate has low equal to high and stops here. The margin of two keeps
    // the tested rate strictly inside the range.
    if (snd_pcm_hw_params_get_rate_min(params, &low, &dir) == 0 &&
        snd_pcm_hw_params_get_rate_max(params, &high, &dir) == 0 && high > low + 2) {
        // With a range of 8000 to 192000 this tests 8001: a device with a fixed list of rates
        // refuses it, one that runs any rate takes it.
        const unsigned odd = low + 1;  // no standard rate is one above another
        if (snd_pcm_hw_params_test_rate(pcm, params, odd, 0) == 0) {
            rates.push_back({double(low), double(high)});
        }
    }
    return rates;
}

// Stereo whenever the device can do it, otherwise its smallest count: 1 to 8 channels gives 2, a
// mono device gives 1, and one that takes only 6 to 8 gives 6.
int channelsOf(snd_pcm_hw_params_t* params) {
    unsigned low = 0;
    unsigned high = 0;
    snd_pcm_hw_params_get_channels_min(params, &low);
    snd_pcm_hw_params_get_channels_max(params, &high);
    return (low <= 2 && 2 <= high) ? 2 : static_cast<int>(low);
}

std::string lowered(std::string text) {
    // `std::tolower` is undefined for negative values other than EOF, which a plain char holds for
    // non-ASCII bytes where char is signed; hence the cast to unsigned char.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The info structure lives on this function's stack, so the names are copied into the strings of
// the returned entry before it goes away.
std::optional<PcmDevice> describe(snd_ctl_t* ctl, int cardIndex, snd_ctl_card_info_t* card,
                                  int device) {
    snd_pcm_info_t* info = nullptr;
    snd_pcm_info_alloca(&info);
    snd_pcm_info_set_device(info, static_cast<unsigned>(device));
    snd_pcm_info_set_subdevice(info, 0);
    snd_pcm_info_set_stream(info, SND_PCM_STREAM_PLAYBACK);
    if (snd_ctl_pcm_info(ctl, info) < 0) return std::nullopt;  // capture only
    return PcmDevice{snd_ctl_card_info_get_id(card),
                     cardIndex,
                     device,
                     snd_ctl_card_info_get_name(card),
                     snd_pcm_info_get_name(info),
                     snd_ctl_card_info_get_driver(card)};
}

template <typename Visit>
void forEachCard(Visit visit) {
    // ALSA's iteration starts from -1 and hands back -1 after the last card. A card whose control
    // cannot be opened or read is skipped and does not end the walk. The pointers given to `visit`
    // must not be kept beyond the call.
    int cardIndex = -1;
    while (snd_card_next(&cardIndex) == 0 && cardIndex >= 0) {
        auto ctl = openControl("hw:" + std::to_string(cardIndex));
        if (!ctl) continue;
        snd_ctl_card_info_t* card = nullptr;
        snd_ctl_card_info_alloca(&card);
        if (snd_ctl_card_info(ctl->get(), card) < 0) continue;
        visit(ctl->get(), cardIndex, card);
    }
}

}  // namespace

std::vector<PcmDevice> listPlaybackDevices() {
    std::vector<PcmDevice> devices;
    forEachCard([&](snd_ctl_t* ctl, int cardIndex, snd_ctl_card_info_t* card) {
        // As with the cards, -1 asks for the first device and comes back after the last. Device
        // numbers may have gaps, so they are taken from ALSA and not counted up.
        int device = -1;
        while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0) {
            if (auto found = describe(ctl, cardIndex, card, device)) devices.push_back(*found);
        }
    });
    return devices;
}

std::optional<PcmDevice> findPlaybackDevice(const std::string& cardId, int device) {
    const int cardIndex = snd_card_get_index(cardId.c_str());
    if (cardIndex < 0) return std::nullopt;
    auto ctl = openControl("hw:" + std::to_string(cardIndex));
    if (!ctl) return std::nullopt;
    snd_ctl_card_info_t* card = nullptr;
    snd_ctl_card_info_alloca(&card);
    if (snd_ctl_card_info(ctl->get(), card) < 0) return std::nullopt;
    // `snd_card_get_index` also accepts a card number as text, so "0" would find whichever card is
    // first. Comparing the ids lets only a real id match.
    if (cardId != snd_ctl_card_info_get_id(card)) return std::nullopt;
    return describe(ctl->get(), cardIndex, card, device);
}

std::string hwName(const std::string& cardId, int device) {
    return "hw:CARD=" + cardId + ",DEV=" + std::to_string(device);
}

std::string sharedName(const std::string& cardId, int device) {
    // The quotes keep the inner name, with its own colon and comma, together as the single slave
    // argument of plug: card "PCH", device 0 gives plug:'dmix:CARD=PCH,DEV=0'.
    return "plug:'dmix:CARD=" + cardId + ",DEV=" + std::to_string(device) + "'";
}

std::string displayName(const PcmDevice& device) {
    // The card name stands alone when the PCM name would add nothing; otherwise the two are
    // joined, as in "Card: Analog".
    if (device.pcmName.empty() || device.pcmName == device.cardName) return device.cardName;
    return device.cardName + ": " + device.pcmName;
}

std::uint32_t transportOf(const PcmDevice& device) {
    const std::string driver = lowered(device.driver);
    const std::string pcm = lowered(device.pcmName);
    // The order of the tests decides. An HDMI output on an HDA card matches both "hdmi" in its PCM
    // name and "hda" in its driver, so the PCM name has to be looked at before the built-in test.
    // A device that matches nothing gets 0.
    if (driver == "usb-audio") return transport::kUSB;
    if (pcm.find("hdmi") != std::string::npos) return transport::kHDMI;
    if (pcm.find("displayport") != std::string::npos || pcm.starts_with("dp")) {
        return transport::kDisplayPort;
    }
    if (driver == "dummy" || driver.find("loopback") != std::string::npos || driver == "aloop") {
        return transport::kVirtual;
    }
    if (driver.find("hda") != std::string::npos || driver.find("bcm2835") != std::string::npos ||
        pcm.find("analog") != std::string::npos) {
        return transport::kBuiltIn;
    }
    return 0;
}

Capabilities probe(snd_pcm_t* pcm) {
    Capabilities capabilities;
    HwParams all = anyParams(pcm);
    if (!all) return capabilities;
    capabilities.rates = ratesOf(pcm, all.get());
    for (const HwFormat& format : kFormats) {
        if (snd_pcm_hw_params_test_format(pcm, all.get(), format.alsa) < 0) continue;
        HwParams params = copyOf(all.get());
        if (!params || snd_pcm_hw_params_set_format(pcm, params.get(), format.alsa) < 0) continue;
        const int sbits = snd_pcm_hw_params_get_sbits(params.get());
        const int physical = snd_pcm_format_physical_width(format.alsa);
        // The significant bits the hardware reports win over the format's nominal width: S32_LE
        // with 24 significant bits is listed as 24 valid bits. When none are reported, S32_LE
        // counts as 32 and S24_LE as 24, although its container is 32 bits wide.
        const int valid =
            (sbits > 0 && sbits <= physical) ? sbits : snd_pcm_format_width(format.alsa);
        const int channels = channelsOf(params.get());
        // The rates are asked again on the narrowed set, since a device may run some rates only in
        // some formats. The entry for a continuous range carries the range's lowest rate in its
        // format.
        for (const RateRange& range : ratesOf(pcm, params.get())) {
            capabilities.formats.push_back({formatOf(format.layout, valid, range.minimum, channels),
                                            range.minimum, range.maximum});
        }
    }
    return capabilities;
}

std::vector<RateRange> nativeRates(snd_pcm_t* pcm) {
    HwParams all = anyParams(pcm);
    // Resampling has to be off before the rates are read, or a plug would also offer the rates it
    // can merely convert from.
    if (!all || snd_pcm_hw_params_set_rate_resample(pcm, all.get(), 0) < 0) return {};
    return ratesOf(pcm, all.get());
}

namespace {

struct OutputDeleter {
    void operator()(snd_output_t* output) const { snd_output_close(output); }
};

std::string trimmed(const std::string& text) {
    // Text of blanks only returns early, as there is no first character to cut from.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// ALSA names no slave of a plugin PCM, but its dump prints the setup of every PCM in the chain,
// the device's last: the last values read are the device end's.
std::optional<StreamFormat> negotiatedFormat(snd_pcm_t* pcm) {
    snd_output_t* raw = nullptr;
    if (snd_output_buffer_open(&raw) < 0) return std::nullopt;
    std::unique_ptr<snd_output_t, OutputDeleter> output(raw);
    if (snd_pcm_dump(pcm, raw) < 0) return std::nullopt;
    char* text = nullptr;
    const std::size_t size = snd_output_buffer_string(raw, &text);
    // The text belongs to the output buffer and is copied by its length, so parsing does not
    // depend on a terminator.
    std::istringstream lines(std::string(text, size));
    snd_pcm_format_t format = SND_PCM_FORMAT_UNKNOWN;
    int msbits = 0;
    int channels = 0;
    double rate = 0;
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = trimmed(line.substr(0, colon));
        const std::string value = trimmed(line.substr(colon + 1));
        // Keys are compared whole, so the dump's "subformat" and "exact rate" lines are not taken
        // for "format" and "rate".
        if (key == "format") {
            format = snd_pcm_format_value(value.c_str());
            // Significant bits belong to the format they are printed with. Without the reset, a
            // value from an earlier PCM in the chain would stick to a later one that prints none.
            msbits = 0;
        } else if (key == "msbits") {
            msbits = std::atoi(value.c_str());
        } else if (key == "channels") {
            channels = std::atoi(value.c_str());
        } else if (key == "rate") {
            rate = std::atof(value.c_str());
        }
    }
    // ALSA counts only integer formats as linear.
    if (format == SND_PCM_FORMAT_UNKNOWN ||
        (snd_pcm_format_linear(format) != 1 && snd_pcm_format_float(format) != 1))
        return std::nullopt;
    const int width = snd_pcm_format_width(format);
    StreamFormat found;
    found.sampleRate = rate;
    found.isFloat = snd_pcm_format_float(format) == 1;
    // For S32_LE with msbits 24 this gives 24 valid bits in 4 bytes. A float format keeps its full
    // width, whatever msbits says.
    found.bitsPerChannel = (msbits > 0 && msbits <= width && !found.isFloat) ? msbits : width;
    found.bytesPerSample = snd_pcm_format_physical_width(format) / 8;
    // True when the sample fills its container: S32_LE and S24_3LE do, S24_LE has 24 bits in the
    // low part of 32 and does not.
    found.alignedHigh = snd_pcm_format_width(format) == snd_pcm_format_physical_width(format);
    found.channels = channels;
    return found;
}

int openerOf(const PcmDevice& device) {
    std::ifstream status("/proc/asound/card" + std::to_string(device.cardIndex) + "/pcm" +
                         std::to_string(device.device) + "p/sub0/status");
    std::string line;
    // A status file that cannot be opened yields no lines, and one without an owner line runs out;
    // both end in -1.
    while (std::getline(status, line)) {
        if (line.starts_with("owner_pid")) {
            std::istringstream fields(line.substr(line.find(':') + 1));
            int pid = -1;
            if (fields >> pid) return pid;
        }
    }
    return -1;
}

namespace {

struct MixerDeleter {
    void operator()(snd_mixer_t* mixer) const { snd_mixer_close(mixer); }
};
using Mixer = std::unique_ptr<snd_mixer_t, MixerDeleter>;

// The card's playback volume control, found by the names drivers give it.
struct MixerControl {
    // The element belongs to the mixer and is valid only while that is open, so the two travel
    // together.
    Mixer mixer;
    snd_mixer_elem_t* element = nullptr;
};

std::optional<MixerControl> mixerControl(const PcmDevice& device) {
    if (device.device != 0) return std::nullopt;
    snd_mixer_t* raw = nullptr;
    if (snd_mixer_open(&raw, 0) < 0) return std::nullopt;
    Mixer mixer(raw);
    const std::string card = "hw:CARD=" + device.cardId;
    if (snd_mixer_attach(raw, card.c_str()) < 0 ||
        snd_mixer_selem_register(raw, nullptr, nullptr) < 0 || snd_mixer_load(raw) < 0) {
        return std::nullopt;
    }
    // The first name that has a playback volume wins. A "Master" with only a mute switch is passed
    // over, and the search goes on with "PCM".
    for (const char* name : {"Master", "PCM", "Speaker", "Headphone"}) {
        snd_mixer_selem_id_t* id = nullptr;
        snd_mixer_selem_id_alloca(&id);
        snd_mixer_selem_id_set_name(id, name);
        snd_mixer_elem_t* element = snd_mixer_find_selem(raw, id);
        if (element != nullptr && snd_mixer_selem_has_playback_volume(element)) {
            return MixerControl{std::move(mixer), element};
        }
    }
    return std::nullopt;
}

bool joined(snd_mixer_elem_t* element) {
    return snd_mixer_selem_is_playback_mono(element) ||
           snd_mixer_selem_has_playback_volume_joined(element);
}

std::optional<snd_mixer_selem_channel_id_t> channelOf(snd_mixer_elem_t* element, int index) {
    if (index == 0 && joined(element)) return SND_MIXER_SCHN_MONO;
    if (joined(element)) return std::nullopt;
    // Any index but 1 provisionally picks the right channel; the range check below then turns away
    // 3 and above as well as 0 and negatives.
    const auto channel = index == 1 ? SND_MIXER_SCHN_FRONT_LEFT : SND_MIXER_SCHN_FRONT_RIGHT;
    if (index < 1 || index > 2 || !snd_mixer_selem_has_playback_channel(element, channel)) {
        return std::nullopt;
    }
    return channel;
}

}  // namespace

bool hasMixerVolume(const PcmDevice& device, int element) {
    auto control = mixerControl(device);
    return control && channelOf(control->element, element).has_value();
}

std::optional<float> mixerVolume(const PcmDevice& device, int element) {
    auto control = mixerControl(device);
    if (!control) return std::nullopt;
    const auto channel = channelOf(control->element, element);
    long low = 0;
    long high = 0;
    long value = 0;
    // An empty range is refused because its width is the divisor below.
    if (!channel || snd_mixer_selem_get_playback_volume_range(control->element, &low, &high) < 0 ||
        high <= low ||
        snd_mixer_selem_get_playback_volume(control->element, *channel, &value) < 0) {
        return std::nullopt;
    }
    // Linear in the control's raw steps, not in decibels: 58 in a range of 0 to 87 reads as about
    // 0.67.
    return static_cast<float>(value - low) / static_cast<float>(high - low);
}

void writeMixerVolume(const PcmDevice& device, int element, float value) {
    auto control = mixerControl(device);
    if (!control) return;
    const auto channel = channelOf(control->element, element);
    long low = 0;
    long high = 0;
    if (!channel || snd_mixer_selem_get_playback_volume_range(control->element, &low, &high) < 0) {
        return;
    }
    // The inverse of the reading, rounded to the nearest raw step: 0.5 on a range of 0 to 87 is
    // 43.5 and becomes 44, which reads back as about 0.506. Callers should not expect the exact
    // value they wrote.
    const long raw = low + std::lround(static_cast<double>(value) * double(high - low));
    if (*channel == SND_MIXER_SCHN_MONO) {
        snd_mixer_selem_set_playback_volume_all(control->element, raw);
    } else {
        snd_mixer_selem_set_playback_volume(control->element, *channel, raw);
    }
}

}  // namespace quillet::playback::alsa
