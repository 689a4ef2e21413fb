# The settings kit: buttons, menu button, text field, switch, card, expandable, identity row and
# the row builders every settings section is made of.
qf_target_units(quillfin_core
  UNITS outside_press_watcher settings_button settings_menu_button settings_text_field
    settings_switch settings_expandable settings_rows)
