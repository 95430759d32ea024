// oru-bench-data: makes (or finds) a benchmark data set and prints its local data folder.
//
//   oru-bench-data [--cache DIR] [--scale full|small]
//
// The folder printed can be handed to oru-console as --data-dir's application folder, or to
// the benchmarks with --data-cache and --scale.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "data_set.hpp"

int main(int argc, char** argv) {
    std::string cache = "build/bench-data";
    std::string scale_name = "full";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--cache" && i + 1 < argc) {
            cache = argv[++i];
        } else if (arg == "--scale" && i + 1 < argc) {
            scale_name = argv[++i];
        } else {
            std::fputs("usage: oru-bench-data [--cache DIR] [--scale full|small]\n", stderr);
            return 2;
        }
    }
    const auto scale = oru::bench::scale_named(scale_name);
    if (!scale) {
        std::fprintf(stderr, "unknown scale: %s (full or small)\n", scale_name.c_str());
        return 2;
    }
    try {
        const auto info = oru::bench::ensure_data_set(cache, *scale, std::cerr);
        std::cout << info.local_data_dir.string() << '\n';
    } catch (const std::exception& e) {
        std::fprintf(stderr, "oru-bench-data: %s\n", e.what());
        return 1;
    }
    return 0;
}
