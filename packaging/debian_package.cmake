# The Debian package that `cpack -G DEB` builds from the build tree:
# vardeck_<version>_<arch>.deb, installing under /usr. The caches of file
# types, launchers and icons are rebuilt by the triggers of the packages that
# own them, so the package has no scripts of its own.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vardeck)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vardeck")
set(CPACK_PACKAGE_CONTACT "Vardeck developers <devel@vardeck.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeper of Paradox-table projects")
set(CPACK_PACKAGE_DESCRIPTION
  "Vardeck keeps a register of the projects of Paradox-table database\n"
  "applications and a catalogue of each project's tables, forms, reports and\n"
  "queries, and opens Paradox tables in table windows.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The host library is private to the package, beside the programs' RPATH.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/${VARDECK_LIB_DIR})
# Qt loads its window-system plug-ins at run time: no library names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The host library is private: nothing for ldconfig to do.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POSTINST OFF)
include(CPack)
