# updater-VERSION-win64.zip beside updater.exe: the program, the vendor's publishing tool, how
# to ship, sign and publish, and the licence of the font it carries (scripts/package-windows).
set(UPDATER_WINDOWS_ZIP ${CMAKE_BINARY_DIR}/updater-${PROJECT_VERSION}-win64.zip)
add_custom_command(OUTPUT ${UPDATER_WINDOWS_ZIP}
  COMMAND ${PROJECT_SOURCE_DIR}/cmake/windows_zip.sh ${UPDATER_WINDOWS_ZIP} $<TARGET_FILE:updater>
    $<TARGET_FILE:updater-publish>
    ${PROJECT_SOURCE_DIR}/resources/fonts/LICENSE-NotoSansCJK.txt
    ${PROJECT_SOURCE_DIR}/resources/windows/HOW-TO-SHIP.txt
  DEPENDS updater updater-publish ${PROJECT_SOURCE_DIR}/cmake/windows_zip.sh
    ${PROJECT_SOURCE_DIR}/resources/fonts/LICENSE-NotoSansCJK.txt
    ${PROJECT_SOURCE_DIR}/resources/windows/HOW-TO-SHIP.txt
  COMMENT "Packing ${UPDATER_WINDOWS_ZIP}")
add_custom_target(windows_zip ALL DEPENDS ${UPDATER_WINDOWS_ZIP})
