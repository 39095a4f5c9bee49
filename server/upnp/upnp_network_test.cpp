// SSDP, descriptions and SOAP against a scripted renderer, over a real network inside two
// namespaces of the test's own: the exact bytes on the wire are checked at the renderer's end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/text/base64.hpp"
#include "core/text/utf8.hpp"
#include "formats/audio_fixture.hpp"
#include "server/dnssd/network_fixture.hpp"
#include "server/upnp/description.hpp"
#include "server/upnp/discovery.hpp"
#include "server/upnp/renderer_driver.hpp"
#include "server/upnp/ssdp.hpp"
#include "server/upnp/xml_text.hpp"

namespace quillet::upnp {
namespace {

using dnssd::testing::BackgroundCommand;
using dnssd::testing::InNamespace;
using dnssd::testing::TestNetwork;
using namespace std::chrono_literals;

// location(), the spoofed answers and the expected URLs spell this port out, so a new value has to
// go into all of them.
constexpr int renderer_port = 49152;

// Reads the renderer's whole log again on each call, so the result grows during a test and an
// index keeps its meaning.
std::vector<nlohmann::json> records(const BackgroundCommand& renderer) {
    std::vector<nlohmann::json> out;
    std::istringstream lines(renderer.output());
    for (std::string line; std::getline(lines, line);) {
        // Only lines starting with a brace are records; other output of the process is passed
        // over.
        if (line.starts_with("{")) out.push_back(nlohmann::json::parse(line));
    }
    return out;
}

std::vector<nlohmann::json> posts(const BackgroundCommand& renderer) {
    std::vector<nlohmann::json> out;
    for (auto& r : records(renderer)) {
        // Search records have no "http" key; the default "" leaves them out instead of throwing.
        if (r.value("http", "") == "POST") out.push_back(std::move(r));
    }
    return out;
}

// The driver needs somewhere to report to, but these tests judge it by its requests alone.
struct NoReports final : ZoneReports {
    void state(model::PlayState, std::int64_t, std::int64_t, std::optional<json::Value>) override {}
    void need_next(std::int64_t) override {}
    void track_started(std::int64_t) override {}
    void track_ended(std::int64_t) override {}
};

// Gives each test its own network and, once start_renderer is called, a scripted renderer on the
// client side of it.
class UpnpNetwork : public testing::Test {
  protected:
    void SetUp() override {
        auto network = TestNetwork::create();
        // Where the namespaces cannot be created the test is skipped rather than failed, and its
        // body does not run.
        if (!network) GTEST_SKIP() << network.error();
        network_.emplace(std::move(*network));
    }

    // Starts the scripted renderer with `options` (see fake_renderer.py) and `spoofed` locations.
    void start_renderer(const std::string& options, const std::string& spoofed = "") {
        const std::string client = TestNetwork::client_address;
        // The prefix runs the script inside the client's namespace. The spoofed locations come
        // last, separated by spaces, and each becomes an argument of its own.
        renderer_.emplace(TestNetwork::in(network_->client()) + "/usr/bin/python3 " +
                              QUILLET_FAKE_RENDERER + " " + options + " " + client + " " +
                              std::to_string(renderer_port) + " " + spoofed,
                          scratch_ / "renderer.log");
        // Waiting for the ready line keeps a test from searching before the renderer listens.
        ASSERT_TRUE(renderer_->wait_for("\"ready\"", 30s)) << renderer_->output();
    }

    std::string location(std::string_view path = "/desc.xml") const {
        return "http://" + std::string(TestNetwork::client_address) + ":49152" + std::string(path);
    }

