/*
 * Builds the JSON description of one operation by joining a route's own description with its
 * documented entry. Parameters, body and replies are each turned into schemas by the same helper,
 * which passes the named schemas they need on to the caller's list. That list is only appended to,
 * so one list can collect the schemas of many operations.
 */
#include "server/apidoc/operation_object.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "model/error_body.hpp"
#include "server/http/record_schema.hpp"

namespace quillet::apidoc {

namespace {

using json::SchemaJson;

// The schema of a record handle, its named schemas appended onto `components`.
SchemaJson record_schema(const http::RecordType& type, json::NamedSchemas& components) {
    http::RecordSchema out;
    type.schema(out);
    std::ranges::move(out.components, std::back_inserter(components));
    return std::move(out.schema);
}

SchemaJson path_parameter(const http::PathParam& param, json::NamedSchemas& components) {
    SchemaJson schema;
    // A record of allowed values takes precedence over the plain type, so the integer branch is
    // reached only without one.
    if (param.values) {
        schema = record_schema(param.values, components);
    } else if (param.type == http::ParamType::integer) {
        schema = {{"type", "integer"}, {"format", "int64"}};
    } else {
        schema = {{"type", "string"}};
    }
    return {
        {"name", param.name}, {"in", "path"}, {"required", true}, {"schema", std::move(schema)}};
}

SchemaJson json_content(SchemaJson schema) {
    return {{"application/json", {{"schema", std::move(schema)}}}};
}

SchemaJson response(unsigned status, const DocumentedOperation& documented,
                    const http::RouteDescription& route, json::NamedSchemas& components) {
    SchemaJson object = {{"description", ""}};
    // Errors are tested first so that a route replying with bytes still documents its 404 as a
    // JSON error record.
    if (status >= 400) {
        object["content"] =
            json_content(record_schema(http::json_record<model::ErrorBody>, components));
    } else if (!documented.byte_media_type.empty()) {
        // An empty object as the media type's value states the type without giving a schema.
        object["content"] = {{documented.byte_media_type, SchemaJson::object()}};
    } else if (route.reply && status != 204) {
        // A 204 reply carries no body, so it gets no content even when the route names a reply
        // record.
        object["content"] = json_content(record_schema(route.reply, components));
    }
    return object;
}

}  // namespace

SchemaJson operation_object(const DocumentedOperation& documented,
                            const http::RouteDescription& route, json::NamedSchemas& components) {
    SchemaJson operation = {{"tags", SchemaJson::array()}};
    if (!documented.summary.empty()) operation["summary"] = documented.summary;
    operation["operationId"] = documented.operation_id;

    SchemaJson parameters = SchemaJson::array();
    for (const auto& param : route.params)
        parameters.push_back(path_parameter(param, components));
    if (route.query) {
        // The query record's schema is walked as a list of parameters, each added after the path's
        // own.
        for (auto& param : record_schema(route.query, components))
            parameters.push_back(std::move(param));
    }
    if (!parameters.empty()) operation["parameters"] = std::move(parameters);

    if (route.body) {
        operation["requestBody"] = {
            {"content", json_content(record_schema(route.body, components))}, {"required", true}};
    }

    SchemaJson responses = SchemaJson::object();
    for (const unsigned status : documented.statuses) {
        // With 200 and 404 documented but only 200 among the route's statuses, just 200 is
        // written.
        if (std::ranges::find(route.statuses, status) == route.statuses.end()) continue;
        responses[std::to_string(status)] = response(status, documented, route, components);
    }
    operation["responses"] = std::move(responses);
    return operation;
}

}  // namespace quillet::apidoc
