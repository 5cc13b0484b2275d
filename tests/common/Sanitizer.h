#pragma once
// CALVORIN_ASAN is defined in a build with the address sanitizer, whichever
// compiler made it: such a build runs several times slower and keeps freed
// blocks in a quarantine of its own.
#if defined(__SANITIZE_ADDRESS__)
#define CALVORIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CALVORIN_ASAN 1
#endif
#endif
