// Whether the build carries AddressSanitizer, and with it LeakSanitizer and,
// in this project's builds, UndefinedBehaviorSanitizer: each compiler says
// so its own way, and this header says it once, as
// MACHINERY_HAS_ADDRESS_SANITIZER.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define MACHINERY_HAS_ADDRESS_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MACHINERY_HAS_ADDRESS_SANITIZER
#endif
#endif