    // Members are destroyed in reverse order: the renderer goes first, then the network it runs
    // in, then the directory with its log.
    formats::testing::TempDir scratch_;
    std::optional<TestNetwork> network_;
    std::optional<BackgroundCommand> renderer_;
};

TEST_F(UpnpNetwork, SearchDescribeAndControlAScriptedRenderer) {
    // Answers naming other hosts than the one they come from.
    start_renderer("", std::string("http://10.213.0.99:49152/desc.xml "
                                   "http://127.0.0.1:8840/api/zones https://") +
                           TestNetwork::client_address + ":49152/desc.xml");
    // The calls below go out from the server's side, as the "from" field checked further down
    // shows.
    const InNamespace in_server(network_->server());
    const std::string location = this->location();

    // The spoofed answers name another host, the loopback address, and the right host under https;
    // all three must be missing. The renderer's own location appears once although the search is
    // sent twice.
    EXPECT_EQ(search(3s), std::vector<std::string>{location});
    std::vector<std::string> searches;
    for (const auto& r : records(*renderer_)) {
        if (r.contains("ssdp")) {
            // The log carries the datagram in base64, so line ends and quotes are compared byte
            // for byte.
            const auto bytes = text::base64_decode(r["ssdp"].get<std::string>());
            ASSERT_TRUE(bytes);
            searches.emplace_back(bytes->begin(), bytes->end());
            EXPECT_EQ(r["from"], TestNetwork::server_address);
        }
    }
    // Exactly two records: each of the two sends arrived, and neither was altered.
    EXPECT_EQ(searches,
              (std::vector<std::string>{std::string(search_request), std::string(search_request)}));

    auto renderer = describe(location);
    ASSERT_TRUE(renderer) << renderer.error();
    EXPECT_EQ(renderer->udn, "uuid:fake-renderer-1");
    EXPECT_EQ(renderer->name, "Fake & Renderer");
    EXPECT_EQ(renderer->model, "Quillet Tests Scripted");
    EXPECT_EQ(renderer->av_transport_url, "http://10.213.0.2:49152/avt");
    // Only audio/x-flac is listed for FLAC, which lists_format accepts, while the metadata
    // expected below still announces audio/flac.
    EXPECT_EQ(renderer->sink_formats, (std::vector<std::string>{"audio/x-flac", "audio/wav"}));
    auto sent = posts(*renderer_);
    // describe itself posts once, asking for the protocol list that fills sink_formats. This
    // record stays at index 0 for the rest of the test.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["path"], "/cm");
    EXPECT_EQ(sent[0]["soapaction"],
              "\"urn:schemas-upnp-org:service:ConnectionManager:1#GetProtocolInfo\"");
    EXPECT_EQ(sent[0]["contentType"], "text/xml; charset=\"utf-8\"");

    NoReports reports;
    // The renderer is moved into the driver and must not be read afterwards; reports is declared
    // first so that it outlives the driver.
    RendererDriver driver(std::move(*renderer), "http://10.213.0.1:8840", reports);
    model::Track track;
    track.id = 42;
    // The ampersand, angle brackets and quotes here and in the artist make a missing or doubled
    // escape visible in the request body.
    track.title = "Fish & <Chips>";
    track.artist = "The \"Band\"";
    track.album = "Sides";
    track.durationMs = 185500;
    track.format.codec = "flac";
    track.artwork = "0123abcd";
    // The start position of 61000 ms is what produces the Seek to 0:01:01.
    driver.handle(model::server_message::PlayerLoad{track, "/api/stream/42", 61000, true});
    // Halfway between two whole steps: 37.5 has to arrive as 38.
    driver.handle(model::server_message::PlayerVolume{37.5});

    sent = posts(*renderer_);
    // One request from describe, four from the load and one from the volume change.
    ASSERT_EQ(sent.size(), 6u);
    const std::string avt = "urn:schemas-upnp-org:service:AVTransport:1";
    // Written out here instead of calling soap_envelope, so a change to that function shows up as
    // a mismatch.
    const auto envelope = [](std::string_view type, std::string_view action,
                             std::string_view args) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
               "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
               "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" +
               std::string(action) + " xmlns:u=\"" + std::string(type) + "\">" + std::string(args) +
               "</u:" + std::string(action) + "></s:Body></s:Envelope>";
    };
    const std::string didl =
        "&lt;DIDL-Lite xmlns=&quot;urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/&quot; "
        "xmlns:dc=&quot;http://purl.org/dc/elements/1.1/&quot; "
        "xmlns:upnp=&quot;urn:schemas-upnp-org:metadata-1-0/upnp/&quot;&gt;"
        "&lt;item id=&quot;42&quot; parentID=&quot;0&quot; restricted=&quot;1&quot;&gt;"
        "&lt;dc:title&gt;Fish &amp;amp; &amp;lt;Chips&amp;gt;&lt;/dc:title&gt;"
        "&lt;dc:creator&gt;The &amp;quot;Band&amp;quot;&lt;/dc:creator&gt;"
        "&lt;upnp:artist&gt;The &amp;quot;Band&amp;quot;&lt;/upnp:artist&gt;"
        "&lt;upnp:album&gt;Sides&lt;/upnp:album&gt;"
        "&lt;upnp:albumArtURI&gt;http://10.213.0.1:8840/api/artwork/0123abcd&lt;/"
        "upnp:albumArtURI&gt;"
        "&lt;upnp:class&gt;object.item.audioItem.musicTrack&lt;/upnp:class&gt;"
        "&lt;res protocolInfo=&quot;http-get:*:audio/flac:*&quot; "
        "duration=&quot;0:03:05.000&quot;&gt;"
        "http://10.213.0.1:8840/api/stream/42&lt;/res&gt;&lt;/item&gt;&lt;/DIDL-Lite&gt;";
    // The order is part of the check: stop, set the address, seek, then play.
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>> expected = {
        {"/avt", avt, "Stop", "<InstanceID>0</InstanceID>"},
        {"/avt", avt, "SetAVTransportURI",
         "<InstanceID>0</InstanceID><CurrentURI>http://10.213.0.1:8840/api/stream/42</CurrentURI>"
         "<CurrentURIMetaData>" +
             didl + "</CurrentURIMetaData>"},
        {"/avt", avt, "Seek",
         "<InstanceID>0</InstanceID><Unit>REL_TIME</Unit><Target>0:01:01</Target>"},
        {"/avt", avt, "Play", "<InstanceID>0</InstanceID><Speed>1</Speed>"},
        {"/rc", "urn:schemas-upnp-org:service:RenderingControl:1", "SetVolume",
         "<InstanceID>0</InstanceID><Channel>Master</Channel><DesiredVolume>38</DesiredVolume>"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [path, type, action, args] = expected[i];
        // Shifted by one to step over the GetProtocolInfo request of describe.
        const auto& post = sent[i + 1];
        EXPECT_EQ(post["path"], path) << action;
        EXPECT_EQ(post["soapaction"], "\"" + type + "#" + action + "\"");
        EXPECT_EQ(post["body"], envelope(type, action, args)) << action;
    }
    // The DIDL text decodes back to the track's own words: escaped once for XML, once more for
    // its place inside the argument.
    const auto metadata = tag(sent[2]["body"].get<std::string>(), "CurrentURIMetaData");
    ASSERT_TRUE(metadata);
    // tag finds dc:title by its name without the prefix, and this second call undoes the inner
    // layer of escaping.
    EXPECT_EQ(tag(*metadata, "title"), "Fish & <Chips>");

    EXPECT_TRUE(driver.poll());
    sent = posts(*renderer_);
    // One poll adds two requests to the six before it, the state first and the position second.
    ASSERT_EQ(sent.size(), 8u);
    EXPECT_EQ(sent[6]["soapaction"], "\"" + avt + "#GetTransportInfo\"");
    EXPECT_EQ(sent[7]["soapaction"], "\"" + avt + "#GetPositionInfo\"");

    // One description fetch for the one location taken.
    std::vector<std::string> gets;
    for (const auto& r : records(*renderer_)) {
        if (r.value("http", "") == "GET") gets.push_back(r["path"]);
    }
    EXPECT_EQ(gets, std::vector<std::string>{"/desc.xml"});
}

TEST_F(UpnpNetwork, ANameInLatin1IsReadAsUtf8WithReplacementCharacters) {
    // The literal is split because "c" is a hexadecimal digit and would otherwise be read as part
    // of the \xbc escape.
    start_renderer(
        "--name-latin1=K\xc3\xbc"
        "che");
    const InNamespace in_server(network_->server());
    auto renderer = describe(location());
    ASSERT_TRUE(renderer) << renderer.error();
    // In Latin-1 the u with diaeresis is the single byte FC, which is ill-formed in UTF-8 and
    // becomes one U+FFFD, the three bytes EF BF BD.
    EXPECT_EQ(renderer->name,
              "K\xef\xbf\xbd"
              "che");
    EXPECT_TRUE(text::is_valid_utf8(renderer->name));
}

TEST_F(UpnpNetwork, AHugeNameAndModelAreCut) {
    // 614400 bytes of name stay below the 1 MiB reply limit in soap.cpp, so the fetch succeeds and
    // the cut to 200 is what gets tested.
    start_renderer("--name-latin1=n --name-repeat=614400 --model-repeat=20000");
    const InNamespace in_server(network_->server());
    auto renderer = describe(location());
    ASSERT_TRUE(renderer) << renderer.error();
    EXPECT_EQ(renderer->name, std::string(200, 'n'));
    EXPECT_EQ(renderer->model.size(), 200u);
    // The doubled word shows that the repeated model arrived and that the cut keeps its beginning.
    EXPECT_TRUE(renderer->model.starts_with("Quillet Tests ScriptedScripted"));
}

// Forty renderers behind one address: a few descriptions are fetched and a few drivers started.
TEST_F(UpnpNetwork, OneHostGetsAFewRenderers) {
    start_renderer("--devices=40");
    const InNamespace in_server(network_->server());
    std::vector<std::string> started;
    // Search and description are the real ones, over the network; only starting a driver is
    // replaced, by noting the device and reporting success.
    Discovery discovery({
        .search = [] { return search(3s); },
        .describe = [](const std::string& at) { return describe(at); },
        .start_driver =
            [&](Renderer renderer, std::function<void()>) {
                started.push_back(renderer.udn);
                return true;
            },
    });
    discovery.cycle();
    // Forty devices answer from one address, but only the limit's worth may start. Comparing with
    // the constant keeps the test valid when the limit changes.
    EXPECT_EQ(started.size(), renderers_per_host);
    std::size_t gets = 0;
    for (const auto& r : records(*renderer_)) {
        if (r.value("http", "") == "GET") ++gets;
    }
    // Counting fetches as well shows that the surplus locations are dropped before their
    // descriptions are requested, not after.
    EXPECT_EQ(gets, renderers_per_host);
}

}  // namespace
}  // namespace quillet::upnp
