qf_add_test(tiletool_test SOURCES tiletool_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/core/data/services/tiles/test_png.cpp
  LIBS ZLIB::ZLIB)
add_dependencies(tiletool_test tiletool)
target_compile_definitions(tiletool_test PRIVATE
  QF_TILETOOL="$<TARGET_FILE:tiletool>"
  QF_NODE="${QF_NODE}"
  QF_PNG_PIXELS_JS="${CMAKE_CURRENT_LIST_DIR}/png_pixels.js")
