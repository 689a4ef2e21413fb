# Cards, buttons, page header, navigation items, master-detail layout, expandable surfaces and
# the information cards.
qf_target_units(quillfin_core
  UNITS app_card tap_area follow_resizes primary_button glass_header menu_button sidebar_nav_item
    wide_split_view expand_chevron expandable_surface expandable_info_card faq_card support_card
    pre_release_banner kit_texts)
