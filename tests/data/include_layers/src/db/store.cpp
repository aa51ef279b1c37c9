#include "db/store.hpp"
#include "app/handle.hpp"
