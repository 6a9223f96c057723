#pragma once
// The one conversion point between code page 1250 byte strings and Unicode.
// Every display text becomes a QString here and nowhere else.  The byte-string
// conversions (cp1250.cpp) need no Qt; the QString ones are in
// cp1250_qstring.cpp.

#include <string>
#include <string_view>

// Declared only: the byte-string conversions serve programs without Qt.
class QString;

char16_t Cp1250ToUnicode(unsigned char b);
// The byte's lower-case letter within the code page (the byte itself when
// it has none).
unsigned char Cp1250Lower(unsigned char b);
// False when the code page has no byte for c.
bool UnicodeToCp1250(char32_t c, unsigned char& out);

QString Cp1250ToQString(std::string_view bytes);
// Characters the code page cannot hold become `replacement`.
std::string QStringToCp1250(const QString& text, char replacement = '?');

// Strict conversion for sources: false (and the index of the first offending
// character) on invalid UTF-8 or a character outside the code page.
bool Utf8ToCp1250(std::string_view utf8, std::string& out, size_t* badIndex = nullptr);
// Lenient conversion for what must be written whatever it holds: each byte
// of a broken sequence and each character outside the code page becomes
// `replacement`; a byte-order mark at the start is dropped.
std::string Utf8ToCp1250Lossy(std::string_view utf8, char replacement = '?');
std::string Cp1250ToUtf8(std::string_view bytes);
// Appends the UTF-8 bytes of one code point.
void AppendUtf8(std::string& out, char32_t c);
