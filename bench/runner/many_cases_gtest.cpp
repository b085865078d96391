// Any number of trivial GoogleTest cases, registered when the program starts: the count is the
// setting BENCH_CASES (default 100,000), the same cases as many_cases_ours.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

volatile int sink = 0;

class TrivialCase : public testing::Test {
 public:
  void TestBody() override { sink = sink + 1; }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const char* const setting = std::getenv("BENCH_CASES");
  const std::size_t count = setting != nullptr ? std::stoul(setting) : 100'000;
  for (std::size_t i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "case_%07zu", i);
    testing::RegisterTest("Trivial", name, nullptr, nullptr, __FILE__, __LINE__,
                          []() -> testing::Test* { return new TrivialCase; });
  }
  return RUN_ALL_TESTS();
}
