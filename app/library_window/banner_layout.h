#pragma once
// The featured banner's measures at a card width: compact below 580,
// narrow (also compact) below 440, stacked (also narrow) below 380. A
// stacked card has no room for its cover beside the texts or for the page
// dots beside the slideshow buttons: it puts them one above the other and
// grows as tall as its rows need.
//
// Pure value; any thread.

namespace sorvalind {

struct BannerLayout {
    // Narrower than this the card stacks; any wider arrangement fits down
    // to it.
    static constexpr int stackedBelow = 380;

    bool compact = false;
    bool narrow = false;
    bool stacked = false;
    int cover = 184;
    int gap = 28;
    int nameSize = 34;
    int captionSize = 11;
    double captionSpacing = 1.5;

    friend bool operator==(const BannerLayout&, const BannerLayout&) = default;
};

BannerLayout bannerLayout(int width);

} // namespace sorvalind
