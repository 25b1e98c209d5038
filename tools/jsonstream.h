#pragma once
// Writes a JSON document to a stream as it is made, laid out byte for byte as nlohmann's
// dump(2) lays out the same document built in memory (not-UTF-8 bytes replaced), so that a large
// document never has to be held whole. Text goes to the stream in large pieces, the last when the
// document's outermost container is closed.
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

class TJsonStream {
  public:
    using Json = nlohmann::ordered_json;

    explicit TJsonStream(std::ostream& out);

    // Containers are opened where a value goes and closed by End.
    void BeginObject();
    void BeginArray();
    void End();
    // Inside an object: the key of the next value. Keys are the program's own plain names.
    void Key(std::string_view key);
    // A whole value where a value goes.
    void Value(const Json& value);
    // Inside an object: a key and its value.
    void Field(std::string_view key, const Json& value) {
        Key(key);
        Value(value);
    }

  private:
    struct TLevel {
        bool Object = false;
        bool Empty = true;
    };
    // Before a key in an object or a value in an array: its separator and indentation.
    void nextItem();
    // Before a value: an array item's separator; after a key, nothing.
    void beforeValue();
    void indent(std::size_t depth);
    void flushIfFull();

    std::ostream& out_;
    std::string buffer_;
    nlohmann::detail::serializer<Json> serializer_;  // the layout dump() itself uses, into buffer_
    std::vector<TLevel> levels_;
};
