// The test program ends its QApplication before the process ends (see endQt()).
#include <gtest/gtest.h>

#include "tests/desktop/desktop_fixture.h"

namespace {

class QtTeardown : public ::testing::Environment {
 public:
  void TearDown() override { desktoptest::endQt(); }
};

[[maybe_unused]] const ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new QtTeardown);

}  // namespace
