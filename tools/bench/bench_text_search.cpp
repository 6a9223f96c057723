// The full-text search over every document file of a data set, against
// ripgrep over the same texts decoded one file per record and against an
// SQLite FTS5 trigram index of them; and the table decoder against the tree
// walk and zlib inflate on the same texts.
//
//   bench_text_search [DATA] [--keep WORKDIR] [--no-sqlite] [--decode-only]
//                     [--no-decode] [--runs N] [--tool PATH]
//
// DATA defaults to build/scale-data (tools/bench/make_scale_data.sh).  Every
// measurement runs once to warm the caches, then N times (default 5) with
// ours and the peers taking turns within each repetition, so a change of the
// machine's load falls on both; the medians are printed with the ratio.
// --tool times the text_search program as a whole process (the leaflets,
// one worker and one per core) against ripgrep with as many threads over the
// same texts.  Before any timing, what ours finds in every file, for every
// set and for six words cut from the texts, is checked against a plain scan
// of the decoded texts (texts, words and counts); a difference is printed
// and the exit code is 1.

#include <QString>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>

#include "datastore/huff_table_decoder.h"
#include "datastore/kamenici.h"
#include "datastore/packed_text.h"
#include "lists/search/text_search_engine.h"
#include "platform/cp1250.h"
#include "platform/fs.h"
#include "zlib_peer.h"

#ifdef QEVW_HAVE_SQLITE
#include <sqlite3.h>
#endif

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Reads every record of four packed document files into one list of decoded texts, which feeds
// every later step. Medians times the contenders, each run taken by Seconds, and interleaves them
// so that a change in machine load falls on all of them. In order, the program times the table
// decoder against zlib and the tree walk, writes each text to its own file for ripgrep, and
// optionally builds an SQLite trigram index of the same texts. It then checks the engine's hits
// against a plain scan before timing the engine against ripgrep and SQLite for each word set. The
// work folder is shared by ripgrep, the SQLite database and the per-text files, and it is removed
// at the end unless --keep named it.
double Seconds(const std::function<void()>& f)
{
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Each contender once to warm, then `runs` rounds of all in turn; the median
// seconds of each.
std::vector<double> Medians(const std::vector<std::function<void()>>& contenders, int runs)
{
    // One list of seconds per contender, indexed as the contenders are, so out[i] is the median of
    // contenders[i].
    std::vector<std::vector<double>> times(contenders.size());
    // The warm-up call of each contender is not recorded.
    for (const auto& f : contenders)
        f();
    // Within a round the contenders always run in list order.
    for (int r = 0; r < runs; ++r)
        for (size_t i = 0; i < contenders.size(); ++i)
            times[i].push_back(Seconds(contenders[i]));
    std::vector<double> out;
    for (std::vector<double>& t : times) {
        std::sort(t.begin(), t.end());
        // Odd counts take the middle value; even counts average the two middle ones, e.g.
        // {1,2,3,5} gives (2+3)/2 = 2.5. With runs 0 the list would be empty, so callers pass at
        // least 1.
        out.push_back(t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2);
    }
    return out;
}

// One record of a document file; offset is where its head lies in that file, and it serves both as
// the hit position in the check and as part of the record's own .txt name.
struct Doc {
    std::string file; // "kodex"
    int64_t offset;
    std::string packed;
    uint32_t textLength;
    std::string text; // decoded, without the closing zeros
};

std::string Deflate(const std::string& text)
{
    // Raw deflate at level 6, the "deflate-6" size printed later; because it is raw, the inflater
    // below is set up with negative window bits.
    return DeflateRaw(text, 6, 8);
}

std::string Capitalised(const std::string& w)
{
    // Only the first byte is mapped through UpperTable, so w must not be empty; "pacient" becomes
    // "Pacient".
    std::string c = w;
    c[0] = static_cast<char>(UpperTable[static_cast<unsigned char>(c[0])]);
    return c;
}

// A ripgrep pattern for bytes of the data code page: fixed strings where
// they are ASCII, else a byte regex.
std::vector<std::string> RgArgs(const std::vector<std::string>& words, bool& fixed)
{
    // A single byte of 0x80 or above in any word turns every pattern into the byte-regex form, not
    // just that word's.
    fixed = true;
    for (const std::string& w : words)
        for (char c : w)
            if (static_cast<unsigned char>(c) >= 0x80)
                fixed = false;
    std::vector<std::string> args;
    for (const std::string& w : words)
        for (const std::string& form : {w, Capitalised(w)}) {
            std::string p;
            for (char c : form) {
                const unsigned char b = static_cast<unsigned char>(c);
                if (fixed) {
                    p.push_back(c);
                } else if (b >= 0x80 || !std::isalnum(b)) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X", b);
                    p += hex;
                } else {
                    p.push_back(c);
                }
            }
            args.push_back(p);
        }
    return args;
}

