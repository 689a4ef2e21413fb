# The settings tab: the screen, its units, track and geostationary cards, and the marked-points
# and routes sections.
qf_target_units(quillfin_core
  UNITS settings_screen items_settings_section marked_points_settings_section
    routes_settings_section settings_icons
  FILES shared_team_account.h)
