// The note save's journal and its recovery.

#include "datastore/notes_journal.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "datastore/run_log.h"
#include "platform/fs.h"

namespace {

// The most blocks a note's range may name (4 GiB): larger is no save's.
constexpr int64_t kMaxRangeBlocks = int64_t{1} << 24;
constexpr long long kMaxRecord = 0x7FFFFFFF;

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

bool RangeBounded(int64_t first, int64_t count)
{
    if (first == -1)
        return count == 0;
    return first >= 0 && first < kNoNoteEntry && count >= 1 && count <= kMaxRangeBlocks;
}

// Why the journal does not fit the set (".NOT" of `size` bytes open as `fd`,
// -1 when missing; `entries` as the recovery would leave them); empty when
// it does.
std::string Disagreement(FileSystemOps& ops, int fd, int64_t size, const Intent& in, bool committed,
                         const std::vector<uint16_t>& entries)
{
    const int64_t blocks = BlocksIn(size);
    const int64_t first = committed ? in.oldFirst : in.newFirst;
    const int64_t count = committed ? in.oldCount : in.newCount;
    if (committed) {
        // The old note was read from the file: it lies wholly in it.
        if (first >= 0 && first + count > blocks)
            return "the old note's blocks pass the end of the notes file";
        // Its entries now lead to the new note, which was synced before them.
        for (const EntryChange& c : in.changes)
            if (c.after != kNoNoteEntry && !AtNoteStart(ops, fd, size, c.after))
                return "record " + std::to_string(c.record) + " would lead to no note";
    } else if (first >= 0 && (first > blocks || first + count < blocks)) {
        // The new note was appended at the end, and nothing after it.
        return "the new note's blocks are not the last of the notes file";
    }
    if (first < 0)
        return {};
    for (size_t r = 0; r < entries.size(); ++r)
        if (entries[r] != kNoNoteEntry && entries[r] >= first && entries[r] < first + count)
            return "record " + std::to_string(r) + " leads into the blocks to zero";
    // The first block begins the note (or was zeroed first); the others are
    // its own: none begins another note.
    const int64_t inFile = std::min(first + count, blocks) - first;
    if (inFile <= 0)
        return {};
    std::string bytes;
    if (int r = ReadBlocks(ops, fd, first, inFile, bytes))
        return "the notes file cannot be read (" + std::to_string(r) + ")";
    if (!NoteStartBytes(bytes.data()) && !EmptyStartBytes(bytes.data()))
        return "block " + std::to_string(first) + " begins no note";
    for (int64_t b = 1; b < inFile; ++b)
        if (NoteStartBytes(bytes.data() + b * kNoteBlock))
            return "block " + std::to_string(first + b) + " begins another note";
    return {};
}

constexpr char kFinished[] = "NJ0";
constexpr char kRecordTag[] = "NJ3 ";
constexpr size_t kRecordHead = 4 + 8 + 1; // tag, CRC, blank
constexpr size_t kJournalGrain = 4096;    // the file grows in these, seldom

std::string Crc(const std::string& text)
{
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08lx",
                  crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    return hex;
}

// The intent text of a journal: the record's, when its CRC holds, or the
// whole text of the earlier form.  False for anything else.
bool IntentOfJournal(const std::string& journal, bool* inPlace, std::string* text)
{
    *inPlace = journal.compare(0, 4, kRecordTag) == 0;
    if (!*inPlace) {
        *text = journal;
        return true;
    }
    const size_t end = journal.find("\r\n", kRecordHead);
    if (journal.size() < kRecordHead || end == std::string::npos)
        return false;
    *text = journal.substr(kRecordHead, end + 2 - kRecordHead);
    return journal.compare(4, 8, Crc(*text)) == 0 && journal[12] == ' ';
}

JournalOutcome SetAside(const std::string& base, const std::string& why, FileSystemOps& ops)
{
    JournalOutcome out;
    const std::string to = SetAsidePath(base);
    if ((out.error = ops.Rename(JournalPath(base), to)) != 0)
        return out;
    ops.SyncFolder(FolderOf(to));
    AppendRunLog("Notes: the save journal " + JournalPath(base) + " does not fit the notes (" + why +
                 "); nothing of it applied, kept as " + to + "\r\n");
    out.setAside = to;
    return out;
}

} // namespace

