// SPDX-License-Identifier: GPL-3.0-or-later
// rowname.h - the rows of a parameterised test under their own names: in
// the test names, and wherever gtest prints a row (ctest's listing, a
// failure), instead of the row's raw bytes.
#pragma once

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace velmora::test {

template <typename Row>
concept NamedRow = requires(const Row &row) {
    { row.name } -> std::convertible_to<std::string_view>;
};

// A test file brings this in beside its row types (`using velmora::test::PrintTo;`
// in their namespace), where gtest looks for a printer.
template <NamedRow Row>
void PrintTo(const Row &row, std::ostream *out) {
    *out << std::string_view(row.name);
}

// The name generator of INSTANTIATE_TEST_SUITE_P: the row's own name.
struct RowName {
    template <NamedRow Row>
    std::string operator()(const ::testing::TestParamInfo<Row> &info) const {
        return std::string(info.param.name);
    }
};

}  // namespace velmora::test
