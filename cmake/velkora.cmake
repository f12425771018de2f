# Shared helpers for the per-folder build files.
#
# Every folder under src/ is one library whose sources are the folder's *.cpp files, so that
# adding a module never needs an edit to a build file. A library may take further folders with
# DIRS (the window's concern folders, which share one library because they call the owner).

set(VELKORA_ENGINE_FLAGS -ffp-contract=off)

function(velkora_library name dir)
  cmake_parse_arguments(L "" "" "LIBS;EXCLUDE;DIRS" ${ARGN})
  set(_srcs "")
  set(_hdrs "")
  foreach(_d IN ITEMS ${dir} ${L_DIRS})
    file(GLOB _s CONFIGURE_DEPENDS ${_d}/*.cpp)
    file(GLOB _h CONFIGURE_DEPENDS ${_d}/*.h)
    list(APPEND _srcs ${_s})
    list(APPEND _hdrs ${_h})
  endforeach()
  foreach(_ex IN LISTS L_EXCLUDE)
    list(FILTER _srcs EXCLUDE REGEX "${_ex}")
  endforeach()
  if(NOT _srcs)
    # A folder whose modules are still to come builds as an empty library.
    set(_empty ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${_empty} "// empty\n")
    set(_srcs ${_empty})
  endif()
  add_library(${name} STATIC ${_srcs} ${_hdrs})
  target_link_libraries(${name} PUBLIC ${L_LIBS})
  set(_vis PUBLIC)
  target_include_directories(${name} ${_vis} ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${name} ${_vis} ${VELKORA_ENGINE_FLAGS})
  if(VELKORA_PACKAGED)
    target_compile_definitions(${name} ${_vis} VELKORA_PACKAGED=1)
  endif()
endfunction()

# Every engine library, for tools and tests that want them all.
set(VELKORA_ALL_LIBS velkora_learning velkora_ui_stock velkora_ui_reports velkora_ui velkora_view velkora_reports velkora_takeoff velkora_stock velkora_services velkora_drawing velkora_dxf velkora_platform)
