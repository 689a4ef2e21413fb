# Interface scaling, text styles, the bundled monospace font and the kit's painting helpers.
qf_target_units(quillfin_core
  UNITS app_scale text_style kit_text kit_fonts kit_icons kit_paint kit_line
  FILES kit_palette.h
  UNITS info_text_style)

qt_add_resources(quillfin_core qf_kit_fonts
  PREFIX /qf/fonts
  BASE ${CMAKE_CURRENT_LIST_DIR}/fonts
  FILES
    ${CMAKE_CURRENT_LIST_DIR}/fonts/RobotoMono-Regular.ttf
    ${CMAKE_CURRENT_LIST_DIR}/fonts/RobotoMono-Medium.ttf
    ${CMAKE_CURRENT_LIST_DIR}/fonts/RobotoMono-SemiBold.ttf
    ${CMAKE_CURRENT_LIST_DIR}/fonts/RobotoMono-Bold.ttf
    ${CMAKE_CURRENT_LIST_DIR}/fonts/OFL.txt)
