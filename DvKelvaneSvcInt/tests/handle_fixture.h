// A fixture with one interface object from the exported factory and a scripted transport.
#ifndef DVKELVANESVCINT_TESTS_HANDLE_FIXTURE_H
#define DVKELVANESVCINT_TESTS_HANDLE_FIXTURE_H

#include <gtest/gtest.h>

#include "DvKelvaneSvcInt.h"
#include "dvk_test/handle.h"
#include "link/wire_log.h"
#include "scripted_transport.h"

namespace dvk_test {

class HandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = NewHandle();
    ASSERT_NE(db_, nullptr);
  }
  void TearDown() override { DRVL_SDS::link::ResetLogFilePath(); }

  ScriptedTransport transport_;
  Handle db_;
};

}  // namespace dvk_test

#endif  // DVKELVANESVCINT_TESTS_HANDLE_FIXTURE_H
