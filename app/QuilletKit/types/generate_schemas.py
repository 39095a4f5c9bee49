#!/usr/bin/env python3
"""Generates the app's record types from the server's API document.

Usage: generate_schemas.py OPENAPI_JSON OUTPUT_HEADER OUTPUT_SOURCE

Every component schema becomes one type in `quillet::kit::schemas`: an object a struct with one
member per property (declared in byte order of the JSON keys), a string enumeration an `enum
class`, a top-level one-of a struct holding a `std::variant` of its alternatives (`Case1Payload`,
`Case2Payload`, ... nested in it). The JSON coding, equality and hashing of each type are
emitted into the source; the rules they follow live in the hand-written runtime (coding.hpp,
value_semantics.hpp).

Naming: a member is named as its JSON key, except "repeat" (`_repeat`), the constant "type" of a
message (`_type`) and C++ keywords (a trailing underscore: `new_`, `auto_`). A property whose
only allowed value is one text (the "type" of a message, the "command" of a zone command) is a
static constant of its struct, checked on decoding and written on encoding.
"""

import json
import re
import sys

CPP_KEYWORDS = {
    "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char",
    "class", "concept", "const", "consteval", "constexpr", "constinit", "continue", "default",
    "delete", "do", "double", "else", "enum", "explicit", "export", "extern", "false", "float",
    "for", "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new",
    "noexcept", "not", "nullptr", "operator", "or", "private", "protected", "public", "register",
    "requires", "return", "short", "signed", "sizeof", "static", "struct", "switch", "template",
    "this", "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned",
    "using", "virtual", "void", "volatile", "while", "xor",
}

REF_PREFIX = "#/components/schemas/"


class GenerationError(Exception):
    pass


def member_name(key, constant=False):
    if key == "repeat" or (constant and key == "type"):
        return "_" + key
    if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", key):
        raise GenerationError(f"the key {key!r} is no C++ name")
    return key + "_" if key in CPP_KEYWORDS else key


def case_name(text):
    parts = re.split(r"[^A-Za-z0-9]+", text)
    name = parts[0] + "".join(p[:1].upper() + p[1:] for p in parts[1:])
    if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", name):
        raise GenerationError(f"the enumeration text {text!r} gives no C++ name")
    return name + "_" if name in CPP_KEYWORDS else name


def lower_first(name):
    return name[:1].lower() + name[1:]


def strip_null(types):
    if isinstance(types, list):
        rest = [t for t in types if t != "null"]
        if len(rest) != 1:
            raise GenerationError(f"unsupported type list {types}")
        return rest[0]
    return types


class Type:
    """A property type: its C++ spelling and the named types it needs complete."""

    def __init__(self, spelling, needs=(), default=""):
        self.spelling = spelling
        self.needs = set(needs)
        self.default = default


def property_type(schema, enums):
    if "$ref" in schema:
        name = schema["$ref"][len(REF_PREFIX):]
        return Type(name, {name}, "{}" if name in enums else "")
    if "oneOf" in schema:
        refs = [s for s in schema["oneOf"] if s.get("type") != "null"]
        if len(refs) != 1 or len(schema["oneOf"]) != 2:
            raise GenerationError(f"unsupported inline one-of {schema}")
        return property_type(refs[0], enums)
    if not schema or set(schema) <= {"description"}:
        return Type("JsonValue")
    kind = strip_null(schema.get("type"))
    if kind == "integer":
        if schema.get("format") == "int32":
            return Type("std::int32_t", default=" = 0")
        return Type("std::int64_t", default=" = 0")
    if kind == "number":
        return Type("double", default=" = 0")
    if kind == "boolean":
        return Type("bool", default=" = false")
    if kind == "string":
        if "enum" in schema:
            raise GenerationError(f"unsupported inline enumeration {schema}")
        return Type("std::string")
    if kind == "array":
        item = property_type(schema["items"], enums)
        return Type(f"std::vector<{item.spelling}>", item.needs)
    raise GenerationError(f"unsupported schema {schema}")


