#pragma once
#include "core/poisonable_mutex.h"

namespace velmora::settings {
using core::PoisonableMutex;
}  // namespace velmora::settings
