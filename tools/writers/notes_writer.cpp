/*
 * Builds a user's notes set in memory, writes it out, and checks an existing one. BuildNotesSet
 * appends each note after its requested gap of empty blocks, padded to whole 256-byte blocks. It
 * stores the note's first block number in the entry of every record it names, then serializes
 * those entries as little-endian 16-bit pointers. CheckNotesSet reads only the two byte strings.
 * It follows each pointer to its block and checks that a note starts there and that its header
 * names the record's code.
 */
#include "writers/notes_writer.h"

#include <stdexcept>

#include "datastore/notes_store.h"
#include "platform/coding.h"
#include "platform/fs.h"

namespace {
constexpr size_t kBlock = 256;
// Marks a record without a note, so no note may start at block 0xFFFF.
constexpr uint16_t kNoNote = 0xFFFF;
} // namespace

std::string NoteBytes(const std::string& text)
{
    return std::string(2, '\0') + text;
}

std::string PadBlocks(std::string bytes, size_t blocks)
{
    bytes.resize(blocks * kBlock, '\0');
    return bytes;
}

size_t NoteBlockCount(size_t textLength)
{
    // Counts the two leading zero bytes and always adds one block. A 100-byte text takes 102 / 256
    // + 1 = 1 block. A 254-byte text takes 256 / 256 + 1 = 2, the second block all zeros.
    return (2 + textLength) / kBlock + 1;
}

NotesSet BuildNotesSet(const std::vector<NoteSpec>& notes, int32_t recordCount)
{
    if (recordCount < 1)
        throw std::invalid_argument("notes set over a table without records");
    NotesSet set;
    // Record 0 is the header and is never assigned, because records below 1 are rejected.
    set.entries.assign(static_cast<size_t>(recordCount), kNoNote);
    for (const NoteSpec& n : notes) {
        set.notes.append(n.blocksBefore * kBlock, '\0');
        // The notes so far are always whole blocks, since PadBlocks resizes to a block multiple,
        // so this division is exact.
        const size_t first = set.notes.size() / kBlock;
        if (first >= kNoNote)
            throw std::invalid_argument("note past the last block an entry can name");
        const size_t need = NoteBlockCount(n.text.size());
        // A smaller explicit count would cut the text off, because PadBlocks resizes down as well
        // as up.
        if (n.blocks != 0 && n.blocks < need)
            throw std::invalid_argument("note given fewer blocks than its text needs");
        set.notes += PadBlocks(NoteBytes(n.text), n.blocks ? n.blocks : need);
        for (int32_t r : n.records) {
            if (r < 1 || r >= recordCount)
                throw std::invalid_argument("note record out of range: " + std::to_string(r));
            uint16_t& e = set.entries[static_cast<size_t>(r)];
            // A record already pointing at an earlier note is refused rather than silently moved.
            if (e != kNoNote)
                throw std::invalid_argument("record with two notes: " + std::to_string(r));
            e = static_cast<uint16_t>(first);
        }
    }
    set.pointers.reserve(set.entries.size() * 2);
    for (uint16_t e : set.entries)
        AppendLE16(set.pointers, e);
    return set;
}

int WriteNotesSet(const std::string& base, const std::vector<NoteSpec>& notes, int32_t recordCount)
{
    const NotesSet set = BuildNotesSet(notes, recordCount);
    // The texts are written first. If that fails, the pointers are left untouched; if the pointers
    // then fail, the new texts are already in place.
    if (int r = WriteFileAtomic(base + ".NOT", set.notes))
        return r;
    return WriteFileAtomic(base + ".PNT", set.pointers);
}

std::vector<std::string> CheckNotesSet(const std::string& notes, const std::string& pointers,
                                       const std::function<std::string(int32_t)>& codeOf)
{
    std::vector<std::string> faults;
    // A trailing odd byte is ignored; entry i / 2 belongs to record i / 2.
    for (size_t i = 0; i + 1 < pointers.size(); i += 2) {
        const uint16_t e = DecodeLE16(pointers.data() + i);
        if (e == kNoNote)
            continue;
        const int32_t record = static_cast<int32_t>(i / 2);
        const size_t at = static_cast<size_t>(e) * kBlock;
        const std::string where = "record " + std::to_string(record) + " entry " + std::to_string(e);
        // A note start is two zero bytes followed by the text, whose first line must begin "01" or
        // "02".
        if (at + 4 > notes.size() || notes[at] != 0 || notes[at + 1] != 0 || notes[at + 2] != '0' ||
            (notes[at + 3] != '1' && notes[at + 3] != '2')) {
            faults.push_back(where + ": not at a note start");
            continue;
        }
        // The note ends at the first zero byte after its two leading zeros, or at the end of the
        // data.
        const size_t zero = notes.find('\0', at + 2);
        const std::string note = notes.substr(at, (zero == std::string::npos ? notes.size() : zero) - at);
        bool named = false;
        // The record's code may match any of the header codes; codeOf is called once per code.
        for (const NoteHeaderCode& h : ParseNoteHeader(note, 2))
            named |= h.code == codeOf(record);
        if (!named)
            faults.push_back(where + ": the note does not name " + codeOf(record));
    }
    return faults;
}
