qf_add_test(tile_pixels_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/test_png.cpp ${CMAKE_CURRENT_LIST_DIR}/test_png.h
  ${CMAKE_CURRENT_LIST_DIR}/rgba_image_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/habitat_envelope_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tile_decoder_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/productivity_tile_service_test.cpp
  LIBS ZLIB::ZLIB)
