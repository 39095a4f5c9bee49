/*
 * Pins the exact results of the functions that read and write the text exchanged with UPnP
 * devices, from element scanning and SOAP envelopes to device addresses and player ids. Most tests
 * walk a table and stream the input into the expectation, so that a failure names its row. No test
 * keeps state for another, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "server/upnp/description.hpp"
#include "server/upnp/device_address.hpp"
#include "server/upnp/drive.hpp"
#include "server/upnp/renderer_time.hpp"
#include "server/upnp/sink_formats.hpp"
#include "server/upnp/soap.hpp"
#include "server/upnp/ssdp.hpp"
#include "server/upnp/xml_text.hpp"

namespace quillet::upnp {
namespace {

using Texts = std::vector<std::string>;

TEST(UpnpTag, ScansForTheFirstMatchingElement) {
    struct Case {
        std::string xml, name;
        std::optional<std::string> text;
    };
    // A numeric reference such as "&#38;" comes back undecoded, for only the named entities are
    // known. Names match by case, so "udn" does not answer for "UDN", and a self-closing "<x:b />"
    // leaves the search running on to the next "b".
    for (const auto& c : std::vector<Case>{
             {"<a>1</a><b>&amp;lt;</b>", "b", "&lt;"},
             {"<x:b /><b> 2 </b>", "b", "2"},
             {"<b>open", "b", std::nullopt},
             {"<u:UDN>uuid:1</u:UDN>", "UDN", "uuid:1"},
             {"<udn>x</udn>", "UDN", std::nullopt},
             {"<r><b>x</b><b>y</b></r>", "b", "x"},
             {"<b><i>raw</i></b>", "b", "<i>raw</i>"},
             {"<b>&lt;&gt;&quot;&apos;&#38;</b>", "b", "<>\"'&#38;"},
             {"<b/><c>", "b", std::nullopt},
         }) {
        EXPECT_EQ(tag(c.xml, c.name), c.text) << c.xml;
    }
}

TEST(UpnpEscape, ReplacesTheMarkupCharactersButNotApostrophes) {
    // The "&" of each entity written must not be escaped again. Since apostrophes stay, the result
    // fits an attribute value only between double quotes.
    EXPECT_EQ(escape("a&b<\"c\">'d'"), "a&amp;b&lt;&quot;c&quot;&gt;'d'");
}

TEST(UpnpSinkFormats, TakesTheThirdFieldOfEachEntry) {
    struct Case {
        std::string sink;
        Texts formats;
    };
    // Commas part the entries and colons the fields. "a:b:" has a third field, though empty, and
    // yields one empty format; "a:b" has none and is dropped, as are the empty entries in
    // "a:b:c,,a:b:d,". Formats come out trimmed and in lower case, and parameters after a
    // semicolon stay: "audio/L16;rate=44100" keeps its rate.
    for (const auto& c : std::vector<Case>{
             {"a:b:audio/flac:c,a:b:audio/x-flac:d", {"audio/flac", "audio/x-flac"}},
             {"x:y:audio/L16;rate=44100;channels=2:DLNA.ORG_PN=LPCM",
              {"audio/l16;rate=44100;channels=2"}},
             {"a:b:Audio/WAV", {"audio/wav"}},
             {"a:b:", {""}},
             {"a:b", {}},
             {"", {}},
             {" x : y : Audio/MP4 : z ", {"audio/mp4"}},
             {"a:b:c,,a:b:d,", {"c", "d"}},
             {"http-get:*:audio/FLAC:*, http-get:*:audio/mpeg:DLNA.ORG_PN=MP3,bad",
              {"audio/flac", "audio/mpeg"}},
         }) {
        EXPECT_EQ(sink_formats(c.sink), c.formats) << c.sink;
    }
}

TEST(UpnpRendererTime, WritesAndReadsPositions) {
    // 3723456 ms is 3600000 + 120000 + 3000 + 456, so one hour, two minutes and three seconds,
    // with the fraction cut off. Negative positions count as zero, and hours run on past 99
    // instead of wrapping.
    EXPECT_EQ(renderer_time(3723456), "1:02:03");
    EXPECT_EQ(renderer_time(59000), "0:00:59");
    EXPECT_EQ(renderer_time(-5), "0:00:00");
    EXPECT_EQ(renderer_time(360000000), "100:00:00");
    // 3 * 60000 + 25 * 1000 gives 205000, and ".500" adds 500. A fourth field is ignored. Text
    // that does not read as a time gives 0, which a caller cannot tell from the start of a track.
    EXPECT_EQ(renderer_time_ms("0:03:25"), 205000);
    EXPECT_EQ(renderer_time_ms("0:03:25.500"), 205500);
    EXPECT_EQ(renderer_time_ms("1:00:00:99"), 3600000);
    EXPECT_EQ(renderer_time_ms("NOT_IMPLEMENTED"), 0);
    EXPECT_EQ(renderer_time_ms("0:03"), 0);
    EXPECT_EQ(renderer_time_ms("0:x:25"), 0);
    EXPECT_EQ(renderer_time_ms(""), 0);
}

TEST(UpnpSoap, EnvelopeAndActionHeader) {
    // The arguments go into the body as they are, markup included, so values inside them must be
    // escaped before the call.
    EXPECT_EQ(soap_envelope("urn:schemas-upnp-org:service:AVTransport:1", "Play",
                            "<InstanceID>0</InstanceID><Speed>1</Speed>"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
              "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
              "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:Play "
              "xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\"><InstanceID>0</InstanceID>"
              "<Speed>1</Speed></u:Play></s:Body></s:Envelope>");
    // The double quotes belong to the header value itself.
    EXPECT_EQ(soap_action_header("urn:schemas-upnp-org:service:AVTransport:1", "Play"),
              "\"urn:schemas-upnp-org:service:AVTransport:1#Play\"");
}

TEST(UpnpSsdp, SearchRequestAndLocationLines) {
    EXPECT_EQ(search_request.size(), 129u);
    struct Case {
        std::string datagram;
        std::optional<std::string> location;
    };
    // The header name matches in any case and with spaces around it, but only as a whole:
    // "locations" is no match. The first location wins, and a bare line feed ends a line as well
    // as a carriage return with line feed does.
    for (const auto& c : std::vector<Case>{
             {"HTTP/1.1 200 OK\r\nLocation: http://10.0.0.7/d.xml\r\n\r\n",
              "http://10.0.0.7/d.xml"},
             {"HTTP/1.1 200 OK\r\nLOCATION : http://a/1 \r\nLocation: http://b/2\r\n",
              "http://a/1"},
             {"HTTP/1.1 200 OK\r\nST: x\r\nCACHE-CONTROL: max-age=1800\r\n location:http://c/\n",
              "http://c/"},
             {"HTTP/1.1 200 OK\r\nST: x\r\n\r\n", std::nullopt},
             {"HTTP/1.1 200 OK\r\nlocations: http://d/\r\n", std::nullopt},
         }) {
        EXPECT_EQ(location_of(c.datagram), c.location) << c.datagram;
    }
}

// Anyone on the network can answer a search: only a location on the answer's own address, over
// plain http, is taken, so that no answer can point the server's requests at another host.
TEST(UpnpDeviceAddress, LocationMustBeOnTheAnswersSourceAddress) {
    struct Case {
        std::string location, source;
        bool trusted;
    };
    for (const auto& c : std::vector<Case>{
             {"http://10.0.0.7:49152/desc.xml", "10.0.0.7", true},
             {"http://10.0.0.7/desc.xml", "10.0.0.7", true},
             {"http://10.0.0.7", "10.0.0.7", true},
             {"http://10.0.0.8:49152/desc.xml", "10.0.0.7", false},
             {"http://127.0.0.1:8840/api/settings", "10.0.0.7", false},
             {"https://10.0.0.7/desc.xml", "10.0.0.7", false},
             {"file:///etc/passwd", "10.0.0.7", false},
             {"http://renderer.local/desc.xml", "10.0.0.7", false},
             {"http://evil@10.0.0.7/desc.xml", "10.0.0.7", false},
             {"http://10.0.0.7@10.0.0.8/desc.xml", "10.0.0.7", false},
             {"http://10.0.0.7:99999/desc.xml", "10.0.0.7", false},
             {"http://010.0.0.7/desc.xml", "10.0.0.7", false},
             {"HTTP://10.0.0.7/desc.xml", "10.0.0.7", false},
         }) {
        EXPECT_EQ(is_trusted_location(c.location, c.source), c.trusted) << c.location;
    }
    // Only the host has to agree here: port and scheme may differ from those of the description,
    // as a device may serve its controls elsewhere on the same address.
    EXPECT_TRUE(is_on_device_host("http://10.0.0.7:1400/ctl", "http://10.0.0.7:49152/d.xml"));
    EXPECT_TRUE(is_on_device_host("https://10.0.0.7/ctl", "http://10.0.0.7:49152/d.xml"));
    EXPECT_FALSE(is_on_device_host("http://10.0.0.9/ctl", "http://10.0.0.7:49152/d.xml"));
    EXPECT_FALSE(is_on_device_host("http://localhost/ctl", "http://10.0.0.7:49152/d.xml"));
}

TEST(UpnpDescription, ControlUrlsResolveAgainstTheLocation) {
    const std::string location = "http://10.0.0.5:1400/xml/device.xml";
    // A relative URL is put under the root of the location's host and port, with or without a
    // leading slash. The "/xml/" folder of the description plays no part, and an empty URL gives
    // the bare root.
    EXPECT_EQ(resolve_control_url("/MediaRenderer/AVTransport/Control", location),
              "http://10.0.0.5:1400/MediaRenderer/AVTransport/Control");
    EXPECT_EQ(resolve_control_url("AVTransport/Control", location),
              "http://10.0.0.5:1400/AVTransport/Control");
    EXPECT_EQ(resolve_control_url("", location), "http://10.0.0.5:1400/");
    EXPECT_EQ(resolve_control_url("http://10.0.0.9/ctl", location), "http://10.0.0.9/ctl");
    EXPECT_EQ(resolve_control_url("HTTP://10.0.0.9/ctl", location),
              "http://10.0.0.5:1400/HTTP://10.0.0.9/ctl");
}

TEST(UpnpDrive, PlayerIdsAndServerBase) {
    // The lower-case prefix "uuid:" is stripped even when doubled, so both spellings give one id;
    // in upper case it stays part of the id.
    EXPECT_EQ(player_id_of("uuid:abc"), "upnp-abc");
    EXPECT_EQ(player_id_of("uuid:uuid:abc"), "upnp-abc");
    EXPECT_EQ(player_id_of("UUID:abc"), "upnp-UUID:abc");
    // A loopback device gives a loopback base, so the expected text does not depend on the network
    // of the machine running the test. The port comes from the second argument, not from the
    // device's URL.
    EXPECT_EQ(server_base_for("http://127.0.0.1/desc.xml", 8840), "http://127.0.0.1:8840");
    EXPECT_EQ(server_base_for("http://127.0.0.1:49152/desc.xml", 1), "http://127.0.0.1:1");
    EXPECT_EQ(server_base_for("http://renderer.local/desc.xml", 8840), std::nullopt);
    EXPECT_EQ(server_base_for("10.0.0.7/desc.xml", 8840), std::nullopt);
}

}  // namespace
}  // namespace quillet::upnp
