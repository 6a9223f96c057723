/*
 * Turns texts into compressed X6 records, builds new code tables from sample texts and
 * cross-checks the decoders on existing files. HuffEncoder derives every leaf's path from the code
 * tables once in its constructor, then codes each byte in the context of the byte before it. Pack
 * decodes that output again with UnpackRecordText and refuses any text that does not come back
 * exactly. X6Writer grows one buffer that holds a 16-byte file head and then, for each Add, a
 * record head, its items and its stored or packed text. Finish copies the buffer and patches the
 * last record's marker into the copy, so it reflects only the records added so far.
 */
#include "writers/x6_writer.h"

#include <QString>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <queue>

#include "datastore/huff_table_decoder.h"
#include "datastore/kamenici.h"
#include "platform/fs.h"
#include "writers/ctrl_markup.h"

// ------------------------------------------------------------------- encoding

namespace {

// Appends bits to a byte string, each byte filled from its lowest bit.
class BitWriter {
public:
    // The writer appends to the caller's string by reference, so that string must outlive it. Bits
    // still in the accumulator reach the string only as whole bytes from Put or through Flush.
    explicit BitWriter(std::string& out) : out_(out) {}
    void Put(uint64_t value, int count) // count <= 32: the value's low bits, lowest first
    {
        // New bits land above the nbits_ already held. At most 7 remain after each call, so a
        // 32-bit count reaches bit 38 at most and fits the 64-bit accumulator. Example: Put(5, 3)
        // then Put(1, 1) holds 0b1101 in four bits.
        acc_ |= (value & ((uint64_t{1} << count) - 1)) << nbits_;
        nbits_ += count;
        // Each full byte leaves from the accumulator's low end, so earlier bits sit in the lower
        // bit positions of the output byte.
        while (nbits_ >= 8) {
            out_.push_back(static_cast<char>(acc_ & 0xFF));
            acc_ >>= 8;
            nbits_ -= 8;
        }
    }
    // The value's `count` low bits, most significant first.
    void PutMsbFirst(int value, int count)
    {
        // Putting one bit at a time from bit count-1 down reverses the stream order:
        // PutMsbFirst(13, 4) writes the bits 1, 1, 0, 1 in that order.
        for (int k = count - 1; k >= 0; --k)
            Put(static_cast<uint64_t>((value >> k) & 1), 1);
    }
    void Flush()
    {
        // The unused high bits of a partial byte are zero because Put masked every value, and this
        // gives the last byte its zero padding.
        if (nbits_ > 0)
            out_.push_back(static_cast<char>(acc_ & 0xFF));
        acc_ = 0;
        nbits_ = 0;
    }

private:
    std::string& out_;
    uint64_t acc_ = 0;
    int nbits_ = 0;
};

} // namespace

HuffEncoder::HuffEncoder(const HuffTables& tables) : tables_(tables)
{
    // The tables are checked before any of them is indexed; a failure throws with the checker's
    // reason.
    std::string why;
    if (!CheckHuffTables(tables_, &why))
        throw X6Error("unusable code tables: " + why);
    // Inverts the symbol map. map[i] is the byte held by entry i, so mapIndex_ gives each byte its
    // entry, which Encode uses to pick a leaf.
    for (int i = 0; i < 256; ++i)
        mapIndex_[tables_.map[i]] = static_cast<uint8_t>(i);
    for (int t = 0; t < kHuffTrees; ++t) {
        const uint8_t* tree = tables_.trees.data() + t * kHuffTreeBytes;
        // Walk down from the root carrying each node's path.
        struct Item {
            int node;
            Code path;
        };
        // A depth-first walk from node 0 with an explicit stack; each item carries the branch bits
        // taken so far.
        std::vector<Item> stack{{0, {}}};
        while (!stack.empty()) {
            const Item it = stack.back();
            stack.pop_back();
            for (int bit = 0; bit < 2; ++bit) {
                Code path = it.path;
                // A Code holds two 64-bit words, so a 129th level would not fit.
                if (path.length >= 128)
                    throw X6Error("a code tree deeper than 128 levels");
                // Branch k of the path goes into bit k (word k/64), with the first branch in bit
                // 0. This matches the lowest-bit-first order in which BitWriter puts bits on the
                // stream.
                if (bit)
                    path.bits[path.length / 64] |= uint64_t{1} << (path.length % 64);
                ++path.length;
                const int child = tree[2 * it.node + bit];
                // A child below kHuffTreeNodes is another internal node. Any other value is a leaf
                // id, and the path so far becomes that leaf's code in this tree.
                if (child < kHuffTreeNodes)
                    stack.push_back({child, path});
                else
                    codes_[t][child] = path;
            }
        }
    }
}

