# Builds the layout table ResCfg.mdb beside the program from its text source.
find_program(SQLITE3_EXECUTABLE sqlite3 REQUIRED)
set(QBX_LAYOUT_SOURCE ${CMAKE_SOURCE_DIR}/resources/layout/ResCfg.sql)
set(QBX_LAYOUT_TABLE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/ResCfg.mdb)
add_custom_command(
    OUTPUT ${QBX_LAYOUT_TABLE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${QBX_LAYOUT_TABLE}
    COMMAND ${SQLITE3_EXECUTABLE} -bail ${QBX_LAYOUT_TABLE} < ${QBX_LAYOUT_SOURCE}
    DEPENDS ${QBX_LAYOUT_SOURCE}
    COMMENT "Building the layout table ResCfg.mdb"
    VERBATIM)
add_custom_target(qbx_layout_table ALL DEPENDS ${QBX_LAYOUT_TABLE})
