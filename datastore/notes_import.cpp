// The notes import: re-indexes the user's notes set against the drug table.

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "datastore/notes_blocks.h"
#include "datastore/notes_journal.h"
#include "datastore/notes_store.h"
#include "datastore/system_reasons.h"
#include "datastore/text_table.h"
#include "datastore/user_files.h"
#include "datastore/user_files_internal.h"
#include "platform/coding.h"
#include "platform/cp1250.h"
#include "platform/file_saver.h"
#include "platform/fs.h"

namespace {

constexpr size_t kProgressChunk = 20000;

struct Import {
    NoteMessageSink& sink;
    TDbTable& kl;
    std::vector<uint16_t>& pointers;
    std::string notes;  // the new ".NOT"
    std::string report; // ".OTH"
    NoteImportResult counts;
    bool tooLarge = false;
    std::string rec;
    std::vector<NoteHeaderCode> codes; // of the note in hand, its room kept

    // One note of `note` (its bytes up to the last non-zero one).
    void ProcessNote(std::string note)
    {
        const size_t block = notes.size() / kNoteBlockSize;
        if (block >= kNoNoteEntry) {
            tooLarge = true; // its number would read as "no note"
            return;
        }
        int linked = 0;
        ParseNoteHeader(note, 2, codes);
        // A short code gets its leading zeros in the note itself, the last
        // first so that the places of the others stay.
        for (auto h = codes.rbegin(); h != codes.rend(); ++h)
            if (h->digits < 7)
                note.insert(h->at, 7 - h->digits, '0');
        for (const NoteHeaderCode& h : codes)
            linked += Link(h.code, block);
        if (linked == 0) {
            report += "\r\n" + ProgramText("NotUpNot", "Nezar") + "\r\n";
            ++counts.withoutDrug;
        } else {
            report += "\r\n" + ProgramText("NotUpNot", "OK") + "\r\n";
            report.append(note, 2);
        }
        counts.linked += linked;
        const size_t blocks = (note.size() + 200) / kNoteBlockSize + 1;
        note.resize(blocks * kNoteBlockSize, '\0');
        notes += note;
        ++counts.written;
    }

    int Link(const std::string& code, size_t block)
    {
        const int32_t r = FindDrug(kl, code, rec);
        if (r <= 0 || static_cast<size_t>(r) >= pointers.size())
            return 0;
        if (pointers[static_cast<size_t>(r)] != kNoNoteEntry) {
            report += "\r\n" + ProgramText("NotUpNot", "Obs") + code + "\r\n";
            return 0;
        }
        pointers[static_cast<size_t>(r)] = static_cast<uint16_t>(block);
        return 1;
    }
};

// One message of the import: its text, then the path it is about (after a
// blank: most texts end in a full stop), then what follows the path, then
// the system's reason in brackets when a call failed with the errno `err`.
void Say(NoteMessageSink& sink, std::string text, std::string_view path, std::string_view after = {},
         int err = 0)
{
    if (!text.empty() && text.back() != ' ')
        text += ' ';
    std::string message = text + MessagePath(path) + std::string(after);
    if (err > 0)
        message += " (" + SystemReasonText(err) + ")";
    sink.Message(message);
}

// The errno behind an I/O result of platform/fs.h (one of its class for a
// shared code), 0 when there is none to name.
int ErrnoOfIoResult(int io)
{
    switch (io) {
    case IoResult::Ok: return 0;
    case IoResult::NotFound: return ENOENT;
    case IoResult::PathNotFound: return ENOTDIR;
    case IoResult::TooManyOpen: return EMFILE;
    case IoResult::AccessDenied: return EACCES;
    case IoResult::SharingViolation: return EBUSY;
    case IoResult::ShortRead: return EIO;
    case IoResult::ShortWrite: return ENOSPC;
    default: return io > IoResult::ErrnoBase ? io - IoResult::ErrnoBase : 0;
    }
}

std::string Text(std::string_view key)
{
    return ProgramText("NotUp", key);
}

// One run of the import, step by step.  A step that stops says why; up to
// and including the rename of ".BAK" it also takes back its work files and
// its lock, so that the set stays as it was.  After it the pair may not
// match, and the lock and the work files stay until someone looks.
class ImportRun {
public:
    ImportRun(const std::string& base, NoteMessageSink& sink, FileSystemOps& ops)
        : base_(base), sink_(sink), ops_(ops), smfPath_(ResolvePath(base + ".SMF")),
          notPath_(ResolvePath(base + ".NOT")), pntPath_(ResolvePath(base + ".PNT")), noPath_(base + ".NO$"),
          pnPath_(base + ".PN$")
    {}