def constant_text(key, schema):
    """The one allowed text of a "type" or "command" property, or None."""
    if key in ("type", "command") and schema.get("type") == "string":
        values = schema.get("enum", [])
        if len(values) == 1:
            return values[0]
    return None


class Member:
    # kind: "field", "constant" or "embedded"
    def __init__(self, kind, key, name, type_=None, required=True, text=None):
        self.kind = kind
        self.key = key
        self.name = name
        self.type = type_
        self.required = required
        self.text = text

    @property
    def declared(self):
        spelling = self.type.spelling
        if self.kind == "field" and not self.required:
            return f"std::optional<{spelling}> {self.name};"
        return f"{spelling} {self.name}{self.type.default};"


class Record:
    def __init__(self, name, members):
        self.name = name
        self.members = members

    @property
    def full(self):
        return f"schemas::{self.name}"

    @property
    def needs(self):
        out = set()
        for m in self.members:
            if m.type is not None:
                out |= m.type.needs
        return out


def object_members(schema, enums):
    if schema.get("type") != "object":
        raise GenerationError(f"expected an object schema, found {schema}")
    required = set(schema.get("required", []))
    members = []
    for key in sorted(schema.get("properties", {}), key=lambda k: k.encode()):
        prop = schema["properties"][key]
        text = constant_text(key, prop)
        if text is not None:
            if key not in required:
                raise GenerationError(f"the constant {key!r} must be required")
            members.append(Member("constant", key, member_name(key, constant=True), text=text))
        else:
            members.append(Member("field", key, member_name(key), property_type(prop, enums),
                                  key in required))
    return members


def alternative_members(schema, enums):
    if "allOf" not in schema:
        return object_members(schema, enums)
    members = []
    for part in schema["allOf"]:
        if "$ref" in part:
            name = part["$ref"][len(REF_PREFIX):]
            members.append(Member("embedded", None, lower_first(name), Type(name, {name})))
        else:
            members.extend(object_members(part, enums))
    return members


def build(document):
    schemas = document["components"]["schemas"]
    enums = {}
    records = {}
    unions = {}
    for name, schema in schemas.items():
        if schema.get("type") == "string" and "enum" in schema:
            enums[name] = schema["enum"]
    for name, schema in schemas.items():
        if name in enums:
            continue
        if "oneOf" in schema:
            cases = []
            for i, alternative in enumerate(schema["oneOf"], start=1):
                cases.append(Record(f"{name}Case{i}Payload",
                                    alternative_members(alternative, enums)))
            unions[name] = cases
        else:
            records[name] = Record(name, object_members(schema, enums))
    return enums, records, unions


def declaration_order(records, unions):
    """Records and unions so that every type is declared before a type that holds it."""
    needs = {name: record.needs for name, record in records.items()}
    for name, cases in unions.items():
        needs[name] = set().union(*(c.needs for c in cases))
    order, done, visiting = [], set(), set()

    def visit(name):
        if name in done or name not in needs:
            return
        if name in visiting:
            raise GenerationError(f"{name} holds itself")
        visiting.add(name)
        for other in sorted(needs[name]):
            visit(other)
        visiting.discard(name)
        done.add(name)
        order.append(name)

    for name in sorted(needs):
        visit(name)
    return order


def keyed_members(record):
    return [m for m in record.members if m.kind != "embedded"]


def emit_struct(out, record):
    out.append(f"struct {record.name} {{")
    for m in record.members:
        if m.kind == "constant":
            out.append(f'    static constexpr std::string_view {m.name} = "{m.text}";')
        else:
            out.append(f"    {m.declared}")
    keyed = keyed_members(record)
    out.append("")
    out.append(f"    enum class CodingKeys {{ {', '.join(m.name for m in keyed)} }};")
    texts = ", ".join(f'"{m.key}"' for m in keyed)
    out.append(f"    static constexpr std::array<std::string_view, {len(keyed)}> "
               f"codingKeyTexts{{{texts}}};")
    out.append("")
    out.append(f"    friend bool operator==(const {record.name}& a, const {record.name}& b);")
    out.append("};")


