qf_add_test(app_quillfin_app_test APP SOURCES ${CMAKE_CURRENT_LIST_DIR}/quillfin_app_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../../core/data/services/location/fake_location_platform.h)
