#pragma once
// The drawn pixels of grid cells, so a cell text drawn again is copied
// instead of drawn glyph by glyph.  A cell is its text over a solid
// background, clipped to the cell: its pixels follow from the text, the
// font, the two colours and the cell's size, wherever it lies (glyphs land
// on the same pixels after a whole-pixel move).  The least recently used
// cells go first once the pixels kept pass the budget.  One cache serves
// every grid (the font is part of the key); GUI thread only.

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/gui/canvas.h"

class CellImages {
public:
    explicit CellImages(size_t maxPixels) : maxPixels_(maxPixels) {}

    // Writes the key of a cell into `key` (its buffer is reused).
    static void MakeKey(std::string& key, std::string_view fontTag, Colour fore, Colour back, int width,
                        int height, std::string_view text);
    // A font as a short tag for keys.
    static std::string FontTag(const CanvasFont& font);

    // The pixels kept for the key, nullptr when none; a hit becomes the most
    // recently used.
    const QImage* Find(std::string_view key);
    void Insert(std::string_view key, QImage pixels);
    size_t Pixels() const { return pixels_; }
    size_t Count() const { return index_.size(); }
    void Clear();

private:
    struct Entry {
        std::string key;
        QImage pixels;
    };
    size_t maxPixels_;
    size_t pixels_ = 0;
    std::list<Entry> order_; // most recently used first
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

// The one cache of the grids: a few megabytes, several screens of cells.
CellImages& SharedCellImages();
