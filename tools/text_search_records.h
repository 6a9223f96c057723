/*
 * Prints the records a text search found. PrintTextSearchRecords opens the source's table, reads
 * each result entry's record and prints its number, code, trimmed name and the numbers of the
 * words it holds. TextSearchUtf8 turns Kamenický data bytes into code page 1250 and then into
 * UTF-8 for the terminal.
 */
#pragma once
// The records a text search found, as text_search prints them: record
// number, code, name and the words found.  Shared by the tool and its
// dialog part.

#include <cstdio>
#include <string>
#include <vector>

#include "datastore/db_table.h"
#include "datastore/kamenici.h"
#include "datastore/table_layouts.h"
#include "lists/search/text_search_engine.h"
#include "platform/cp1250.h"

inline std::string TextSearchUtf8(std::string_view kam)
{
    return Cp1250ToUtf8(KamToWin(kam));
}

inline void PrintTextSearchRecords(const std::string& data, const text_search::TextSource& source,
                                   const std::vector<uint32_t>& entries,
                                   const text_search::SearchWords& words)
{
    TDbTable table;
    OpenTableIn(table, data, TFileId(source.table), TFileId(), source.recordLength);
    // Drug sources print the drug code and name fields; every other source prints the goods
    // fields.
    const FieldPos code = source.drugs ? kDrugCode : kGoodsCode;
    const FieldPos name = source.drugs ? kDrugName : kGoodsName;
    std::printf("records: %zu\n", entries.size());
    std::string buf;
    for (uint32_t e : entries) {
        const int32_t rec = text_search::ResultRecord(e);
        ReadRecord(table.dat, rec, buf);
        std::string found;
        // Bit w of the entry's word mask stands for word w+1, so a mask of 5 (bits 0 and 2) prints
        // "words 1,3".
        for (int w = 0; w < words.count; ++w)
            if (text_search::ResultWords(e) & (1 << w))
                found += (found.empty() ? "" : ",") + std::to_string(w + 1);
        std::printf("%6d  %s  %s  words %s\n", rec, std::string(FieldBytes(buf, code)).c_str(),
                    TextSearchUtf8(GetFieldTrim(buf, name.start, name.length)).c_str(), found.c_str());
    }
}
