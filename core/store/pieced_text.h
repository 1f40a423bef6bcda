#pragma once
// A long text held as a list of pieces, each allocated once at its full
// size: appending never copies what is already held (as a growing string
// does, twice its size at each growth), and a writer that took the text lets
// go of each piece as soon as it is written. Not thread-safe; moved between
// threads whole.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sorvalind {

class PiecedText {
public:
    static constexpr std::size_t defaultPieceSize = 1024 * 1024;

    PiecedText() = default;
    // The text as one piece.
    PiecedText(std::string text);

    void append(std::string_view text);
    std::size_t size() const noexcept { return size_; }
    const std::vector<std::string>& pieces() const noexcept { return pieces_; }
    // The pieces in order, each handed to `use` and then freed; the text is
    // empty afterwards.
    template <class Use> void consume(Use&& use) {
        for (std::string& piece : pieces_) {
            use(std::string_view(piece));
            std::string().swap(piece);
        }
        pieces_.clear();
        size_ = 0;
    }
    // The whole text as one string.
    std::string joined() const;

private:
    std::vector<std::string> pieces_;
    std::size_t size_ = 0;
};

} // namespace sorvalind
