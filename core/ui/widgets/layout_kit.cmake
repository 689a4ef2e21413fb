# Cards, buttons, page header, navigation items, master-detail layout, expandable surfaces and
# the information cards.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/app_card.cpp ${CMAKE_CURRENT_LIST_DIR}/app_card.h
  ${CMAKE_CURRENT_LIST_DIR}/tap_area.cpp ${CMAKE_CURRENT_LIST_DIR}/tap_area.h
  ${CMAKE_CURRENT_LIST_DIR}/follow_resizes.cpp ${CMAKE_CURRENT_LIST_DIR}/follow_resizes.h
  ${CMAKE_CURRENT_LIST_DIR}/primary_button.cpp ${CMAKE_CURRENT_LIST_DIR}/primary_button.h
  ${CMAKE_CURRENT_LIST_DIR}/glass_header.cpp ${CMAKE_CURRENT_LIST_DIR}/glass_header.h
  ${CMAKE_CURRENT_LIST_DIR}/menu_button.cpp ${CMAKE_CURRENT_LIST_DIR}/menu_button.h
  ${CMAKE_CURRENT_LIST_DIR}/sidebar_nav_item.cpp ${CMAKE_CURRENT_LIST_DIR}/sidebar_nav_item.h
  ${CMAKE_CURRENT_LIST_DIR}/wide_split_view.cpp ${CMAKE_CURRENT_LIST_DIR}/wide_split_view.h
  ${CMAKE_CURRENT_LIST_DIR}/expand_chevron.cpp ${CMAKE_CURRENT_LIST_DIR}/expand_chevron.h
  ${CMAKE_CURRENT_LIST_DIR}/expandable_surface.cpp ${CMAKE_CURRENT_LIST_DIR}/expandable_surface.h
  ${CMAKE_CURRENT_LIST_DIR}/expandable_info_card.cpp ${CMAKE_CURRENT_LIST_DIR}/expandable_info_card.h
  ${CMAKE_CURRENT_LIST_DIR}/faq_card.cpp ${CMAKE_CURRENT_LIST_DIR}/faq_card.h
  ${CMAKE_CURRENT_LIST_DIR}/support_card.cpp ${CMAKE_CURRENT_LIST_DIR}/support_card.h
  ${CMAKE_CURRENT_LIST_DIR}/pre_release_banner.cpp ${CMAKE_CURRENT_LIST_DIR}/pre_release_banner.h
  ${CMAKE_CURRENT_LIST_DIR}/kit_texts.cpp ${CMAKE_CURRENT_LIST_DIR}/kit_texts.h)
