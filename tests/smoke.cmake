# The real program in a real X window under Xvfb: it starts, shows its window, takes the
# translation from the working directory and not from beside the program, and exits with
# status 0 on Ctrl+Q.
set(tiny_qm ${CMAKE_CURRENT_BINARY_DIR}/tinytr/cvreport_tr.qm)
add_custom_command(OUTPUT ${tiny_qm}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/tinytr
    COMMAND Qt6::lrelease -silent ${CMAKE_CURRENT_SOURCE_DIR}/data/tiny_tr.ts -qm ${tiny_qm}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/data/tiny_tr.ts
    VERBATIM)
add_custom_target(tiny_translation ALL DEPENDS ${tiny_qm})

add_test(NAME smoke_xvfb
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/smoke_xvfb.sh $<TARGET_FILE:cvreport> ${tiny_qm})
set_tests_properties(smoke_xvfb PROPERTIES TIMEOUT 180)