std::string IntentText(const Intent& i)
{
    std::string s = (i.inPlace ? "NJ2 " : "NJ1 ") + std::to_string(i.oldFirst) + " " +
                    std::to_string(i.oldCount) + " " + std::to_string(i.newFirst) + " " +
                    std::to_string(i.newCount);
    if (i.inPlace) {
        s += " " + std::to_string(i.changes.size());
        for (const EntryChange& c : i.changes)
            s += " " + std::to_string(c.record) + " " + std::to_string(c.before) + " " +
                 std::to_string(c.after);
    }
    return s + "\r\n";
}

bool ParseIntent(const std::string& text, Intent* i)
{
    // Written whole through a rename: a text without its closing CR LF is damaged.
    if (text.size() < 6 || text.compare(0, 2, "NJ") != 0 || (text[2] != '1' && text[2] != '2') ||
        text[3] != ' ' || text.compare(text.size() - 2, 2, "\r\n") != 0)
        return false;
    Intent in;
    in.inPlace = text[2] == '2';
    const char* p = text.c_str() + 4;
    const char* end = text.c_str() + text.size() - 2;
    // The next number, within [low, high].
    auto next = [&](long long low, long long high, long long* v) {
        char* stop = nullptr;
        errno = 0;
        *v = std::strtoll(p, &stop, 10);
        if (stop == p || stop > end || errno != 0 || *v < low || *v > high)
            return false;
        p = stop;
        return true;
    };
    long long v[4];
    if (!next(-1, kNoNoteEntry - 1, &v[0]) || !next(0, kMaxRangeBlocks, &v[1]) ||
        !next(-1, kNoNoteEntry - 1, &v[2]) || !next(0, kMaxRangeBlocks, &v[3]))
        return false;
    in.oldFirst = v[0];
    in.oldCount = v[1];
    in.newFirst = v[2];
    in.newCount = v[3];
    if (!RangeBounded(in.oldFirst, in.oldCount) || !RangeBounded(in.newFirst, in.newCount))
        return false;
    if (in.inPlace) {
        long long n = 0;
        if (!next(1, static_cast<long long>(text.size()), &n))
            return false;
        for (long long k = 0; k < n; ++k) {
            long long r = 0, b = 0, a = 0;
            if (!next(0, kMaxRecord, &r) || !next(0, 0xFFFF, &b) || !next(0, 0xFFFF, &a))
                return false;
            // An entry leaves the old note or comes to the new one.
            const bool leaves = b == in.oldFirst && a == kNoNoteEntry;
            const bool comes = a == in.newFirst && b != a;
            if ((!leaves && !comes) || (!in.changes.empty() && r <= in.changes.back().record))
                return false;
            in.changes.push_back({r, static_cast<uint16_t>(b), static_cast<uint16_t>(a)});
        }
    }
    if (p != end)
        return false;
    *i = std::move(in);
    return true;
}

std::string JournalPath(const std::string& base)
{
    return base + ".NJ$";
}

int WriteJournal(const std::string& base, const Intent& in, FileSystemOps& ops)
{
    const std::string text = IntentText(in);
    std::string record = kRecordTag + Crc(text) + " " + text;
    OpenFile f(ops);
    int64_t size = 0;
    const int r = ops.OpenForUpdate(JournalPath(base), false, &f.fd);
    if (r == ENOENT) {
        // The first save of a set makes the file, whole and synced with its folder.
        record.resize((record.size() / kJournalGrain + 1) * kJournalGrain, ' ');
        FileSaver journal(JournalPath(base), ops, SaveMode{false, 0, true});
        journal.Write(record);
        return journal.Commit() ? 0 : journal.ErrorCode();
    }
    if (r != 0)
        return r;
    if (int e = ops.FileSize(f.fd, &size))
        return e;
    if (static_cast<int64_t>(record.size()) > size)
        record.resize((record.size() / kJournalGrain + 1) * kJournalGrain, ' ');
    if (int e = ops.WriteAt(f.fd, 0, record.data(), record.size()))
        return e;
    return ops.FlushData(f.fd);
}

