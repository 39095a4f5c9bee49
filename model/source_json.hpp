/*
 * Lets the generic JSON code write these records and compose their schemas from constant tables. A
 * Record's tuple pairs each JSON key with a member pointer, and an Enum's array pairs each value
 * with its text. ServerInfo reaches the other two tables through its `mode` and `sources` members,
 * so its schema refers to theirs by name.
 */
#pragma once

// JSON form and component schemas of music folders and the server info.

#include "core/json/record.hpp"
#include "model/source.hpp"

namespace quillet::json {

template <>
struct Record<model::Source> {
    using T = model::Source;
    static constexpr std::string_view name = "Source";
    static constexpr std::string_view description = "A music folder the server scans.";
    // Keys are written in this order, and `required` in the schema follows it too, though
    // `properties` come out sorted by key. `lastScanAt` is optional, so it is nullable and not
    // required.
    static constexpr auto fields = std::tuple{
        field("id", &T::id),
        field("name", &T::name),
        field("root", &T::root),
        field("online", &T::online,
              {.description = "False when the folder cannot be read (NAS share not mounted, disk "
                              "asleep).\nIts tracks are kept but marked unavailable."}),
        field("writable", &T::writable,
              {.description = "Tags can be written here (the folder is mounted writable). "
                              "Checked after each scan."}),
        field("lastScanAt", &T::lastScanAt,
              {.description = "Unix seconds of the last finished scan."}),
    };
};

template <>
struct Enum<model::ServerMode> {
    static constexpr std::string_view name = "ServerMode";
    static constexpr std::string_view description = "Where this server instance runs.";
    // The texts are the JSON form and, in this order, the schema's `enum` list.
    static constexpr std::array values = {
        std::pair{model::ServerMode::local, std::string_view("local")},
        std::pair{model::ServerMode::nas, std::string_view("nas")},
    };
};

template <>
struct Record<model::ServerInfo> {
    using T = model::ServerInfo;
    static constexpr std::string_view name = "ServerInfo";
    static constexpr std::string_view description = "Answer of `GET /api/info`.";
    // No member is optional, so all nine keys are required and a default-made record still writes
    // each of them.
    static constexpr auto fields = std::tuple{
        field("serverId", &T::serverId,
              {.description = "Permanent id of this server (created once). Clients use it to "
                              "tell that two\naddresses (home network, Tailscale, VPN) reach the "
                              "same server."}),
        field("name", &T::name),
        field("version", &T::version),
        field("apiVersion", &T::apiVersion),
        field("mode", &T::mode),
        field("sources", &T::sources),
        field("trackCount", &T::trackCount),
        field("albumCount", &T::albumCount),
        field("scanning", &T::scanning, {.description = "True while a library scan is running."}),
    };
};

}  // namespace quillet::json
