// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <type_traits>

namespace qf {

// QCoro's Task<T> takes a co_returned non-const lvalue by moving from it, so `co_return member;`
// or `co_return shared->value;` empties what it returns. Returning copyOf(...) hands it a copy.
template <typename T>
std::remove_cvref_t<T> copyOf(const T &value)
{
    return value;
}

}  // namespace qf
