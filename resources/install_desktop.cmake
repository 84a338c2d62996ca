# Run at install time: writes the desktop entry and the AppStream metainfo
# under the data folder as it is then, with the program's own path in Exec,
# and refreshes the icon theme's cache where the tool is there.
# Set before: QUILL_SOURCE, QUILL_DATADIR, QUILL_LIBDIR, QUILL_VERSION.
set(datadir "${QUILL_DATADIR}")
if(NOT IS_ABSOLUTE "${datadir}")
  set(datadir "${CMAKE_INSTALL_PREFIX}/${datadir}")
endif()
set(libdir "${QUILL_LIBDIR}")
if(NOT IS_ABSOLUTE "${libdir}")
  set(libdir "${CMAKE_INSTALL_PREFIX}/${libdir}")
endif()
# Exec's quoting, as desktop entries want it: inside double quotes a
# backslash, double quote, backquote or dollar sign takes a backslash, then
# every backslash is doubled as the file's string escape; % is doubled too.
set(program "${libdir}/quillmere/quillmere")
string(REPLACE "\\" "\\\\" quoted "${program}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
string(REPLACE "`" "\\`" quoted "${quoted}")
string(REPLACE "$" "\\$" quoted "${quoted}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")
set(QUILL_DESKTOP_EXEC "\"${quoted}\"")
set(PROJECT_VERSION "${QUILL_VERSION}")
set(destination "$ENV{DESTDIR}${datadir}")
message(STATUS "Installing: ${destination}/applications/org.quillmere.Quillmere.desktop")
configure_file("${QUILL_SOURCE}/resources/org.quillmere.Quillmere.desktop.in"
               "${destination}/applications/org.quillmere.Quillmere.desktop" @ONLY)
message(STATUS "Installing: ${destination}/metainfo/org.quillmere.Quillmere.metainfo.xml")
configure_file("${QUILL_SOURCE}/resources/org.quillmere.Quillmere.metainfo.xml.in"
               "${destination}/metainfo/org.quillmere.Quillmere.metainfo.xml" @ONLY)
find_program(QUILL_ICON_CACHE gtk-update-icon-cache)
if(QUILL_ICON_CACHE AND "$ENV{DESTDIR}" STREQUAL "")
  execute_process(COMMAND ${QUILL_ICON_CACHE} -q -t -f "${destination}/icons/hicolor")
endif()
