/*
 * Hands the process's arguments to velmora::process_entry and returns its exit status.
 */
#include "src/lib/startup.hpp"

int main(int argc, char** argv) { return velmora::process_entry(argc, argv); }
