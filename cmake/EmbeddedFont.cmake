# The window's Chinese font, embedded so that it renders on machines without one: a subset of
# Noto Sans CJK SC holding printable ASCII and every other character the program can show,
# gathered from the sources at build time so that a new message brings its characters along.
# It is renamed "Updater Sans CJK" and given one-em lines (see fit_font.py).
# Sets UPDATER_FONT_FILE, the font, and with Qt UPDATER_FONT_RESOURCE_SOURCES, the compiled
# resource to add to the program.

set(UPDATER_CJK_FONT "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
  CACHE FILEPATH "The Noto Sans CJK collection the embedded subset is cut from")
set(UPDATER_CJK_FONT_NUMBER 2 CACHE STRING "The font of that collection to use (2: SC)")

find_program(UPDATER_PYFTSUBSET pyftsubset)
if(NOT UPDATER_PYFTSUBSET)
  message(FATAL_ERROR "pyftsubset not found: install Debian's fonttools (scripts/setup does)")
endif()
if(NOT EXISTS "${UPDATER_CJK_FONT}")
  message(FATAL_ERROR "${UPDATER_CJK_FONT} not found: install fonts-noto-cjk (scripts/setup does)")
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# The interpreter that pyftsubset runs with is the one that has fontTools.
file(STRINGS ${UPDATER_PYFTSUBSET} UPDATER_FONTTOOLS_PYTHON LIMIT_COUNT 1 REGEX "^#!")
string(REGEX REPLACE "^#! *" "" UPDATER_FONTTOOLS_PYTHON "${UPDATER_FONTTOOLS_PYTHON}")

file(GLOB_RECURSE UPDATER_TEXT_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/*.h ${CMAKE_SOURCE_DIR}/src/*.cpp)
list(APPEND UPDATER_TEXT_SOURCES ${CMAKE_SOURCE_DIR}/resources/Main.ui)

set(UPDATER_FONT_DIR ${CMAKE_BINARY_DIR}/fonts)
set(UPDATER_FONT_CHARS ${UPDATER_FONT_DIR}/shown-chars.txt)
set(UPDATER_FONT_FILE ${UPDATER_FONT_DIR}/NotoSansCJKsc-subset.otf)
file(MAKE_DIRECTORY ${UPDATER_FONT_DIR})

add_custom_command(OUTPUT ${UPDATER_FONT_CHARS}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/shown_chars.py
    ${UPDATER_FONT_CHARS} ${UPDATER_TEXT_SOURCES}
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/shown_chars.py ${UPDATER_TEXT_SOURCES}
  COMMENT "Gathering the characters the program can show"
  VERBATIM)

# Every name record is kept, so the font carries its copyright and licence notice itself.
add_custom_command(OUTPUT ${UPDATER_FONT_FILE}
  COMMAND ${UPDATER_PYFTSUBSET} ${UPDATER_CJK_FONT} --font-number=${UPDATER_CJK_FONT_NUMBER}
    --text-file=${UPDATER_FONT_CHARS} --name-IDs=* --output-file=${UPDATER_FONT_FILE}
  COMMAND ${UPDATER_FONTTOOLS_PYTHON} ${CMAKE_SOURCE_DIR}/cmake/fit_font.py
    ${UPDATER_FONT_FILE} "Updater Sans CJK"
  DEPENDS ${UPDATER_FONT_CHARS} ${UPDATER_CJK_FONT} ${CMAKE_SOURCE_DIR}/cmake/fit_font.py
  COMMENT "Cutting the embedded font from ${UPDATER_CJK_FONT}"
  VERBATIM)

# The Win32 window takes the font file itself, into its .rc.
if(NOT COMMAND qt_add_resources)
  return()
endif()
file(WRITE ${UPDATER_FONT_DIR}/fonts.qrc.in
  "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/fonts\">\n"
  "    <file alias=\"NotoSansCJKsc-subset.otf\">${UPDATER_FONT_FILE}</file>\n"
  "  </qresource>\n</RCC>\n")
configure_file(${UPDATER_FONT_DIR}/fonts.qrc.in ${UPDATER_FONT_DIR}/fonts.qrc COPYONLY)
qt_add_resources(UPDATER_FONT_RESOURCE_SOURCES ${UPDATER_FONT_DIR}/fonts.qrc)
