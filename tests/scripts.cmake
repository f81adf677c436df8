# The developer scripts: the layout check and the test command's number of jobs, each run from a
# copy with stand-ins for what it calls.
set(scripts_check ${CMAKE_CURRENT_SOURCE_DIR}/scripts_check.sh)

add_test(NAME scripts_check_format COMMAND bash ${scripts_check} format ${PROJECT_SOURCE_DIR})
add_test(NAME scripts_test_jobs COMMAND bash ${scripts_check} jobs ${PROJECT_SOURCE_DIR})
set_tests_properties(scripts_check_format scripts_test_jobs PROPERTIES TIMEOUT 120)
