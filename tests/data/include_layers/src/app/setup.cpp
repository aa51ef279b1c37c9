#include "app/setup.hpp"
#include "commands/tasks.hpp"
#include "ai/agent.hpp"
