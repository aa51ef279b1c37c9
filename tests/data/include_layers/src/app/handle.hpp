#pragma once
#include "db/store.hpp"
#include "app/setup.hpp"
