#include "reports/annotation_reporter.hpp"

#include <string>

#include "base/io_error.hpp"
#include "reports/annotations.hpp"

namespace testrun {

namespace {

class AnnotationReporter final : public Reporter {
 public:
  explicit AnnotationReporter(OutputStream& errors) : errors_(errors) {}

  void test_result(const CaseResult& result, const RunTally& /*tally*/) override {
    const std::string line = failure_annotation(result);
    if (line.empty()) {
      return;
    }
    try {
      errors_.write(line);
    } catch (const IoError&) {
      // Standard error is closed or full: the annotation is lost, the run is not.
    }
  }

 private:
  OutputStream& errors_;
};

}  // namespace

std::unique_ptr<Reporter> make_annotation_reporter(OutputStream& errors) {
  return std::make_unique<AnnotationReporter>(errors);
}

}  // namespace testrun
