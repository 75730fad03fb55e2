// Shared main for the benchmark programs: the transport CV_NIC_SIM asks
// for, then the benchmarks.
#include <benchmark/benchmark.h>

#include "transport_choice.h"

int main(int argc, char** argv) {
    cv::install_transport_from_environment();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