def emit_header(enums, records, unions, order):
    out = [
        "// Generated by generate_schemas.py from the server's API document; do not edit.",
        "#pragma once",
        "",
        "#include <array>",
        "#include <cstddef>",
        "#include <cstdint>",
        "#include <functional>",
        "#include <optional>",
        "#include <string>",
        "#include <string_view>",
        "#include <variant>",
        "#include <vector>",
        "",
        '#include "app/QuilletKit/types/coding.hpp"',
        '#include "app/QuilletKit/types/enumeration.hpp"',
        '#include "app/QuilletKit/types/hasher.hpp"',
        '#include "app/QuilletKit/types/json_value.hpp"',
        '#include "app/QuilletKit/types/value_semantics.hpp"',
        "",
        "// The app's record types, one per component schema of the server's API document.",
        "namespace quillet::kit::schemas {",
        "",
    ]
    for name, values in enums.items():
        out.append(f"enum class {name} {{ {', '.join(case_name(v) for v in values)} }};")
    out += ["", "}  // namespace quillet::kit::schemas", "", "namespace quillet::kit {", ""]
    for name, values in enums.items():
        cases = ", ".join(f"schemas::{name}::{case_name(v)}" for v in values)
        texts = ", ".join(f'"{v}"' for v in values)
        out += [
            "template <>",
            f"struct Enumeration<schemas::{name}> {{",
            f'    static constexpr std::string_view name = "{name}";',
            f"    static constexpr std::array<schemas::{name}, {len(values)}> allCases{{{cases}}};",
            f"    static constexpr std::array<std::string_view, {len(values)}> rawValues{{{texts}}};",
            "};",
            "",
        ]
    out += ["}  // namespace quillet::kit", "", "namespace quillet::kit::schemas {", ""]
    all_records = []
    for name in order:
        if name in records:
            emit_struct(out, records[name])
            all_records.append(records[name])
        else:
            # The alternatives are declared outside the union's struct: a nested struct with
            # default member initializers is not default-constructible for std::variant until
            # the enclosing struct is complete.
            for case in unions[name]:
                emit_struct(out, case)
                out.append("")
                all_records.append(case)
            out.append(f"struct {name} {{")
            for i, case in enumerate(unions[name], start=1):
                out.append(f"    using Case{i}Payload = {case.name};")
            out.append("")
            alternatives = ", ".join(c.name for c in unions[name])
            out.append(f"    std::variant<{alternatives}> value;")
            out.append("")
            out.append(f"    friend bool operator==(const {name}& a, const {name}& b);")
            out.append("};")
        out.append("")
    for record in all_records:
        out.append(f"void hash_append(Hasher& hasher, const {record.name}& value);")
    for name in unions:
        out.append(f"void hash_append(Hasher& hasher, const {name}& value);")
    out += ["", "}  // namespace quillet::kit::schemas", "", "namespace quillet::kit {", ""]
    full_names = [r.full for r in all_records] + [f"schemas::{n}" for n in unions]
    for full in full_names:
        out += [
            "template <>",
            f"struct Coding<{full}> {{",
            f"    static bool decode(const JsonValue& json, {full}& out, DecodeState& state);",
            f"    static JsonValue encode(const {full}& value);",
            "};",
            "",
        ]
    out += ["}  // namespace quillet::kit", ""]
    for full in full_names:
        out += [
            "template <>",
            f"struct std::hash<quillet::kit::{full}> {{",
            f"    std::size_t operator()(const quillet::kit::{full}& value) const {{",
            "        return quillet::kit::hash_value(value);",
            "    }",
            "};",
            "",
        ]
    return "\n".join(out)


