/*
 * Hands the command line to run, which exits the process itself.
 */
#include "lib.hpp"

int main(int argc, char** argv) {
    oru::run(argc, argv);
}
