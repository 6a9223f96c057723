// The data code page at the Qt boundary, apart from the byte-string
// conversions (kamenici.cpp), which a program without Qt uses.

#include "datastore/kamenici.h"

#include <QString>

QString KamToQString(std::string_view kam)
{
    return Cp1250ToQString(KamToWin(kam));
}

std::string QStringToKam(const QString& text)
{
    std::string s = QStringToCp1250(text);
    WinToKamS(s);
    return s;
}
