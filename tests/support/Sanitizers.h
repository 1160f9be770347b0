#pragma once
// Which sanitizer the test program is built with (the asan and tsan presets), for the tests whose check only a
// sanitizer makes: they skip, with the reason, in the other builds.

#if defined(__has_feature)
#define PLEXO_TEST_HAS_FEATURE(x) __has_feature(x)
#else
#define PLEXO_TEST_HAS_FEATURE(x) 0
#endif

#if defined(__SANITIZE_ADDRESS__) || PLEXO_TEST_HAS_FEATURE(address_sanitizer)
#define PLEXO_TEST_ADDRESS_SANITIZER 1
#else
#define PLEXO_TEST_ADDRESS_SANITIZER 0
#endif

#if defined(__SANITIZE_THREAD__) || PLEXO_TEST_HAS_FEATURE(thread_sanitizer)
#define PLEXO_TEST_THREAD_SANITIZER 1
#else
#define PLEXO_TEST_THREAD_SANITIZER 0
#endif

namespace plexo::test {

inline constexpr bool addressSanitizer = PLEXO_TEST_ADDRESS_SANITIZER != 0;
inline constexpr bool threadSanitizer = PLEXO_TEST_THREAD_SANITIZER != 0;

} // namespace plexo::test
