#include "shell/window.cpp"
