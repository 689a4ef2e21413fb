qf_add_test(app_desktop_updater_test APP SOURCES ${CMAKE_CURRENT_LIST_DIR}/desktop_updater_test.cpp)
