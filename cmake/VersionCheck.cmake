# The public header include/quorvex/Version.h states the version hosts build
# against; it must be the project's. Raise both together.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QX_INCLUDE_DIR}/quorvex/Version.h)
file(STRINGS ${QX_INCLUDE_DIR}/quorvex/Version.h qx_version_lines
  REGEX "^#define QX_VERSION_(MAJOR|MINOR|PATCH|STRING) ")
foreach(part MAJOR MINOR PATCH STRING)
  string(REGEX MATCH "#define QX_VERSION_${part} \"?([0-9.]+)\"?" _ "${qx_version_lines}")
  set(qx_header_${part} "${CMAKE_MATCH_1}")
endforeach()
if(NOT qx_header_MAJOR STREQUAL PROJECT_VERSION_MAJOR OR
   NOT qx_header_MINOR STREQUAL PROJECT_VERSION_MINOR OR
   NOT qx_header_PATCH STREQUAL PROJECT_VERSION_PATCH OR
   NOT qx_header_STRING STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "include/quorvex/Version.h says ${qx_header_MAJOR}.${qx_header_MINOR}."
    "${qx_header_PATCH} (\"${qx_header_STRING}\"), the project ${PROJECT_VERSION}: "
    "raise both together")
endif()
