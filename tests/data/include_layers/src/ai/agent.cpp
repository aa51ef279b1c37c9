#include "ai/agent.hpp"
#include "commands/tasks.hpp"
