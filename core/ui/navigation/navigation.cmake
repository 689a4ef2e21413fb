# The main navigation screen: the chart-level state, the drawer and its tabs.
qf_target_units(quillfin_core
  UNITS main_navigation_screen main_navigation_state navigation_drawer navigation_icons
    vessel_map_builder)