    // The lock ".SMF", made only when none exists, then the set's own locks
    // and a note save cut short finished, or its old text would come back.
    bool LockSet()
    {
        std::string smfText = "UPDATE is in progress";
        smfText.resize(kNoteBlockSize, ' ');
        bool existed = false;
        const int made = CreateExclusiveFile(smfPath_, smfText, &smfInode_, &existed);
        if (made != 0) {
            const bool taken = existed || FileExists(smfPath_);
            Say(sink_, Text(taken ? "BylNal" : "NeVytv"), smfPath_, taken ? Text("ZakPr") : std::string(),
                taken ? 0 : ErrnoOfIoResult(made));
            return false;
        }
        if (!FileExists(notPath_))
            return Stop("E" + ProgramText("Chyby", "FileNo"), notPath_);
        if (notLock_.TakeCurrent(notPath_, true, 2000) != 0 ||
            (FileExists(pntPath_) && pntLock_.TakeCurrent(pntPath_, true, 2000) != 0))
            return Stop(Text("BylNal"), notPath_, Text("ZakPr"));
        const NoteResult journal = FinishInterruptedNoteSave(base_, ops_);
        if (journal.status == NoteStatus::Damaged)
            return Stop("E" + ProgramText("Chyby", "FileBad"), journal.path);
        if (journal.status != NoteStatus::Ok) // a write of the save it finishes failed
            return Stop("E" + ProgramText("Chyby", "FileSave"), journal.path, {}, journal.error);
        if (const int r = RemoveJournal(base_, ops_); r != 0)
            return Stop(Text("NeSmaz"), JournalPath(base_), {}, r);
        return true;
    }

    // The old ".NOT", whole blocks; a set of another form stays as it is,
    // recoverable.
    bool ReadOld(std::string& old)
    {
        if (const int r = ops_.ReadFile(notPath_, old); r != 0)
            return Stop(Text("SouNez"), notPath_, {}, r);
        if (old.size() >= 4 && !NoteStartBytes(old.data()) && !EmptyStartBytes(old.data()))
            return Stop(Text("SouNez"), notPath_);
        old.resize(static_cast<size_t>(BlocksIn(static_cast<int64_t>(old.size()))) * kNoteBlockSize, '\0');
        return true;
    }

    // Every note of the old set, in its order, into the new set.
    bool Index(const std::string& old, Import& im)
    {
        for (size_t b = 0; b + kNoteBlockSize <= old.size() && !im.tooLarge;) {
            const char* start = old.data() + b;
            if (!NoteStartBytes(start)) {
                b += kNoteBlockSize;
                continue;
            }
            // To the first block whose last byte is zero, but never into the
            // next note: a damaged note would swallow it.
            size_t end = b;
            while (end + kNoteBlockSize < old.size() && old[end + kNoteBlockSize - 1] != '\0' &&
                   !NoteStartBytes(old.data() + end + kNoteBlockSize))
                end += kNoteBlockSize;
            end += kNoteBlockSize;
            size_t len = end - b;
            while (len > 0 && start[len - 1] == '\0')
                --len;
            im.ProcessNote(std::string(start, len));
            sink_.Message("p");
            b = end;
        }
        if (im.tooLarge)
            return Stop(Text("NePrip"), noPath_);
        return true;
    }

    // The work files, durable before any live file is touched; the report's
    // text waits in its saver until the set is in place.
    bool WriteWorkFiles(const Import& im)
    {
        const SaveMode mode{false, 0, true};
        work_ = {noPath_, pnPath_};
        oth_.emplace(ResolvePath(base_ + ".OTH"), ops_, mode);
        FileSaver no(noPath_, ops_, mode);
        FileSaver pn(pnPath_, ops_, mode);
        std::string pnBytes;
        pnBytes.reserve(im.pointers.size() * 2);
        for (size_t i = 0; i < im.pointers.size(); ++i) {
            AppendLE16(pnBytes, im.pointers[i]);
            if ((i + 1) % kProgressChunk == 0)
                sink_.Message("p");
        }
        no.Write(im.notes);
        pn.Write(pnBytes);
        oth_->Write(im.report);
        const bool ok = no.Commit() & pn.Commit();
        if (ok && !oth_->HasError())
            return true;
        const bool report = oth_->HasError() && ok;
        const FileSaver& failed = report ? *oth_ : no.HasError() ? no : pn;
        return Stop(Text(report ? "NeVytv" : "NeVytD"), report ? oth_->TargetPath() : failed.TargetPath(), {},
                    failed.ErrorCode());
    }

