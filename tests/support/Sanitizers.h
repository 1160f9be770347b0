#pragma once
// Which sanitizer the test program is built with (the asan and tsan presets), for the tests whose check only a
// sanitizer makes: they skip, with the reason, in the other builds.

#if defined(__has_feature)
#define PLEXO_TEST_HAS_FEATURE(x) __has_feature(x)
#else
#define PLEXO_TEST_HAS_FEATURE(x) 0
#endif

namespace plexo::test {

#if defined(__SANITIZE_ADDRESS__) || PLEXO_TEST_HAS_FEATURE(address_sanitizer)
inline constexpr bool addressSanitizer = true;
#else
inline constexpr bool addressSanitizer = false;
#endif

#if defined(__SANITIZE_THREAD__) || PLEXO_TEST_HAS_FEATURE(thread_sanitizer)
inline constexpr bool threadSanitizer = true;
#else
inline constexpr bool threadSanitizer = false;
#endif

} // namespace plexo::test
