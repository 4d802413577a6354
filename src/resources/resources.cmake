# The executable's identity. On Windows: its icon, cut by the build from the
# start window's icon file, and its version information, both attached as
# resources. On Linux: a desktop entry and the icon as a PNG, installed with
# the launcher.

set(VELLMOOR_RESOURCES_DIR ${CMAKE_CURRENT_LIST_DIR})

# vellmoor_attach_resources(target [ICON file.ico])
# The executable's icon comes from the start window's own icon file,
# assets/start_icon.ico, so that the two are one picture; ICON names another
# file, for builds that check the resource step alone.
function(vellmoor_attach_resources target)
  if(NOT WIN32)
    return()  # a desktop entry names the icon; see vellmoor_install_launcher
  endif()
  cmake_parse_arguments(ARG "" "ICON" "" ${ARGN})
  if(ARG_ICON)
    set(lib ${target}_resources)
  else()
    set(ARG_ICON ${PROJECT_SOURCE_DIR}/assets/start_icon.ico)
    set(lib vellmoor_resources)
  endif()
  if(NOT TARGET ${lib})
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${lib})
    add_custom_command(
      OUTPUT ${dir}/vellmoor_icon.rc
      COMMAND ${CMAKE_COMMAND} -DICON=${ARG_ICON} -DOUTPUT=${dir}/vellmoor_icon.rc
              -P ${VELLMOOR_RESOURCES_DIR}/icon_resources.cmake
      DEPENDS ${ARG_ICON} ${VELLMOOR_RESOURCES_DIR}/icon_resources.cmake
      COMMENT "Cutting the executable's icon from ${ARG_ICON}"
      VERBATIM)
    add_library(${lib} OBJECT ${VELLMOOR_RESOURCES_DIR}/vellmoor.rc ${dir}/vellmoor_icon.rc)
    set_source_files_properties(${dir}/vellmoor_icon.rc PROPERTIES HEADER_FILE_ONLY ON)
    set_source_files_properties(${VELLMOOR_RESOURCES_DIR}/vellmoor.rc PROPERTIES
      OBJECT_DEPENDS ${dir}/vellmoor_icon.rc)
    target_include_directories(${lib} PRIVATE ${dir})
  endif()
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${lib}>)
endfunction()

# vellmoor_install_launcher(target)
# Linux: installs the launcher with a desktop entry and its icon, the start
# window's icon file converted to PNG for the hicolor theme.
function(vellmoor_install_launcher target)
  if(WIN32)
    return()
  endif()
  include(GNUInstallDirs)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
  add_executable(vellmoor_ico_to_png ${VELLMOOR_RESOURCES_DIR}/ico_to_png.cpp)
  target_link_libraries(vellmoor_ico_to_png PRIVATE PkgConfig::CAIRO)
  set_target_properties(vellmoor_ico_to_png PROPERTIES OUTPUT_NAME vellmoor-ico-to-png)

  set(icon ${PROJECT_SOURCE_DIR}/assets/start_icon.ico)
  set(png ${CMAKE_BINARY_DIR}/vellmoor.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND vellmoor_ico_to_png ${icon} ${png}
    DEPENDS vellmoor_ico_to_png ${icon}
    COMMENT "Converting the start icon to vellmoor.png"
    VERBATIM)
  add_custom_target(vellmoor_icon_png ALL DEPENDS ${png})

  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${VELLMOOR_RESOURCES_DIR}/vellmoor.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)
endfunction()
