# Install rules and the Debian package. `cmake --install BUILD --strip` installs the programs;
# `cpack -G DEB` in a build directory gives updater_VERSION_amd64.deb (scripts/package).
include(GNUInstallDirs)

# The updater works on the directory it runs from, so it is not put on PATH: a vendor copies
# it from here into the application's directory.
install(TARGETS updater RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/updater)
install(FILES ${CMAKE_SOURCE_DIR}/resources/fonts/LICENSE-NotoSansCJK.txt
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The publishing tool may be defined anywhere in the tree, before or after this file is read,
# so its rule is added once the whole top-level directory has been processed.
function(updater_install_publish_tool)
  if(TARGET updater-publish)
    install(TARGETS updater-publish RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL updater_install_publish_tool)

set(UPDATER_PACKAGE_CONTACT "Updater packager <packager@example.invalid>"
  CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME updater)
set(CPACK_PACKAGE_VENDOR "updater")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop updater for an application's directory")
set(CPACK_PACKAGE_CONTACT "${UPDATER_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries the programs link come from dpkg-shlibdeps. Qt loads its window-system
# plugin (xcb) at run time, which no linker records, so its package is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
include(CPack)
