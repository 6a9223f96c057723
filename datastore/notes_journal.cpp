// The note save's journal and its recovery.

#include "datastore/notes_journal.h"

#include <cerrno>
#include <cstdlib>

#include "platform/fs.h"

namespace {

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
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
    auto next = [&](long long* v) {
        char* stop = nullptr;
        errno = 0;
        *v = std::strtoll(p, &stop, 10);
        if (stop == p || stop > end || errno != 0)
            return false;
        p = stop;
        return true;
    };
    long long v[4];
    for (long long& x : v)
        if (!next(&x))
            return false;
    in.oldFirst = v[0];
    in.oldCount = v[1];
    in.newFirst = v[2];
    in.newCount = v[3];
    if (in.inPlace) {
        long long n = 0;
        if (!next(&n) || n < 0 || n > static_cast<long long>(text.size()))
            return false;
        for (long long k = 0; k < n; ++k) {
            long long r = 0, b = 0, a = 0;
            if (!next(&r) || !next(&b) || !next(&a) || r < 0 || b < 0 || b > 0xFFFF || a < 0 || a > 0xFFFF)
                return false;
            in.changes.push_back({r, static_cast<uint16_t>(b), static_cast<uint16_t>(a)});
        }
    }
    if (p != end)
        return false;
    *i = std::move(in);
    return i->oldFirst >= -1 && i->newFirst >= -1 && i->oldCount >= 0 && i->newCount >= 0;
}

std::string JournalPath(const std::string& base)
{
    return base + ".NJ$";
}

int FinishJournal(const std::string& base, FileSystemOps& ops, bool* committedOut)
{
    if (committedOut)
        *committedOut = false;
    const std::string intentPath = JournalPath(base);
    std::string text;
    int r = ops.ReadFile(intentPath, text);
    if (r == ENOENT)
        return 0;
    if (r != 0)
        return r;
    Intent in;
    if (ParseIntent(text, &in)) {
        const std::string pntPath = ResolvePath(base + ".PNT");
        std::vector<uint16_t> entries;
        if ((r = ReadEntries(ops, pntPath, 0, entries)) != 0)
            return r;
        bool committed = false;
        if (in.inPlace) {
            // The entries are written only once the new note is synced: one
            // that left its old value means the note is whole, and the save
            // goes through; none means it never began.
            for (const EntryChange& c : in.changes) {
                const size_t at = static_cast<size_t>(c.record);
                committed |= (at < entries.size() ? entries[at] : kNoNoteEntry) != c.before;
            }
            if (committed && (r = WriteEntryChanges(ops, pntPath, in.changes)) != 0)
                return r;
        } else {
            bool oldLinked = false, newLinked = false;
            for (uint16_t e : entries) {
                oldLinked |= in.oldFirst >= 0 && e == in.oldFirst;
                newLinked |= in.newFirst >= 0 && e == in.newFirst;
            }
            committed = in.oldFirst >= 0 ? !oldLinked : newLinked;
        }
        if (committedOut)
            *committedOut = committed;
        OpenFile f(ops);
        r = ops.OpenForUpdate(ResolvePath(base + ".NOT"), false, &f.fd);
        if (r != 0 && r != ENOENT)
            return r;
        if (r == 0) {
            int64_t size = 0;
            if ((r = ops.FileSize(f.fd, &size)) != 0)
                return r;
            r = committed ? ZeroBlocks(ops, f.fd, size, in.oldFirst, in.oldCount)
                          : ZeroBlocks(ops, f.fd, size, in.newFirst, in.newCount);
            if (r != 0)
                return r;
        }
    }
    // A damaged intent (it is written whole or not at all) tells nothing.
    if ((r = ops.Remove(intentPath)) != 0 && r != ENOENT)
        return r;
    ops.SyncFolder(FolderOf(intentPath));
    return 0;
}
