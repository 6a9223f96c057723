// The notes set as the notes window reads and edits it; the crash-safe save.

#include "datastore/notes_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "datastore/db_table.h"
#include "datastore/notes_blocks.h"
#include "datastore/notes_journal.h"
#include "datastore/packed_text.h"
#include "datastore/user_files.h"
#include "datastore/user_files_internal.h"
#include "platform/ascii.h"
#include "platform/coding.h"
#include "platform/fs.h"

namespace {

constexpr int kLockWaitMs = 2000;
constexpr unsigned char kPackedMark = 0x95;

std::string Ext(const std::string& base, const char* ext)
{
    return ResolvePath(base + ext);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Exclusive locks on ".NOT" and ".PNT" in the import's order, each on the
// file its name holds once granted.
struct SetLocks {
    FileLock notLock, pntLock;
    int Take(const std::string& notPath, const std::string& pntPath)
    {
        if (int r = notLock.TakeCurrent(notPath, true, kLockWaitMs))
            return r;
        if (FileExists(pntPath))
            return pntLock.TakeCurrent(pntPath, true, kLockWaitMs);
        return 0;
    }
};

NoteResult Fail(NoteStatus status, const std::string& path, int error = 0)
{
    NoteResult r;
    r.status = status;
    r.path = path;
    r.error = error;
    return r;
}

NoteResult LockFailure(int io, const std::string& path)
{
    return io == IoResult::SharingViolation
               ? Fail(NoteStatus::Busy, path)
               : Fail(NoteStatus::IoError, path, io == IoResult::NotFound ? ENOENT : EIO);
}

// The set under the exclusive locks of an edit start or a save, an
// interrupted save finished: ".NOT" open for update, the entries read.
struct LockedSet {
    explicit LockedSet(FileSystemOps& o) : ops(o), notes(o) {}
    FileSystemOps& ops;
    std::string base, notPath, pntPath;
    SetLocks locks;
    OpenFile notes;
    int64_t size = 0;
    std::vector<uint16_t> entries; // at least `count` of them
    size_t storedEntries = 0;      // as many as ".PNT" holds
};

NoteResult OpenLocked(const std::string& base, size_t count, LockedSet& set)
{
    set.base = base;
    set.notPath = Ext(base, ".NOT");
    set.pntPath = Ext(base, ".PNT");
    if (int r = set.locks.Take(set.notPath, set.pntPath))
        return LockFailure(r, set.notPath);
    if (NoteResult r = FinishInterruptedNoteSave(base, set.ops); r.status != NoteStatus::Ok)
        return r;
    if (int r = ReadEntries(set.ops, set.pntPath, count, set.entries, &set.storedEntries))
        return Fail(NoteStatus::IoError, set.pntPath, r);
    if (int r = set.ops.OpenForUpdate(set.notPath, false, &set.notes.fd);
        r != 0 || (r = set.ops.FileSize(set.notes.fd, &set.size)) != 0)
        return Fail(NoteStatus::IoError, set.notPath, r);
    // A packed set is read by the viewer, never written.
    char first = 0;
    size_t got = 0;
    if (set.size > 0 && set.ops.ReadAt(set.notes.fd, 0, &first, 1, &got) == 0 &&
        static_cast<unsigned char>(first) == kPackedMark)
        return Fail(NoteStatus::Packed, set.notPath);
    return {};
}

// A set that does not exist yet: an empty ".NOT", a ".PNT" of no notes.
NoteResult CreateMissingSet(const std::string& base, size_t recordCount, FileSystemOps& ops)
{
    const std::string notPath = Ext(base, ".NOT"), pntPath = Ext(base, ".PNT");
    if (!FileExists(notPath)) {
        OpenFile f(ops);
        if (int r = ops.OpenForUpdate(notPath, true, &f.fd))
            return Fail(NoteStatus::IoError, notPath, r);
    }
    if (!FileExists(pntPath)) {
        FileSaver pnt(pntPath, ops, SaveMode{false, 0, true});
        pnt.Write(EntryBytes(std::vector<uint16_t>(recordCount, kNoNoteEntry)));
        if (!pnt.Commit())
            return Fail(NoteStatus::IoError, pntPath, pnt.ErrorCode());
    }
    return {};
}

// Another copy or an import may have changed the note since the edit read it.
bool StillAsRead(LockedSet& set, const NoteEditBase& edit)
{
    if (set.entries[static_cast<size_t>(edit.record)] != edit.entry)
        return false;
    if (!edit.hasNote)
        return true;
    std::string now;
    return AtNoteStart(set.ops, set.notes.fd, set.size, edit.entry) &&
           ReadBlocks(set.ops, set.notes.fd, edit.entry, edit.blockCount, now) == 0 && now == edit.extent;
}

// One pass over the entries: the records of the old note (first block
// `oldFirst`, -1 none) into `ofOld`; and an entry at or past the end of
// ".NOT", which leads to no note, cleared in place before a save appends
// there, or it would lead to the new note.  It reads as no note either way,
// so no journal covers that change.
int ScanEntries(LockedSet& set, int64_t oldFirst, std::vector<int32_t>& ofOld)
{
    std::vector<EntryChange> cleared;
    const int64_t end = BlocksIn(set.size);
    uint16_t* const entries = set.entries.data();
    const size_t stored = set.storedEntries;
    for (size_t i = 0; i < stored; ++i) {
        const uint16_t e = entries[i];
        if (e >= end) [[likely]] {
            if (e != kNoNoteEntry) {
                cleared.push_back({static_cast<int64_t>(i), e, kNoNoteEntry});
                entries[i] = kNoNoteEntry;
            }
        } else if (e == oldFirst) {
            ofOld.push_back(static_cast<int32_t>(i));
        }
    }
    return cleared.empty() ? 0 : WriteEntryChanges(set.ops, set.pntPath, cleared);
}

// What a save writes: its intent and the note's blocks.
struct SavePlan {
    Intent intent;
    std::string body; // the new note's blocks (empty: none)
};

SavePlan PlanSave(const LockedSet& set, const NoteEditBase& edit, const std::vector<int32_t>& ofOld,
                  const std::vector<int32_t>& linked, std::string text)
{
    SavePlan plan;
    Intent& in = plan.intent;
    in.oldFirst = edit.hasNote ? edit.entry : -1;
    in.oldCount = edit.hasNote ? edit.blockCount : 0;
    if (!linked.empty()) {
        if (text.empty() || text.back() != '\n')
            text += "\r\n";
        in.newFirst = BlocksIn(set.size);
        in.newCount = static_cast<int64_t>((2 + text.size()) / kNoteBlockSize + 1);
        plan.body = std::string(2, '\0') + text;
        plan.body.resize(static_cast<size_t>(in.newCount) * kNoteBlockSize, '\0');
    }
    // The entries that change, in record order: the old note's leave it,
    // the linked drugs' come to the new one.
    std::vector<int32_t> comes = linked;
    std::sort(comes.begin(), comes.end());
    for (int32_t r : ofOld)
        if (!std::binary_search(comes.begin(), comes.end(), r))
            in.changes.push_back({r, static_cast<uint16_t>(in.oldFirst), kNoNoteEntry});
    for (int32_t r : comes)
        in.changes.push_back({r, set.entries[static_cast<size_t>(r)], static_cast<uint16_t>(in.newFirst)});
    std::sort(in.changes.begin(), in.changes.end(),
              [](const EntryChange& x, const EntryChange& y) { return x.record < y.record; });
    // A ".PNT" that holds every changed entry takes them where they stand; a
    // short one is replaced whole, so it never holds a gap of zeros.
    in.inPlace = !in.changes.empty() && static_cast<size_t>(in.changes.back().record) < set.storedEntries;
    return plan;
}

// The save's steps under the intent.  A failure before the entries change
// is rolled back at once (else by the next save, edit start or import); one
// while they change is finished from the intent.
NoteResult WriteSave(LockedSet& set, const SavePlan& plan)
{
    FileSystemOps& ops = set.ops;
    const Intent& in = plan.intent;
    auto rollBack = [&](const std::string& path, int err) {
        FinishJournal(set.base, ops); // best effort: else the next save finishes it
        return Fail(NoteStatus::IoError, path, err);
    };
    // (1) The intent, durable before anything else moves.
    if (int r = WriteJournal(set.base, in, ops))
        return rollBack(JournalPath(set.base), r);
    // (2) The note past the end, its first block last: no live block is touched.
    if (!plan.body.empty()) {
        const int64_t at = in.newFirst * kNoteBlock;
        int r = 0;
        if (plan.body.size() > kNoteBlockSize)
            r = ops.WriteAt(set.notes.fd, at + kNoteBlock, plan.body.data() + kNoteBlockSize,
                            plan.body.size() - kNoteBlockSize);
        if (r == 0)
            r = ops.WriteAt(set.notes.fd, at, plan.body.data(), kNoteBlockSize);
        if (r == 0)
            r = ops.FlushData(set.notes.fd);
        if (r != 0)
            return rollBack(set.notPath, r);
    }
    // (3) The entries: in place, where the first one to change commits the
    // save (the recovery finishes it from the intent); or replaced whole,
    // where the rename commits it.
    if (in.inPlace) {
        if (int r = WriteEntryChanges(ops, set.pntPath, in.changes)) {
            const JournalOutcome j = FinishJournal(set.base, ops);
            if (j.error == 0 && j.setAside.empty() && j.committed)
                return {};
            return Fail(NoteStatus::IoError, set.pntPath, r);
        }
    } else {
        std::vector<uint16_t> after = set.entries;
        for (const EntryChange& c : in.changes)
            after[static_cast<size_t>(c.record)] = c.after;
        FileSaver pnt(set.pntPath, ops, SaveMode{false, 0, true});
        pnt.Write(EntryBytes(after));
        if (!pnt.Commit())
            return rollBack(set.pntPath, pnt.ErrorCode());
    }
    // (4) The old blocks, so that no import brings the old text back; (5) the
    // journal finished.  A failure here is finished by the next save or import.
    if (ZeroBlocks(ops, set.notes.fd, set.size, in.oldFirst, in.oldCount) == 0)
        MarkJournalFinished(set.base, ops);
    return {};
}

} // namespace

std::string NotesSetBase()
{
    return NotesBasePath();
}

ShownNote ReadShownNote(const std::string& base, int32_t record)
{
    ShownNote shown;
    const std::string notPath = Ext(base, ".NOT");
    FileLock lock;
    const int lr = lock.TakeCurrent(notPath, false, kLockWaitMs);
    if (lr == IoResult::SharingViolation) {
        shown.state = ShownNote::State::Busy;
        return shown;
    }
    if (lr != 0 || record < 0)
        return shown;
    ReadOnlyFile pnt;
    unsigned char e[2];
    size_t got = 0;
    if (pnt.Open(Ext(base, ".PNT")) != 0 || pnt.ReadAt(static_cast<int64_t>(record) * 2, e, 2, &got) != 0 ||
        got != 2)
        return shown;
    const uint16_t entry = static_cast<uint16_t>(e[0] | e[1] << 8);
    ReadOnlyFile notes;
    if (entry == kNoNoteEntry || notes.Open(notPath) != 0)
        return shown;
    const int64_t at = static_cast<int64_t>(entry) * kNoteBlock + 2;
    unsigned char first = 0;
    if (at >= notes.Size() || notes.ReadAt(0, &first, 1) != 0)
        return shown;
    shown.state = ShownNote::State::Text;
    if (first == kPackedMark) {
        shown.packed = true;
        unsigned char head[4] = {};
        notes.ReadAt(at, head, 4, &got);
        const uint32_t packedLength = head[0] | head[1] << 8;
        const uint32_t textLength = packedLength + (head[2] | head[3] << 8);
        std::string packed(packedLength, '\0');
        notes.ReadAt(at + 4, packed.data(), packed.size(), &got);
        packed.resize(got);
        shown.badLength = UnpackRecordText(packed, packedLength, textLength, shown.text) != 0;
    } else {
        shown.text.assign(kShownNoteLimit, '\0');
        notes.ReadAt(at, shown.text.data(), shown.text.size(), &got);
        shown.text.resize(got);
    }
    const size_t zero = shown.text.find('\0');
    if (zero != std::string::npos)
        shown.text.resize(zero);
    return shown;
}

std::vector<NoteHeaderCode> ParseNoteHeader(std::string_view text, size_t from)
{
    std::vector<NoteHeaderCode> codes;
    ParseNoteHeader(text, from, codes);
    return codes;
}

void ParseNoteHeader(std::string_view text, size_t from, std::vector<NoteHeaderCode>& codes)
{
    codes.clear();
    size_t at = from;
    while (at + 1 < text.size() && text[at] == '0' && (text[at + 1] == '1' || text[at + 1] == '2')) {
        // The line ends at its CR, or at a zero byte before it.
        size_t end = std::min(text.find('\r', at + 2), text.size());
        if (const size_t zero = text.substr(at, end - at).find('\0'); zero != std::string_view::npos)
            end = at + zero;
        if (text[at + 1] == '1') {
            size_t digits = 0;
            while (at + 2 + digits < end && IsAsciiDigit(text[at + 2 + digits]) && digits < 8)
                ++digits;
            if (digits == 7 || digits == 5) {
                NoteHeaderCode h{at + 2, digits, std::string(7, '0')};
                text.copy(h.code.data() + (7 - digits), digits, at + 2);
                codes.push_back(std::move(h));
            }
        }
        if (end >= text.size() || text[end] != '\r')
            break;
        at = end + 1;
        if (at < text.size() && text[at] == '\n')
            ++at;
    }
}

std::vector<NoteLink> NoteRecordList(std::string_view text, TDbTable& kl)
{
    std::vector<NoteLink> links;
    std::string rec;
    for (const NoteHeaderCode& h : ParseNoteHeader(text)) {
        const int32_t r = FindDrug(kl, h.code, rec);
        const bool twice =
            std::any_of(links.begin(), links.end(), [r](const NoteLink& l) { return l.record == r; });
        if (r > 0 && !twice)
            links.push_back({h.code, r});
    }
    return links;
}

std::vector<NoteLink> NoteRecordList(std::string_view text)
{
    TDbTable kl;
    std::vector<NoteLink> links;
    if (OpenDrugCodes(kl, "klkod") == 0)
        links = NoteRecordList(text, kl);
    CloseTable(kl);
    return links;
}

NoteResult FinishInterruptedNoteSave(const std::string& base, FileSystemOps& ops)
{
    const JournalOutcome j = FinishJournal(base, ops);
    if (!j.setAside.empty())
        return Fail(NoteStatus::Damaged, j.setAside);
    if (j.error != 0)
        return Fail(NoteStatus::IoError, JournalPath(base), j.error);
    return {};
}

NoteResult ReadNoteForEdit(const std::string& base, int32_t record, NoteEditBase* out, FileSystemOps& ops)
{
    std::lock_guard guard(UserFilesMutex());
    *out = NoteEditBase{};
    out->record = record;
    if (!FileExists(Ext(base, ".NOT")))
        return {};
    LockedSet set(ops);
    if (NoteResult r = OpenLocked(base, static_cast<size_t>(record) + 1, set); r.status != NoteStatus::Ok)
        return r;
    out->entry = set.entries[static_cast<size_t>(record)];
    if (out->entry == kNoNoteEntry || !AtNoteStart(ops, set.notes.fd, set.size, out->entry))
        return {};
    out->hasNote = true;
    if (int r = NoteExtent(ops, set.notes.fd, set.size, out->entry, set.entries, &out->blockCount))
        return Fail(NoteStatus::IoError, set.notPath, r);
    if (int r = ReadBlocks(ops, set.notes.fd, out->entry, out->blockCount, out->extent))
        return Fail(NoteStatus::IoError, set.notPath, r);
    out->text = out->extent.substr(2, out->extent.find('\0', 2) - 2);
    return {};
}

NoteResult SaveNoteText(const std::string& base, const NoteEditBase& edit, std::string text,
                        FileSystemOps& ops)
{
    std::lock_guard guard(UserFilesMutex());
    TDbTable kl;
    if (int st = OpenDrugCodes(kl, "klkod")) {
        CloseTable(kl);
        return Fail(NoteStatus::IoError, "kl", st);
    }
    const size_t recordCount = static_cast<size_t>(std::max<int32_t>(kl.dat.count, edit.record + 1));
    const std::vector<NoteLink> links = NoteRecordList(text, kl);
    CloseTable(kl);

    if (NoteResult r = CreateMissingSet(base, recordCount, ops); r.status != NoteStatus::Ok)
        return r;
    LockedSet set(ops);
    if (NoteResult r = OpenLocked(base, recordCount, set); r.status != NoteStatus::Ok)
        return r;
    if (!StillAsRead(set, edit))
        return Fail(NoteStatus::Stale, set.notPath);
    NoteResult result;
    const int64_t oldFirst = edit.hasNote ? edit.entry : -1;
    std::vector<int32_t> ofOld;
    if (int r = ScanEntries(set, oldFirst, ofOld))
        return Fail(NoteStatus::IoError, set.pntPath, r);
    std::vector<int32_t> linked;
    for (const NoteLink& l : links) {
        const uint16_t e = set.entries[static_cast<size_t>(l.record)];
        // A drug whose entry leads to another note keeps it: that note would be lost.
        if (e != kNoNoteEntry && e != oldFirst && AtNoteStart(ops, set.notes.fd, set.size, e))
            result.kept.push_back(l.code);
        else
            linked.push_back(l.record);
    }
    if (!links.empty() && linked.empty()) {
        result.status = NoteStatus::NoLink;
        return result;
    }
    result.removed = linked.empty();

    const SavePlan plan = PlanSave(set, edit, ofOld, linked, std::move(text));
    if (plan.intent.newFirst >= kNoNoteEntry)
        return Fail(NoteStatus::TooLarge, set.notPath);
    if (plan.intent.oldFirst < 0 && plan.intent.newFirst < 0)
        return result;
    if (NoteResult r = WriteSave(set, plan); r.status != NoteStatus::Ok)
        return r;
    return result;
}

bool UnfinishedNoteSave(const std::string& base, FileSystemOps& ops)
{
    return JournalUnfinished(base, ops);
}

std::string UnwritableNotesFile(const std::string& base, FileSystemOps& ops)
{
    for (const char* ext : {".PNT", ".NOT"}) {
        const std::string path = Ext(base, ext);
        if (FileExists(path) && !FileWritable(path))
            return path;
    }
    int fd = -1;
    std::string temp;
    if (ops.CreateTemp(FolderOf(base), ".notes-probe-", &fd, &temp) != 0)
        return Ext(base, ".PNT");
    ops.Close(fd);
    ops.Remove(temp);
    return {};
}

NoteEditLock::~NoteEditLock()
{
    Drop();
}

NoteEditLock::Result NoteEditLock::Take(const std::string& base)
{
    Drop();
    const std::string path = Ext(base, ".SMF");
    bool existed = false;
    uint64_t inode = 0;
    if (CreateExclusiveFile(path, "Edit is in progress\r\n", &inode, &existed) != 0)
        return existed || FileExists(path) ? Result::Foreign : Result::Failed;
    path_ = path;
    inode_ = inode;
    return Result::Taken;
}

void NoteEditLock::Drop()
{
    if (inode_ == 0)
        return;
    FileStamp s;
    if (GetFileStamp(path_, &s) && s.inode == inode_)
        RealFileSystem().Remove(path_);
    inode_ = 0;
}
