# The report generator is run as the tests, the demo report and the bench run it.
target_compile_definitions(tst_reportgen PRIVATE REPORTGEN_PATH="$<TARGET_FILE:reportgen>")
add_dependencies(tst_reportgen reportgen)
