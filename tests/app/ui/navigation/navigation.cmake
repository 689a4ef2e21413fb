qf_add_test(app_quillfin_app_test APP SOURCES quillfin_app_test.cpp
  ../../../core/data/services/location/fake_location_platform.h)