std::string HuffEncoder::Encode(std::string_view text) const
{
    std::string out;
    // Only a size hint; the result may be longer than this.
    out.reserve(text.size() * 3 / 4 + 8);
    BitWriter w(out);
    // The first byte is coded with context 0, as if a zero came before it.
    uint8_t context = 0;
    auto code = [&](uint8_t byte) {
        // The selector maps the previous byte to one of the trees, so the same byte can have
        // different codes in different contexts.
        const auto& codes = codes_[tables_.selector[context]];
        const int index = mapIndex_[byte];
        // Entries at or above kHuffFirstSymbolLeaf are direct leaves with codes of their own. Any
        // lower entry is sent as the escape leaf's code followed by literal bits.
        const Code& c = codes[index >= kHuffFirstSymbolLeaf ? index : kHuffEscapeLeaf];
        // Put takes at most 32 bits, so the path goes out in 32-bit pieces and done % 64 is 0 or
        // 32. Example: a 70-bit code goes as the low 32 bits of word 0, then its high 32 bits,
        // then 6 bits of word 1.
        for (int done = 0; done < c.length; done += 32) {
            const int n = std::min(32, c.length - done);
            w.Put(c.bits[done / 64] >> (done % 64), n);
        }
        // Escape literals: entries 128 to 142 send index - 128 (0 to 14) in 4 bits. Lower entries
        // send the 4-bit value 15, which no entry of the first group uses, and then the entry in 7
        // bits. Example: entry 130 sends 0010, and entry 5 sends 1111 0000101.
        if (index < kHuffFirstSymbolLeaf) {
            if (index >= 128) {
                w.PutMsbFirst(index - 128, 4);
            } else {
                w.PutMsbFirst(15, 4);
                w.PutMsbFirst(index, 7);
            }
        }
        // The context follows the byte just coded, and this includes the closing zeros.
        context = byte;
    };
    for (char ch : text)
        code(static_cast<uint8_t>(ch));
    // Two zero bytes close every text, and Pack's check expects both of them after the text.
    code(0);
    code(0);
    w.Flush();
    return out;
}

