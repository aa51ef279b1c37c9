#pragma once
#include "app/handle.hpp"
#include "extra/thing.hpp"
