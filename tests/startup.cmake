# The program as a shell or a file manager starts it: its options, a report on its command line,
# and (installed) the user's language.
set(startup_check ${CMAKE_CURRENT_SOURCE_DIR}/startup_check.sh)

add_test(NAME startup_options
    COMMAND bash ${startup_check} options $<TARGET_FILE:cvreport> ${PROJECT_VERSION})
set_tests_properties(startup_options PROPERTIES TIMEOUT 180)

add_test(NAME startup_report
    COMMAND bash ${startup_check} report $<TARGET_FILE:cvreport> $<TARGET_FILE:reportgen>)
set_tests_properties(startup_report PROPERTIES TIMEOUT 180)

# The prefix the install test fills.
add_test(NAME install_language
    COMMAND bash ${startup_check} language ${CMAKE_CURRENT_BINARY_DIR}/install-prefix)
set_tests_properties(install_language PROPERTIES FIXTURES_REQUIRED installed_program TIMEOUT 180)
