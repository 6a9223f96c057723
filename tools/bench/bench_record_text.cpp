// ComposeDrugText (and ComposeDeviceText) over every product of a data folder:
// the time per product, median and slowest, as counters.  And the first drug
// text of a process, each time in a fresh copy of this program: with the
// tables opened with the data set (OpenRecordTextTables, as the start-up
// loader does), beside the same text in copies that leave the opening to it.
//
//   cmake --build build --target bench_record_text
//   QEVW_BENCH_DATA=/path/to/large-set build/tools/bench_record_text
//
// Without QEVW_BENCH_DATA the demo folder of the build (../demo-data beside
// the tools folder) is used.  The folder's own text tables are loaded, the
// program texts from ../program when present.

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "datastore/db_table.h"
#include "datastore/drug_helpers.h"
#include "datastore/table_layouts.h"
#include "datastore/text_table.h"
#include "lists/drugs/list_text_helpers.h"
#include "platform/fs.h"
#include "viewers/record_text.h"

namespace {

std::string ExeFolder()
{
    std::string path = std::filesystem::read_symlink("/proc/self/exe").string();
    return path.substr(0, path.rfind('/') + 1);
}

using bench::DataFolder;

// The data folder set up as the start-up does for the drug data set.
void SetUpDrugDataSet()
{
    const std::string dir = DataFolder();
    SetDataDir(dir);
    LoadTextTable(DataTexts, dir + "kalvo.ces");
    LoadTextTable(UiTexts, ExeFolder() + "../program/qevw.ces");
    LoadCodeTables(DataSetCode::Drugs, 0);
    LoadDeviceMarkLetter();
}

struct Products {
    std::vector<std::string> drugs;
    std::vector<std::pair<std::string, int32_t>> devices; // first record of each code
    bool loaded = false;
};

Products& Load()
{
    static Products p;
    if (p.loaded)
        return p;
    p.loaded = true;
    SetUpDrugDataSet();
    TDbTable t;
    std::string rec;
    OpenTable(t, TFileId("kl"), TFileId("klkod"), kKlLayout.Length());
    for (int32_t pos = 0; DbStatus == 0 && pos < t.LeafCount(); ++pos) {
        ReadByOrder(t, pos, rec);
        if (DbStatus == 0)
            p.drugs.push_back(rec);
    }
    TDbTable d;
    OpenTable(d, TFileId("pzt"), TFileId("pztkod"), kPztLayout.Length());
    std::string previous;
    for (int32_t pos = 0; DbStatus == 0 && pos < d.LeafCount(); ++pos) {
        ReadByOrder(d, pos, rec);
        if (DbStatus == 0 && rec.compare(0, 7, previous) != 0) {
            previous = rec.substr(0, 7);
            p.devices.emplace_back(rec, d.recNo);
        }
    }
    return p;
}

void Report(benchmark::State& state, std::vector<double>& micros)
{
    if (micros.empty()) {
        state.SkipWithError("no products in the data folder");
        return;
    }
    std::sort(micros.begin(), micros.end());
    state.counters["products"] = static_cast<double>(micros.size());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["slowest_us"] = micros.back();
}

void BM_ComposeEveryDrug(benchmark::State& state)
{
    Products& p = Load();
    std::vector<double> micros;
    double slowest = 0;
    std::string slowestCode;
    for (auto _ : state) {
        micros.clear();
        for (const std::string& rec : p.drugs) {
            const auto t0 = std::chrono::steady_clock::now();
            RecordText r = ComposeDrugText(rec);
            const auto t1 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(r.text.data());
            micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            if (micros.back() > slowest) {
                slowest = micros.back();
                slowestCode = rec.substr(0, 7);
            }
        }
    }
    state.SetLabel("slowest " + slowestCode);
    Report(state, micros);
}
BENCHMARK(BM_ComposeEveryDrug)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ComposeEveryDevice(benchmark::State& state)
{
    Products& p = Load();
    LoadCodeTables(DataSetCode::Devices, 0);
    std::vector<double> micros;
    for (auto _ : state) {
        micros.clear();
        for (const auto& [rec, recNo] : p.devices) {
            const auto t0 = std::chrono::steady_clock::now();
            RecordText r = ComposeDeviceText(rec, recNo, {}, DeviceGroupRecord(rec));
            const auto t1 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(r.text.data());
            micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
    }
    LoadCodeTables(DataSetCode::Drugs, 0);
    Report(state, micros);
}
BENCHMARK(BM_ComposeEveryDevice)->Unit(benchmark::kMillisecond)->Iterations(3);

// The processor time this thread has used: beside the wall time of the
// first text, it tells the text's own cost from the time the process waited
// for a processor on a loaded machine.
double ThreadCpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The child: sets the data set up as the start-up does, then composes the
// drug in the middle of the register; with `open` the tables are opened with
// the data set first.  Prints the microseconds of the text and of the opening.
int FirstTextChild(bool open)
{
    SetUpDrugDataSet();
    std::string rec;
    {
        TDbTable t;
        OpenTable(t, TFileId("kl"), TFileId("klkod"), kKlLayout.Length());
        ReadByOrder(t, t.LeafCount() / 2, rec);
        if (DbStatus != 0)
            return 1;
    }
    double openUs = 0;
    if (open) {
        const auto t0 = std::chrono::steady_clock::now();
        OpenRecordTextTables(DataSetCode::Drugs);
        openUs = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    }
    const double cpu0 = ThreadCpuMicros();
    const auto t0 = std::chrono::steady_clock::now();
    RecordText r = ComposeDrugText(rec);
    const auto t1 = std::chrono::steady_clock::now();
    const double cpu = ThreadCpuMicros() - cpu0;
    benchmark::DoNotOptimize(r.text.data());
    std::printf("%.3f %.3f %.3f\n", std::chrono::duration<double, std::micro>(t1 - t0).count(), openUs, cpu);
    return 0;
}

// One fresh process: the first text's microseconds (wall and processor)
// and the opening's.
bool RunChild(bool open, double& first, double& opening, double& cpu)
{
    const std::string command =
        ExeFolder() + "bench_record_text " + (open ? "--first-text-opened" : "--first-text-lazy");
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return false;
    const int got = std::fscanf(p, "%lf %lf %lf", &first, &opening, &cpu);
    return pclose(p) == 0 && got == 3;
}

// Fifteen fresh processes each way, alternating; medians and the slowest,
// and the most processor time any first text took.
void BM_FirstDrugTextOfAProcess(benchmark::State& state)
{
    std::vector<double> opened, openedCpu;
    std::vector<double> lazy, lazyCpu;
    std::vector<double> opening;
    for (auto _ : state) {
        for (int i = 0; i < 15; ++i) {
            double first = 0;
            double open = 0;
            double cpu = 0;
            if (!RunChild(true, first, open, cpu)) {
                state.SkipWithError("the child process failed");
                return;
            }
            opened.push_back(first);
            openedCpu.push_back(cpu);
            opening.push_back(open);
            if (!RunChild(false, first, open, cpu)) {
                state.SkipWithError("the child process failed");
                return;
            }
            lazy.push_back(first);
            lazyCpu.push_back(cpu);
        }
    }
    for (std::vector<double>* v : {&opened, &openedCpu, &lazy, &lazyCpu, &opening})
        std::sort(v->begin(), v->end());
    state.counters["first_opened_median_us"] = opened[opened.size() / 2];
    state.counters["first_opened_slowest_us"] = opened.back();
    state.counters["first_opened_slowest_cpu_us"] = openedCpu.back();
    state.counters["open_tables_median_us"] = opening[opening.size() / 2];
    state.counters["first_lazy_median_us"] = lazy[lazy.size() / 2];
    state.counters["first_lazy_slowest_us"] = lazy.back();
    state.counters["first_lazy_slowest_cpu_us"] = lazyCpu.back();
}
BENCHMARK(BM_FirstDrugTextOfAProcess)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--first-text-opened") == 0)
        return FirstTextChild(true);
    if (argc == 2 && std::strcmp(argv[1], "--first-text-lazy") == 0)
        return FirstTextChild(false);
    return bench::RunBenchmarks<QCoreApplication>(argc, argv);
}
