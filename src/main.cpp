#include "shell/shell.hpp"

int main(int argc, char** argv) { return quillo::shell::run(argc, argv); }
