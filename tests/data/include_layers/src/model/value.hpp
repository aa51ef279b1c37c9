#pragma once
#include "gen/not_a_source.hpp"
