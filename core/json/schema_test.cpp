/*
 * Checks the schemas that schema.hpp derives from the declarations in test_records.hpp. Most tests
 * compare dumped text, which is sensitive to order because SchemaJson keeps keys as inserted. The
 * last test checks which named schemas a record refers to, and in what order.
 */
#include "core/json/schema.hpp"

#include <gtest/gtest.h>

#include "core/json/test_records.hpp"

namespace quillet::json {
namespace {

using namespace testing;

TEST(Schema, ObjectSchemaHasSortedPropertiesAndRequiredInDeclarationOrder) {
    const SchemaJson schema = compose<Listing>();
    // The optional members albumId, album, gain and owner are missing from the required list,
    // which follows declaration order. Properties are sorted by bytes instead, so album comes
    // before albumId, its own extension.
    EXPECT_EQ(
        schema.dump(),
        R"({"type":"object","required":["id","kind","artists","genres","peak","available","extra"],)"
        R"("properties":{)"
        R"("album":{"type":["string","null"],"description":"Album title."},)"
        R"("albumId":{"type":["integer","null"],"format":"int64"},)"
        R"("artists":{"type":"array","items":{"$ref":"#/components/schemas/Ref"}},)"
        R"("available":{"type":"boolean","description":"False when missing.\nOr offline."},)"
        R"("extra":{},)"
        R"("gain":{"type":["number","null"],"format":"double"},)"
        R"("genres":{"type":"array","items":{"type":"string"}},)"
        R"("id":{"type":"integer","format":"int64"},)"
        R"("kind":{"$ref":"#/components/schemas/ListKind"},)"
        R"("owner":{"oneOf":[{"$ref":"#/components/schemas/Ref","description":"Who made it."},{"type":"null"}]},)"
        R"("peak":{"type":"number","format":"double"}}})");
}

TEST(Schema, DefaultedAndOptionalFieldsAreNotRequired) {
    EXPECT_EQ(compose<NewList>().dump(),
              R"({"type":"object","required":["name"],"properties":{"name":{"type":"string"},)"
              R"("trackIds":{"type":"array","items":{"type":"integer","format":"int64"}}}})");
    // Both members are optional, so nothing is required and compose() leaves the key out instead
    // of writing an empty list.
    EXPECT_EQ(
        compose<ListUpdate>().dump(),
        R"({"type":"object","description":"Fields left out are not changed.","properties":{)"
        R"("name":{"type":["string","null"]},)"
        R"("trackIds":{"type":["array","null"],"items":{"type":"integer","format":"int64"}}}})");
    EXPECT_EQ(
        compose<AddToList>()["properties"]["position"].dump(),
        R"({"type":["integer","null"],"format":"int64","description":"Insert position; append when left out."})");
    // An unsigned 32-bit member is described as int32 with a minimum of 0.
    EXPECT_EQ(compose<EditRequest>()["properties"]["limit"].dump(),
              R"({"type":"integer","format":"int32","minimum":0})");
    // A nullable reference without a description stays a plain reference.
    EXPECT_EQ(compose<EditRequest>()["properties"]["kind"].dump(),
              R"({"$ref":"#/components/schemas/ListKind"})");
}

TEST(Schema, EnumsAreStringSchemasWithTheirValues) {
    EXPECT_EQ(compose<ListKind>().dump(), R"({"type":"string","enum":["manual","favorites"]})");
}

TEST(Schema, ReferencedSchemasComeInFieldOrderThenTheirOwn) {
    NamedSchemas named;
    schemas<Listing>(named);
    std::vector<std::string> names;
    for (const auto& [name, schema] : named)
        names.push_back(name);
    // Ref appears twice because artists and owner each refer to it; duplicates are left in the
    // list. Ref has only plain members and adds nothing further.
    EXPECT_EQ(names, (std::vector<std::string>{"ListKind", "Ref", "Ref"}));

    named.clear();
    schemas<EditRequest>(named);
    names.clear();
    for (const auto& [name, schema] : named)
        names.push_back(name);
    // Lists of plain types add no names, so only edit and the optional kind contribute.
    EXPECT_EQ(names, (std::vector<std::string>{"Edit", "ListKind"}));
    EXPECT_EQ(named[1].second, compose<ListKind>());
}

}  // namespace
}  // namespace quillet::json
