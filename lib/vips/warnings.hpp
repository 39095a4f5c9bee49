#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// libvips reports what it finds odd in a picture (a PNG text chunk cut short by the decoder's
// limits, say) through GLib's log, which would print "VIPS-WARNING" lines on standard error,
// outside the server's log and once for each time the picture is read. Once libvips is loaded,
// those warnings come here instead.
namespace quillet::vips {

// The warnings libvips gives on the calling thread while this lives, gathered for the caller to
// log once with the picture they are about: each text once, at most kMaxWarnings of them. A
// warning given on a thread without one is logged at WARN at once. One thread; an inner capture
// gathers for itself and hands the outer one what it was not asked for.
class WarningCapture {
  public:
    static constexpr std::size_t kMaxWarnings = 8;

    WarningCapture();
    ~WarningCapture();
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;

    // The warnings gathered so far; they are then no longer this capture's.
    std::vector<std::string> take();

  private:
    friend void note_warning(std::string_view text);
    void add(std::string_view text);

    WarningCapture* outer_;
    std::vector<std::string> texts_;
};

// One warning of libvips: to the calling thread's capture, or to the log.
void note_warning(std::string_view text);

// Warnings in one text for a log line, separated by "; ".
std::string listed(std::span<const std::string> warnings);

}  // namespace quillet::vips
