# The translation test loads the German translation the build compiles and reads its source for
# the texts it expects.
target_compile_definitions(tst_translation PRIVATE
    CVREPORT_GERMAN_QM="${CVREPORT_GERMAN_QM}"
    CVREPORT_GERMAN_TS="${PROJECT_SOURCE_DIR}/translations/de/cvreport_tr.ts")
add_dependencies(tst_translation cvreport_translations)
target_link_libraries(tst_translation PRIVATE cvreport_translations_loader)

# The activity chart's German texts are checked where they are shown.
target_compile_definitions(tst_activitychart PRIVATE CVREPORT_GERMAN_QM="${CVREPORT_GERMAN_QM}")
add_dependencies(tst_activitychart cvreport_translations)
