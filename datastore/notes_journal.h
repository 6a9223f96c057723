#pragma once
// The note save's journal ".NJ$": what a save is about to change, written
// before it changes anything, and the recovery that finishes a save a kill
// or a failure cut short.  Not for other callers; the page:
// docs/formats/user-files.md.

#include <cstdint>
#include <string>
#include <vector>

#include "datastore/notes_blocks.h"

// The intent of a save: "NJ1 oldFirst oldCount newFirst newCount" (-1 none)
// when ".PNT" is replaced whole, "NJ2" and the same, the number of entries
// and each entry's "record before after" when they are written in place.
struct Intent {
    int64_t oldFirst = -1, oldCount = 0, newFirst = -1, newCount = 0;
    bool inPlace = false;
    std::vector<EntryChange> changes;
};

std::string IntentText(const Intent& i);
// False for a text that is not an intent a save writes: every number is
// bounded (a block an entry can name, a record of a table, an entry value),
// a range without a first block has no blocks, an "NJ2" names its records
// once each, in ascending order.
bool ParseIntent(const std::string& text, Intent* i);

// The journal file holds one record, which each save writes over the one
// before in place (a file sync that waits for no metadata):
// "NJ3 " + the CRC-32 of the intent text (8 hex digits) + " " + the intent
// text, and blanks after it up to the file's size.  Once the save is
// finished "NJ0" replaces its first bytes.  A journal of the earlier form,
// the intent text alone in a file made for one save, is still finished, and
// then removed.
std::string JournalPath(const std::string& base);
// Writes the intent durably before a save changes anything; 0 or an errno.
int WriteJournal(const std::string& base, const Intent& in, FileSystemOps& ops);
// Marks the save finished (not synced: a journal found unfinished after a
// crash is finished again, which changes nothing); 0 or an errno.
int MarkJournalFinished(const std::string& base, FileSystemOps& ops);
// Removes the journal of a finished save and syncs the folder, before an
// import replaces the set: a finished mark still on its way to the disk
// must not leave an unfinished save over the new set; 0 or an errno.
int RemoveJournal(const std::string& base, FileSystemOps& ops);
// Whether the journal holds a save not finished yet.
bool JournalUnfinished(const std::string& base, FileSystemOps& ops);
// Where a journal that does not agree with the files is kept.
std::string SetAsidePath(const std::string& base);

struct JournalOutcome {
    int error = 0;          // an errno; the journal stays for the next try
    bool committed = false; // the save it recorded went through
    std::string setAside;   // it did not agree with the files: kept here, nothing applied
};

// Finishes the save the journal records and marks it finished (a journal
// of the earlier form is removed); the caller holds the exclusive locks of ".NOT" and ".PNT".  A journal is
// applied only where it agrees with the files: the entries it changes hold
// their values from before or after it, and the blocks it would zero lie in
// the file and belong to no other note.  Any other journal is set aside
// (and named in the run log) with the files as they are.
JournalOutcome FinishJournal(const std::string& base, FileSystemOps& ops);
