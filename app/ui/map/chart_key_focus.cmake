target_sources(App PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/chart_key_focus.cpp ${CMAKE_CURRENT_LIST_DIR}/chart_key_focus.h
  ${CMAKE_CURRENT_LIST_DIR}/chart_web_engine.cpp ${CMAKE_CURRENT_LIST_DIR}/chart_web_engine.h)
