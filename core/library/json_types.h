#pragma once
// The two JSON types that a record's coding is declared with: the parsed
// element it decodes from (simdjson's DOM) and the nlohmann value it encodes
// to. Declarations only, so that a record's header stays cheap to parse;
// the code that reads or builds these values includes "library/json_coding.h"
// (or the libraries' own headers) itself.

#include <nlohmann/json_fwd.hpp>

namespace simdjson::dom {
class element;
} // namespace simdjson::dom

namespace sorvalind {

// One value of a parsed document; valid while its JSONDocument lives.
using JSONElement = simdjson::dom::element;

} // namespace sorvalind