// Returns the command's whole standard output, or an empty string if popen fails; the exit status
// is dropped.
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Wraps s in single quotes for a POSIX shell, replacing each embedded quote with '\'', so it's
// becomes 'it'\''s'.
std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

} // namespace

int main(int argc, char** argv)
{
    std::string data = "build/scale-data/";
    std::string work;
    bool sqlite = true;
    bool decodeOnly = false;
    bool decode = true;
    int runs = 5;
    std::string tool;
    // Any argument that is not a known option is taken as the data folder, and the last one wins;
    // --runs is clamped to at least 1 because Medians needs one timing.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--keep" && i + 1 < argc)
            work = argv[++i];
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--tool" && i + 1 < argc)
            tool = argv[++i];
        else if (a == "--no-sqlite")
            sqlite = false;
        else if (a == "--decode-only")
            decodeOnly = true;
        else if (a == "--no-decode")
            decode = false;
        else
            data = a;
    }
    // File names are appended directly, so the folder must end in a slash.
    if (data.back() != '/')
        data += '/';
    BuildKamTables();
    const char* const files[] = {"kodex", "kodexa", "letak", "spc"};

    // ------------------------------------------------------------ the texts
    std::vector<Doc> docs;
    size_t packedBytes = 0, textBytes = 0;
    for (const char* f : files) {
        TPackedTextFile reader;
        if (!OpenPackedText(reader, data + f + ".dat")) {
            std::fprintf(stderr, "cannot open %s%s.dat\n", data.c_str(), f);
            return 1;
        }
        // Walks the records from just after the header, following each head's next offset; it
        // stops at the file's end or at the first head that fails to read.
        int64_t at = kPackedHeaderSize;
        const int64_t size = reader.file.Size();
        while (at < size) {
            PackedRecordHead head;
            if (ReadPackedHead(reader, at, head) != 0)
                break;
            Doc d{f, at, std::string(head.dataLength, '\0'), head.textLength, {}};
            reader.file.ReadAt(head.dataOffset, d.packed.data(), d.packed.size());
            // Compressed files are unpacked; uncompressed ones are copied as they are.
            if (reader.compressed)
                UnpackRecordText(d.packed, head.textLength, d.text);
            else
                d.text = d.packed;
            // Cutting to textLength drops the closing zeros, so the text is exactly the record's
            // length.
            d.text.resize(head.textLength);
            packedBytes += d.packed.size();
            textBytes += d.text.size();
            docs.push_back(std::move(d));
            at = head.nextOffset;
        }
    }
    const double textMB = static_cast<double>(textBytes) / 1e6;
    std::printf("data %s: %zu texts, %.1f MB packed, %.1f MB decoded\n", data.c_str(), docs.size(),
                static_cast<double>(packedBytes) / 1e6, textMB);

    // ------------------------------------------------------------- decoding
    if (decode) {
        std::vector<std::string> zipped;
        for (const Doc& d : docs)
            zipped.push_back(Deflate(d.text + std::string(2, '\0')));
        std::string out;
        std::vector<uint8_t> buf;
        const HuffTableDecoder& fast = ProgramHuffTableDecoder();
        // A single stream is reset for each text, so inflateInit2 is paid only once.
        z_stream z{};
        inflateInit2(&z, -MAX_WBITS);
        std::vector<HuffTableDecoder::Job> jobs;
        std::vector<size_t> jobAt;
        std::vector<uint8_t> groupBuf;
        const std::vector<double> t =
            Medians({[&] {
                         for (const Doc& d : docs) {
                             // The buffer is textLength + 1000 bytes, with the packed bytes
                             // starting at `start`; textLength 5000 with 2000 packed bytes gives
                             // start 4000 and a 6000-byte buffer.
                             const int start = static_cast<int>(d.textLength + 1000 - d.packed.size());
                             buf.resize(static_cast<size_t>(start) + d.packed.size());
                             fast.Decode(reinterpret_cast<const uint8_t*>(d.packed.data()),
                                         static_cast<int>(d.packed.size()), static_cast<int>(d.packed.size()),
                                         start, buf.data());
                         }
                     },
                     [&] {
                         for (size_t i = 0; i < docs.size(); ++i) {
                             out.resize(docs[i].text.size() + 2);
                             inflateReset(&z);
                             z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zipped[i].data()));
                             z.avail_in = static_cast<uInt>(zipped[i].size());
                             z.next_out = reinterpret_cast<Bytef*>(out.data());
                             z.avail_out = static_cast<uInt>(out.size());
                             inflate(&z, Z_FINISH);
                         }
                     },
                     [&] {
                         // As the search decodes: groups of about 256 KB, two texts at a time.
                         for (size_t i = 0; i < docs.size();) {
                             jobs.clear();
                             jobAt.clear();
                             size_t bytes = 0;
                             // A group always gets at least one job and closes once it reaches 256
                             // KB, so a text larger than that forms a group of its own.
                             for (; i < docs.size() && (jobs.empty() || bytes < (256u << 10)); ++i) {
                                 const Doc& d = docs[i];
                                 const int size = static_cast<int>(d.packed.size());
                                 const int start = static_cast<int>(d.textLength + 1000) - size;
                                 jobs.push_back({reinterpret_cast<const uint8_t*>(d.packed.data()), size,
                                                 size, start, nullptr, 0});
                                 jobAt.push_back(bytes);
                                 // Each job's slot is its start plus packed size plus 8 bytes,
                                 // laid end to end; jobAt holds each slot's offset.
                                 bytes += static_cast<size_t>(start + size) + 8;
                             }
                             // The group buffer only grows, so it is reused across groups and
                             // runs.
                             if (groupBuf.size() < bytes)
                                 groupBuf.resize(bytes);
                             // Output pointers are set only after the resize, because growing the
                             // buffer may move it.
                             for (size_t j = 0; j < jobs.size(); ++j)
                                 jobs[j].out = groupBuf.data() + jobAt[j];
                             fast.DecodeAll(jobs.data(), jobs.size());
                         }
                     }},
                    runs);
        // The indices follow the order of the contender list above.
        const double tTable = t[0], tZlib = t[1], tGroups = t[2];
        // The reference tree walk, once: it is slow and only a figure.
        const double tTree = Seconds([&] {
            for (const Doc& d : docs)
                UnpackRecordTextByTreeWalk(d.packed, static_cast<uint32_t>(d.packed.size()), d.textLength,
                                           out, ProgramHuffTables(), UnpackLengths::AnyWithinSlack);
        });
        inflateEnd(&z);
        size_t zbytes = 0;
        for (const std::string& s : zipped)
            zbytes += s.size();
        // Every rate divides the decoded megabytes by seconds; a ratio above 1 means the table
        // decoder or the groups were faster.
        std::printf("decode (median of %d): table %.0f MB/s, zlib inflate %.0f MB/s, tree walk %.0f MB/s "
                    "(table/zlib %.2f, table/tree %.2f); the search's groups %.0f MB/s (groups/zlib %.2f); "
                    "packed %.1f MB vs deflate-6 %.1f MB\n",
                    runs, textMB / tTable, textMB / tZlib, textMB / tTree, tZlib / tTable, tTree / tTable,
                    textMB / tGroups, tZlib / tGroups, static_cast<double>(packedBytes) / 1e6,
                    static_cast<double>(zbytes) / 1e6);
    }

    // --decode-only stops before any file is written or any search runs.
    if (decodeOnly)
        return 0;

    // ------------------------------------------------ one file per record
    const bool ownWork = work.empty();
    // The default folder is named after the process id and removed at the end; a --keep folder is
    // kept, and the existence check below lets reruns reuse its files.
    if (ownWork)
        work = (fs::temp_directory_path() / ("bench_text_search_" + std::to_string(::getpid()))).string();
    fs::create_directories(work);
    for (size_t i = 0; i < docs.size(); ++i) {
        // The file name joins the file and the offset, so it is unique for each record.
        const std::string path = work + "/" + docs[i].file + "_" + std::to_string(docs[i].offset) + ".txt";
        if (!fs::exists(path))
            WriteFileAtomic(path, docs[i].text);
    }

    // -------------------------------------------------------------- words
    struct Set {
        const char* what;
        std::vector<std::string> words; // data code page
    };
    const std::vector<Set> sets = {
        {"rare", {"warfarin"}},
        {"common", {"pacient"}},
        {"two letters", {"mg"}},
        {"Czech", {QStringToKam(QString::fromUtf8("lékař"))}},
        {"five words",
         {"warfarin", "pacient", "kojen", QStringToKam(QString::fromUtf8("dávk")),
          QStringToKam(QString::fromUtf8("lékař"))}},
    };
    // hardware_concurrency may return 0, so at least one worker is used.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

