# Install rules and the Debian packages. `cmake --install BUILD --strip` installs the programs;
# `cpack -G DEB` in a build directory gives two packages (scripts/package):
# - updater_VERSION_amd64.deb, the program, for the machines it runs on: it lands off the PATH,
#   for the application's installer to copy into the application's directory, and brings the
#   libraries it needs;
# - updater-publish_VERSION_amd64.deb, the vendor's tool that writes the update lists, on the
#   PATH of the vendor's machine only: no end user needs it, so no application depends on it.
include(GNUInstallDirs)

# The updater works on the directory it runs from, so it is not put on PATH.
install(TARGETS updater RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/updater COMPONENT updater)
install(FILES ${CMAKE_SOURCE_DIR}/resources/fonts/LICENSE-NotoSansCJK.txt
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT updater)

# The publishing tool may be defined anywhere in the tree, before or after this file is read,
# so its rule is added once the whole top-level directory has been processed.
function(updater_install_publish_tool)
  if(TARGET updater-publish)
    install(TARGETS updater-publish RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT publish)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL updater_install_publish_tool)

set(UPDATER_PACKAGE_CONTACT "Updater packager <packager@example.invalid>"
  CACHE STRING "The Maintainer field of the Debian packages")

set(CPACK_PACKAGE_NAME updater)
set(CPACK_PACKAGE_VENDOR "updater")
set(CPACK_PACKAGE_CONTACT "${UPDATER_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL updater publish)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries the programs link come from dpkg-shlibdeps, for each package its own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_UPDATER_PACKAGE_NAME updater)
set(CPACK_COMPONENT_UPDATER_DESCRIPTION "desktop updater for an application's directory
The program that keeps an application's directory up to date from a signed update list.
It is installed off the PATH, in /usr/libexec/updater, for the application's installer
to copy into the application's directory, where it works.")
# Qt loads its window-system plugin (xcb) at run time, which no linker records, so its package
# is named here.
set(CPACK_DEBIAN_UPDATER_PACKAGE_DEPENDS "qt6-qpa-plugins")

set(CPACK_DEBIAN_PUBLISH_PACKAGE_NAME updater-publish)
set(CPACK_COMPONENT_PUBLISH_DESCRIPTION "vendor's tool that writes update lists for updater
updater-publish writes the update list of a release directory: every file with its size
and SHA-256, the dates that installations check, and the release's Config.ini. For the
machine that publishes releases; the machines that are updated need only updater.")
# The lists are signed with the minisign program.
set(CPACK_DEBIAN_PUBLISH_PACKAGE_SUGGESTS "minisign")
include(CPack)
