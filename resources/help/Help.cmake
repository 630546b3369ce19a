# Compiles the Instruction Book (HTML topics) into Qbx.hlp beside the program.
find_program(QHELPGENERATOR_EXECUTABLE qhelpgenerator
    HINTS /usr/lib/qt6/libexec /usr/lib/qt6/bin ${QT6_INSTALL_PREFIX}/libexec REQUIRED)
set(QBX_HELP_DIR ${CMAKE_SOURCE_DIR}/resources/help)
file(GLOB QBX_HELP_TOPICS CONFIGURE_DEPENDS ${QBX_HELP_DIR}/*.html ${QBX_HELP_DIR}/*.css)
set(QBX_HELP_BOOK ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Qbx.hlp)
add_custom_command(
    OUTPUT ${QBX_HELP_BOOK}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
    COMMAND ${QHELPGENERATOR_EXECUTABLE} ${QBX_HELP_DIR}/Qbx.qhp -o ${QBX_HELP_BOOK}
    DEPENDS ${QBX_HELP_DIR}/Qbx.qhp ${QBX_HELP_TOPICS}
    COMMENT "Compiling the Instruction Book Qbx.hlp"
    VERBATIM)
add_custom_target(qbx_help_book ALL DEPENDS ${QBX_HELP_BOOK})