#ifdef QEVW_HAVE_SQLITE
    sqlite3* db = nullptr;
    if (sqlite) {
        const std::string dbPath = work + "/fts.sqlite";
        std::remove(dbPath.c_str());
        sqlite3_open(dbPath.c_str(), &db);
        const auto t0 = Clock::now();
        // With the journal and syncing off, the build time measures indexing rather than disk
        // flushes.
        sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
        // The case-sensitive trigram index matches substrings with case kept, which is why the
        // query below lists both forms of each word.
        sqlite3_exec(db, "CREATE VIRTUAL TABLE t USING fts5(body, tokenize='trigram case_sensitive 1')",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO t(rowid, body) VALUES(?, ?)", -1, &ins, nullptr);
        for (size_t i = 0; i < docs.size(); ++i) {
            // SQLite stores the texts as UTF-8, converted from the data code page; the row ids are
            // 1-based.
            const std::string utf8 = Cp1250ToUtf8(KamToWin(docs[i].text));
            sqlite3_bind_int64(ins, 1, static_cast<sqlite3_int64>(i + 1));
            sqlite3_bind_text(ins, 2, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        const double build = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("sqlite fts5 trigram: built in %.1f s, %.0f MB on disk (texts %.0f MB)\n", build,
                    static_cast<double>(fs::file_size(dbPath)) / 1e6, textMB);
    }
#endif

    // Before any timing, what ours finds in every file for every set must be
    // what a plain scan of the decoded texts finds: the same texts with the
    // same words (the first 8000, as ours keeps them) and the same counts.
    // Besides the timed sets, words cut from the texts (letters only), which
    // most texts lack: the texts the probe of the packed bytes leaves out.
    std::vector<Set> checked = sets;
    // A fixed seed makes the cut words the same on every run.
    std::mt19937 rng(52);
    while (checked.size() < sets.size() + 6) {
        const std::string& t = docs[rng() % docs.size()].text;
        if (t.size() < 20)
            continue;
        std::string w;
        // The start lies within the text's first size − 10 bytes; the word takes letters and high
        // bytes, against a new bound of 6 to 9 drawn at each step. A word shorter than 6 is
        // dropped and another is drawn.
        for (size_t at = rng() % (t.size() - 10); at < t.size() && w.size() < 6 + rng() % 4; ++at) {
            const unsigned char c = static_cast<unsigned char>(t[at]);
            if (!std::isalpha(c) && c < 0x80)
                break;
            w.push_back(static_cast<char>(c));
        }
        if (w.size() >= 6)
            checked.push_back({"cut from a text", {w}});
    }
    int mismatches = 0;
    for (const Set& set : checked) {
        for (const char* f : files) {
            std::vector<text_search::Hit> expected;
            std::array<int64_t, text_search::kMaxWords> counts{};
            int64_t texts = 0;
            for (const Doc& d : docs) {
                if (d.file != f)
                    continue;
                // Bit w is set when word w appears in the text; counts records every occurrence,
                // overlapping ones included, since the search resumes at at + 1: "aa" occurs twice
                // in "aaa".
                uint8_t bits = 0;
                for (size_t w = 0; w < set.words.size(); ++w) {
                    const std::string& word = set.words[w];
                    const std::string capital = Capitalised(word);
                    std::vector<std::string> forms{word};
                    // The capital form is added only when it differs, so a word that starts with a
                    // non-letter is not counted twice.
                    if (capital != word)
                        forms.push_back(capital);
                    for (const std::string& form : forms)
                        for (size_t at = d.text.find(form); at != std::string::npos;
                             at = d.text.find(form, at + 1)) {
                            ++counts[w];
                            bits = static_cast<uint8_t>(bits | (1u << w));
                        }
                }
                if (bits == 0)
                    continue;
                ++texts;
                // Only the first kMaxHits texts in file order are kept as hits, while texts counts
                // every match.
                if (expected.size() < text_search::kMaxHits)
                    expected.push_back({d.offset, bits});
            }
            text_search::Options o;
            o.path = data + f + ".dat";
            o.letter = 'L';
            for (const std::string& w : set.words)
                o.words.word[static_cast<size_t>(o.words.count++)] = w;
            text_search::Engine e(o);
            e.Start();
            e.Wait();
            const text_search::Progress p = e.Snapshot();
            // The counts per word, the number of texts, and each kept hit's position and word bits
            // must all agree.
            bool same = p.counts == counts && p.texts == texts && e.Hits().size() == expected.size();
            for (size_t i = 0; same && i < expected.size(); ++i)
                same = e.Hits()[i].position == expected[i].position && e.Hits()[i].words == expected[i].words;
            if (!same) {
                ++mismatches;
                std::printf("MISMATCH %s (\"%s\") in %s: ours %lld texts, a plain scan %lld\n", set.what,
                            Cp1250ToUtf8(KamToWin(set.words[0])).c_str(), f, static_cast<long long>(p.texts),
                            static_cast<long long>(texts));
            }
        }
    }
    std::printf("check: ours and a plain scan of the decoded texts %s (%zu sets, %zu files)\n",
                mismatches == 0 ? "find the same texts, words and counts" : "DIFFER", checked.size(),
                std::size(files));

    for (const Set& set : sets) {
        // Ours: every document file, one worker and all of them.
        int64_t ourHits = 0;
        size_t ourTexts = 0;
        // The totals are reset on each call, so the printed figures come from the last timed run.
        auto ours = [&](int workers) {
            ourHits = 0;
            ourTexts = 0;
            for (const char* f : files) {
                text_search::Options o;
                o.path = data + f + ".dat";
                o.letter = 'L'; // no filter, every family alike
                for (const std::string& w : set.words)
                    o.words.word[static_cast<size_t>(o.words.count++)] = w;
                o.workers = workers;
                text_search::Engine e(o);
                e.Start();
                e.Wait();
                const text_search::Progress p = e.Snapshot();
                for (int64_t c : p.counts)
                    ourHits += c;
                ourTexts += static_cast<size_t>(p.texts);
            }
        };
        bool fixed = true;
        const std::vector<std::string> patterns = RgArgs(set.words, fixed);
        std::string rg = "rg -a --no-config --no-ignore --count-matches --no-filename";
        // -F searches for fixed strings; otherwise --no-unicode makes each \xHH match a raw byte.
        rg += fixed ? " -F" : " --no-unicode";
        for (const std::string& p : patterns)
            rg += " -e " + Quote(p);
        int64_t rgHits = 0;
        size_t rgTexts = 0;
        // Run once untimed to get the totals, and then again as a timed contender.
        const std::string countCmd = rg + " " + Quote(work) + " -g '*.txt'";
        {
            const std::string out = Shell(countCmd);
            // Each output line is one file's match count, since no file names are printed:
            // "3\n1\n" gives 4 hits in 2 texts.
            for (size_t pos = 0; pos < out.size();) {
                rgHits += std::atoll(out.c_str() + pos);
                ++rgTexts;
                pos = out.find('\n', pos);
                if (pos == std::string::npos)
                    break;
                ++pos;
            }
        }
        // The contenders are ours with one worker, ours with every core, ripgrep with its default
        // threads, and ripgrep with -j1.
        const std::vector<double> t =
            Medians({[&] { ours(1); }, [&] { ours(cores); }, [&] { Shell(countCmd + " > /dev/null"); },
                     [&] { Shell(rg + " -j1 " + Quote(work) + " -g '*.txt' > /dev/null"); }},
                    runs);
        const double t1 = t[0], tN = t[1], tRg = t[2], tRg1 = t[3];
        std::printf("%-11s ours 1 worker %.3f s (%.0f MB/s), %d workers %.3f s (%.0f MB/s); "
                    "ripgrep default %.3f s (ours/rg %.2f), -j1 %.3f s (ours 1/rg -j1 %.2f); "
                    "hits ours %lld rg %lld, texts ours %zu rg %zu\n",
                    set.what, t1, textMB / t1, cores, tN, textMB / tN, tRg, tN / tRg, tRg1, t1 / tRg1,
                    static_cast<long long>(ourHits), static_cast<long long>(rgHits), ourTexts, rgTexts);
        if (!tool.empty()) {
            // The program as a whole process over the leaflets: start, search,
            // mapping to records and printing them, against ripgrep with as
            // many threads, one and every core.
            for (const int workers : {1, cores}) {
                // The words are passed to the program in UTF-8, converted from the data code page.
                std::string ourCmd =
                    Quote(tool) + " -d " + Quote(data) + " --target L --workers " + std::to_string(workers);
                for (const std::string& w : set.words)
                    ourCmd += " " + Quote(Cp1250ToUtf8(KamToWin(w)));
                const std::string rgCmd =
                    rg + " -j" + std::to_string(workers) + " " + Quote(work) + " -g 'letak_*.txt'";
                const std::vector<double> tp = Medians(
                    {[&] { Shell(ourCmd + " > /dev/null"); }, [&] { Shell(rgCmd + " > /dev/null"); }}, runs);
                std::printf("%-11s process, leaflets: text_search --workers %d %.3f s, rg -j%d %.3f s "
                            "(ratio %.2f)\n",
                            set.what, workers, tp[0], workers, tp[1], tp[0] / tp[1]);
            }
        }
#ifdef QEVW_HAVE_SQLITE
        // A trigram index cannot match a word shorter than 3 bytes, so the set is skipped if any
        // word is that short or there is no database.
        bool longEnough = db != nullptr;
        for (const std::string& w : set.words)
            longEnough = longEnough && w.size() >= 3;
        if (longEnough) {
            std::string match;
            for (const std::string& w : set.words)
                for (const std::string& form : {w, Capitalised(w)}) {
                    // Each form is quoted and joined with OR: "pacient" OR "Pacient".
                    match += match.empty() ? "\"" : " OR \"";
                    match += Cp1250ToUtf8(KamToWin(form)) + "\"";
                }
            sqlite3_stmt* q = nullptr;
            sqlite3_prepare_v2(db, "SELECT count(*) FROM t WHERE t MATCH ?", -1, &q, nullptr);
            int64_t rows = 0;
            // A single contender, still warmed once first; rows is the number of matching texts.
            const double tSql = Medians({[&] {
                                            sqlite3_bind_text(q, 1, match.c_str(), -1, SQLITE_TRANSIENT);
                                            if (sqlite3_step(q) == SQLITE_ROW)
                                                rows = sqlite3_column_int64(q, 0);
                                            sqlite3_reset(q);
                                        }},
                                        runs)[0];
            sqlite3_finalize(q);
            std::printf(
                "%-11s sqlite fts5 %.4f s (ours %d workers / sqlite %.1f), texts sqlite %lld ours %zu\n",
                set.what, tSql, cores, tN / tSql, static_cast<long long>(rows), ourTexts);
        }
#endif
    }
#ifdef QEVW_HAVE_SQLITE
    if (db)
        sqlite3_close(db);
#endif
    if (ownWork)
        fs::remove_all(work);
    // Any mismatch in the check gives exit code 1, even though the timings still ran.
    return mismatches == 0 ? 0 : 1;
}
