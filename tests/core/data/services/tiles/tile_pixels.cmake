qf_add_test(tile_pixels_test SOURCES test_png.cpp test_png.h rgba_image_test.cpp
  habitat_envelope_test.cpp tile_decoder_test.cpp productivity_tile_service_test.cpp
  LIBS ZLIB::ZLIB)
