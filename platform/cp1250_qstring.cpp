// The code page's side of the Qt boundary: byte strings to and from QString,
// apart from the byte-string conversions (cp1250.cpp), which a program
// without Qt uses.

#include "platform/cp1250.h"

#include <QList>
#include <QString>

QString Cp1250ToQString(std::string_view bytes)
{
    QString s;
    s.resize(static_cast<qsizetype>(bytes.size()));
    QChar* d = s.data();
    for (size_t i = 0; i < bytes.size(); ++i)
        d[i] = QChar(Cp1250ToUnicode(static_cast<unsigned char>(bytes[i])));
    return s;
}

std::string QStringToCp1250(const QString& text, char replacement)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (char32_t c : text.toUcs4()) {
        unsigned char b;
        out.push_back(UnicodeToCp1250(c, b) ? static_cast<char>(b) : replacement);
    }
    return out;
}