    // The old texts become ".BAK" without a moment in which ".NOT" is
    // missing; then the work files take the live names.
    bool SwapIn()
    {
        const std::string bakPath = ResolvePath(base_ + ".BAK");
        const std::string bakWork = base_ + ".BA$";
        ops_.Remove(bakWork);
        if (const int r = ops_.Link(notPath_, bakWork); r != 0)
            return Stop(Text("NeSmaz"), bakPath, {}, r);
        work_.push_back(bakWork);
        if (const int r = ops_.Rename(bakWork, bakPath); r != 0)
            return Stop(Text("NePrej"), bakPath, {}, r);
        undoable_ = false;
        if (const int r = ops_.Rename(noPath_, notPath_); r != 0)
            return Stop(Text("NePrej"), notPath_, {}, r);
        const std::string pntPath = FileExists(pntPath_) ? pntPath_ : base_ + ".PNT";
        if (const int r = ops_.Rename(pnPath_, pntPath); r != 0)
            return Stop(Text("NePrej"), pntPath, {}, r);
        const size_t slash = base_.find_last_of('/');
        ops_.SyncFolder(slash == std::string::npos ? std::string("./") : base_.substr(0, slash + 1));
        notLock_.Release();
        pntLock_.Release();
        DropLock();
        return true;
    }

    void Report(const NoteImportResult& counts)
    {
        if (!oth_->Commit())
            Say(sink_, Text("NeVytv"), oth_->TargetPath(), {}, oth_->ErrorCode());
        sink_.Message(Text("MUpd") + " " + MessagePath(base_) + Text("OKP") + std::to_string(counts.written) +
                      Text("PozP") + std::to_string(counts.withoutDrug) + Text("NepP") +
                      std::to_string(counts.linked) + Text("LekP"));
    }

    bool Stop(const std::string& text, const std::string& path, const std::string& after = {}, int err = 0)
    {
        if (undoable_) {
            for (const std::string& p : work_)
                ops_.Remove(p);
            work_.clear();
            DropLock();
        }
        Say(sink_, text, path, after, err);
        return false;
    }

private:
    // Our lock goes only while it is still ours.
    void DropLock()
    {
        FileStamp s;
        if (smfInode_ != 0 && GetFileStamp(smfPath_, &s) && s.inode == smfInode_)
            ops_.Remove(smfPath_);
        smfInode_ = 0;
    }

    const std::string base_;
    NoteMessageSink& sink_;
    FileSystemOps& ops_;
    const std::string smfPath_, notPath_, pntPath_, noPath_, pnPath_;
    uint64_t smfInode_ = 0;
    FileLock notLock_, pntLock_;
    std::vector<std::string> work_; // taken back by a step that stops
    bool undoable_ = true;
    std::optional<FileSaver> oth_;
};

} // namespace

NoteImportResult NoteFiles(const std::string& base, std::string_view options, NoteMessageSink& sink,
                           FileSystemOps& ops)
{
    (void)options; // "-A " is the only option the program passes
    ImportRun run(base, sink, ops);
    std::string old;
    if (!run.LockSet() || !run.ReadOld(old))
        return {};
    TDbTable kl;
    if (OpenDrugCodes(kl, "klkod") != 0) {
        CloseTable(kl);
        run.Stop(Text("NeVytD"), base + ".PN$");
        return {};
    }
    std::vector<uint16_t> pointers(static_cast<size_t>(kl.dat.count), kNoNoteEntry);
    Import im{sink, kl, pointers, {}, Text("SDN"), {}, false, {}};
    const bool indexed = run.Index(old, im);
    CloseTable(kl);
    if (!indexed || !run.WriteWorkFiles(im) || !run.SwapIn())
        return {};
    run.Report(im.counts);
    im.counts.imported = true;
    return im.counts;
}

void ImportNotes()
{
    std::lock_guard lock(UserFilesMutex());
    const std::string base = NotesBasePath();
    if (FileExists(ResolvePath(base + ".SMF"))) {
        const size_t slash = base.find_last_of('/');
        UserShowError(MessagePath(base.substr(slash + 1)) + ProgramText("Hlasky", "PznEdt"));
        return;
    }
    NotesMessageSink sink;
    NoteFiles(base, "-A ", sink);
    RequestNoteMarksReloadLocked();
    LoadNoteMarksLocked();
}
