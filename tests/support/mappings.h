#pragma once
// How many mappings of a file this process has, as the system lists them
// (/proc/self/maps): for tests of what is mapped once and what is unmapped.

#include <fstream>
#include <string>

namespace test_support {

inline int MappingsOf(const std::string& path)
{
    std::ifstream maps("/proc/self/maps");
    int n = 0;
    for (std::string line; std::getline(maps, line);)
        if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0)
            ++n;
    return n;
}

} // namespace test_support
