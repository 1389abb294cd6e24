# Install rules and release packages.
#   library   the image library and its core (static libraries, headers), with a CMake package
#             config (find_package(pomaro)) and a pkg-config file
#   programs  pomaro (the window, where it is built) and pomaro-cli
#   readme    the Windows .zip's read-me
#   python    the Python module (import pomaro) for the system's python3, where it is built
# `cpack -G DEB` in a native build makes the .deb of all three; `cpack -G ZIP` in a Windows
# build makes the .zip of the programs and the read-me.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(POMARO_LIBRARY_TARGETS pomaro_platform pomaro_core pomaro_image pomaro_facepack)
foreach(target ${POMARO_LIBRARY_TARGETS})
  string(REPLACE "pomaro_" "" short ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${short})
endforeach()

install(TARGETS ${POMARO_LIBRARY_TARGETS} EXPORT pomaroTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library)
# The public API only: the readers' cursor, sources, probes and file helpers stay inside.
set(POMARO_PUBLIC_HEADERS
  platform/exception.h platform/filestream.h platform/messagebox.h platform/system.h
  core/filelength.h core/libdata.h core/mallocbuffer.h core/mem.h core/random.h
  image/zimage.h image/convert.h image/flc.h image/limits.h image/animation.h
  facepack/facepack.h facepack/sprite.h)
foreach(header ${POMARO_PUBLIC_HEADERS})
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pomaro/${folder}
    COMPONENT library)
endforeach()

set(POMARO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/pomaro)
install(EXPORT pomaroTargets NAMESPACE pomaro:: DESTINATION ${POMARO_CMAKE_DIR} COMPONENT library)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/pomaroConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/pomaroConfig.cmake INSTALL_DESTINATION ${POMARO_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/pomaroConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pomaroConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/pomaroConfigVersion.cmake
  DESTINATION ${POMARO_CMAKE_DIR} COMPONENT library)

# Libraries in link order: each before what it stands on.
set(POMARO_PC_LIBS "-lpomaro_facepack -lpomaro_image -lpomaro_core -lpomaro_platform")
if(WIN32)
  string(APPEND POMARO_PC_LIBS " -luser32 -lgdi32 -ladvapi32")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/pomaro.pc.in ${CMAKE_CURRENT_BINARY_DIR}/pomaro.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pomaro.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT library)

# In the Windows .zip the programs sit beside the read-me.
if(WIN32)
  set(POMARO_PROGRAM_DIR .)
else()
  set(POMARO_PROGRAM_DIR ${CMAKE_INSTALL_BINDIR})
endif()
foreach(program pomaro pomaro-cli)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${POMARO_PROGRAM_DIR} COMPONENT programs)
  endif()
endforeach()

# The Linux desktop: a menu entry that opens the window on a folder or picture, and its icon.
if(NOT WIN32 AND TARGET pomaro)
  install(FILES ${PROJECT_SOURCE_DIR}/app/icon/pomaro.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT programs)
  install(FILES ${POMARO_ICON_SOURCE} DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmaps COMPONENT programs)
  if(TARGET pomaro_desktop_icons)
    install(DIRECTORY ${POMARO_ICON_DIR}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
      COMPONENT programs)
  endif()
endif()

set(CPACK_PACKAGE_NAME pomaro)
set(CPACK_PACKAGE_VENDOR "Pomaro")
set(CPACK_PACKAGE_CONTACT "Pomaro developers <pomaro@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Puts a face of your own into the game; with the game image library")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
# The licence and the notices of third-party code compiled into the programs: beside the read-me
# in the .zip, as the copyright file in the .deb.
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT readme)
  install(FILES ${PROJECT_SOURCE_DIR}/THIRD-PARTY.md DESTINATION . RENAME THIRD-PARTY.txt
    COMPONENT readme)
  # The libraries compiled in from Debian's source packages: their exact versions and licences.
  if(POMARO_MINGW_PREFIX)
    install(FILES ${POMARO_MINGW_PREFIX}/SOURCES.txt DESTINATION . COMPONENT readme)
    install(DIRECTORY ${POMARO_MINGW_PREFIX}/share/licenses/ DESTINATION licences COMPONENT readme)
  endif()
else()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/THIRD-PARTY.md)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE POMARO_LICENSE_TEXT)
  file(READ ${PROJECT_SOURCE_DIR}/THIRD-PARTY.md POMARO_THIRD_PARTY_TEXT)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright "${POMARO_LICENSE_TEXT}\n${POMARO_THIRD_PARTY_TEXT}")
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/pomaro COMPONENT programs)
endif()

if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/app/win32/README.txt DESTINATION . COMPONENT readme)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x64)
  # One archive of the programs and the read-me; the library stays out.
  set(CPACK_COMPONENTS_ALL programs readme)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  # Flat: unzipped into the game's folder, pomaro.exe lands in that folder, where it works.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Pomaro turns two PCX portraits into the face pack PFace.zvg \
that the game reads. It comes with pomaro-cli and the game image library (PCX, TGA, FLI/FLC and \
ANM readers) with its CMake package config and pkg-config file.")
  set(CPACK_COMPONENTS_ALL programs library)
  if(TARGET pomaro_python)
    list(APPEND CPACK_COMPONENTS_ALL python)
    # The module is built for one Python minor version's ABI and needs numpy; the programs need
    # neither, so these are recommended rather than required.
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
      "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}), python3 (<< ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}.99), python3-numpy")
    set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-pil")
  endif()
endif()
include(CPack)
