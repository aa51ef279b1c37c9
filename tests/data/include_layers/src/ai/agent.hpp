#pragma once
#include "app/handle.hpp"