def emit_source(records, unions, order):
    out = [
        "// Generated by generate_schemas.py from the server's API document; do not edit.",
        '#include "app/QuilletKit/types/schemas.hpp"',
        "",
        "namespace quillet::kit::schemas {",
        "",
        "using kit::field_equal;",
        "using kit::hash_append;",
        "",
    ]
    all_records = []
    for name in order:
        all_records += [records[name]] if name in records else unions[name]
    for record in all_records:
        qualified = f"{record.name}"
        compared = [m for m in record.members if m.kind != "constant"]
        out.append(f"bool operator==(const {qualified}& a, const {qualified}& b) {{")
        if compared:
            terms = [f"field_equal(a.{m.name}, b.{m.name})" for m in compared]
            out.append("    return " + "\n        && ".join(terms) + ";")
        else:
            out.append("    (void)a;\n    (void)b;\n    return true;")
        out.append("}")
        out.append("")
        out.append(f"void hash_append(Hasher& hasher, const {qualified}& value) {{")
        for m in record.members:
            if m.kind == "constant":
                out.append(f"    hash_append(hasher, {qualified}::{m.name});")
            else:
                out.append(f"    hash_append(hasher, value.{m.name});")
        if not compared:
            out.append("    (void)value;")
        out.append("}")
        out.append("")
    for name in unions:
        out += [
            f"bool operator==(const {name}& a, const {name}& b) {{ return a.value == b.value; }}",
            "",
            f"void hash_append(Hasher& hasher, const {name}& value) {{",
            "    hash_append(hasher, value.value);",
            "}",
            "",
        ]
    out += ["}  // namespace quillet::kit::schemas", "", "namespace quillet::kit {", ""]
    for record in all_records:
        full = record.full
        decoders = []
        for m in record.members:
            if m.kind == "constant":
                decoders.append(f'decode_constant(*members, "{m.key}", {full}::{m.name}, state)')
            elif m.kind == "embedded":
                decoders.append(f"Coding<schemas::{m.type.spelling}>::decode(json, out.{m.name}, "
                                "state)")
            elif m.required:
                decoders.append(f'decode_required(*members, "{m.key}", out.{m.name}, state)')
            else:
                decoders.append(f'decode_optional(*members, "{m.key}", out.{m.name}, state)')
        out.append(f"bool Coding<{full}>::decode(const JsonValue& json, {full}& out, "
                   "DecodeState& state) {")
        out.append("    const JsonValue::Object* members = record_members(json, state);")
        if not any(m.kind != "constant" for m in record.members):
            out.append("    (void)out;")
        out.append("    return members != nullptr" +
                   "".join(f"\n        && {d}" for d in decoders) + ";")
        out.append("}")
        out.append("")
        out.append(f"JsonValue Coding<{full}>::encode(const {full}& value) {{")
        out.append("    JsonValue::Object members;")
        if not any(m.kind != "constant" for m in record.members):
            out.append("    (void)value;")
        for m in record.members:
            if m.kind == "constant":
                out.append(f'    encode_constant(members, "{m.key}", {full}::{m.name});')
            elif m.kind == "embedded":
                out.append(f"    encode_merged(members, Coding<schemas::{m.type.spelling}>"
                           f"::encode(value.{m.name}));")
            elif m.required:
                out.append(f'    encode_required(members, "{m.key}", value.{m.name});')
            else:
                out.append(f'    encode_optional(members, "{m.key}", value.{m.name});')
        out.append("    return JsonValue(std::move(members));")
        out.append("}")
        out.append("")
    for name in unions:
        out += [
            f"bool Coding<schemas::{name}>::decode(const JsonValue& json, schemas::{name}& out, "
            "DecodeState& state) {",
            f'    return decode_one_of(json, out.value, "{name}", state);',
            "}",
            "",
            f"JsonValue Coding<schemas::{name}>::encode(const schemas::{name}& value) {{",
            "    return encode_one_of(value.value);",
            "}",
            "",
        ]
    out += ["}  // namespace quillet::kit", ""]
    return "\n".join(out)


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    with open(argv[1], encoding="utf-8") as f:
        document = json.load(f)
    try:
        enums, records, unions = build(document)
        order = declaration_order(records, unions)
    except GenerationError as error:
        sys.exit(f"generate_schemas.py: {error}")
    write(argv[2], emit_header(enums, records, unions, order))
    write(argv[3], emit_source(records, unions, order))


if __name__ == "__main__":
    main(sys.argv)
