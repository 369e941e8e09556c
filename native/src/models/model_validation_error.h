#pragma once
// Why a display record was refused while a listing was built. It never reaches a
// reply: the listing replaces it with its own content-unavailable error.

#include <string_view>

namespace velmora::native::models {

enum class ModelValidationError { invalidDisplayGeometry, inconsistentDisplayScale };

constexpr std::string_view message(ModelValidationError e) {
  switch (e) {
    case ModelValidationError::invalidDisplayGeometry:
      return "Display geometry must contain finite, positive dimensions.";
    case ModelValidationError::inconsistentDisplayScale:
      return "Display point and pixel dimensions have inconsistent scale factors.";
  }
  return "";
}

}  // namespace velmora::native::models
