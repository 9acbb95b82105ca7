// prepare over a set of virtual dosimeters (in-process, the wall clock's
// device): its time for 1 to 20 devices, to see that it grows linearly.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "drivers/vdosim/vdosim_control.h"
#include "protocol/settings_rules.h"

namespace {

struct Scratch {
    std::string dir, file;
    std::FILE *sink = std::fopen("/dev/null", "w");
    Scratch() {
        char base[] = "/tmp/vtconf-prepare-bench-XXXXXX";
        dir = mkdtemp(base) ? base : "/tmp";
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);                       // the device locks of this run alone
        setenv("VTCONF_RECORDS", (dir + "/records.sqlite").c_str(), 1);  // never the user's records
        file = dir + "/shift.vtu";
        vt::DeviceSettings record;
        vdosim_get_settings(record.bytes.data());
        const auto bytes = vt::settingsFileBytes(record);
        std::FILE *f = std::fopen(file.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
};

int run(const Scratch &s, std::vector<std::string> args) {
    args.insert(args.begin(), "vtconf-cli");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    vt::cli::Environment env;
    env.out = s.sink;
    env.err = s.sink;
    return vt::cli::run(int(argv.size()), argv.data(), env);
}

void BM_PrepareVirtual(benchmark::State &state) {
    static Scratch scratch;
    vdosim_reset();
    vdosim_set_device_count(int(state.range(0)));
    for (auto _ : state)
        if (run(scratch, {"--simulator", "prepare", scratch.file}) != 0) {
            state.SkipWithError("prepare did not find every device ready");
            break;
        }
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PrepareVirtual)
    ->Arg(1)
    ->Arg(2)
    ->Arg(5)
    ->Arg(10)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
