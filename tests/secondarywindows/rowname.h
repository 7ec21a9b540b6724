// rowname.h - names a parameterised test after its row's `name`.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace velmora::test {

struct RowName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row> &row) const
    {
        return row.param.name;
    }
};

}  // namespace velmora::test
