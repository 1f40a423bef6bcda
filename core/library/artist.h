#pragma once
// A library artist as the music server's JSON gives it. Songs credit artists
// by the thousand, nearly always by identifier and name alone, so what else
// an artist may carry takes little room when absent. A plain value: any
// thread. decode() throws DecodingError, encode() EncodingError.

#include "library/json_types.h"
#include "library/packed_optional.h"
#include "library/shared_optional.h"

#include <cstdint>
#include <functional>
#include <string>

namespace sorvalind {

struct Artist {
    std::string id;
    std::string name;
    SharedOptional<std::string> coverArt;
    // Present exactly when the artist is a favourite.
    SharedOptional<std::string> starred;
    PackedOptional<std::int64_t> albumCount;
    PackedOptional<std::int64_t> userRating;

    // The two required fields, everything else absent.
    static Artist make(std::string id, std::string name);

    static Artist decode(const JSONElement& json);
    nlohmann::json encode() const;

    friend bool operator==(const Artist&, const Artist&) = default;
};

} // namespace sorvalind

template <> struct std::hash<sorvalind::Artist> {
    std::size_t operator()(const sorvalind::Artist& artist) const noexcept;
};
