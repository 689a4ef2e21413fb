target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/app_lifecycle.cpp ${CMAKE_CURRENT_LIST_DIR}/app_lifecycle.h
  ${CMAKE_CURRENT_LIST_DIR}/clock.cpp ${CMAKE_CURRENT_LIST_DIR}/clock.h
  ${CMAKE_CURRENT_LIST_DIR}/geo.cpp ${CMAKE_CURRENT_LIST_DIR}/geo.h
  ${CMAKE_CURRENT_LIST_DIR}/key_value_store.cpp ${CMAKE_CURRENT_LIST_DIR}/key_value_store.h
  ${CMAKE_CURRENT_LIST_DIR}/sqlite_key_value_store.cpp ${CMAKE_CURRENT_LIST_DIR}/sqlite_key_value_store.h
  ${CMAKE_CURRENT_LIST_DIR}/method_channel.cpp ${CMAKE_CURRENT_LIST_DIR}/method_channel.h
  ${CMAKE_CURRENT_LIST_DIR}/number_text.cpp ${CMAKE_CURRENT_LIST_DIR}/number_text.h
  ${CMAKE_CURRENT_LIST_DIR}/ordered_json.cpp ${CMAKE_CURRENT_LIST_DIR}/ordered_json.h
  ${CMAKE_CURRENT_LIST_DIR}/query_decode.cpp ${CMAKE_CURRENT_LIST_DIR}/query_decode.h
  ${CMAKE_CURRENT_LIST_DIR}/rounding.h
  ${CMAKE_CURRENT_LIST_DIR}/secure_store.cpp ${CMAKE_CURRENT_LIST_DIR}/secure_store.h
  ${CMAKE_CURRENT_LIST_DIR}/value_notifier.h
  ${CMAKE_CURRENT_LIST_DIR}/co_return_copy.h)
