// The environment settings the options are read from: the runner's own (TESTRUN_*) and those
// through which an engine that runs the program on many machines (a build system's test
// runner, a CI matrix, a parallel test driver) talks to it.
#pragma once

#include <string_view>

namespace testrun {

inline constexpr std::string_view UNSTABLE_SETTING = "TESTRUN_UNSTABLE";
inline constexpr std::string_view NOCAPTURE_SETTING = "TESTRUN_NOCAPTURE";
inline constexpr std::string_view SHUFFLE_SETTING = "TESTRUN_SHUFFLE";
inline constexpr std::string_view SHUFFLE_SEED_SETTING = "TESTRUN_SHUFFLE_SEED";
inline constexpr std::string_view TIME_UNIT_SETTING = "TESTRUN_TIME_UNIT";
inline constexpr std::string_view TIME_INTEGRATION_SETTING = "TESTRUN_TIME_INTEGRATION";
inline constexpr std::string_view TIME_DOC_SETTING = "TESTRUN_TIME_DOC";
inline constexpr std::string_view TIMEOUT_SETTING = "TESTRUN_TIMEOUT";
inline constexpr std::string_view RETRIES_SETTING = "TESTRUN_RETRIES";
inline constexpr std::string_view ANNOTATIONS_SETTING = "TESTRUN_ANNOTATIONS";
inline constexpr std::string_view ISOLATION_SETTING = "TESTRUN_ISOLATION";
inline constexpr std::string_view TRACE_FILE_SETTING = "TESTRUN_TRACE_FILE";
inline constexpr std::string_view STATUS_SETTING = "TESTRUN_STATUS";
inline constexpr std::string_view EMPTY_SELECTION_SETTING = "TESTRUN_EMPTY_SELECTION";
inline constexpr std::string_view SKIP_STATUS_SETTING = "TESTRUN_SKIP_STATUS";
inline constexpr std::string_view TAGS_SETTING = "TESTRUN_TAGS";

// Set by GitHub Actions in every job.
inline constexpr std::string_view GITHUB_ACTIONS_SETTING = "GITHUB_ACTIONS";

inline constexpr std::string_view TOTAL_SHARDS_SETTING = "TEST_TOTAL_SHARDS";
inline constexpr std::string_view SHARD_INDEX_SETTING = "TEST_SHARD_INDEX";
inline constexpr std::string_view SHARD_STATUS_FILE_SETTING = "TEST_SHARD_STATUS_FILE";
inline constexpr std::string_view XML_OUTPUT_FILE_SETTING = "XML_OUTPUT_FILE";
inline constexpr std::string_view PREMATURE_EXIT_FILE_SETTING = "TEST_PREMATURE_EXIT_FILE";
inline constexpr std::string_view TEST_FILTER_SETTING = "TESTBRIDGE_TEST_ONLY";

}  // namespace testrun
