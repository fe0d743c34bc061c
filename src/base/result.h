#pragma once
// Errors are values: every fallible operation returns Result<T, E>.
#include <tl/expected.hpp>

namespace velquor {

template <class T, class E>
using Result = tl::expected<T, E>;

using tl::make_unexpected;
using tl::unexpected;

}  // namespace velquor
