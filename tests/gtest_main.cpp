// The test programs' main: GoogleTest's own, except that a run in which a test skipped and none
// failed exits with TMZ_GTEST_SKIPPED, which ctest then reports as skipped instead of passed.
// Sanitizers that find something at exit still replace the status with their own.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (result == 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0) return TMZ_GTEST_SKIPPED;
    return result;
}
