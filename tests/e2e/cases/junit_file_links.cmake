# XML_OUTPUT_FILE through links: the document goes where the links lead and the links stay
# (tests/runner/reports/junit_file_reporter_tests.cpp covers links to files, chains, links that
# lead nowhere yet, FIFOs and devices). Here the system's own link to the program's standard error, a pipe:
# written directly, the document follows the runner's messages there, and the capture of the
# standard descriptors does not take it. (Only through /proc, which no replacing of the link can
# harm should that come back; /dev/stderr would be the machine's own link.)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_e2e_test(junit_file_links.standard_error PROGRAM fixture_mixed_outcomes
    ARGS --test-threads 1 passing
    ENV XML_OUTPUT_FILE=/proc/self/fd/2
    STDOUT_CONTAINS "\ntest result: ok. 2 passed"
    STDERR junit_file_links/standard_error.xml
    LABELS fleet)
endif()
