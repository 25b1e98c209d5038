/*
 * Collects the document in buffer_, which the serializer also appends to, and hands it to out_ in
 * pieces. The stack levels_ holds the open containers: its depth sets the indentation, and the top
 * entry decides whether a separator is due. Each BeginObject or BeginArray needs a matching End,
 * and in an object Key must precede every value.
 */
#include "jsonstream.h"

namespace {
constexpr std::size_t kFlushSize = 1 << 16;
}

TJsonStream::TJsonStream(std::ostream& out)
    : out_(out), serializer_(nlohmann::detail::output_adapter<char>(buffer_), ' ', Json::error_handler_t::replace) {}

void TJsonStream::indent(std::size_t depth) {
    buffer_.append(2 * depth, ' ');
}

void TJsonStream::flushIfFull() {
    // With no container open the document is complete, so even a short rest is written.
    if (buffer_.size() < kFlushSize && !levels_.empty())
        return;
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
}

void TJsonStream::nextItem() {
    TLevel& level = levels_.back();
    buffer_ += level.Empty ? "\n" : ",\n";
    level.Empty = false;
    indent(levels_.size());
}

void TJsonStream::beforeValue() {
    if (!levels_.empty() && !levels_.back().Object)
        nextItem();
}

void TJsonStream::BeginObject() {
    beforeValue();
    buffer_ += '{';
    levels_.push_back({true});
}

void TJsonStream::BeginArray() {
    beforeValue();
    buffer_ += '[';
    levels_.push_back({false});
}

void TJsonStream::End() {
    const TLevel level = levels_.back();
    levels_.pop_back();
    // An empty container closes on its own line, as {} or [].
    if (!level.Empty) {
        buffer_ += '\n';
        indent(levels_.size());
    }
    buffer_ += level.Object ? '}' : ']';
    flushIfFull();
}

void TJsonStream::Key(std::string_view key) {
    nextItem();
    buffer_ += '"';
    buffer_ += key;
    buffer_ += "\": ";
}

void TJsonStream::Value(const Json& value) {
    beforeValue();
    serializer_.dump(value, true, false, 2, static_cast<unsigned int>(2 * levels_.size()));
    flushIfFull();
}
