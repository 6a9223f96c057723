#include "datastore/table_cache.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "datastore/db_table.h"
#include "datastore/key_index.h"
#include "platform/fs.h"

namespace {

// One open part and the file it was opened from.  Never changed once kept,
// so a lookup may let the lock go before it checks the path.
template <typename Part>
struct Kept {
    std::string path;
    FileStamp stamp;
    Part part;
};

// By file name: the cache holds the tables of one folder.
template <typename Part>
using KeptMap = std::map<std::string, std::shared_ptr<const Kept<Part>>, std::less<>>;

struct Cache {
    std::mutex mutex;
    std::string folder; // the data folder the parts are of; empty when none is kept
    KeptMap<TDatFile> dats;
    KeptMap<TSezFile> sezs;
};

Cache& TheCache()
{
    // Never destroyed: handles in other static objects may let their
    // tables go after this file's statics are gone.
    static Cache* cache = new Cache;
    return *cache;
}

template <typename Part>
KeptMap<Part>& MapOf(Cache& c);
template <>
KeptMap<TDatFile>& MapOf<TDatFile>(Cache& c)
{
    return c.dats;
}
template <>
KeptMap<TSezFile>& MapOf<TSezFile>(Cache& c)
{
    return c.sezs;
}

template <typename Part>
std::shared_ptr<const Kept<Part>> Find(std::string_view folder, std::string_view name)
{
    Cache& c = TheCache();
    std::shared_ptr<const Kept<Part>> kept;
    {
        std::lock_guard lock(c.mutex);
        if (c.folder.empty() || folder != c.folder)
            return nullptr;
        KeptMap<Part>& map = MapOf<Part>(c);
        const auto it = map.find(name);
        if (it == map.end())
            return nullptr;
        kept = it->second;
    }
    FileStamp now;
    if (GetFileStamp(kept->path, &now) && now == kept->stamp)
        return kept;
    // Replaced, rewritten or gone: the next opening opens what is there now.
    std::lock_guard lock(c.mutex);
    KeptMap<Part>& map = MapOf<Part>(c);
    if (const auto it = map.find(name); it != map.end() && it->second == kept)
        map.erase(it);
    return nullptr;
}

template <typename Part, typename Share>
void Keep(std::string_view folder, std::string_view name, const std::string& path, const Part& part,
          Share share)
{
    if (folder.empty() || folder != DataDir())
        return;
    auto kept = std::make_shared<Kept<Part>>();
    kept->path = path;
    kept->stamp = part.file.Stamp();
    share(part, kept->part);
    Cache& c = TheCache();
    std::lock_guard lock(c.mutex);
    if (folder != c.folder) {
        c.dats.clear();
        c.sezs.clear();
        c.folder.assign(folder);
    }
    MapOf<Part>(c)[std::string(name)] = std::move(kept);
}

} // namespace

void CloseDataSetTables()
{
    Cache& c = TheCache();
    KeptMap<TDatFile> dats;
    KeptMap<TSezFile> sezs;
    {
        std::lock_guard lock(c.mutex);
        dats.swap(c.dats);
        sezs.swap(c.sezs);
        c.folder.clear();
    }
    // The files close here, outside the lock.
}

size_t DataSetTablesHeld()
{
    Cache& c = TheCache();
    std::lock_guard lock(c.mutex);
    return c.dats.size() + c.sezs.size();
}

bool table_cache::TakeDat(std::string_view folder, std::string_view name, TDatFile& dat)
{
    const auto kept = Find<TDatFile>(folder, name);
    if (!kept)
        return false;
    ShareDatFile(kept->part, dat);
    return true;
}

void table_cache::KeepDat(std::string_view folder, std::string_view name, const std::string& path,
                          const TDatFile& dat)
{
    Keep(folder, name, path, dat, ShareDatFile);
}

bool table_cache::TakeSez(std::string_view folder, std::string_view name, TSezFile& sez)
{
    const auto kept = Find<TSezFile>(folder, name);
    if (!kept)
        return false;
    ShareSezFile(kept->part, sez);
    return true;
}

void table_cache::KeepSez(std::string_view folder, std::string_view name, const std::string& path,
                          const TSezFile& sez)
{
    Keep(folder, name, path, sez, ShareSezFile);
}
