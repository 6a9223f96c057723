/*
 * Hands out the holder's images by name and decodes each one from the compiled-in resources only
 * when it is first asked for. Image, Has and Count all go through Find. Find answers from a cache
 * that the const methods fill, returns nullptr for any name outside Names(), and otherwise loads
 * the resource and stores the result, even a null pixmap.
 */
#include "frame/windows/icon_holder.h"

#include <QFile>

#include <algorithm>

// Resources of a static library are registered by hand (the linker would
// drop an unreferenced initializer).
static void InitIkonaResources()
{
    Q_INIT_RESOURCE(ikona);
}

const std::vector<const char*>& TIkona::Names()
{
    static const std::vector<const char*> names = {
        "IATC",   "IATCr",  "IInd",   "IVyr",  "IZem",   "ILATC",  "ILInd",  "ILVyr",  "ILZem",  "ILNaz",
        "ILKod",  "ILRCZ",  "ILRSQ",  "ILClo", "ILEAN",  "ILHl",   "ILCl",   "ILLet",  "ILSPC",  "ILPoz",
        "ILSl",   "IKLek",  "IKKod",  "ILSlS", "ILPozE", "IKNaz",  "IKSul",  "IKSyn",  "IInt",   "IIntHl",
        "ILObr",  "ILText", "ILSpot", "IKat",  "IPCKat", "IPCNaz", "IPCATC", "IPCATr", "IPSNaz", "IPSATC",
        "IPSATr", "ISQL",   "ILSQL",  "ILBr",  "IDrz",   "ILDrz",
    };
    return names;
}

TIkona::TIkona()
{
    InitIkonaResources();
}

const QPixmap* TIkona::Find(std::string_view name) const
{
    const QString key = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    if (const auto it = images_.find(key); it != images_.end())
        return &it->second;
    const std::vector<const char*>& names = Names();
    // A name outside the list gets nullptr and is never stored, so unknown names cannot grow the
    // map.
    if (std::find(names.begin(), names.end(), name) == names.end())
        return nullptr;
    // For "IATC" this loads ":/ikona/IATC.png". A missing or undecodable file stores a null
    // pixmap, which later calls find at once and Has reports as false.
    return &images_.emplace(key, QPixmap(QStringLiteral(":/ikona/%1.png").arg(key))).first->second;
}

QPixmap TIkona::Image(std::string_view name) const
{
    const QPixmap* p = Find(name);
    return p != nullptr ? *p : QPixmap();
}

bool TIkona::Has(std::string_view name) const
{
    const QPixmap* p = Find(name);
    return p != nullptr && !p->isNull();
}

int TIkona::Count() const
{
    int n = 0;
    for (const char* name : Names())
        n += Has(name) ? 1 : 0;
    return n;
}
