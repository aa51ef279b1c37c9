#pragma once
#include "model/value.hpp"
