target_sources(App PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/chart_page_call.cpp ${CMAKE_CURRENT_LIST_DIR}/chart_page_call.h
  ${CMAKE_CURRENT_LIST_DIR}/chart_page_message.cpp ${CMAKE_CURRENT_LIST_DIR}/chart_page_message.h
  ${CMAKE_CURRENT_LIST_DIR}/desktop_map_container.cpp ${CMAKE_CURRENT_LIST_DIR}/desktop_map_container.h)
