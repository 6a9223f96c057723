#pragma once
// Symbolic links read and made as they are, for copies that carry a link
// over instead of what it names.
//
// Threads: any.

#include <string>

// The text a symbolic link holds; false when the path is no link.
bool ReadSymbolicLink(const std::string& path, std::string* text);
// Makes a symbolic link holding `text` at `path`: 0, EEXIST when something
// of that name is there, or the errno.
int MakeSymbolicLink(const std::string& text, const std::string& path);