int MarkJournalFinished(const std::string& base, FileSystemOps& ops)
{
    OpenFile f(ops);
    if (int r = ops.OpenForUpdate(JournalPath(base), false, &f.fd))
        return r;
    return ops.WriteAt(f.fd, 0, kFinished, 3);
}

int RemoveJournal(const std::string& base, FileSystemOps& ops)
{
    const int r = ops.Remove(JournalPath(base));
    if (r == ENOENT)
        return 0;
    return r != 0 ? r : ops.SyncFolder(FolderOf(JournalPath(base)));
}

bool JournalUnfinished(const std::string& base, FileSystemOps& ops)
{
    std::string text;
    return ops.ReadFile(JournalPath(base), text) != ENOENT && text.compare(0, 3, kFinished) != 0;
}

std::string SetAsidePath(const std::string& base)
{
    return base + ".NJX";
}

JournalOutcome FinishJournal(const std::string& base, FileSystemOps& ops)
{
    JournalOutcome out;
    const std::string journalPath = JournalPath(base);
    std::string journal, text;
    if (int r = ops.ReadFile(journalPath, journal)) {
        out.error = r == ENOENT ? 0 : r;
        return out;
    }
    if (journal.compare(0, 3, kFinished) == 0)
        return out;
    // A record is synced whole before the save changes anything, so one
    // that cannot be read (its CRC, a text torn or damaged) changed nothing.
    bool inPlace = false;
    Intent in;
    if (!IntentOfJournal(journal, &inPlace, &text) || !ParseIntent(text, &in))
        return SetAside(base, "not a journal of a save", ops);

    const std::string pntPath = ResolvePath(base + ".PNT");
    std::vector<uint16_t> entries;
    size_t stored = 0;
    if ((out.error = ReadEntries(ops, pntPath, 0, entries, &stored)) != 0)
        return out;
    OpenFile notes(ops);
    int64_t size = 0;
    if (int r = ops.OpenForUpdate(ResolvePath(base + ".NOT"), false, &notes.fd); r != 0 && r != ENOENT) {
        out.error = r;
        return out;
    }
    if (notes.fd >= 0 && (out.error = ops.FileSize(notes.fd, &size)) != 0)
        return out;

    std::vector<uint16_t> after = entries;
    if (in.inPlace) {
        // The entries are written only once the new note is synced: one that
        // left its old value means the note is whole, and the save goes
        // through; none means it never began.  Each holds one of the two.
        for (const EntryChange& c : in.changes) {
            if (static_cast<size_t>(c.record) >= stored)
                return SetAside(base, "record " + std::to_string(c.record) + " is past the index", ops);
            const uint16_t now = entries[static_cast<size_t>(c.record)];
            if (now != c.before && now != c.after)
                return SetAside(base, "record " + std::to_string(c.record) + " holds another entry", ops);
            out.committed |= now != c.before;
        }
        if (out.committed)
            for (const EntryChange& c : in.changes)
                after[static_cast<size_t>(c.record)] = c.after;
    } else {
        // ".PNT" was replaced whole: its entries lead to one note or the other.
        bool oldLinked = false, newLinked = false;
        for (uint16_t e : entries) {
            oldLinked |= in.oldFirst >= 0 && e == in.oldFirst;
            newLinked |= in.newFirst >= 0 && e == in.newFirst;
        }
        out.committed = in.oldFirst >= 0 ? !oldLinked : newLinked;
    }
    if (std::string why = Disagreement(ops, notes.fd, size, in, out.committed, after); !why.empty()) {
        out.committed = false;
        return SetAside(base, why, ops);
    }

    if (in.inPlace && out.committed && (out.error = WriteEntryChanges(ops, pntPath, in.changes)) != 0)
        return out;
    if (notes.fd >= 0) {
        out.error = out.committed ? ZeroBlocks(ops, notes.fd, size, in.oldFirst, in.oldCount)
                                  : ZeroBlocks(ops, notes.fd, size, in.newFirst, in.newCount);
        if (out.error != 0)
            return out;
    }
    if (inPlace) {
        out.error = MarkJournalFinished(base, ops);
        return out;
    }
    if (int r = ops.Remove(journalPath); r != 0 && r != ENOENT) {
        out.error = r;
        return out;
    }
    ops.SyncFolder(FolderOf(journalPath));
    return out;
}
