/*
 * Builds binary keys for drawn cells and keeps cell images in a least-recently-used cache bounded
 * by total pixels. The list owns the entries, newest first. The map's string_view keys point into
 * the entries' key strings, so a key is erased from the map before its node is popped. Find moves
 * a hit to the front, and Insert evicts from the back until the new image fits.
 */
#include "lists/toolkit/cell_images.h"

#include <cstring>

namespace {

template <class T>
void AppendBytes(std::string& out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

} // namespace

void CellImages::MakeKey(std::string& key, std::string_view fontTag, Colour fore, Colour back, int width,
                         int height, std::string_view text)
{
    key.clear();
    key.append(fontTag);
    AppendBytes(key, fore);
    AppendBytes(key, back);
    AppendBytes(key, static_cast<int32_t>(width));
    AppendBytes(key, static_cast<int32_t>(height));
    key.append(text);
}

std::string CellImages::FontTag(const CanvasFont& font)
{
    std::string tag = font.family;
    // The NUL separates the family from the size bytes.
    tag += '\0';
    AppendBytes(tag, static_cast<int32_t>(font.size));
    tag += static_cast<char>((font.bold ? 1 : 0) | (font.italic ? 2 : 0) | (font.underline ? 4 : 0));
    return tag;
}

const QImage* CellImages::Find(std::string_view key)
{
    auto it = index_.find(key);
    if (it == index_.end())
        return nullptr;
    // splice relinks the node, so the map's iterator and key view stay valid.
    order_.splice(order_.begin(), order_, it->second);
    return &it->second->pixels;
}

void CellImages::Insert(std::string_view key, QImage pixels)
{
    const size_t size = static_cast<size_t>(pixels.width()) * static_cast<size_t>(pixels.height());
    // Images above the whole budget, and keys already present, are not stored.
    if (size > maxPixels_ || index_.count(key) != 0)
        return;
    while (!order_.empty() && pixels_ + size > maxPixels_) {
        const Entry& last = order_.back();
        pixels_ -= static_cast<size_t>(last.pixels.width()) * static_cast<size_t>(last.pixels.height());
        index_.erase(last.key);
        order_.pop_back();
    }
    order_.push_front(Entry{std::string(key), std::move(pixels)});
    index_.emplace(order_.front().key, order_.begin());
    pixels_ += size;
}

void CellImages::Clear()
{
    index_.clear();
    order_.clear();
    pixels_ = 0;
}

CellImages& SharedCellImages()
{
    // 2 M pixels (8 MB): a full screen of cells some thirty times over.
    static CellImages cache(2u << 20);
    return cache;
}
