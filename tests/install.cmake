# The installed program: desktop entry and AppStream data that desktops accept, an installation
# that puts every file where desktops look for it, the installed program starting, and the
# Debian package.
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)
set(install_check ${CMAKE_CURRENT_SOURCE_DIR}/install_check.sh)
set(install_prefix ${CMAKE_CURRENT_BINARY_DIR}/install-prefix)

add_test(NAME install_desktop_entry
    COMMAND desktop-file-validate ${packaging_dir}/cvreport.desktop)
# The validator's exit status only reflects errors; warnings fail the test as well.
set_tests_properties(install_desktop_entry PROPERTIES FAIL_REGULAR_EXPRESSION "error:;warning:")

add_test(NAME install_metainfo
    COMMAND appstreamcli validate --no-net ${PROJECT_BINARY_DIR}/packaging/cvreport.metainfo.xml)

add_test(NAME install_files
    COMMAND bash ${install_check} files ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR} ${install_prefix})
set_tests_properties(install_files PROPERTIES FIXTURES_SETUP installed_program)

add_test(NAME install_run COMMAND bash ${install_check} run ${install_prefix})
set_tests_properties(install_run PROPERTIES FIXTURES_REQUIRED installed_program TIMEOUT 60)

add_test(NAME install_deb
    COMMAND bash ${install_check} deb ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR}
        ${CMAKE_CURRENT_BINARY_DIR}/deb)
# cpack brings the build up to date first; running alone, it never relinks a program that
# another test is running.
set_tests_properties(install_deb PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
