# The axis table that ships with the library: every EPSG coordinate system
# whose first axis runs north or south, generated from PROJ's database
# (Debian's proj-data) and installed as share/quorvex/CSYSInfo.xml.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_file(QX_PROJ_DB proj.db PATHS /usr/share/proj /usr/local/share/proj
  DOC "PROJ's database (proj.db), from which the axis table is made")
if(NOT QX_PROJ_DB)
  message(FATAL_ERROR "proj.db not found: install proj-data, or set QX_PROJ_DB to its path")
endif()

set(QX_AXIS_TABLE ${CMAKE_BINARY_DIR}/share/quorvex/CSYSInfo.xml)
add_custom_command(OUTPUT ${QX_AXIS_TABLE}
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/make_axis_table.py
    --db ${QX_PROJ_DB} --output ${QX_AXIS_TABLE}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_axis_table.py ${QX_PROJ_DB}
  COMMENT "Making the axis table from ${QX_PROJ_DB}")
add_custom_target(qx_axis_table ALL DEPENDS ${QX_AXIS_TABLE})
install(FILES ${QX_AXIS_TABLE} DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvex)
