#pragma once
// One parsed JSON document (simdjson's DOM, which validates the whole text,
// UTF-8 included, before anything is read). Its elements stay valid while it
// lives; it may move to another thread but is used by one at a time.

#include "library/json_types.h"

#include <memory>
#include <string_view>

namespace simdjson::dom {
class parser;
} // namespace simdjson::dom

namespace sorvalind {

class JSONDocument {
public:
    // Parses `text`; malformed text throws DecodingError.
    explicit JSONDocument(std::string_view text);
    ~JSONDocument();
    JSONDocument(JSONDocument&& other) noexcept;
    JSONDocument& operator=(JSONDocument&& other) noexcept;

    const JSONElement& root() const noexcept { return *root_; }

private:
    std::unique_ptr<simdjson::dom::parser> parser_;
    std::unique_ptr<JSONElement> root_;
};

} // namespace sorvalind
