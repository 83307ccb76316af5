// Whether the tests were built with AddressSanitizer, under which the code
// runs several times slower and reserves terabytes of address space for its
// shadow memory. gcc defines __SANITIZE_ADDRESS__, clang answers
// __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TESSEL_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSEL_TEST_ADDRESS_SANITIZER 1
#endif
#endif

namespace tessel_test {

#if defined(TESSEL_TEST_ADDRESS_SANITIZER)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

}  // namespace tessel_test
