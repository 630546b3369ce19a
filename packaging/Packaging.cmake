# Installation as a Linux desktop program, and the Debian package (CPack).
#
#   <prefix>/bin/quillbox
#   <prefix>/share/quillbox/{Qbx.hlp,ResCfg.mdb}      the program folder of an installed copy
#   <prefix>/share/applications/quillbox.desktop
#   <prefix>/share/metainfo/example.quillbox.Quillbox.metainfo.xml
#   <prefix>/share/icons/hicolor/{scalable,NNxNN}/apps/quillbox.{svg,png}
#   <prefix>/share/man/man1/quillbox.1.gz
#   <prefix>/share/doc/quillbox/{copyright,changelog.gz}
#
# The program finds its files in ../share/quillbox when they are not beside
# it, and then keeps the user's data in the user's data location
# (src/base/DataLocation.h).
include(GNUInstallDirs)
find_program(PYTHON3_EXECUTABLE python3 REQUIRED)
find_program(GZIP_EXECUTABLE gzip REQUIRED)

set(QBX_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(QBX_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

# The hicolor PNG sizes, drawn by the logo's own script.
set(QBX_ICON_SIZES 16 24 32 48 64 128 256)
set(QBX_ICON_PNGS)
foreach(size ${QBX_ICON_SIZES})
  set(png ${QBX_PACKAGING_OUT}/icons/${size}x${size}/quillbox.png)
  add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${QBX_PACKAGING_OUT}/icons/${size}x${size}
      COMMAND ${PYTHON3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/resources/images/make_logo.py ${png} ${size} --icon
      DEPENDS ${CMAKE_SOURCE_DIR}/resources/images/make_logo.py
      COMMENT "Drawing the ${size}x${size} icon"
      VERBATIM)
  list(APPEND QBX_ICON_PNGS ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

set(QBX_MAN_PAGE ${QBX_PACKAGING_OUT}/quillbox.1.gz)
add_custom_command(
    OUTPUT ${QBX_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QBX_PACKAGING_OUT}
    COMMAND ${GZIP_EXECUTABLE} -9n -c ${QBX_PACKAGING_DIR}/quillbox.1 > ${QBX_MAN_PAGE}
    DEPENDS ${QBX_PACKAGING_DIR}/quillbox.1
    COMMENT "Compressing the man page")
# The package's own documentation: the copyright in Debian's machine-readable
# format and the changelog (gzip -9n, as Debian wants it). The changelog's
# newest entry must be the project's version: a new version needs its entry.
set(QBX_COPYRIGHT ${QBX_PACKAGING_OUT}/copyright)
configure_file(${QBX_PACKAGING_DIR}/copyright.in ${QBX_COPYRIGHT} @ONLY)
file(STRINGS ${QBX_PACKAGING_DIR}/changelog.in QBX_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT QBX_CHANGELOG_TOP MATCHES "^quillbox \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog.in begins with '${QBX_CHANGELOG_TOP}': its newest entry must be version ${PROJECT_VERSION}")
endif()
set(QBX_CHANGELOG_TEXT ${QBX_PACKAGING_OUT}/changelog)
configure_file(${QBX_PACKAGING_DIR}/changelog.in ${QBX_CHANGELOG_TEXT} @ONLY)
set(QBX_CHANGELOG ${QBX_PACKAGING_OUT}/changelog.gz)
add_custom_command(
    OUTPUT ${QBX_CHANGELOG}
    COMMAND ${GZIP_EXECUTABLE} -9n -c ${QBX_CHANGELOG_TEXT} > ${QBX_CHANGELOG}
    DEPENDS ${QBX_CHANGELOG_TEXT}
    COMMENT "Compressing the changelog")

add_custom_target(qbx_desktop_files ALL DEPENDS ${QBX_ICON_PNGS} ${QBX_MAN_PAGE} ${QBX_CHANGELOG})

set(QBX_METAINFO ${QBX_PACKAGING_OUT}/example.quillbox.Quillbox.metainfo.xml)
configure_file(${QBX_PACKAGING_DIR}/quillbox.metainfo.xml.in ${QBX_METAINFO} @ONLY)

install(TARGETS quillbox RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QBX_LAYOUT_TABLE} ${QBX_HELP_BOOK} DESTINATION ${CMAKE_INSTALL_DATADIR}/quillbox)
install(FILES ${QBX_PACKAGING_DIR}/quillbox.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QBX_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${QBX_PACKAGING_DIR}/quillbox.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${QBX_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${QBX_COPYRIGHT} ${QBX_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillbox)

# The Debian package: cmake --build build --target package
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillbox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quillbox developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep track of a writer's works and the markets they are offered to")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Quillbox keeps a writer's works in progress and finished works, the\nmarkets they are offered to, contacts and resources in small SQLite\ndatabases, with reports, mailing labels, reminders, a notepad, and\nbackup, compact and repair tools.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Quillbox developers <${QBX_SUPPORT_MAILBOX}>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${QBX_MAKER_WEB_HOST}/")
# The shared libraries the program links (Qt 6, SQLite, the C++ runtime) are
# found by dpkg-shlibdeps; the packages loaded at run time are named here:
# Qt's SQLite driver (the help engine's index) and the platform plugins
# (xcb, offscreen).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-dejavu-core, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "deja-dup, firefox-esr | chromium, thunderbird")
include(CPack)
