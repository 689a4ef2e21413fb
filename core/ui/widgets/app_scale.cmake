# Interface scaling, text styles, the bundled monospace font and the kit's painting helpers.
target_sources(quillfin_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/app_scale.cpp ${CMAKE_CURRENT_LIST_DIR}/app_scale.h
  ${CMAKE_CURRENT_LIST_DIR}/text_style.cpp ${CMAKE_CURRENT_LIST_DIR}/text_style.h
  ${CMAKE_CURRENT_LIST_DIR}/kit_text.cpp ${CMAKE_CURRENT_LIST_DIR}/kit_text.h
  ${CMAKE_CURRENT_LIST_DIR}/kit_fonts.cpp ${CMAKE_CURRENT_LIST_DIR}/kit_fonts.h
  ${CMAKE_CURRENT_LIST_DIR}/kit_icons.cpp ${CMAKE_CURRENT_LIST_DIR}/kit_icons.h
  ${CMAKE_CURRENT_LIST_DIR}/kit_paint.cpp ${CMAKE_CURRENT_LIST_DIR}/kit_paint.h
  ${CMAKE_CURRENT_LIST_DIR}/kit_line.cpp ${CMAKE_CURRENT_LIST_DIR}/kit_line.h
  ${CMAKE_CURRENT_LIST_DIR}/kit_palette.h
  ${CMAKE_CURRENT_LIST_DIR}/info_text_style.cpp ${CMAKE_CURRENT_LIST_DIR}/info_text_style.h)

qt_add_resources(quillfin_core qf_kit_fonts
  PREFIX /qf/fonts
  BASE ${CMAKE_CURRENT_LIST_DIR}/fonts
  FILES
    ${CMAKE_CURRENT_LIST_DIR}/fonts/RobotoMono-Regular.ttf
    ${CMAKE_CURRENT_LIST_DIR}/fonts/RobotoMono-Medium.ttf
    ${CMAKE_CURRENT_LIST_DIR}/fonts/RobotoMono-SemiBold.ttf
    ${CMAKE_CURRENT_LIST_DIR}/fonts/RobotoMono-Bold.ttf
    ${CMAKE_CURRENT_LIST_DIR}/fonts/OFL.txt)