std::optional<std::string> HuffEncoder::Pack(std::string_view text, std::string* why) const
{
    std::string packed = Encode(text);
    std::string back;
    // The packed bytes go through the reader's own decoder with the true text length, so only
    // output that the reader reproduces is accepted.
    const int r = UnpackRecordText(packed, static_cast<uint32_t>(text.size()), back, tables_);
    if (r == 0 && std::string_view(back).substr(0, text.size()) == text && back[text.size()] == 0 &&
        back[text.size() + 1] == 0)
        return packed;
    // The reason is picked by checks in order and the first match wins. The last message is the
    // fallback when none of the simpler cases applies.
    if (why) {
        if (text.empty())
            *why = "an empty text cannot be compressed";
        else if (text.back() == 0)
            *why = "the text ends in a zero byte";
        else if (packed.size() > text.size() + 1000)
            *why =
                "the text packs to " + std::to_string(packed.size()) + " bytes, more than its length + 1000";
        else
            *why = "the text does not decode back (a zero after a zero near its end)";
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- the writer

namespace {

// Written little-endian; only the low 16 bits of v are kept.
void Put16(std::string& out, uint32_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

std::string RecordName(const X6Record& r, size_t index)
{
    // Unnamed records are numbered from 1 in messages, by their position in the file.
    return r.name.empty() ? "record " + std::to_string(index + 1) : r.name;
}

} // namespace

X6Writer::X6Writer(X6FileOptions options)
    : options_(options), encoder_(options.tables ? *options.tables : ProgramHuffTables())
{
    // Only 0, 14 and 16 are accepted. 0 selects the short heads, whose size Add derives from the
    // compression option.
    if (options_.headSize != 0 && options_.headSize != 14 && options_.headSize != 16)
        throw X6Error("X6 heads are 16, 14 or the short 8/6 bytes");
    // File flags: 0x08 marks a compressed file, 0x02 a 16-byte record head and 0x04 a 14-byte one;
    // neither bit is set for the short heads.
    uint8_t flags = options_.compressed ? 0x08 : 0x00;
    if (options_.headSize == 16)
        flags |= 0x02;
    else if (options_.headSize == 14)
        flags |= 0x04;
    // The file head is 16 bytes: "X6", two zero bytes, the flags byte and 11 zero bytes. The first
    // record therefore starts at offset 16.
    bytes_ = "X6";
    Put16(bytes_, 0);
    bytes_.push_back(static_cast<char>(flags));
    bytes_.append(11, '\0');
}

uint32_t X6Writer::Add(const X6Record& record)
{
    // Uses the count of records added so far, so an unnamed record is named by its 1-based
    // position.
    const std::string name = RecordName(record, offsets_.size());
    const size_t itemSize = options_.compressed ? 8 : 5;
    // The item count must fit the single count byte in the head.
    if (record.items.size() > 255)
        throw X6Error(name + ": more than 255 items");
    for (const std::string& item : record.items)
        if (item.size() != itemSize)
            throw X6Error(name + ": an item is not " + std::to_string(itemSize) + " bytes");
    if (record.type > 7)
        throw X6Error(name + ": type above 7");

    const uint32_t t = static_cast<uint32_t>(record.text.size());
    std::string data;
    uint32_t s = 0;
    uint8_t e = 0;
    // Stored files keep the text itself, so the data length s equals the text length t.
    if (!options_.compressed) {
        if (t >= (1u << 18))
            throw X6Error(name + ": a stored text of 2^18 bytes or more");
        data = record.text;
        s = t;
        e = static_cast<uint8_t>(((t >> 16) & 1) | (record.flag ? 0x02 : 0) | (((t >> 16) & 3) << 2) |
                                 (record.type << 4));
    } else {
        std::string why;
        auto packed = encoder_.Pack(record.text, &why);
        if (!packed)
            throw X6Error(name + ": " + why);
        data = std::move(*packed);
        s = static_cast<uint32_t>(data.size());
        // Narrow layout: bit 0 holds bit 16 of the packed size, bit 1 the flag, bits 2 and 3 bits
        // 16 and 17 of the text length, and bits 4 to 6 the type. Example: t = 70000 and s = 30000
        // give bit 0 clear and 0x04 from t >> 16 = 1, while the head's length field gets 70000 &
        // 0xFFFF = 4464.
        if (!record.forceWide && t < (1u << 18) && s < (1u << 17)) {
            e = static_cast<uint8_t>(((s >> 16) & 1) | (record.flag ? 0x02 : 0) | (((t >> 16) & 3) << 2) |
                                     (record.type << 4));
        } else {
            // Wide layout: bit 7 marks it, bits 4 to 6 hold bits 16 to 18 of the packed size, and
            // bits 0 to 3 hold bits 16 to 19 of the text length. This leaves no room for the flag
            // or the type.
            if (t >= (1u << 20) || s >= (1u << 19))
                throw X6Error(name + ": a text of 2^20 bytes or more, or packed to 2^19 or more");
            e = static_cast<uint8_t>(0x80 | (((s >> 16) & 7) << 4) | ((t >> 16) & 0x0F));
        }
    }

    // headSize 0 means the short head: 8 bytes for compressed files (with the packed-length field)
    // and 6 for stored ones.
    const size_t headSize = options_.headSize ? options_.headSize : (options_.compressed ? 8 : 6);
    const uint64_t offset = bytes_.size();
    // Offsets are returned and kept as 32-bit values, so the whole record must end within 2^32
    // bytes.
    if (offset + headSize + record.items.size() * itemSize + data.size() > 0xFFFFFFFFu)
        throw X6Error(name + ": the file would pass 4 GiB");
    // Every record starts with the marker 0xFFFF; Finish may replace the marker of the last
    // record.
    Put16(bytes_, 0xFFFF);
    Put16(bytes_, t & 0xFFFF);
    bytes_.push_back(static_cast<char>(e));
    bytes_.push_back(static_cast<char>(record.items.size()));
    // Head sizes build up in order: 6 bytes of marker, length, e and item count; then the 16-bit
    // length field for 8 and up; then the 6 key bytes for 14 and up; then two zero bytes for 16.
    if (headSize >= 8)
        Put16(bytes_, s & 0xFFFF); // stored files repeat the text length
    if (headSize >= 14)
        bytes_.append(reinterpret_cast<const char*>(record.key.data()), record.key.size());
    if (headSize == 16)
        Put16(bytes_, 0);
    for (const std::string& item : record.items)
        bytes_ += item;
    // The data follows the items directly; nothing pads one record from the next.
    bytes_ += data;
    offsets_.push_back(static_cast<uint32_t>(offset));
    return static_cast<uint32_t>(offset);
}

std::string X6Writer::Finish() const
{
    // Works on a copy, so bytes_ keeps 0xFFFF there. More records can still be added, and Finish
    // can be called again.
    std::string out = bytes_;
    if (options_.lastRecordMarker && !offsets_.empty()) {
        const size_t at = offsets_.back();
        // The marker overwrites the two marker bytes at the last record's head, low byte first
        // like Put16.
        out[at] = static_cast<char>(*options_.lastRecordMarker & 0xFF);
        out[at + 1] = static_cast<char>(*options_.lastRecordMarker >> 8);
    }
    return out;
}

int X6Writer::WriteTo(const std::string& path) const
{
    return WriteFileAtomic(path, Finish());
}

// ------------------------------------------------------ making the code tables

const std::array<uint8_t, 256> kFormatContextSelector = {
    2,  11, 11, 11, 1,  1,  2,  11, 11, 11, 11, 11, 11, 0,  0,  1,  2,  0, 1,  10, 1,  1,  1,  2,  1, 1,
    2,  0,  2,  2,  2,  1,  0,  1,  0,  1,  2,  4,  4,  0,  0,  2,  2,  2, 1,  0,  1,  0,  2,  2,  2, 2,
    2,  2,  2,  2,  2,  2,  1,  1,  2,  1,  2,  1,  0,  0,  11, 0,  0,  0, 0,  0,  0,  0,  11, 0,  0, 0,
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  2,  4,  1,  0, 0,  3,  7,  15, 7,  3,  7, 11,
    11, 5,  15, 12, 10, 11, 13, 6,  8,  12, 10, 14, 7,  4,  9,  10, 11, 4, 10, 0,  1,  2,  1,  0,  0, 15,
    4,  11, 6,  0,  2,  15, 3,  0,  12, 1,  2,  11, 0,  0,  0,  15, 0,  4, 3,  0,  4,  0,  3,  0,  6, 0,
    10, 0,  0,  11, 5,  4,  6,  4,  14, 0,  1,  0,  13, 15, 15, 0,  1,  1, 0,  11, 0,  1,  0,  0,  2, 1,
    1,  0,  1,  1,  11, 0,  2,  1,  1,  1,  1,  0,  0,  0,  1,  0,  0,  0, 1,  0,  0,  11, 11, 11, 0, 11,
    1,  11, 0,  0,  2,  0,  0,  0,  0,  0,  0,  11, 11, 0,  0,  0,  0,  1, 1,  0,  11, 0,  6,  0,  0, 0,
    0,  0,  0,  0,  0,  0,  0,  1,  0,  0,  1,  0,  0,  0,  2,  1,  0,  3, 0,  0,  0,  0,
};

HuffTables BuildHuffTables(const std::vector<std::string>& texts)
{
    HuffTables tables;
    // The selector is fixed by the format; only the map and the trees are derived from the texts.
    tables.selector = kFormatContextSelector;

    // Each text is coded with its two closing zeros.
    std::array<uint64_t, 256> frequency{};
    for (const std::string& text : texts) {
        for (char c : text)
            ++frequency[static_cast<uint8_t>(c)];
        // Two zeros are counted for each text, because Encode appends them.
        frequency[0] += 2;
    }
    std::array<int, 256> order;
    for (int b = 0; b < 256; ++b)
        order[b] = b;
    // Sorts by count, highest first. stable_sort keeps equal counts in byte order, so lower byte
    // values win ties.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return frequency[a] > frequency[b]; });
    // The 113 most frequent bytes fill the direct entries 143 to 255, the next 15 fill the 4-bit
    // escapes 128 to 142, and the other 128 fill 0 to 127. Since 113 + 15 + 128 = 256, every byte
    // gets exactly one entry.
    for (int i = 0; i < 113; ++i)
        tables.map[143 + i] = static_cast<uint8_t>(order[i]);
    for (int i = 0; i < 15; ++i)
        tables.map[128 + i] = static_cast<uint8_t>(order[113 + i]);
    for (int i = 0; i < 128; ++i)
        tables.map[i] = static_cast<uint8_t>(order[128 + i]);
    std::array<int, 256> leafOf{};
    // For each byte, the leaf that Encode would emit: its own entry if it is direct, otherwise the
    // escape leaf.
    for (int i = 0; i < 256; ++i)
        leafOf[tables.map[i]] = i >= kHuffFirstSymbolLeaf ? i : kHuffEscapeLeaf;

    std::array<std::array<uint64_t, 256>, kHuffTrees> counts{};
    for (const std::string& text : texts) {
        uint8_t context = 0;
        // Counting repeats Encode's context rule, so each tree's counts are those of the bytes
        // that tree will code.
        auto count = [&](uint8_t byte) {
            ++counts[tables.selector[context]][leafOf[byte]];
            context = byte;
        };
        for (char c : text)
            count(static_cast<uint8_t>(c));
        count(0);
        count(0);
    }

    for (int t = 0; t < kHuffTrees; ++t) {
        // Ids: leaves by their code, merged nodes from 256 on in order of making.
        using Entry = std::pair<uint64_t, int>; // weight, id
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> heap;
        // Every leaf gets a weight of at least 1, so a leaf never seen in its tree still receives
        // a code. Heap ties go to the smaller id, so leaves (ids below 256) come before merged
        // nodes, and older merged nodes before newer ones.
        for (int leaf = kHuffEscapeLeaf; leaf < 256; ++leaf)
            heap.push({std::max<uint64_t>(counts[t][leaf], 1), leaf});
        std::vector<std::array<int, 2>> made; // children of node id 256 + k
        while (heap.size() > 1) {
            const Entry a = heap.top();
            heap.pop();
            const Entry b = heap.top();
            heap.pop();
            // The first entry popped, the lighter one, becomes the bit-0 child.
            made.push_back({a.second, b.second});
            // Merged node k gets id 256 + k; once the loop ends, the heap's single remaining entry
            // is the root.
            heap.push({a.first + b.first, 256 + static_cast<int>(made.size()) - 1});
        }
        // Number the merged nodes breadth-first from the root.
        std::vector<int> number(made.size(), -1);
        // Breadth-first numbering gives the root 0 and each internal node the next number as it is
        // reached. tree[2n + bit] holds the child's number, or the leaf id for a leaf, which is
        // the form the encoder's constructor walks.
        std::deque<int> queue{heap.top().second};
        int next = 0;
        number[static_cast<size_t>(heap.top().second - 256)] = next++;
        uint8_t* tree = tables.trees.data() + t * kHuffTreeBytes;
        while (!queue.empty()) {
            const int id = queue.front();
            queue.pop_front();
            const int self = number[static_cast<size_t>(id - 256)];
            for (int bit = 0; bit < 2; ++bit) {
                const int child = made[static_cast<size_t>(id - 256)][bit];
                if (child >= 256) {
                    number[static_cast<size_t>(child - 256)] = next++;
                    queue.push_back(child);
                    tree[2 * self + bit] = static_cast<uint8_t>(number[static_cast<size_t>(child - 256)]);
                } else {
                    tree[2 * self + bit] = static_cast<uint8_t>(child);
                }
            }
        }
    }
    return tables;
}

std::string FormatHuffTablesInc(const HuffTables& tables)
{
    std::string out = "// The code tables of the compressed text files: context selector (256\n"
                      "// bytes), 16 code trees (226 bytes each: node i = child for bit 0, child\n"
                      "// for bit 1) and symbol map (256 bytes), 4,128 bytes in all.\n"
                      "// Made by tools/huffman_table_gen from tools/huffman_sample; the\n"
                      "// decoder, the encoder and the data-set builder all read this file.\n";
    // Writes sixteen values per line, and the last value also ends its line.
    auto hexLines = [&out](const uint8_t* p, size_t n) {
        // "0xFF," plus the terminator takes 6 bytes, within the 8-byte buffer.
        char buf[8];
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(buf, sizeof buf, "0x%02X,", p[i]);
            out += buf;
            out += (i % 16 == 15 || i + 1 == n) ? "\n" : " ";
        }
    };
    // Sections are written as selector, trees, then map, the order the leading comment gives.
    out += "// context selector\n";
    hexLines(tables.selector.data(), 256);
    for (int t = 0; t < kHuffTrees; ++t) {
        out += "// tree " + std::to_string(t) + "\n";
        hexLines(tables.trees.data() + t * kHuffTreeBytes, kHuffTreeBytes);
    }
    out += "// symbol map\n";
    hexLines(tables.map.data(), 256);
    return out;
}

std::string SampleMarkupToRichText(std::string_view utf8)
{
    std::string out;
    std::string first;
    // Only the first reported error is kept; later ones are ignored.
    const bool ok = CtrlMarkupToText(utf8, out, [&](int line, const std::string& reason) {
        if (first.empty())
            first = "sample markup line " + std::to_string(line) + ": " + reason;
    });
    // If the conversion fails without reporting any error, the thrown message is empty.
    if (!ok)
        throw X6Error(first);
    return out;
}

std::vector<std::string> LoadHuffmanSamples(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // With an error_code the iterator does not throw. A folder that cannot be opened leaves the
    // loop empty and sets ec, which is checked after the loop.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".txt")
            names.push_back(entry.path().string());
    if (ec)
        throw X6Error("cannot list " + folder + ": " + ec.message());
    // Sorting the full paths makes the returned texts come in name order.
    std::sort(names.begin(), names.end());
    std::vector<std::string> texts;
    for (const std::string& name : names) {
        std::string content;
        // Any non-zero read result stops the whole load.
        if (int r = ReadWholeFile(name, content))
            throw X6Error("cannot read " + name + ": I/O result " + std::to_string(r));
        try {
            texts.push_back(SampleMarkupToRichText(content));
        } catch (const X6Error& e) {
            throw X6Error(name + ": " + e.what());
        }
    }
    return texts;
}

// ------------------------------------------------------ checking the decoders

namespace {

// The records of one file decoded by DecodeAll, compared with the tree walk's
// texts of the same records.
class GroupCheck {
public:
    // result_ is a reference, so the DecoderComparison must outlive the GroupCheck.
    GroupCheck(const std::string& file, DecoderComparison& result) : file_(file), result_(result) {}
    // The destructor decodes whatever is still pending, so the last partial group is checked when
    // the object goes out of scope.
    ~GroupCheck() { Flush(); }

    void Add(int64_t offset, const std::string& packed, uint32_t textLength, const std::string& reference)
    {
        // Records whose lengths fail the AnyWithinSlack rule are left out of the group check.
        if (!PackedLengthsDecodable(static_cast<uint32_t>(packed.size()), textLength,
                                    UnpackLengths::AnyWithinSlack))
            return;
        offsets_.push_back(offset);
        packed_.push_back(packed);
        references_.push_back(reference);
        // The start offset handed to the batch decoder for this record, derived from its text
        // length, kPackedSlack and its packed size.
        starts_.push_back(static_cast<int>(textLength + kPackedSlack - packed.size()));
        // Groups hold at most 64 records.
        if (packed_.size() == 64)
            Flush();
    }

private:
    void Flush()
    {
        std::vector<std::vector<uint8_t>> out(packed_.size());
        std::vector<HuffTableDecoder::Job> jobs(packed_.size());
        for (size_t i = 0; i < jobs.size(); ++i) {
            // Each output buffer is sized to the start offset plus the packed size plus 8 bytes.
            out[i].resize(static_cast<size_t>(starts_[i]) + packed_[i].size() + 8);
            const auto size = static_cast<int>(packed_[i].size());
            jobs[i] = {reinterpret_cast<const uint8_t*>(packed_[i].data()),
                       size,
                       size,
                       starts_[i],
                       out[i].data(),
                       0};
        }
        // A single DecodeAll call decodes the whole group.
        ProgramHuffTableDecoder().DecodeAll(jobs.data(), jobs.size());
        // Comparison stops once any difference, from this group or from earlier, has been
        // recorded; only the first is kept.
        for (size_t i = 0; i < jobs.size() && result_.firstDifference.empty(); ++i) {
            // The decoded length comes from each job's count.
            const std::string_view got(reinterpret_cast<const char*>(out[i].data()),
                                       static_cast<size_t>(jobs[i].count));
            if (got != references_[i])
                result_.firstDifference = file_ + " record at " + std::to_string(offsets_[i]) +
                                          ", decoded in a group: " + std::to_string(got.size()) +
                                          " bytes against the tree walk's " +
                                          std::to_string(references_[i].size());
        }
        // The pending lists are emptied, so a Flush with nothing pending runs an empty DecodeAll
        // and reports nothing.
        offsets_.clear();
        packed_.clear();
        references_.clear();
        starts_.clear();
    }

    std::string file_;
    DecoderComparison& result_;
    std::vector<int64_t> offsets_;
    std::vector<std::string> packed_;
    std::vector<std::string> references_;
    std::vector<int> starts_;
};

} // namespace

DecoderComparison CompareDecodersInFolder(const std::string& folder)
{
    DecoderComparison result;
    for (const FolderEntry& entry : ListFolder(folder)) {
        // Only plain files that open as packed text and are compressed get counted; all others are
        // skipped without a message.
        if (entry.kind != FolderEntry::Kind::File)
            continue;
        TPackedTextFile reader;
        if (!OpenPackedText(reader, WithTrailingSlash(folder) + entry.name))
            continue;
        if (!reader.compressed) {
            ClosePackedText(reader);
            continue;
        }
        ++result.files;
        const int64_t size = reader.file.Size();
        // Records follow the file head. The walk jumps from head to head by nextOffset and stops
        // at the file size, or at the first head or data that cannot be read.
        int64_t offset = kPackedHeaderSize;
        std::string packed, fast, reference;
        // There is one GroupCheck per file, destroyed at the end of each file's pass, which checks
        // that file's last partial group.
        GroupCheck groups(entry.name, result);
        while (offset < size) {
            PackedRecordHead head;
            if (ReadPackedHead(reader, offset, head) != 0)
                break;
            packed.assign(head.dataLength, '\0');
            if (reader.file.ReadAt(head.dataOffset, packed.data(), packed.size()) != 0)
                break;
            // Both decoders run under each length rule, and their results and bytes must match
            // under both. After the loop, reference holds the tree walk's AnyWithinSlack output,
            // which the group check and the byte total use.
            for (UnpackLengths lengths : {UnpackLengths::PackedWithinText, UnpackLengths::AnyWithinSlack}) {
                const int a = UnpackRecordText(packed, head.dataLength, head.textLength, fast,
                                               ProgramHuffTables(), lengths);
                const int b = UnpackRecordTextByTreeWalk(packed, head.dataLength, head.textLength, reference,
                                                         ProgramHuffTables(), lengths);
                // Only the first difference across all files is recorded.
                if ((a != b || fast != reference) && result.firstDifference.empty())
                    result.firstDifference = entry.name + " record at " + std::to_string(offset) + ": " +
                                             std::to_string(a) + "/" + std::to_string(fast.size()) +
                                             " bytes against the tree walk's " + std::to_string(b) + "/" +
                                             std::to_string(reference.size());
            }
            groups.Add(offset, packed, head.textLength, reference);
            ++result.records;
            result.textBytes += static_cast<int64_t>(reference.size());
            offset = head.nextOffset;
        }
        ClosePackedText(reader);
    }
    return result;
}
