/*
 * Tests describe() and Discovery without a network: fetching, SOAP calls, searching and starting
 * drivers are lambdas that return prepared answers and record what they were asked. The describe
 * tests build small XML bodies from the service strings below and mostly run them through
 * describe_body(). The discovery tests call cycle() by hand and decide through the `ended`
 * callback whether a driver has finished, so no timing is involved.
 */
#include "server/upnp/description.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/json/value.hpp"
#include "server/upnp/discovery.hpp"
#include "server/upnp/track_metadata.hpp"
#include "server/zones/player_name.hpp"

namespace quillet::upnp {
namespace {

// The description sits in a folder, so a control URL wrongly resolved against "/xml/" would show
// in the expected addresses.
constexpr const char* location = "http://10.0.0.5:1400/xml/device.xml";

std::string service(std::string_view type, std::string_view url) {
    return "<service><serviceType>" + std::string(type) + "</serviceType><controlURL>" +
           std::string(url) + "</controlURL></service>";
}

// The three URLs cover both relative forms: this one and "/cm" start with a slash, the
// RenderingControl one does not and needs it added.
const std::string av_transport =
    service("urn:schemas-upnp-org:service:AVTransport:1", "/MediaRenderer/AVTransport/Control");
const std::string rendering_control =
    service("urn:schemas-upnp-org:service:RenderingControl:1", "RenderingControl/Control");
const std::string connection_manager =
    service("urn:schemas-upnp-org:service:ConnectionManager:1", "/cm");

// Runs describe() on a fixed body. Each SOAP call is noted in `asked`, when given, as "url type
// action[args]", so a test can compare the whole request, or show that none was made.
std::expected<Renderer, std::string> describe_body(const std::string& body,
                                                   std::vector<std::string>* asked = nullptr) {
    return describe(
        location,
        [&](const std::string& at) -> std::expected<std::string, std::string> {
            EXPECT_EQ(at, location);
            return body;
        },
        [&](const std::string& url, std::string_view type, std::string_view action,
            std::string_view args) -> std::expected<std::string, std::string> {
            if (asked)
                asked->push_back(url + " " + std::string(type) + " " + std::string(action) + "[" +
                                 std::string(args) + "]");
            // The entries differ in letter case and in their last field, and "bad" has no fields
            // at all, so the reply also tests how the list is cleaned up.
            return "<Source></Source><Sink>http-get:*:audio/FLAC:*, http-get:*:audio/mpeg:x,bad"
                   "</Sink>";
        });
}

TEST(UpnpDescribe, ReadsTheRendererAndItsServices) {
    std::vector<std::string> asked;
    const auto renderer = describe_body(
        "<root><device><UDN>uuid:5f9e</UDN><friendlyName>Kitchen &amp; Bath</friendlyName>"
        "<manufacturer>Acme</manufacturer><modelName>R1</modelName><serviceList>" +
            connection_manager + rendering_control + av_transport +
            "</serviceList></device></root>",
        &asked);
    ASSERT_TRUE(renderer) << renderer.error();
    EXPECT_EQ(renderer->udn, "uuid:5f9e");
    EXPECT_EQ(renderer->name, "Kitchen & Bath");
    EXPECT_EQ(renderer->model, "Acme R1");
    EXPECT_EQ(renderer->location, location);
    EXPECT_EQ(renderer->av_transport_url, "http://10.0.0.5:1400/MediaRenderer/AVTransport/Control");
    EXPECT_EQ(renderer->rendering_control_url, "http://10.0.0.5:1400/RenderingControl/Control");
    // "audio/FLAC" arrives in lower case, and the malformed entry is dropped without spoiling the
    // others.
    EXPECT_EQ(renderer->sink_formats, (std::vector<std::string>{"audio/flac", "audio/mpeg"}));
    // Exactly one request is expected: describing a renderer must not call its AVTransport or
    // RenderingControl.
    EXPECT_EQ(asked, std::vector<std::string>{
                         "http://10.0.0.5:1400/cm urn:schemas-upnp-org:service:ConnectionManager:1 "
                         "GetProtocolInfo[]"});
}

TEST(UpnpDescribe, DefaultsAndOptionalParts) {
    std::vector<std::string> asked;
    // The body has no root or device element around its tags, no friendlyName and no manufacturer.
    // That gives the default name and a model made of modelName alone.
    const auto renderer =
        describe_body("<UDN>uuid:1</UDN><modelName>X1</modelName>" + av_transport, &asked);
    ASSERT_TRUE(renderer);
    EXPECT_EQ(renderer->name, "UPnP renderer");
    EXPECT_EQ(renderer->model, "X1");
    EXPECT_EQ(renderer->rendering_control_url, std::nullopt);
    EXPECT_TRUE(renderer->sink_formats.empty());
    // Without a ConnectionManager there is no address to ask, so no SOAP call may be made.
    EXPECT_TRUE(asked.empty());
}

TEST(UpnpDescribe, RefusesDescriptionsItCannotDrive) {
    // The bodies fail in turn for a missing UDN, an empty UDN element, a missing AVTransport, an
    // AVTransport on another host and a RenderingControl on another host. The last has a good
    // AVTransport, which shows that an optional service with a foreign URL fails the whole
    // description instead of being left out.
    for (const std::string& body : std::vector<std::string>{
             std::string("<friendlyName>x</friendlyName>") + av_transport,
             std::string("<UDN/>") + av_transport,
             std::string("<UDN>uuid:1</UDN>") + rendering_control,
             // Control URLs on another host: the description could aim the server anywhere.
             std::string("<UDN>uuid:1</UDN>") +
                 service("urn:schemas-upnp-org:service:AVTransport:1", "http://10.0.0.9/avt"),
             std::string("<UDN>uuid:1</UDN>") + av_transport +
                 service("urn:schemas-upnp-org:service:RenderingControl:1",
                         "http://127.0.0.1:8840/api/zones"),
         }) {
        EXPECT_FALSE(describe_body(body)) << body;
    }
}

// A UDN is refused when it is described if its player id ("upnp-" and the UDN without "uuid:")
// would pass the limit, counted in code points; before any driver or known-renderer entry.
TEST(UpnpDescribe, AnOverlongUdnIsRefusedWhenDescribed) {
    // The letter takes two bytes in UTF-8, so a limit counted in bytes would already refuse the
    // longest UDN that must pass.
    const auto udn = [](std::size_t letters) {
        std::string text = "uuid:";
        for (std::size_t i = 0; i < letters; ++i)
            text += "\u00e9";
        return text;
    };
    // The prefix "upnp-" uses five of the permitted code points; the letters fill the rest
    // exactly, and one more must be refused.
    const std::size_t fits = zones::player_id_limit - std::string_view("upnp-").size();
    const auto longest = describe_body("<UDN>" + udn(fits) + "</UDN>" + av_transport);
    ASSERT_TRUE(longest) << longest.error();
    EXPECT_EQ(longest->udn, udn(fits));
    EXPECT_FALSE(describe_body("<UDN>" + udn(fits + 1) + "</UDN>" + av_transport));

    // A device sending a fresh 1 MiB UDN every cycle gets no driver and leaves nothing behind.
    int cycle = 0;
    // Counts the drivers started, while `cycle` counts the descriptions fetched.
    int started = 0;
    Discovery discovery(DiscoveryParts{
        .search = [] { return std::vector<std::string>{location}; },
        .describe =
            [&](const std::string& at) {
                // The counter makes each UDN new, so recognising an earlier UDN could not keep the
                // memory from growing.
                const std::string body = "<UDN>uuid:" + std::to_string(++cycle) +
                                         std::string(1024 * 1024, 'u') + "</UDN>" + av_transport;
                return describe(at,
                                [&](const std::string&) -> std::expected<std::string, std::string> {
                                    return body;
                                });
            },
        .start_driver =
            [&](Renderer, std::function<void()>) {
                ++started;
                return true;
            },
    });
    for (int i = 0; i < 3; ++i)
        discovery.cycle();
    // The location was described afresh in each of the three cycles, so the zero below comes from
    // refusals and not from a location that was skipped.
    EXPECT_EQ(cycle, 3);
    EXPECT_EQ(started, 0);
}

// The discovery cycle drives each renderer once at a time and takes it on again once its driver
// has ended.
TEST(UpnpDiscovery, StartsOneDriverPerRendererAtATime) {
    std::vector<std::string> started;
    // Holds each driver's `ended` callback, so that the test chooses when that driver finishes.
    std::map<std::string, std::function<void()>> end_of;
    Discovery discovery({
        .search =
            [] {
                return std::vector<std::string>{"http://10.0.0.5/a", "http://10.0.0.6/b"};
            },
        .describe = [](const std::string& at) -> std::expected<Renderer, std::string> {
            // The second location fails in each cycle, which must neither start a driver nor keep
            // the first from getting one.
            if (at.ends_with("/b")) return std::unexpected("no UDN");
            return Renderer{.udn = "uuid:a", .name = "A", .location = at};
        },
        .start_driver =
            [&](Renderer renderer, std::function<void()> ended) {
                started.push_back(renderer.udn);
                end_of[renderer.udn] = std::move(ended);
                return true;
            },
    });
    discovery.cycle();
    // The driver from the first cycle has not ended, so this cycle must not start a second one for
    // the same UDN.
    discovery.cycle();
    EXPECT_EQ(started, std::vector<std::string>{"uuid:a"});
    // Reports the driver as ended; the next cycle may then start a new one for the same renderer.
    end_of["uuid:a"]();
    discovery.cycle();
    EXPECT_EQ(started, (std::vector<std::string>{"uuid:a", "uuid:a"}));
}

TEST(UpnpDescribe, NameAndModelAreCutLikePlayerNames) {
    const std::string long_name(600 * 1024, 'n');
    // There is no modelName, so the model is the manufacturer alone and its expected value is
    // simply a run of the same letter.
    const auto renderer = describe_body("<UDN>uuid:1</UDN><friendlyName>" + long_name +
                                        "</friendlyName><manufacturer>" + long_name +
                                        "</manufacturer>" + av_transport);
    ASSERT_TRUE(renderer);
    // The letter is one byte, so the expected length is the same whether the limit counts bytes or
    // code points.
    EXPECT_EQ(renderer->name, std::string(zones::player_name_limit, 'n'));
    EXPECT_EQ(renderer->model, std::string(zones::player_name_limit, 'n'));
    // The signal path stays within what WebSocket players are held to (16 KiB).
    const auto path =
        renderer_signal_path(renderer->name, renderer->model, "http://10.0.0.1:8840/api/stream/1");
    // Measured on the JSON text, which holds the name and model together with the keys and the
    // stream address.
    EXPECT_LE(json::to_string(path).size(), 16u * 1024);
}

// One host answering with many locations gets a few descriptions a cycle and a few drivers, and
// all hosts together a bounded number of drivers.
TEST(UpnpDiscovery, DriversAreLimitedPerHostAndInAll) {
    std::vector<std::string> locations;
    // Forty locations share one host, to reach the limit per host; the eighty below have a host
    // each, so only the overall limit can hold them back.
    for (int i = 0; i < 40; ++i)
        locations.push_back("http://10.0.0.5:1400/" + std::to_string(i));
    for (int i = 0; i < 80; ++i)
        locations.push_back("http://10.0.1." + std::to_string(i) + "/d");
    std::vector<std::string> described;
    std::vector<std::string> started;
    Discovery discovery({
        .search = [&] { return locations; },
        .describe = [&](const std::string& at) -> std::expected<Renderer, std::string> {
            described.push_back(at);
            // The UDN is built from the location, so no two locations pass for the same renderer
            // and lower the counts.
            return Renderer{.udn = "uuid:" + at, .name = "R", .location = at};
        },
        .start_driver =
            [&](Renderer renderer, std::function<void()>) {
                // The callback is dropped without being called, so each started driver counts as
                // running to the end of the test.
                started.push_back(renderer.location);
                return true;
            },
    });
    discovery.cycle();
    const auto on_first_host = [](const std::vector<std::string>& list) {
        return std::ranges::count_if(
            list, [](const std::string& at) { return at.starts_with("http://10.0.0.5:"); });
    };
    EXPECT_EQ(on_first_host(described), 8);
    EXPECT_EQ(on_first_host(started), 8);
    // Eight of the 64 are on the first host, which leaves 56 for the eighty single hosts: the
    // overall limit is reached before they all get one.
    EXPECT_EQ(started.size(), 64u);
    discovery.cycle();
    // `described` adds up over the cycles, so 16 means eight more descriptions from the first host
    // in the second cycle.
    EXPECT_EQ(on_first_host(described), 16);
    // No driver has ended, so the second cycle finds no free place and the total stays the same.
    EXPECT_EQ(started.size(), 64u);
}

}  // namespace
}  // namespace quillet::upnp
