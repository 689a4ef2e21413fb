# Short messages at the bottom of the window that go by themselves.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/transient_message.cpp ${CMAKE_CURRENT_LIST_DIR}/transient_message.h)
