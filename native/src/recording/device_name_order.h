#pragma once
// The order of device lists: the default device first, then names as a person
// sorts them (case-insensitive, numbers by value, the user's locale), with
// devices that compare equal left in the platform's order.

#include <vector>

#include "recording/capture_devices.h"

namespace velmora::native::recording {

void sort_devices(std::vector<CaptureDeviceEntry>& devices);

}  // namespace velmora::native::recording
