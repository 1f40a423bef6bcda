/*
 * Builds the messages and nested paths of DecodingError and EncodingError, and writes nlohmann
 * values as text, turning their type errors into EncodingError; within() returns a new error with
 * the key put in front of the path.
 */
#include "library/json_coding.h"

#include <utility>

namespace sorvalind {
namespace {

// Example: "decode", "song[3].title", "expected string" gives "Cannot decode JSON at
// song[3].title: expected string"; an empty path leaves out the " at" part.
std::string describe(const char* action, const std::string& path, const std::string& problem) {
    std::string text = std::string("Cannot ") + action + " JSON";
    if (!path.empty()) text += " at " + path;
    return text + ": " + problem;
}

// Keys nest with ".", list positions attach directly: "song[3].title".
std::string joinPath(std::string_view key, const std::string& inner) {
    std::string path(key);
    // Example: key "song" with inner "[3].title" gives "song[3].title"; key "[3]" with inner
    // "title" gives "[3].title"; an empty inner gives the key alone.
    if (!inner.empty() && inner.front() != '[') path += '.';
    return path + inner;
}

} // namespace

DecodingError::DecodingError(std::string path, std::string problem)
    : std::runtime_error(describe("decode", path, problem)), path_(std::move(path)),
      problem_(std::move(problem)) {}

DecodingError DecodingError::within(std::string_view key) const {
    return {joinPath(key, path_), problem_};
}

EncodingError::EncodingError(std::string path, std::string problem)
    : std::runtime_error(describe("encode", path, problem)), path_(std::move(path)),
      problem_(std::move(problem)) {}

EncodingError EncodingError::within(std::string_view key) const {
    return {joinPath(key, path_), problem_};
}

std::string dumpJSONText(const nlohmann::json& value) {
    try {
        // nlohmann::json keeps object members in a sorted map, so dump() writes
        // the keys in sorted order.
        return value.dump();
    } catch (const nlohmann::json::type_error& error) {
        // The failing field is not known here, so the path stays empty.
        throw EncodingError("", error.what());
    }
}

} // namespace sorvalind
