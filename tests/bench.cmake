# A tiny bench run: the bench keeps building and running, the window runs each operation's
# statements once and the same as bare SQLite, and its export equals the plain SQLite loop's.
# The timings it prints are never compared.
add_test(NAME bench_tiny
    COMMAND cvreport_bench --reportgen $<TARGET_FILE:reportgen> --rows 3000 --repeat 1
            --cache ${CMAKE_CURRENT_BINARY_DIR}/bench-tiny)
set_tests_properties(bench_tiny PROPERTIES TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false")
