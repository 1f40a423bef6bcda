/*
 * Holds a text as a list of strings whose sizes add up to size_: append fills the last piece's
 * spare capacity before opening another, and joined copies every piece into one string.
 */
#include "store/pieced_text.h"

#include <algorithm>
#include <utility>

namespace sorvalind {

PiecedText::PiecedText(std::string text) : size_(text.size()) {
    // An empty text adds no piece, so it leaves no empty string among the pieces.
    if (!text.empty()) pieces_.push_back(std::move(text));
}

void PiecedText::append(std::string_view text) {
    size_ += text.size();
    while (!text.empty()) {
        if (pieces_.empty() || pieces_.back().size() == pieces_.back().capacity()) {
            pieces_.emplace_back();
            pieces_.back().reserve(std::max(defaultPieceSize, text.size()));
        }
        std::string& last = pieces_.back();
        const std::size_t room = last.capacity() - last.size();
        // With 4 bytes of room and a 10-byte text, 4 fill this piece and the other 6 open a new
        // one.
        const std::size_t taken = std::min(room, text.size());
        last.append(text.substr(0, taken));
        text.remove_prefix(taken);
    }
}

std::string PiecedText::joined() const {
    std::string text;
    text.reserve(size_);
    for (const std::string& piece : pieces_)
        text += piece;
    return text;
}

} // namespace sorvalind
