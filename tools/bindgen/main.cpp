// bindgen: writes the interface's typed command client (ui/src/bindings.ts) from the command
// catalogue, the same list the dispatcher is made from.
//
//   bindgen OUT.ts           write the file
//   bindgen --check OUT.ts   exit 1 when the file differs from what would be written
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/bindgen/typescript.hpp"

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if ((argc != 2 && !check) || std::string(argv[argc - 1]).starts_with("-")) {
        std::fputs("usage: bindgen [--check] OUT.ts\n", stderr);
        return 2;
    }
    const std::string path = argv[argc - 1];
    const std::string text = oru::bindgen::typescript_client();
    if (check) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream current;
        current << in.rdbuf();
        if (current.str() != text) {
            std::fprintf(
                stderr, "%s is out of date: run `cmake --build --preset debug --target bindings`\n",
                path.c_str());
            return 1;
        }
        return 0;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return out ? 0 : 1;
}
