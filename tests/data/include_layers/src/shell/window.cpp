#include "app/setup.hpp"
#include "commands/tasks.hpp"
