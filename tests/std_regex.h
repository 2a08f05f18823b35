// <regex> for the tests. GCC 12 warns, in optimised sanitizer builds, that
// the library's own automaton states "may be used uninitialized" where it
// copies them; the warning is about the library's code, not ours, so it is
// silenced for this header alone.
#pragma once
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
