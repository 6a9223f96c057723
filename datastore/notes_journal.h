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
bool ParseIntent(const std::string& text, Intent* i);

std::string JournalPath(const std::string& base);

// Finishes the save the journal records and removes the journal; the
// caller holds the exclusive locks of ".NOT" and ".PNT".  0 or an errno;
// *committed: whether the save went through.
int FinishJournal(const std::string& base, FileSystemOps& ops, bool* committed = nullptr);
