qf_add_test(core_desktop_map_hover_scope_test SOURCES surface/desktop_map_hover_scope_test.cpp
  surface/foreign_object.cpp surface/foreign_object.h)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/surface/foreign_object.cpp
  TARGET_DIRECTORY core_desktop_map_hover_scope_test PROPERTIES COMPILE_OPTIONS "-fno-rtti;-fno-sanitize=vptr")
