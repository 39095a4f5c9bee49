/*
 * Builds the JSON object of a tag edit by handing each optional field to encode_optional under its
 * own key. Unset fields stay out of the object, since a key that is present means a change to that
 * tag.
 */
#include "app/QuilletKit/types/tag_edit_fields.hpp"

#include "app/QuilletKit/types/coding.hpp"

namespace quillet::kit {

JsonValue TagEditFields::json() const {
    JsonValue::Object members;
    encode_optional(members, "title", title);
    encode_optional(members, "artists", artists);
    encode_optional(members, "album", album);
    encode_optional(members, "albumArtist", albumArtist);
    encode_optional(members, "trackNo", trackNo);
    encode_optional(members, "discNo", discNo);
    encode_optional(members, "year", year);
    encode_optional(members, "genres", genres);
    encode_optional(members, "label", label);
    encode_optional(members, "composers", composers);
    return JsonValue(std::move(members));
}

}  // namespace quillet::kit
