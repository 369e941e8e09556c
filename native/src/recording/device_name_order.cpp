#include "recording/device_name_order.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace velmora::native::recording {

void sort_devices(std::vector<CaptureDeviceEntry>& devices) {
  UErrorCode status = U_ZERO_ERROR;
  // Without a language (LANG=C) ICU picks en_US_POSIX, which orders by code
  // point and so by case; people expect the root order then.
  icu::Locale locale = icu::Locale::getDefault();
  if (std::string_view(locale.getVariant()) == "POSIX") locale = icu::Locale::getRoot();
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
  if (U_SUCCESS(status)) {
    // Secondary strength ignores case but keeps accents apart.
    collator->setStrength(icu::Collator::SECONDARY);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  }
  const bool collate = U_SUCCESS(status) && collator != nullptr;
  std::stable_sort(devices.begin(), devices.end(), [&](const CaptureDeviceEntry& a, const CaptureDeviceEntry& b) {
    if (a.is_default != b.is_default) return a.is_default;
    if (!collate) return a.name < b.name;
    UErrorCode compare_status = U_ZERO_ERROR;
    return collator->compareUTF8(a.name, b.name, compare_status) == UCOL_LESS;
  });
}

}  // namespace velmora::native::recording
