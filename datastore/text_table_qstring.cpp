// The program's texts at the Qt boundary, apart from the tables themselves
// (text_table.cpp), which a program without Qt uses.

#include <QString>

#include "datastore/kamenici.h"
#include "datastore/text_table.h"

QString ProgramDisplayText(std::string_view section, std::string_view key)
{
    return KamToQString(ProgramText(section, key));
}
